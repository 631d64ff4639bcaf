// The order in which the page's announcements reach the screen reader.
// Orca reads the announcer's label when it gets round to the label's
// "showing" event, and drops such an event when a newer one from the same
// label is already waiting: two texts handed over close together would leave
// only the later one. (Orca 43 then queues what it says with speech-
// dispatcher; a screen reader that cut the speech in progress for a new
// notification would lose the earlier text too.) So texts are handed over
// one at a time, each once the previous one has had time to be said.
//
// No GTK here: the announcer supplies the two hooks (show a text, call back
// after a delay), and the unit tests supply a fake clock.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace lumo {

// How long a voice takes to say a text. The screen reader tells the
// application nothing back, so this is a guess from the text's length.
//
// espeak-ng, speech-dispatcher's usual voice, at Orca's default rate (170-175
// words a minute), said nine of the page's Portuguese announcements (13 to 71
// characters) in 1.2 to 5.2 s: fitted, 65-67 ms a character plus about 0.3 s
// a text (the pause after the final stop, and the voice starting). The figures
// below round that up: a guess too short lets the next text cut into this one
// where a screen reader interrupts; too long only delays a polite text.
// Faster voices and rates just leave a gap.
inline constexpr std::chrono::milliseconds kSpeechPerCharacter{70};
inline constexpr std::chrono::milliseconds kSpeechPerText{300};

// Characters, not bytes: Portuguese has accents, and a voice says "ç" once.
inline std::chrono::milliseconds EstimatedSpeakingTime(std::string_view text) {
  long long characters = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++characters;
  }
  return kSpeechPerText + kSpeechPerCharacter * characters;
}

class AnnouncementQueue {
 public:
  struct Hooks {
    // Hands a text to the screen reader now.
    std::function<void(const std::string&)> present;
    // Calls TurnEnded() once `delay` has passed, in place of any earlier
    // call still pending.
    std::function<void(std::chrono::milliseconds delay)> call_after;
  };

  explicit AnnouncementQueue(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Said after whatever is being said and waiting now, in the order given.
  void Polite(std::string text) {
    if (text.empty()) return;
    if (speaking_) {
      waiting_.push_back(std::move(text));
      return;
    }
    Present(text);
  }

  // Said at once; the polite texts still waiting are dropped (they described
  // a state an error or a completed action has just replaced).
  void Assertive(std::string text) {
    if (text.empty()) return;
    waiting_.clear();
    Present(text);
  }

  // The polite texts still waiting are dropped; the text being said keeps
  // its turn (a screen reader cannot be told to stop it). The page stops a
  // reading of many posts so when the user presses a key.
  void DropWaiting() { waiting_.clear(); }

  // The text being said has had its time: the next one waiting, if any, goes.
  void TurnEnded() {
    speaking_ = false;
    if (waiting_.empty()) return;
    std::string next = std::move(waiting_.front());
    waiting_.pop_front();
    Present(next);
  }

  size_t waiting() const { return waiting_.size(); }

 private:
  void Present(const std::string& text) {
    speaking_ = true;
    hooks_.present(text);
    hooks_.call_after(EstimatedSpeakingTime(text));
  }

  Hooks hooks_;
  std::deque<std::string> waiting_;
  bool speaking_ = false;
};

}  // namespace lumo
