#include "services/feed/feed.h"

#include <algorithm>
#include <set>

#include "services/feed/post_view.h"

namespace lumo {

using json_read::IsType;
using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kPostView[] = "app.bsky.feed.defs#postView";
constexpr char kThreadViewPost[] = "app.bsky.feed.defs#threadViewPost";
constexpr char kReasonRepost[] = "app.bsky.feed.defs#reasonRepost";

void AddReplyContext(PostDTO& post, JsonView reply, bool cacheAuthors) {
  JsonView parent = Member(reply, "parent");
  if (IsType(parent, kPostView)) {
    JsonView author = Member(parent, "author");
    if (cacheAuthors) CacheDID(Text(author, "did"), Text(author, "handle"));
    if (auto converted = ParsePostView(parent)) {
      post.isReply = true;
      post.replyToAuthor = Text(author, "handle");
      post.replyToUri = Text(parent, "uri");
      post.parentPost = std::make_shared<PostDTO>(std::move(*converted));
    }
  }
  JsonView root = Member(reply, "root");
  if (IsType(root, kPostView)) {
    JsonView author = Member(root, "author");
    if (cacheAuthors) CacheDID(Text(author, "did"), Text(author, "handle"));
    post.rootAuthor = Text(author, "handle");
    post.rootUri = Text(root, "uri");
  }
}

// Replies below a thread node, depth first, each answering the node's post.
void AppendReplies(JsonView node, const std::string& answeredHandle, JsonList<PostDTO>& posts) {
  for (JsonView reply : Items(node, "replies")) {
    if (!IsType(reply, kThreadViewPost)) continue;
    auto converted = ParsePostView(Member(reply, "post"));
    if (!converted) continue;
    converted->isReply = true;
    converted->replyToAuthor = answeredHandle;
    const std::string handle = converted->authorHandle;
    Append(posts, std::move(*converted));
    AppendReplies(reply, handle, posts);
  }
}

QueryParams ThreadParams(const std::string& uri, int depth) {
  return Params().Add("uri", uri).Add("depth", depth).Add("parentHeight", 10);
}

// The thread's ancestors from the root down, the requested post, then its
// replies depth first.
FeedDTO FlattenThread(JsonView thread) {
  FeedDTO result;
  if (!IsType(thread, kThreadViewPost)) return result;

  std::vector<JsonView> ancestors;
  for (JsonView parent = Member(thread, "parent"); IsType(parent, kThreadViewPost);
       parent = Member(parent, "parent")) {
    ancestors.push_back(parent);
  }
  for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
    if (auto post = ParsePostView(Member(*ancestor, "post"))) Append(result.posts, std::move(*post));
  }
  auto requested = ParsePostView(Member(thread, "post"));
  if (!requested) return result;
  const std::string handle = requested->authorHandle;
  Append(result.posts, std::move(*requested));
  AppendReplies(thread, handle, result.posts);
  return result;
}

}  // namespace

namespace {

// The viewer's activity subscription as one word: posts, posts and replies,
// or none (a subscription to replies alone is not one the network makes).
std::string ActivitySubscriptionKind(JsonView subscription) {
  if (!Member(subscription, "post").IsTrue()) return "";
  return Member(subscription, "reply").IsTrue() ? "posts_and_replies" : "posts";
}

}  // namespace

ProfileDTO ListedProfile(JsonView actor) {
  ProfileDTO profile;
  profile.did = Text(actor, "did");
  profile.handle = Text(actor, "handle");
  profile.displayName = Text(actor, "displayName");
  profile.description = Text(actor, "description");
  JsonView viewer = Member(actor, "viewer");
  profile.viewerFollowing = Text(viewer, "following");
  profile.viewerActivitySubscription = ActivitySubscriptionKind(Member(viewer, "activitySubscription"));
  const std::string allowed =
      Text(Member(Member(actor, "associated"), "activitySubscription"), "allowSubscriptions");
  profile.allowSubscriptions = allowed.empty() ? "followers" : allowed;
  const VerificationMarks marks = ReadVerificationMarks(actor);
  profile.verified = marks.verified;
  profile.trustedVerifier = marks.trustedVerifier;
  return profile;
}

ProfileListDTO ProfileList(JsonView answer, const char* key, const char* actorKey) {
  ProfileListDTO result{Text(answer, "cursor"), std::nullopt};
  for (JsonView entry : Items(answer, key)) {
    JsonView actor = actorKey != nullptr ? Member(entry, actorKey) : entry;
    if (actor.IsObject()) Append(result.profiles, ListedProfile(actor));
  }
  return result;
}

