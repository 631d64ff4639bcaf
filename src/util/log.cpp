/*
 * Sends diagnostics to standard error through one escaping step; debug lines must first pass a
 * process-wide flag, seeded from the environment on first use.
 */
#include "util/log.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lumo {
namespace {

std::atomic<bool>& DebugLevel() {
  static std::atomic<bool> level{AsksForDebugLines(std::getenv("LUMO_LOG"))};
  return level;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    // Unsigned, so that UTF-8 bytes from 0x80 up can't compare as negative and get escaped; ESC
    // (0x1b) becomes \x1b.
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
  // The newline is added after escaping, or it would come out as \x0a.
  const std::string text = EscapeControlCharacters(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

bool AsksForDebugLines(const char* setting) {
  return setting != nullptr && strcasecmp(setting, "debug") == 0;
}

bool DebugLogging() { return DebugLevel().load(std::memory_order_relaxed); }

void SetDebugLogging(bool on) { DebugLevel().store(on, std::memory_order_relaxed); }

void LogDebug(std::string_view line) {
  if (DebugLogging()) LogLine(line);
}

}  // namespace lumo
