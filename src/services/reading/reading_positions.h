// Where the signed-in account stopped reading each list (the timeline, a
// feed, the notifications, a conversation): kept in the store per account,
// so that the list opens there again after a tab switch or a restart.
#pragma once

#include <string>

#include "database/db.h"
#include "services/models.h"
#include "services/session/bsky_client.h"
#include "util/result.h"

namespace lumo {

class ReadingPositionService {
 public:
  ReadingPositionService(BSkyClient& clientMgr, DB& db);

  // listKey names the list ("timeline", "feed:at://…", "chat:ID", …). A list
  // never read gives empty texts.
  Result<ReadingPositionDTO> GetReadingPosition(const std::string& listKey);
  // sortAt: the time the list sorts the item by, so that the nearest newer
  // item can stand in for one that is gone.
  Status SaveReadingPosition(const std::string& listKey, const std::string& postUri, const std::string& sortAt);

 private:
  Result<std::string> SignedInDid() const;

  BSkyClient& clientMgr_;
  DB& db_;
};

}  // namespace lumo
