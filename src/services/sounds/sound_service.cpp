/*
 * Carries the sound settings between three forms: the JSON text in the store, the struct the cues
 * use, and the DTO for the page. Reading the store is lenient and repairs what it can, while
 * saving is strict and refuses the whole request on the first bad value. The cues hold the
 * settings in force, so GetSettings asks them and not the store.
 */
#include "services/sounds/sound_service.h"

#include <algorithm>

#include "util/log.h"

namespace lumo {
namespace {

constexpr char kSettingKey[] = "sounds";

// Muted events are written by name, not by enum value, so reordering the enum does not change what
// a saved setting means.
Json ToStored(const SoundSettings& settings) {
  Json muted = Json::array();
  for (const auto event : settings.muted) muted.push_back(std::string(NameOf(event)));
  return Json{{"enabled", settings.enabled}, {"volume", settings.volumePercent}, {"muted", muted}};
}

// What the store holds, field by field: a field missing or of the wrong type
// keeps its default, an event name no longer known is dropped.
SoundSettings FromStored(const Json& stored) {
  SoundSettings settings;
  if (!stored.is_object()) return settings;
  if (auto enabled = stored.find("enabled"); enabled != stored.end() && enabled->is_boolean()) {
    settings.enabled = enabled->get<bool>();
  }
  if (auto volume = stored.find("volume"); volume != stored.end() && volume->is_number_integer()) {
    // Clamped while still 64 bits wide, then narrowed: a stored 4294967297 gives 100, where
    // narrowing first would typically give 1.
    settings.volumePercent = static_cast<int>(std::clamp<int64_t>(volume->get<int64_t>(), 0, 100));
  }
  if (auto muted = stored.find("muted"); muted != stored.end() && muted->is_array()) {
    for (const Json& name : *muted) {
      if (!name.is_string()) continue;
      if (auto event = SoundEventNamed(name.get<std::string>())) settings.muted.insert(*event);
    }
  }
  return settings;
}

}  // namespace

SoundService::SoundService(DB& db, SoundCues& cues) : db_(db), cues_(cues) {}

void SoundService::ApplySaved() {
  auto stored = db_.GetLocalSetting(kSettingKey);
  if (!stored.ok()) {
    LogLine("the sound settings could not be read, the defaults apply: " + stored.error().text);
    return;
  }
  if (!stored->has_value()) return;
  // Text that does not parse gives a discarded value instead of an exception; that is not an
  // object, so FromStored returns the defaults.
  cues_.Apply(FromStored(Json::parse(**stored, nullptr, /*allow_exceptions=*/false)));
}

SoundSettingsDTO SoundService::Describe(const SoundSettings& settings) const {
  SoundSettingsDTO dto;
  dto.enabled = settings.enabled;
  dto.volume = settings.volumePercent;
  // Both lists are created up front, so having nothing muted is reported as an empty list and not
  // as an absent one.
  dto.events.emplace();
  dto.mutedEvents.emplace();
  for (const auto event : kSoundEvents) {
    dto.events->emplace_back(NameOf(event));
    if (settings.muted.count(event) > 0) dto.mutedEvents->emplace_back(NameOf(event));
  }
  dto.userPack = cues_.userPack().string();
  return dto;
}

Result<SoundSettingsDTO> SoundService::GetSettings() { return Describe(cues_.settings()); }

Result<SoundSettingsDTO> SoundService::SaveSettings(bool enabled, int volume,
                                                    const std::vector<std::string>& mutedEvents) {
  if (volume < 0 || volume > 100) return Error{"the volume must be between 0 and 100"};
  SoundSettings settings;
  settings.enabled = enabled;
  settings.volumePercent = volume;
  for (const auto& name : mutedEvents) {
    auto event = SoundEventNamed(name);
    if (!event) return Error{"unknown sound event: " + name};
    settings.muted.insert(*event);
  }
  // The store comes first: if writing fails, the cues keep their old settings and the page gets
  // the error, so the two do not drift apart.
  if (auto saved = db_.SaveLocalSetting(kSettingKey, ToStored(settings).dump()); !saved.ok()) {
    return Wrap("failed to save the sound settings", saved.error());
  }
  cues_.Apply(settings);
  return Describe(settings);
}

}  // namespace lumo