std::vector<std::vector<std::string>> PostFetchGroups(const std::vector<std::string>& uris) {
  constexpr size_t kPostsPerFetch = 25;
  std::vector<std::vector<std::string>> groups;
  for (size_t start = 0; start < uris.size(); start += kPostsPerFetch) {
    const size_t end = std::min(uris.size(), start + kPostsPerFetch);
    groups.emplace_back(uris.begin() + static_cast<std::ptrdiff_t>(start),
                        uris.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return groups;
}

JsonList<PostDTO> ConvertPostViews(JsonView views) {
  JsonList<PostDTO> posts;
  for (JsonView view : views) {
    if (auto post = ParsePostView(view)) Append(posts, std::move(*post));
  }
  return posts;
}

FeedDTO ConvertFeedPage(JsonView answer, const FeedPageOptions& options) {
  FeedDTO page{Text(answer, "cursor"), std::nullopt};
  for (JsonView item : Items(answer, "feed")) {
    auto post = ParsePostView(Member(item, "post"));
    if (!post) continue;
    JsonView reason = Member(item, "reason");
    if (options.repostContext && IsType(reason, kReasonRepost)) {
      JsonView by = Member(reason, "by");
      JsonView name = Member(by, "displayName");
      post->repostedBy = name.IsString() ? std::string(name.TextView()) : Text(by, "handle");
    }
    if (options.replyContext) AddReplyContext(*post, Member(item, "reply"), options.cacheContext);
    Append(page.posts, std::move(*post));
  }
  return page;
}

Result<FeedDTO> FeedService::FeedPage(const std::string& nsid, const QueryParams& params,
                                      FeedPageOptions options) {
  return clientMgr_.WithClientResult<FeedDTO>([&](const AtpClient& client) -> Result<FeedDTO> {
    auto answer = client.QueryDocument(nsid, params);
    if (!answer.ok()) return answer.error();
    return ConvertFeedPage(answer->Root(), options);
  });
}

Result<FeedDTO> FeedService::GetTimeline(const std::string& cursor, int limit) {
  return FeedPage("app.bsky.feed.getTimeline",
                  Params().Add("algorithm", "reverse-chronological").Add("cursor", cursor).Add("limit", limit),
                  kTimelinePage);
}

Result<FeedDTO> FeedService::GetAuthorFeed(const std::string& actor, const std::string& cursor,
                                           int limit, const std::string& filter) {
  return FeedPage("app.bsky.feed.getAuthorFeed",
                  Params()
                      .Add("actor", actor)
                      .Add("cursor", cursor)
                      .Add("filter", filter.empty() ? "posts_with_replies" : filter)
                      .Add("limit", limit),
                  {false, true, false});
}

Result<FeedDTO> FeedService::GetCustomFeed(const std::string& feed, const std::string& cursor,
                                           int limit) {
  return FeedPage("app.bsky.feed.getFeed",
                  Params().Add("feed", feed).Add("cursor", cursor).Add("limit", limit),
                  {true, true, false});
}

Result<FeedDTO> FeedService::GetListFeed(const std::string& list, const std::string& cursor,
                                         int limit) {
  return FeedPage("app.bsky.feed.getListFeed",
                  Params().Add("list", list).Add("cursor", cursor).Add("limit", limit),
                  {false, true, false});
}

Result<FeedDTO> FeedService::GetActorLikes(const std::string& actor, const std::string& cursor,
                                           int limit) {
  return FeedPage("app.bsky.feed.getActorLikes",
                  Params().Add("actor", actor).Add("cursor", cursor).Add("limit", limit),
                  {false, false, false});
}

Result<FeedDTO> FeedService::GetPosts(const std::vector<std::string>& uris) {
  return clientMgr_.WithClientResult<FeedDTO>([&](const AtpClient& client) -> Result<FeedDTO> {
    auto answer = client.QueryDocument("app.bsky.feed.getPosts", Params().AddEach("uris", uris));
    if (!answer.ok()) return answer.error();
    return FeedDTO{"", ConvertPostViews(Member(answer->Root(), "posts"))};
  });
}

Result<FeedDTO> FeedService::GetQuotes(const std::string& uri, const std::string& cid,
                                       const std::string& cursor) {
  return clientMgr_.WithClientResult<FeedDTO>([&](const AtpClient& client) -> Result<FeedDTO> {
    auto answer = client.QueryDocument(
        "app.bsky.feed.getQuotes",
        Params().Add("uri", uri).Add("cid", cid).Add("cursor", cursor).Add("limit", 100));
    if (!answer.ok()) return answer.error();
    return FeedDTO{Text(answer->Root(), "cursor"), ConvertPostViews(Member(answer->Root(), "posts"))};
  });
}

Result<ProfileListDTO> FeedService::GetLikes(const std::string& uri, const std::string& cid,
                                             const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>(
      [&](const AtpClient& client) -> Result<ProfileListDTO> {
        auto answer = client.QueryDocument(
            "app.bsky.feed.getLikes",
            Params().Add("uri", uri).Add("cid", cid).Add("cursor", cursor).Add("limit", 100));
        if (!answer.ok()) return answer.error();
        return ProfileList(answer->Root(), "likes", "actor");
      });
}

Result<ProfileListDTO> FeedService::GetRepostedBy(const std::string& uri, const std::string& cid,
                                                  const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>(
      [&](const AtpClient& client) -> Result<ProfileListDTO> {
        auto answer = client.QueryDocument(
            "app.bsky.feed.getRepostedBy",
            Params().Add("uri", uri).Add("cid", cid).Add("cursor", cursor).Add("limit", 100));
        if (!answer.ok()) return answer.error();
        return ProfileList(answer->Root(), "repostedBy", nullptr);
      });
}

Result<Json> FeedService::GetThread(const std::string& uri, int depth) {
  return clientMgr_.WithClientResult<Json>([&](const AtpClient& client) -> Result<Json> {
    return client.Query("app.bsky.feed.getPostThread", ThreadParams(uri, depth));
  });
}

Result<FeedDTO> FeedService::GetPostThread(const std::string& uri, int depth) {
  return clientMgr_.WithClientResult<FeedDTO>([&](const AtpClient& client) -> Result<FeedDTO> {
    auto answer = client.QueryDocument("app.bsky.feed.getPostThread", ThreadParams(uri, depth));
    if (!answer.ok()) return answer.error();
    return FlattenThread(Member(answer->Root(), "thread"));
  });
}

Result<JsonList<SavedFeedDTO>> FeedService::GetSavedFeeds() {
  using SavedFeeds = JsonList<SavedFeedDTO>;
  return clientMgr_.WithClientResult<SavedFeeds>([&](const AtpClient& client) -> Result<SavedFeeds> {
    auto preferences = client.QueryDocument("app.bsky.actor.getPreferences");
    if (!preferences.ok()) return preferences.error();

    std::vector<std::string> saved;
    std::set<std::string> pinned;
    for (JsonView entry : Items(preferences->Root(), "preferences")) {
      if (IsType(entry, "app.bsky.actor.defs#savedFeedsPref")) {
        saved.clear();
        for (JsonView uri : Items(entry, "saved")) {
          if (uri.IsString()) saved.emplace_back(uri.TextView());
        }
        for (JsonView uri : Items(entry, "pinned")) {
          if (uri.IsString()) pinned.emplace(uri.TextView());
        }
      } else if (IsType(entry, "app.bsky.actor.defs#savedFeedsPrefV2")) {
        for (JsonView item : Items(entry, "items")) {
          if (Text(item, "type") != "feed") continue;
          saved.push_back(Text(item, "value"));
          if (Member(item, "pinned").IsTrue()) pinned.insert(Text(item, "value"));
        }
      }
    }
    if (saved.empty()) return SavedFeeds();

    // The generators' details are a nicety: without them the list is empty, not an error.
    auto generators = client.QueryDocument("app.bsky.feed.getFeedGenerators", Params().AddEach("feeds", saved));
    if (!generators.ok()) return SavedFeeds();
    SavedFeeds result;
    for (JsonView view : Items(generators->Root(), "feeds")) {
      const std::string uri = Text(view, "uri");
      Append(result, SavedFeedDTO{uri, Text(view, "cid"), Text(view, "displayName"),
                                  Text(Member(view, "creator"), "handle"), pinned.count(uri) != 0});
    }
    return result;
  });
}

Result<FeedGeneratorResponseDTO> FeedService::GetPopularFeedGenerators(const std::string& cursor,
                                                                       const std::string& query) {
  using Response = FeedGeneratorResponseDTO;
  return clientMgr_.WithClientResult<Response>([&](const AtpClient& client) -> Result<Response> {
    auto answer = client.QueryDocument("app.bsky.unspecced.getPopularFeedGenerators",
                               Params().Add("cursor", cursor).Add("limit", 100).Add("query", query));
    if (!answer.ok()) return answer.error();
    Response result{Text(answer->Root(), "cursor"), std::nullopt};
    for (JsonView view : Items(answer->Root(), "feeds")) {
      Append(result.feeds,
             FeedGeneratorDTO{Text(view, "uri"), Text(view, "cid"), Text(view, "did"),
                              Text(Member(view, "creator"), "handle"), Text(view, "displayName"),
                              Text(view, "description"), json_read::Count(view, "likeCount"),
                              Text(view, "avatar")});
    }
    return result;
  });
}

}  // namespace lumo
