// The chat settings kept on this machine (for whichever account is signed
// in): whether message requests are heard, that is, whether their unread
// messages count among the new ones the poller announces. Off by default.
#pragma once

#include <cstdint>
#include <functional>

#include "database/db.h"
#include "util/result.h"

namespace lumo {

class ChatSettingsService {
 public:
  explicit ChatSettingsService(DB& db);

  // Bound as ChatSettingsService.GetHearRequests; false when nothing was
  // saved or what was saved cannot be read.
  Result<bool> GetHearRequests();
  // Bound as ChatSettingsService.SaveHearRequests.
  Status SaveHearRequests(bool hear);

 private:
  DB& db_;
};

// The unread messages the poller counts: the accepted conversations', and
// the requests' too while `settings` says requests are heard.
Result<int64_t> HeardUnreadChat(ChatSettingsService& settings, const std::function<Result<int64_t>()>& accepted,
                                const std::function<Result<int64_t>()>& requests);

}  // namespace lumo
