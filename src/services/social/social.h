// The social service: profiles and follows, lists and starter packs, the
// account's preferences, and the changes to the signed-in user's profile
// record.
#pragma once

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "services/media/media.h"
#include "services/models.h"
#include "services/session/bsky_client.h"

namespace lumo {

// The most pages of 100 members that following a whole list reads: 5 000
// members, thirty times a starter pack's most, while a server that hands
// out new cursors without end is stopped there.
inline constexpr int kMostMemberPages = 50;

class SocialService {
 public:
  // media: where the profile's pictures may come from.
  explicit SocialService(BSkyClient& clientMgr, MediaFrom media = MediaFrom::kDataUrlsOnly)
      : clientMgr_(clientMgr), media_(media) {}

  // Profiles and follows (graph.cpp). Lists of accounts come 30 a
  // page; an empty cursor asks for the first.
  Result<ProfileDTO> GetProfile(const std::string& actor);
  Result<ProfileListDTO> GetFollowers(const std::string& actor, const std::string& cursor);
  Result<ProfileListDTO> GetFollows(const std::string& actor, const std::string& cursor);
  Result<ProfileListDTO> GetSuggestedFollows();
  Status Follow(const std::string& did);
  // What the user is told of when the account posts: "posts",
  // "posts_and_replies", or "" to be told nothing more.
  Status SetActivitySubscription(const std::string& did, const std::string& kind);
  // The accounts the user is told of, a page at a time.
  Result<ProfileListDTO> GetActivitySubscriptions(const std::string& cursor);
  // followUri: the user's follow record ("invalid follow uri" for any other text).
  Status Unfollow(const std::string& followUri);

  // Lists and starter packs (lists.cpp). Addresses of the user's own
  // records (a list to edit or delete, a member record, a list block, a
  // starter pack) must name such a record; any other text is refused.
  Result<ListResponseDTO> GetActorLists(const std::string& actor, const std::string& cursor);
  // 50 members a page.
  Result<ProfileListDTO> GetListMembers(const std::string& listUri, const std::string& cursor);
  Status CreateList(const std::string& name, const std::string& purpose, const std::string& description);
  // Changes the three texts; the list's other fields stay as stored.
  Status EditList(const std::string& listUri, const std::string& name, const std::string& purpose,
                  const std::string& description);
  // The list record only: its member records stay.
  Status DeleteList(const std::string& listUri);
  // The new member record's AT URI.
  Result<std::string> AddUserToList(const std::string& listUri, const std::string& memberDid);
  Status RemoveUserFromList(const std::string& listItemUri);
  // A member record of the list naming the user, and its undoing, which
  // removes every such record.
  Status SubscribeList(const std::string& listUri);
  Status UnsubscribeList(const std::string& listUri);
  Status MuteList(const std::string& listUri);
  Status UnmuteList(const std::string& listUri);
  Status BlockList(const std::string& listUri);
  // listBlockUri: the list-block record, not the list.
  Status UnblockList(const std::string& listBlockUri);
  // The DIDs of the list's members that the user does not follow yet (the
  // user left out, each once), from every page of the list. A list that
  // goes on past kMostMemberPages pages fails, saying so. The page counts
  // these, asks, then follows them one by one.
  Result<std::vector<std::string>> GetMembersToFollow(const std::string& listUri);
  // Follows the members GetMembersToFollow gives, one after another; a
  // follow that cannot be made is skipped. Result: the follows made.
  Result<int> FollowAllInList(const std::string& listUri);
  Result<StarterPackResponseDTO> GetActorStarterPacks(const std::string& actor, const std::string& cursor);
  Status CreateStarterPack(const std::string& name, const std::string& description, const std::string& listUri);
  Status DeleteStarterPack(const std::string& starterPackUri);

  // The preferences that the page edits, summarised from the account's list
  // (preferences.cpp).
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

  // Changes to the profile record "self" (profile.cpp); every other
  // field is kept, and a record changed elsewhere since it was read is not
  // overwritten: the change then fails. All but UpdateProfile need the
  // record to exist.
  Status UpdateProfile(const std::string& displayName, const std::string& description);
  // The picture (a data URL, or a file where allowed) is prepared as post
  // images are, then uploaded.
  Status UploadProfileAvatar(const std::string& source);
  Status UploadProfileBanner(const std::string& source);
  Status PinPost(const std::string& uri, const std::string& cid);
  Status UnpinPost();
  Status AddSelfLabel(const std::string& value);

 private:
  // Reads the list, hands it to `rule` and writes what the rule returns.
  Status RewritePreferences(const std::function<Json(Json list)>& rule);
  // Reads the profile record, lets `change` edit it and writes it back;
  // `change` returns false when there is nothing to write.
  Status ChangeProfile(const std::function<bool(Json& record)>& change);
  Status SetProfilePicture(const char* field, const std::string& source);

  BSkyClient& clientMgr_;
  MediaFrom media_;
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
