// The sound settings the page shows and changes: kept in the store, on this
// machine and for whichever account is signed in, and applied to the cues as
// soon as they are saved.
#pragma once

#include <string>
#include <vector>

#include "database/db.h"
#include "services/models.h"
#include "services/sounds/sound_cues.h"
#include "util/result.h"

namespace lumo {

class SoundService {
 public:
  SoundService(DB& db, SoundCues& cues);

  // Applies what was saved; the defaults (every sound on, full volume) when
  // nothing was, or when what was saved cannot be read.
  void ApplySaved();

  // Bound as SoundService.GetSettings.
  Result<SoundSettingsDTO> GetSettings();
  // volume: 0 to 100; mutedEvents: names of events (see NameOf) that stay
  // silent. A volume out of range or an unknown name saves nothing.
  Result<SoundSettingsDTO> SaveSettings(bool enabled, int volume, const std::vector<std::string>& mutedEvents);

 private:
  SoundSettingsDTO Describe(const SoundSettings& settings) const;

  DB& db_;
  SoundCues& cues_;
};

}  // namespace lumo
