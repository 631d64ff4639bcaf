// The moderation service: muting and blocking accounts, muting threads,
// the lists of muted and blocked accounts, and reports to the moderation
// service behind the account server.
#pragma once

#include <string>

#include "services/models.h"
#include "services/session/bsky_client.h"

namespace lumo {

class ModerationService {
 public:
  explicit ModerationService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  // Mutes are private settings of the account server; nothing is written.
  Status MuteActor(const std::string& actor);
  Status UnmuteActor(const std::string& actor);
  // root: the AT URI of the thread's post.
  Status MuteThread(const std::string& root);
  Status UnmuteThread(const std::string& root);
  // A block record for the account, unless the user's repository holds one
  // already.
  Status BlockActor(const std::string& did);
  // Removes every block record of the user's for the account; an account
  // not blocked is left as it is.
  Status UnblockActor(const std::string& did);
  // 50 accounts a page; an empty cursor asks for the first.
  Result<ProfileListDTO> GetMutes(const std::string& cursor);
  Result<ProfileListDTO> GetBlocks(const std::string& cursor);
  // reasonType as given; reason sent only when not empty.
  Status ReportPost(const std::string& uri, const std::string& cid, const std::string& reasonType,
                    const std::string& reason);
  Status ReportAccount(const std::string& did, const std::string& reasonType, const std::string& reason);

 private:
  Result<ProfileListDTO> AccountsPage(const char* nsid, const char* key, const std::string& cursor);
  Status Report(Json subject, const std::string& reasonType, const std::string& reason);

  BSkyClient& clientMgr_;
};

}  // namespace lumo
