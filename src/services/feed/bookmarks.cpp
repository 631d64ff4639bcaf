// FeedService::GetBookmarks: the bookmark records in the user's repository
// and the network's bookmark list, merged; posts neither supplied in full
// are fetched. Every step may fail on its own and leaves a diagnostic line
// on the standard output.
#include <set>

#include "services/feed/feed.h"
#include "services/feed/post_view.h"
#include "util/log.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

// The two listings name at most twice their page's limit, which the network
// holds to 100: eight fetches of 25. Addresses beyond those come from a
// server that lists more than it was asked for, and are not fetched.
constexpr size_t kMostPostFetches = 8;

bool IsPostUri(const std::string& uri) {
  return uri.find("/app.bsky.feed.post/") != std::string::npos;
}

// Debug lines only: they list posts' addresses, and the errors' texts may
// hold the account's DID (the address of a request that failed).
void Log(const std::string& line) { LogDebug("[DEBUG Bookmarks] " + line); }

std::string ListText(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i > 0 ? " " : "") + texts[i];
  return out + "]";
}

struct Extracted {
  std::vector<std::string> uris;
  std::vector<JsonView> views;
  // Posts the network says it cannot show (deleted, or blocked either way).
  std::vector<std::string> unshowable;
  std::string cursor;
};

// A post view the network could not fill: a not-found or blocked post, or
// anything without an author.
bool IsUnshowable(JsonView view) {
  const std::string type = Text(view, "$type");
  return type == "app.bsky.feed.defs#notFoundPost" || type == "app.bsky.feed.defs#blockedPost" ||
         !Member(view, "author").IsObject();
}

// The first post address an entry names, by the places a listing may hold it.
std::string PostUriOf(JsonView entry) {
  for (JsonView place : {entry["post"]["uri"], entry["item"]["uri"], entry["value"]["subject"]["uri"],
                         entry["subject"]["uri"], entry["uri"]}) {
    if (std::string uri(place.TextView()); IsPostUri(uri)) return uri;
  }
  return {};
}

Extracted ExtractURIsAndPostsFromJSON(JsonView body) {
  Extracted found;
  if (!body.IsObject()) return found;
  found.cursor = Text(body, "cursor");
  for (const char* key : {"bookmarks", "feed", "records", "items", "posts"}) {
    for (JsonView entry : Items(body, key)) {
      if (!entry.IsObject()) continue;
      if (std::string uri = PostUriOf(entry); !uri.empty()) found.uris.push_back(uri);
    }
  }
  for (JsonView entry : Items(body, "bookmarks")) {
    JsonView item = Member(entry, "item");
    JsonView view = item.IsObject() ? item : Member(entry, "post");
    if (!view.IsObject()) continue;
    if (IsUnshowable(view)) {
      found.unshowable.push_back(PostUriOf(entry));
    } else {
      found.views.push_back(view);
    }
  }
  for (JsonView entry : Items(body, "feed")) {
    if (JsonView post = Member(entry, "post"); post.IsObject()) found.views.push_back(post);
  }
  return found;
}

// The answer's body parsed; nothing when it is not JSON.
JsonDocument ParseBody(const std::string& body) {
  auto document = JsonDocument::Parse(body);
  return document.ok() ? std::move(*document) : JsonDocument();
}

class BookmarkMerge {
 public:
  void AddUri(const std::string& uri) {
    if (!uri.empty() && known_.insert(uri).second) uris_.push_back(uri);
  }
  // A post that is left out of the list and not fetched.
  void LeaveOut(const std::string& uri) { resolved_.insert(uri); }
  void AddPost(PostDTO post) {
    if (resolved_.count(post.uri) != 0) return;
    resolved_.insert(post.uri);
    post.viewerBookmark = "bookmarked";
    result_.posts->push_back(std::move(post));
  }
  std::vector<std::string> Missing() const {
    std::vector<std::string> missing;
    for (const auto& uri : uris_) {
      if (resolved_.count(uri) == 0) missing.push_back(uri);
    }
    return missing;
  }
  FeedDTO& result() { return result_; }

