// The signed-in account's drafts: kept by the network's draft calls
// (app.bsky.draft.*), which hold the texts and choices, with what the
// network's drafts have no place for (the media, the post a reply answers)
// kept in the store beside them, under the draft's identifier.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "database/db.h"
#include "services/models.h"
#include "services/session/bsky_client.h"
#include "util/result.h"

namespace lumo {

class DraftService {
 public:
  // unlistedGrace: how long what is kept here of a draft outlives the
  // draft's absence from the network's list (deleted or published on
  // another computer); a draft saved a moment ago may not be listed yet.
  DraftService(BSkyClient& clientMgr, DB& db, std::chrono::seconds unlistedGrace = std::chrono::hours(1));

  // Every draft of the account, the last saved first. What is kept here of
  // drafts the list no longer holds goes, once past the grace.
  Result<DraftListDTO> ListDrafts();
  // Saves the content as a new draft (draftId "") or over the given one;
  // one deleted meanwhile elsewhere is saved anew. The draft's identifier.
  Result<std::string> SaveDraft(const std::string& draftId, const DraftContent& content);
  // The media kept here for the draft; none when nothing is kept.
  Result<DraftMediaDTO> GetDraftMedia(const std::string& draftId);
  // Deletes the draft from the network, then what is kept of it here.
  Status DeleteDraft(const std::string& draftId);

 private:
  // This installation's name in its drafts, made once and kept in the store.
  Result<std::string> DeviceId();
  Result<std::string> SignedInDid() const;
  void ForgetUnlisted(const std::string& did, const DraftListDTO& listed,
                      const std::vector<DraftLocalSummary>& kept);

  BSkyClient& clientMgr_;
  DB& db_;
  std::chrono::seconds unlistedGrace_;
  std::mutex deviceIdMu_;  // one installation name, also when two saves make it at once
};

}  // namespace lumo
