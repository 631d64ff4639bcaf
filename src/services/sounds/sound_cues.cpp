/*
 * Turns an event into an audible cue: the event's name picks a file, and the file's path goes to
 * whatever output was handed in. Settings and output can be replaced at any time, so they share
 * one mutex, while the two pack folders are fixed at construction and read without it. Files are
 * looked up afresh on each call, so a file added to the user pack counts from the next sound on.
 */
#include "services/sounds/sound_cues.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumo {
namespace {

// Each event needs its row, because NameOf dereferences what it finds without checking for the
// end. A surplus row does not compile, but a forgotten one does.
constexpr std::array<std::pair<SoundEvent, std::string_view>, std::size(kSoundEvents)> kNames = {{
    {SoundEvent::kMention, "mention"},
    {SoundEvent::kLike, "like"},
    {SoundEvent::kRepost, "repost"},
    {SoundEvent::kFollow, "follow"},
    {SoundEvent::kQuote, "quote"},
    {SoundEvent::kMessage, "message"},
    {SoundEvent::kNewPosts, "new-posts"},
    {SoundEvent::kPublished, "published"},
    {SoundEvent::kError, "error"},
    {SoundEvent::kEndOfList, "end-of-list"},
    {SoundEvent::kNoDescription, "no-description"},
}};

// What the player can play, in the order a pack's files are looked for.
constexpr std::array<std::string_view, 2> kUserExtensions = {".ogg", ".wav"};

}  // namespace

std::string_view NameOf(SoundEvent event) {
  const auto found = std::find_if(kNames.begin(), kNames.end(), [&](const auto& each) { return each.first == event; });
  return found->second;
}

std::optional<SoundEvent> SoundEventNamed(std::string_view name) {
  const auto found = std::find_if(kNames.begin(), kNames.end(), [&](const auto& each) { return each.second == name; });
  if (found == kNames.end()) return std::nullopt;
  return found->first;
}

SoundCues::SoundCues(std::filesystem::path defaultPack, std::filesystem::path userPack)
    : defaultPack_(std::move(defaultPack)), userPack_(std::move(userPack)) {}

void SoundCues::SetOutput(PlaySound play) {
  std::lock_guard lock(mutex_);
  play_ = std::move(play);
}

void SoundCues::Apply(SoundSettings settings) {
  settings.volumePercent = std::clamp(settings.volumePercent, 0, 100);
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

SoundSettings SoundCues::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::filesystem::path SoundCues::FileFor(SoundEvent event) const {
  const std::string name(NameOf(event));
  // With an error code, a folder that cannot be read counts as having no file instead of throwing.
  std::error_code ignored;
  // An empty folder would turn the names into paths relative to the working directory.
  if (!userPack_.empty()) {
    for (const auto extension : kUserExtensions) {
      auto path = userPack_ / (name + std::string(extension));
      if (std::filesystem::is_regular_file(path, ignored)) return path;
    }
  }
  auto path = defaultPack_ / (name + ".wav");
  if (std::filesystem::is_regular_file(path, ignored)) return path;
  return {};
}

Status SoundCues::Play(SoundEvent event) {
  SoundSettings now;
  PlaySound play;
  {
    // Both are copied so that the disk lookup and the output run unlocked; a change made meanwhile
    // takes effect at the next sound.
    std::lock_guard lock(mutex_);
    now = settings_;
    play = play_;
  }
  if (!now.enabled || now.muted.count(event) > 0) return {};
  const auto path = FileFor(event);
  if (path.empty()) return Error{"no sound file for " + std::string(NameOf(event))};
  if (!play) return Error{"no sound output for " + std::string(NameOf(event))};
  if (auto played = play(path, now.volumePercent); !played) {
    return Wrap("the sound for " + std::string(NameOf(event)) + " did not play", played.error());
  }
  return {};
}

}  // namespace lumo