 private:
  std::vector<std::string> uris_;
  std::set<std::string> known_;
  std::set<std::string> resolved_;
  FeedDTO result_{"", std::vector<PostDTO>{}};  // an empty listing is [], not null
};

}  // namespace

Result<FeedDTO> FeedService::GetBookmarks(const std::string& cursor, int limit) {
  return clientMgr_.WithClientResult<FeedDTO>([&](const AtpClient& client) -> Result<FeedDTO> {
    BookmarkMerge merge;
    std::string nextCursor;
    const auto session = client.session();

    auto records = client.QueryBody(
        "com.atproto.repo.listRecords",
        Params()
            .AddAlways("repo", session ? session->did : "")
            .AddAlways("collection", "app.bsky.bookmark")
            .AddAlways("limit", std::to_string(limit))
            .Add("cursor", cursor));
    if (!records.ok()) {
      Log("RepoListRecords error: " + records.error().text);
    } else if (!records->empty()) {
      const JsonDocument body = ParseBody(*records);
      const Extracted found = ExtractURIsAndPostsFromJSON(body.Root());
      Log("RepoListRecords returned " + std::to_string(records->size()) + " bytes, extracted " +
          std::to_string(found.uris.size()) + " post URIs");
      for (const auto& uri : found.uris) merge.AddUri(uri);
      nextCursor = found.cursor;
    }

    auto listed = client.QueryBody("app.bsky.bookmark.getBookmarks",
                                   Params().Add("cursor", cursor).Add("limit", limit > 0 ? limit : 0));
    if (!listed.ok()) {
      Log("getBookmarks error: " + listed.error().text);
    } else if (!listed->empty()) {
      const JsonDocument body = ParseBody(*listed);
      const Extracted found = ExtractURIsAndPostsFromJSON(body.Root());
      Log("getBookmarks returned " + std::to_string(listed->size()) + " bytes, extracted " +
          std::to_string(found.uris.size()) + " URIs, " + std::to_string(found.views.size()) +
          " views");
      if (!found.cursor.empty() && nextCursor.empty()) nextCursor = found.cursor;
      for (JsonView view : found.views) {
        if (auto post = ParsePostView(view)) merge.AddPost(std::move(*post));
      }
      for (const auto& uri : found.unshowable) merge.LeaveOut(uri);
      for (const auto& uri : found.uris) merge.AddUri(uri);
    }

    // The network answers at most 25 addresses per fetch: ask in groups, in order.
    auto groups = PostFetchGroups(merge.Missing());
    if (groups.size() > kMostPostFetches) {
      size_t left = 0;
      for (size_t i = kMostPostFetches; i < groups.size(); ++i) left += groups[i].size();
      Log("Not fetching " + std::to_string(left) + " URIs beyond " + std::to_string(kMostPostFetches) + " FeedGetPosts calls");
      groups.resize(kMostPostFetches);
    }
    for (const auto& group : groups) {
      Log("Calling FeedGetPosts for " + std::to_string(group.size()) + " URIs: " + ListText(group));
      auto posts = client.QueryDocument("app.bsky.feed.getPosts", Params().AddEach("uris", group));
      if (!posts.ok()) {
        Log("FeedGetPosts error: " + posts.error().text);
        continue;
      }
      size_t returned = 0;
      for (JsonView view : Items(posts->Root(), "posts")) {
        ++returned;
        if (auto post = ParsePostView(view)) merge.AddPost(std::move(*post));
      }
      Log("FeedGetPosts returned " + std::to_string(returned) + " posts");
    }

    Log("Total posts resolved for UI: " + std::to_string(merge.result().posts->size()));
    merge.result().cursor = nextCursor;
    return std::move(merge.result());
  });
}

}  // namespace lumo
