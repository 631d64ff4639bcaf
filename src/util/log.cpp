#include "util/log.h"

#include <cstdio>

namespace lumo {

std::string EscapeControlCharacters(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

void LogLine(std::string_view line) {
  const std::string text = EscapeControlCharacters(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

}  // namespace lumo
