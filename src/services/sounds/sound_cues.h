// Short sounds that say what happened without words. The events have fixed
// names, which are also the file names of a sound pack: the default pack that
// ships with the program (data/sounds/), and the user's own pack in the data
// folder, whose files win one by one. What plays a file is handed in by the
// shell (its player), so that this stays free of any sound library; without
// one (the command line) nothing can sound.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lumo {

enum class SoundEvent {
  kMention,        // a mention or a reply
  kLike,
  kRepost,
  kFollow,
  kQuote,
  kMessage,        // a direct message
  kNewPosts,       // new posts on top of the timeline
  kPublished,      // a post published
  kError,          // an error spoken
  kEndOfList,
  kNoDescription,  // a post whose pictures have no description
};

inline constexpr SoundEvent kSoundEvents[] = {
    SoundEvent::kMention,   SoundEvent::kLike,     SoundEvent::kRepost,   SoundEvent::kFollow,
    SoundEvent::kQuote,     SoundEvent::kMessage,  SoundEvent::kNewPosts, SoundEvent::kPublished,
    SoundEvent::kError,     SoundEvent::kEndOfList, SoundEvent::kNoDescription,
};

// "mention", "end-of-list", …: the name the page asks for and the pack's file
// name without its extension.
std::string_view NameOf(SoundEvent event);
std::optional<SoundEvent> SoundEventNamed(std::string_view name);

struct SoundSettings {
  bool enabled = true;
  int volumePercent = 100;  // 0 to 100
  std::set<SoundEvent> muted;
};

// Plays the file at `path` at `volumePercent`; fails when it cannot.
using PlaySound = std::function<Status(const std::filesystem::path& path, int volumePercent)>;

class SoundCues {
 public:
  SoundCues(std::filesystem::path defaultPack, std::filesystem::path userPack);

  void SetOutput(PlaySound play);
  void Apply(SoundSettings settings);
  SoundSettings settings() const;
  const std::filesystem::path& userPack() const { return userPack_; }

  // The file that sounds for `event`: the user pack's (Ogg Vorbis, then WAV)
  // when it has one, else the default pack's; empty when neither has it.
  std::filesystem::path FileFor(SoundEvent event) const;

  // Plays the event's sound, unless sounds are off or the event is muted
  // (which is not a failure). A missing file, no output or an output that
  // cannot play fails, naming the event.
  Status Play(SoundEvent event);

 private:
  const std::filesystem::path defaultPack_;
  const std::filesystem::path userPack_;
  mutable std::mutex mutex_;  // guards the two below
  PlaySound play_;
  SoundSettings settings_;
};

}  // namespace lumo
