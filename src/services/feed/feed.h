// The feed service: timelines, feeds, posts, threads, who liked or reposted,
// saved and popular feeds, and bookmarks.
#pragma once

#include <string>
#include <vector>

#include "services/models.h"
#include "services/session/bsky_client.h"

namespace lumo {

// What a feed page adds to each converted post.
struct FeedPageOptions {
  bool repostContext;  // repostedBy from a repost reason
  bool replyContext;   // parentPost, root and reply data from the item's reply
  bool cacheContext;   // parent and root authors enter the handle cache
};

// The home timeline names reposters and enters reply authors in the handle cache.
inline constexpr FeedPageOptions kTimelinePage{true, true, true};

// One page of a feed answer (getTimeline, getFeed, ...) as the page receives it.
FeedDTO ConvertFeedPage(JsonView answer, const FeedPageOptions& options);

class FeedService {
 public:
  explicit FeedService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  Result<FeedDTO> GetTimeline(const std::string& cursor, int limit);
  Result<FeedDTO> GetAuthorFeed(const std::string& actor, const std::string& cursor, int limit,
                                const std::string& filter);
  Result<FeedDTO> GetCustomFeed(const std::string& feed, const std::string& cursor, int limit);
  Result<FeedDTO> GetListFeed(const std::string& list, const std::string& cursor, int limit);
  Result<FeedDTO> GetActorLikes(const std::string& actor, const std::string& cursor, int limit);
  Result<FeedDTO> GetPosts(const std::vector<std::string>& uris);
  Result<FeedDTO> GetQuotes(const std::string& uri, const std::string& cid,
                            const std::string& cursor);
  Result<ProfileListDTO> GetLikes(const std::string& uri, const std::string& cid,
                                  const std::string& cursor);
  Result<ProfileListDTO> GetRepostedBy(const std::string& uri, const std::string& cid,
                                       const std::string& cursor);
  Result<FeedDTO> GetPostThread(const std::string& uri, int depth);
  Result<Json> GetThread(const std::string& uri, int depth);
  Result<JsonList<SavedFeedDTO>> GetSavedFeeds();
  Result<FeedGeneratorResponseDTO> GetPopularFeedGenerators(const std::string& cursor,
                                                            const std::string& query);
  Result<FeedDTO> GetBookmarks(const std::string& cursor, int limit);

 private:
  Result<FeedDTO> FeedPage(const std::string& nsid, const QueryParams& params,
                           FeedPageOptions options);

  BSkyClient& clientMgr_;
};

// Addresses split into consecutive groups of at most 25, the most
// app.bsky.feed.getPosts answers in one call.
std::vector<std::vector<std::string>> PostFetchGroups(const std::vector<std::string>& uris);

// A JSON array of post views, converted in order; absent views are skipped.
JsonList<PostDTO> ConvertPostViews(JsonView views);

// An account as lists of accounts show it (likers, followers, list members,
// mutes, blocks): its DID, handle, display name, description and the user's
// follow of it; the other fields stay empty.
ProfileDTO ListedProfile(JsonView actor);

// The accounts of the answer's `key` entries, with its cursor: each entry's
// `actorKey` member, or the entry itself when actorKey is null; an entry
// without an account is skipped.
ProfileListDTO ProfileList(JsonView answer, const char* key, const char* actorKey);

}  // namespace lumo
