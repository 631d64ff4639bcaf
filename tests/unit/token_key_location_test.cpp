// Where the sealing key lives: the Secret Service when one answers, else a
// key file. The Secret Service half runs under a private session bus with
// gnome-keyring (see with-secret-service); it fails rather than skips when
// that environment was asked for and is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "database/token_sealer.h"
#include "test_support.h"

namespace lumo {
namespace {

using testing::TempDir;

bool SecretServiceRequired() { return std::getenv("LUMO_REQUIRE_SECRET_SERVICE") != nullptr; }

TEST(SecretServiceKey, KeyGoesToTheSecretServiceAndAFreshSealerFindsIt) {
  if (!SecretServiceLocation::SessionBusAvailable()) {
    ASSERT_FALSE(SecretServiceRequired()) << "no session bus although one was required";
    GTEST_SKIP() << "no session bus; run through with-secret-service";
  }
  TempDir dir;
  auto sealed = TokenSealer(dir.path()).Seal("token-for-the-keyring");
  ASSERT_TRUE(sealed.ok()) << sealed.error().text;
  EXPECT_FALSE(std::filesystem::exists(dir / "token.key"));

  auto stored = SecretServiceLocation(dir.path()).Load();
  ASSERT_TRUE(stored.ok()) << stored.error().text;
  EXPECT_TRUE(stored->has_value());

  auto opened = TokenSealer(dir.path()).Open(*sealed);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(*opened, "token-for-the-keyring");

  // Each data directory has its own key.
  TempDir other;
  auto foreign = TokenSealer(other.path()).Open(*sealed);
  ASSERT_FALSE(foreign.ok());
  EXPECT_NE(foreign.error().text.find("cannot be unsealed"), std::string::npos);
}

TEST(KeyFileKey, WithoutASessionBusTheKeyFileIsUsedAtOnce) {
  const char* savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string bus = savedBus != nullptr ? savedBus : "";
  const std::string runtime = savedRuntime != nullptr ? savedRuntime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");

  TempDir dir;
  EXPECT_FALSE(SecretServiceLocation::SessionBusAvailable());
  auto sealed = TokenSealer(dir.path()).Seal("token-for-the-file");
  auto opened = sealed.ok() ? TokenSealer(dir.path()).Open(*sealed) : Result<std::string>(sealed.error());

  if (savedBus != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  if (savedRuntime != nullptr) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(*opened, "token-for-the-file");
  struct stat info{};
  ASSERT_EQ(stat((dir / "token.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KeyFileKey, AnExistingKeyFileWinsOverTheSecretService) {
  TempDir dir;
  auto sealed = testing::KeyFileSealer(dir.path())->Seal("token");
  ASSERT_TRUE(sealed.ok());
  // The default sealer finds the file before asking any Secret Service.
  auto opened = TokenSealer(dir.path()).Open(*sealed);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(*opened, "token");
}

// A key whose text holds a byte from 0x80 up, or a NUL, is damaged: the
// base64 decoder would read the first as a digit and skip the second like a
// space, and load a different key (inputs found by the data_url fuzz target).
TEST(KeyFileKey, AKeyTextWithAByteOutsideBase64IsDamaged) {
  for (const char stray : {'\xfb', '\0'}) {
    TempDir dir;
    const std::string path = dir / "token.key";
    ASSERT_TRUE(KeyFileLocation(path).Store(TokenKey{}).ok());
    std::string text;
    std::getline(std::ifstream(path), text);
    text.insert(5, 1, stray);
    if (stray != '\0') text.erase(6, 1);  // in a digit's place
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text << "\n";
    auto loaded = KeyFileLocation(path).Load();
    ASSERT_FALSE(loaded.ok()) << static_cast<int>(stray);
    EXPECT_EQ(loaded.error().text, "token key file is damaged");
  }
}

// A Secret Service that is there and fails (locked, no answer in time).
class FailingSecretService : public TokenKeyLocation {
 public:
  Result<std::optional<TokenKey>> Load() override { return Error{"secret service lookup failed: locked"}; }
  Result<bool> Store(const TokenKey&) override { return Error{"secret service store failed: locked"}; }
};

TEST(KeyFileKey, AFailingSecretServiceIsAnErrorNeverASwitchToTheKeyFile) {
  TempDir dir;
  TokenSealer sealer(std::make_unique<KeyFileLocation>(dir / "token.key"),
                     std::make_unique<FailingSecretService>());
  auto sealed = sealer.Seal("token");
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error().text, "cannot seal token: secret service lookup failed: locked");
  EXPECT_FALSE(std::filesystem::exists(dir / "token.key"));

  // A key file made earlier, on this machine without a keyring, still opens
  // what it sealed.
  auto earlier = testing::KeyFileSealer(dir.path())->Seal("token");
  ASSERT_TRUE(earlier.ok()) << earlier.error().text;
  TokenSealer withFile(std::make_unique<KeyFileLocation>(dir / "token.key"),
                       std::make_unique<FailingSecretService>());
  auto opened = withFile.Open(*earlier);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(*opened, "token");
}

}  // namespace
}  // namespace lumo
