// Base64 as sealed tokens, their key file and data URLs store it, and a
// session sealed and a key written by an earlier build, read back.
#include "util/base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "database/token_sealer.h"
#include "test_support.h"

namespace lumo {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardAlphabetPadded) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\x00\x3e", 4), "+/8APg=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(EncodeBase64(bytes), text);
    auto decoded = DecodeBase64(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error().text;
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, RefusesAnythingButDigitsPaddingAndTheIgnoredCharacters) {
  const struct {
    std::string text;
    std::string ignored;
    std::string outcome;
  } cases[] = {
      {"Zm9v\nYmFy\n", " \n", "foobar"},
      {"Zm9v\nYmFy", "", "illegal base64 data at input byte 4"},
      {"Zm\xc3\xa7", "", "illegal base64 data at input byte 2"},
      {"Zm9vY", "", "illegal base64 data at input byte 5"},
      {"Zg", "", "illegal base64 data at input byte 2"},
      {"Zm9v-", "", "illegal base64 data at input byte 4"},
  };
  for (const auto& each : cases) {
    auto decoded = DecodeBase64(each.text, each.ignored);
    EXPECT_EQ(decoded.ok() ? *decoded : decoded.error().text, each.outcome) << each.text;
  }
}

// The stored forms never change: a key file holding the bytes 0 to 31 and a
// token sealed with it under a fixed nonce, as an earlier build wrote them.
TEST(Base64, KeyFilesAndSessionsStoredEarlierReadBack) {
  constexpr char kKeyText[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n";
  constexpr char kSealed[] =
      "lumo-sealed:v1:oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3UALgD4nALjopxM3nh9ykrVPs/TTjBYLdBEQWL5OFAqMn77U=";
  testing::TempDir dir;
  TokenKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(KeyFileLocation(dir / "token.key").Store(key).ok());
  std::ifstream written(dir / "token.key", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), kKeyText);

  auto opened = testing::KeyFileSealer(dir.path())->Open(kSealed);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(*opened, "eyJ.acesso-de-teste");
}

}  // namespace
}  // namespace lumo
