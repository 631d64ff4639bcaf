#include "shell/sound_player.h"

#include <gsound.h>

#include <cmath>
#include <string>

namespace lumo {
namespace {

// libcanberra takes the volume in decibels; 0 % is silence.
std::string DecibelsOf(int volumePercent) {
  if (volumePercent <= 0) return "-100";
  return std::to_string(20.0 * std::log10(volumePercent / 100.0));
}

Error FromGError(GError* error) {
  Error failure{error ? error->message : "unknown sound failure"};
  if (error) g_error_free(error);
  return failure;
}

}  // namespace

SoundPlayer::SoundPlayer() {
  GError* error = nullptr;
  context_ = gsound_context_new(nullptr, &error);
  if (!context_) {
    unavailable_ = FromGError(error);
    return;
  }
  // The sounds are the program's own, read from its files each time: the
  // sound server keeps no copy, so a changed user pack sounds at once.
  gsound_context_set_attributes(context_, nullptr, GSOUND_ATTR_APPLICATION_NAME, "Lumo",
                                GSOUND_ATTR_APPLICATION_ID, "org.lumo.Lumo", nullptr);
}

SoundPlayer::~SoundPlayer() {
  if (context_) g_object_unref(context_);
}

Status SoundPlayer::Play(const std::filesystem::path& path, int volumePercent) {
  if (!context_) return unavailable_;
  GError* error = nullptr;
  const std::string volume = DecibelsOf(volumePercent);
  if (!gsound_context_play_simple(context_, nullptr, &error, GSOUND_ATTR_MEDIA_FILENAME, path.c_str(),
                                  GSOUND_ATTR_CANBERRA_VOLUME, volume.c_str(), GSOUND_ATTR_CANBERRA_CACHE_CONTROL, "never",
                                  nullptr)) {
    return FromGError(error);
  }
  return {};
}

}  // namespace lumo
