#include "services/notifications.h"

#include <future>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "services/feed.h"
#include "services/post_view.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr int kNotificationsPerPage = 50;
constexpr char kRepostedText[] = "Repostou uma publicação sua";

// Converted posts by AT URI, for one call.
using PostTable = std::map<std::string, PostDTO>;

// Likes and reposts are about the user's post, their reasonSubject.
bool AboutSubject(const std::string& reason) { return reason == "like" || reason == "repost"; }

// Replies, quotes and mentions are about the post that caused them.
bool AboutOwnPost(const std::string& reason) {
  return reason == "reply" || reason == "quote" || reason == "mention";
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

std::future<Result<JsonDocument>> StartFetch(const AtpClient& client, const std::vector<std::string>& group) {
  auto fetch = [&client, &group] { return FetchPosts(client, group); };
  try {
    return std::async(std::launch::async, fetch);
  } catch (const std::system_error&) {
    // No thread to be had: the group is read when its answer is collected.
    return std::async(std::launch::deferred, fetch);
  }
}

// One getPosts answer per group of 25 URIs, in group order. The groups are
// independent reads, so they go out together, each as its own request; the
// first is read on this thread while the others are under way.
std::vector<Result<JsonDocument>> FetchInGroups(const AtpClient& client,
                                        const std::vector<std::string>& uris) {
  const auto groups = PostFetchGroups(uris);
  std::vector<Result<JsonDocument>> answers;
  if (groups.empty()) return answers;
  std::vector<std::future<Result<JsonDocument>>> pending;
  for (size_t i = 1; i < groups.size(); ++i) pending.push_back(StartFetch(client, groups[i]));
  answers.push_back(FetchPosts(client, groups[0]));
  for (auto& answer : pending) answers.push_back(answer.get());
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
  if (converted.text.empty() && converted.reason == "repost") converted.text = kRepostedText;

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

Result<NotificationListDTO> NotificationsService::GetNotifications(const std::string& cursor) {
  using List = NotificationListDTO;
  return clientMgr_.WithClientResult<List>([&](const AtpClient& client) -> Result<List> {
    auto page = client.QueryDocument("app.bsky.notification.listNotifications",
                             Params().Add("cursor", cursor).Add("limit", kNotificationsPerPage));
    if (!page.ok()) return page.error();
    JsonView notifications = Items(page->Root(), "notifications");
    const PostTable posts = ConvertAnswers(FetchInGroups(client, PostsToRead(notifications)));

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
