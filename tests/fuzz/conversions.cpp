// The conversions of the network's answers into the page's records: post
// views, feed pages (with each set of page options the services use),
// threads, notifications, preferences, saved and popular feeds, likes,
// reposts, quotes, bookmarks and searches. The input is the JSON body of
// every answer of a fake account server; each result is written out as the
// page would receive it.
#include <memory>

#include "database/db.h"
#include "fuzz_support.h"
#include "services/feed/feed.h"
#include "services/feed/search.h"
#include "services/notifications/notifications.h"
#include "services/social/social.h"
#include "util/json_writer.h"

namespace {

using lumo::Result;

struct Services {
  explicit Services(const std::string& dir)
      : db(Open(dir)),
        transport(std::make_shared<lumo::fuzz::AnsweringTransport>(
            [this](const lumo::HttpRequest&) -> Result<lumo::HttpResponse> { return lumo::fuzz::JsonAnswer(body); })),
        manager(*db, "http://pds.fuzz", transport) {
    manager.SetClient(manager.NewClient(std::make_shared<const lumo::AtpSession>(
        lumo::AtpSession{"did:plc:fuzz", "fuzz.test", "access-fuzz", "refresh-fuzz"})));
  }

  static std::unique_ptr<lumo::DB> Open(const std::string& dir) {
    auto db = lumo::DB::InitDB(dir + "/lumo_data.sqlite", lumo::fuzz::FileKeySealer(dir));
    if (!db.ok()) lumo::fuzz::Broken("cannot open the session store: " + db.error().text);
    return std::move(db).value();
  }

  std::string body;
  std::unique_ptr<lumo::DB> db;
  std::shared_ptr<lumo::fuzz::AnsweringTransport> transport;
  lumo::BSkyClient manager;
  lumo::FeedService feed{manager};
  lumo::NotificationsService notifications{manager};
  lumo::SocialService social{manager};
  lumo::SearchService search{manager};
};

// Written out as the bridge writes a result. An error (an answer that is not
// JSON, or nests too deep) is a fine outcome.
template <typename T>
void WriteOut(const Result<T>& result) {
  if (result.ok()) (void)lumo::ToJsonText(*result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lumo::fuzz::ScratchDir scratch;
  static Services services(scratch.path());
  services.body = lumo::fuzz::Bytes(data, size);

  lumo::FeedService& feed = services.feed;
  WriteOut(feed.GetTimeline("", 0));
  WriteOut(feed.GetAuthorFeed("fuzz.test", "", 0, ""));
  WriteOut(feed.GetCustomFeed("at://did:plc:fuzz/app.bsky.feed.generator/f", "", 0));
  WriteOut(feed.GetActorLikes("fuzz.test", "", 0));
  WriteOut(feed.GetPosts({"at://did:plc:fuzz/app.bsky.feed.post/1"}));
  WriteOut(feed.GetQuotes("at://did:plc:fuzz/app.bsky.feed.post/1", "cid", ""));
  WriteOut(feed.GetLikes("at://did:plc:fuzz/app.bsky.feed.post/1", "cid", ""));
  WriteOut(feed.GetRepostedBy("at://did:plc:fuzz/app.bsky.feed.post/1", "cid", ""));
  WriteOut(feed.GetPostThread("at://did:plc:fuzz/app.bsky.feed.post/1", 6));
  WriteOut(feed.GetThread("at://did:plc:fuzz/app.bsky.feed.post/1", 6));
  WriteOut(feed.GetSavedFeeds());
  WriteOut(feed.GetPopularFeedGenerators("", ""));
  WriteOut(feed.GetBookmarks("", 0));
  WriteOut(services.notifications.GetNotifications(""));
  WriteOut(services.notifications.GetUnreadCount());
  WriteOut(services.social.GetPreferences());
  WriteOut(services.search.SearchPosts(lumo::PostSearchFilter{"fuzz", "", "", "", "", "", ""}));
  WriteOut(services.search.SearchProfiles("fuzz", ""));
  WriteOut(services.search.SearchProfilesTypeahead("fu"));
  return 0;
}
