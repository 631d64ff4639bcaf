// The social service: the account's preferences, and the changes to the
// signed-in user's profile record that are not profile edits (the pinned
// post and the self-labels).
#pragma once

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "services/bsky_client.h"
#include "services/models.h"

namespace lumo {

class SocialService {
 public:
  explicit SocialService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  // The preferences that the page edits, summarised from the account's list.
  Result<PreferencesDTO> GetPreferences();

  // Each reads the account's preference list, changes the objects of its
  // kinds and writes the whole list back; every other object is written
  // back exactly as it was read.
  Status UpdateMutedWords(const std::vector<std::string>& words);
  Status UpdateAdultContentEnabled(bool enabled);
  Status UpdateContentFilters(const std::vector<ContentFilterDTO>& filters);
  // `prioritizeFollowed` is accepted and not stored.
  Status UpdateThreadPreferences(const std::string& sort, bool prioritizeFollowed);
  Status UpdateSavedFeeds(const std::vector<std::string>& pinned,
                          const std::vector<std::string>& saved);
  // The settings tab's save: the thread-view, adult-content, muted-words and
  // the given content-label objects end up at the end of the list.
  Status UpdateAllPreferences(const std::string& sort, bool adultContentEnabled,
                              const std::vector<std::string>& mutedWords,
                              const std::vector<ContentFilterDTO>& filters);

  // Changes to the profile record "self"; every other field is kept.
  Status PinPost(const std::string& uri, const std::string& cid);
  Status UnpinPost();
  Status AddSelfLabel(const std::string& value);

 private:
  // Reads the list, hands it to `rule` and writes what the rule returns.
  Status RewritePreferences(const std::function<Json(Json list)>& rule);
  // Reads the profile record, lets `change` edit it and writes it back;
  // `change` returns false when there is nothing to write.
  Status ChangeProfile(const std::function<bool(Json& record)>& change);

  BSkyClient& clientMgr_;
};

// Ids of new saved-feed entries: "feed-" and the local time as fourteen
// digits (YYYYMMDDhhmmss). An id already taken, by a stored entry or by an
// entry made earlier in the same second, gets "-2", "-3", … appended.
class SavedFeedIds {
 public:
  SavedFeedIds(std::time_t now, std::set<std::string> taken);
  std::string Next();

 private:
  std::string stamp_;
  std::set<std::string> taken_;
};

}  // namespace lumo
