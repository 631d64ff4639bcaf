// The texts last read in pictures, by the pictures' addresses, for the
// session: a picture read again is answered from here, without a fetch.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace lumo {

// At most `capacity` addresses; the one asked for least recently goes first.
// Safe from any thread.
class RecentTexts {
 public:
  explicit RecentTexts(size_t capacity) : capacity_(capacity) {}

  // The text kept for the address, which becomes the most recent one.
  std::optional<std::string> Find(const std::string& address);
  // Keeps the text as the most recent one, in place of any kept before.
  void Keep(const std::string& address, std::string text);

 private:
  using Entry = std::pair<std::string, std::string>;

  std::mutex mutex_;
  size_t capacity_;
  std::list<Entry> entries_;  // the most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> byAddress_;
};

}  // namespace lumo
