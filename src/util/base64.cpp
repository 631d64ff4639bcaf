#include "util/base64.h"

#include <sodium.h>

#include <algorithm>

namespace lumo {
namespace {

// A digit of standard base64, or its padding. libsodium 1.0.18's decoder
// takes any byte from 0x80 up as if it were a digit, so a damaged text would
// decode into made-up bytes instead of failing: such bytes never reach it.
bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

Error IllegalAt(size_t position) { return Error{"illegal base64 data at input byte " + std::to_string(position)}; }

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the closing NUL
  return text;
}

Result<std::string> DecodeBase64(std::string_view text, std::string_view ignored) {
  const auto stray = std::find_if_not(text.begin(), text.end(), [&](char c) {
    return IsBase64Character(c) || ignored.find(c) != std::string_view::npos;
  });
  if (stray != text.end()) return IllegalAt(stray - text.begin());
  const std::string ignoredText(ignored);
  std::string bytes((text.size() / 4 + 1) * 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        ignored.empty() ? nullptr : ignoredText.c_str(), &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return IllegalAt(end != nullptr ? static_cast<size_t>(end - text.data()) : 0);
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace lumo
