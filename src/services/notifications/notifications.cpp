#include "services/notifications/notifications.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "services/feed/feed.h"
#include "services/feed/post_view.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr int kNotificationsPerPage = 50;
// Converted posts by AT URI, for one call.
using PostTable = std::map<std::string, PostDTO>;

// Likes and reposts are about the user's post, their reasonSubject.
bool AboutSubject(const std::string& reason) { return reason == "like" || reason == "repost"; }

// Replies, quotes, mentions and the posts of accounts followed closely are
// about the post that caused them.
bool AboutOwnPost(const std::string& reason) {
  return reason == "reply" || reason == "quote" || reason == "mention" || reason == "subscribed-post";
}

// The posts the notifications show, in the order first named, each once:
// a like's subject and its record's subject are usually the same post.
class UrisToRead {
 public:
  void Add(std::string uri) {
    if (!uri.empty() && seen_.insert(uri).second) uris_.push_back(std::move(uri));
  }
  std::vector<std::string> Take() { return std::move(uris_); }

 private:
  std::vector<std::string> uris_;
  std::set<std::string> seen_;
};

std::vector<std::string> PostsToRead(JsonView notifications) {
  UrisToRead uris;
  for (JsonView notification : notifications) {
    const std::string reason = Text(notification, "reason");
    const std::string subject = Text(notification, "reasonSubject");
    if (AboutSubject(reason) && !subject.empty()) {
      uris.Add(subject);
      uris.Add(ParseRepostSubjectURI(Member(notification, "record")));
    } else if (AboutOwnPost(reason)) {
      uris.Add(Text(notification, "uri"));
      if (reason == "quote") uris.Add(subject);
    }
  }
  return uris.Take();
}

Result<JsonDocument> FetchPosts(const AtpClient& client, const std::vector<std::string>& uris) {
  return client.QueryDocument("app.bsky.feed.getPosts", Params().AddEach("uris", uris));
}

// One group's read, made by whoever comes to it first: a worker of the pool,
// or the call itself once it is done with what it reads. So the call never
// waits for a read that no one has started, however busy the pool is.
class GroupRead {
 public:
  GroupRead(const AtpClient& client, std::vector<std::string> uris) : client_(client), uris_(std::move(uris)) {}

  // Reads the group unless someone already does. The client is touched only
  // here, while the call that owns it waits in Take.
  void RunIfUnclaimed() {
    if (claimed_.exchange(true)) return;
    auto answer = FetchPosts(client_, uris_);
    {
      std::lock_guard lock(mu_);
      answer_.emplace(std::move(answer));
    }
    done_.notify_all();
  }

  Result<JsonDocument> Take() {
    RunIfUnclaimed();
    std::unique_lock lock(mu_);
    done_.wait(lock, [this] { return answer_.has_value(); });
    return std::move(*answer_);
  }

 private:
  const AtpClient& client_;
  const std::vector<std::string> uris_;
  std::atomic<bool> claimed_{false};
  std::mutex mu_;
  std::condition_variable done_;
  std::optional<Result<JsonDocument>> answer_;
};

// One getPosts answer per group of 25 URIs, in group order. The groups are
// independent reads, so all but the first are handed to the pool, and the
// first is read on this thread while they are under way.
std::vector<Result<JsonDocument>> FetchInGroups(const AtpClient& client, WorkerPool& lookups,
                                                const std::vector<std::string>& uris) {
  auto groups = PostFetchGroups(uris);
  std::vector<Result<JsonDocument>> answers;
  if (groups.empty()) return answers;
  std::vector<std::shared_ptr<GroupRead>> pending;
  for (size_t i = 1; i < groups.size(); ++i) {
    auto read = std::make_shared<GroupRead>(client, std::move(groups[i]));
    lookups.Submit([read] { read->RunIfUnclaimed(); });
    pending.push_back(std::move(read));
  }
  answers.push_back(FetchPosts(client, groups[0]));
  for (auto& read : pending) answers.push_back(read->Take());
  return answers;
}

