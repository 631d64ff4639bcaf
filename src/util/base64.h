// Checks on base64 text before it reaches libsodium: its 1.0.18 decoder takes
// any byte from 0x80 up as if it were a digit, so a damaged text would decode
// into made-up bytes instead of failing.
#pragma once

#include <algorithm>
#include <string_view>

namespace lumo {

// A digit of standard base64, or its padding.
inline bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// Whether every byte is a base64 character or one of `skipped`.
inline bool IsBase64Text(std::string_view text, std::string_view skipped = {}) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return IsBase64Character(c) || skipped.find(c) != std::string_view::npos; });
}

}  // namespace lumo
