// Plays a sound file through the desktop's sound server (GSound, over
// libcanberra): at once, without waiting for it to end. Call it on the GTK
// main thread. Without a sound server every play fails with "Not
// available", which the caller reports once and otherwise ignores.
#pragma once

#include <filesystem>

#include "util/result.h"

typedef struct _GSoundContext GSoundContext;

namespace lumo {

class SoundPlayer {
 public:
  SoundPlayer();
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  Status Play(const std::filesystem::path& path, int volumePercent);

 private:
  GSoundContext* context_ = nullptr;
  Error unavailable_;
};

}  // namespace lumo
