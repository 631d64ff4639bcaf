/*
 * A list holds the entries in order of use and a map finds them by address. Splicing or adding a
 * list node leaves the other iterators valid, so those in the map stay good.
 */
#include "services/image_text/recent_texts.h"

namespace lumo {

std::optional<std::string> RecentTexts::Find(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto found = byAddress_.find(address);
  if (found == byAddress_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->second;
}

void RecentTexts::Keep(const std::string& address, std::string text) {
  std::lock_guard lock(mutex_);
  if (capacity_ == 0) return;
  if (const auto found = byAddress_.find(address); found != byAddress_.end()) {
    found->second->second = std::move(text);
    entries_.splice(entries_.begin(), entries_, found->second);
    return;
  }
  if (entries_.size() == capacity_) {
    // Erased before the pop, because the key is read from the list node itself.
    byAddress_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(address, std::move(text));
  byAddress_.emplace(address, entries_.begin());
}

}  // namespace lumo