// Converted here, in group order, so that the handle cache fills exactly as
// it would with the groups read one after another. A failed group is skipped.
PostTable ConvertAnswers(const std::vector<Result<JsonDocument>>& answers) {
  PostTable posts;
  for (const auto& answer : answers) {
    if (!answer.ok()) continue;
    for (JsonView view : Items(answer->Root(), "posts")) {
      auto post = ParsePostView(view);
      if (post && !post->uri.empty()) posts.insert_or_assign(post->uri, std::move(*post));
    }
  }
  return posts;
}

const PostDTO* Find(const PostTable& posts, const std::string& uri) {
  auto found = posts.find(uri);
  return found != posts.end() ? &found->second : nullptr;
}

// The post whose text the notification shows, when it was read.
const PostDTO* ShownPost(JsonView notification, const NotificationDTO& converted,
                         const PostTable& posts) {
  if (AboutSubject(converted.reason) && !converted.reasonSubject.empty()) {
    if (const PostDTO* post = Find(posts, converted.reasonSubject)) return post;
    const std::string recordSubject = ParseRepostSubjectURI(Member(notification, "record"));
    return recordSubject.empty() ? nullptr : Find(posts, recordSubject);
  }
  if (AboutOwnPost(converted.reason)) return Find(posts, converted.uri);
  return nullptr;
}

NotificationDTO ToNotification(JsonView notification, const PostTable& posts) {
  NotificationDTO converted;
  JsonView author = Member(notification, "author");
  converted.uri = Text(notification, "uri");
  converted.cid = Text(notification, "cid");
  converted.authorName = Text(author, "displayName");
  converted.authorHandle = Text(author, "handle");
  converted.reason = Text(notification, "reason");
  converted.indexedAt = Text(notification, "indexedAt");
  converted.reasonSubject = Text(notification, "reasonSubject");

  if (const PostDTO* shown = ShownPost(notification, converted, posts)) {
    converted.text = shown->text;
    converted.hasMedia = shown->hasMedia;
    converted.video = shown->video;
  }
  if (converted.text.empty()) converted.text = ParseFeedPost(Member(notification, "record"));

  if (converted.reason == "quote" && !converted.reasonSubject.empty()) {
    if (const PostDTO* quoted = Find(posts, converted.reasonSubject)) {
      converted.quoteAuthorName = quoted->authorName;
      converted.quoteAuthorHandle = quoted->authorHandle;
      converted.quoteText = quoted->text;
      converted.quoteUri = quoted->uri;
    }
  }
  return converted;
}

}  // namespace

WorkerPool& PostLookupWorkers() {
  // Never destroyed: the process ends without waiting for a look-up under
  // way on a hung server.
  static WorkerPool* const pool = new WorkerPool(kPostLookupWorkers);
  return *pool;
}

Result<NotificationListDTO> NotificationsService::GetNotifications(const std::string& cursor) {
  using List = NotificationListDTO;
  return clientMgr_.WithClientResult<List>([&](const AtpClient& client) -> Result<List> {
    auto page = client.QueryDocument("app.bsky.notification.listNotifications",
                             Params().Add("cursor", cursor).Add("limit", kNotificationsPerPage));
    if (!page.ok()) return page.error();
    JsonView notifications = Items(page->Root(), "notifications");
    const PostTable posts = ConvertAnswers(FetchInGroups(client, lookups_, PostsToRead(notifications)));

    List result{Text(page->Root(), "cursor"), std::nullopt, std::nullopt};
    for (JsonView notification : notifications) {
      if (notification.IsObject()) Append(result.notifications, ToNotification(notification, posts));
    }
    for (const auto& [uri, post] : posts) Append(result.posts, post);
    return result;
  });
}

Status NotificationsService::UpdateSeen(const std::string& seenAt) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto answer = client.Procedure("app.bsky.notification.updateSeen", Json{{"seenAt", seenAt}});
    if (!answer.ok()) return answer.error();
    return {};
  });
}

Result<int64_t> NotificationsService::GetUnreadCount() {
  return clientMgr_.WithClientResult<int64_t>([&](const AtpClient& client) -> Result<int64_t> {
    auto answer = client.QueryDocument("app.bsky.notification.getUnreadCount");
    if (!answer.ok()) return answer.error();
    return json_read::Count(answer->Root(), "count");
  });
}

}  // namespace lumo
