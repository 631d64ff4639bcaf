// The feed service against the local network's seeded data.
#include "services/feed/feed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>


#include "../unit/media_fixtures.h"
#include "local_network.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::FindPost;
using testing::LocalNetwork;
using testing::Eventually;
using testing::PostCid;
using testing::PostUri;
using testing::Seeded;
using testing::SignedIn;

class FeedAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }
};

TEST_F(FeedAgainstNetwork, RepostInTheTimelineNamesTheReposterButNotInTheAuthorFeed) {
  SignedIn alice("alice.test");
  FeedService feed(alice.manager());
  auto timeline = feed.GetTimeline("", 100);
  ASSERT_TRUE(timeline.ok()) << timeline.error().text;
  bool reposted = false;
  for (const auto& post : *timeline->posts) {
    if (post.uri == PostUri("repostedByBob") && post.repostedBy == "Bob Barbosa") reposted = true;
  }
  EXPECT_TRUE(reposted);

  auto byBob = feed.GetAuthorFeed("bob.test", "", 100, "");
  ASSERT_TRUE(byBob.ok()) << byBob.error().text;
  const PostDTO* asPlain = FindPost(*byBob, PostUri("repostedByBob"));
  ASSERT_NE(asPlain, nullptr);
  EXPECT_EQ(asPlain->repostedBy, "");

  // Paging: the second page goes on where the first stopped.
  auto first = feed.GetTimeline("", 20);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->posts->size(), 20u);
  ASSERT_FALSE(first->cursor.empty());
  auto second = feed.GetTimeline(first->cursor, 20);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(second->posts);
  EXPECT_EQ(FindPost(*second, first->posts->front().uri), nullptr);
}

TEST_F(FeedAgainstNetwork, ReplyWhoseParentIsBlockedKeepsTheRecordsReplyData) {
  SignedIn carol("carol.test");
  FeedService feed(carol.manager());
  // Carol blocked Mallory; Bob answered Mallory.
  auto byBob = feed.GetAuthorFeed("bob.test", "", 100, "posts_with_replies");
  ASSERT_TRUE(byBob.ok()) << byBob.error().text;
  const PostDTO* reply = FindPost(*byBob, PostUri("replyToBlocked"));
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(reply->isReply);
  EXPECT_EQ(reply->replyToUri, PostUri("blockedParent"));
  EXPECT_EQ(reply->parentPost, nullptr);

  // A reply whose parent can be shown carries it, and the thread's root.
  auto timeline = feed.GetTimeline("", 100);
  ASSERT_TRUE(timeline.ok()) << timeline.error().text;
  const PostDTO* threadReply = FindPost(*timeline, PostUri("threadReply1"));
  ASSERT_NE(threadReply, nullptr);
  ASSERT_NE(threadReply->parentPost, nullptr);
  EXPECT_EQ(threadReply->parentPost->uri, PostUri("threadRoot"));
  EXPECT_EQ(threadReply->parentPost->parentPost, nullptr);
  EXPECT_EQ(threadReply->replyToAuthor, "alice.test");
  EXPECT_EQ(threadReply->rootUri, PostUri("threadRoot"));
  EXPECT_EQ(threadReply->rootAuthor, "alice.test");
}

TEST_F(FeedAgainstNetwork, ThreadIsFlattenedAncestorsPostThenRepliesDepthFirst) {
  SignedIn alice("alice.test");
  FeedService feed(alice.manager());
  auto fromRoot = feed.GetPostThread(PostUri("threadRoot"), 10);
  ASSERT_TRUE(fromRoot.ok()) << fromRoot.error().text;
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& post : *fromRoot->posts) order.emplace_back(post.uri, post.replyToAuthor);
  // Replies come in the order the network gives; each is followed by its own.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0].first, PostUri("threadRoot"));
  const auto reply1 = std::find_if(order.begin(), order.end(),
                                   [](auto& each) { return each.first == PostUri("threadReply1"); });
  ASSERT_NE(reply1, order.end());
  EXPECT_EQ(reply1->second, "alice.test");
  ASSERT_NE(reply1 + 1, order.end());
  EXPECT_EQ((reply1 + 1)->first, PostUri("threadReply2"));
  EXPECT_EQ((reply1 + 1)->second, "bob.test");

  auto fromLeaf = feed.GetPostThread(PostUri("threadReply2"), 10);
  ASSERT_TRUE(fromLeaf.ok());
  ASSERT_EQ(fromLeaf->posts->size(), 3u);
  EXPECT_EQ((*fromLeaf->posts)[0].uri, PostUri("threadRoot"));
  EXPECT_EQ((*fromLeaf->posts)[1].uri, PostUri("threadReply1"));
  EXPECT_EQ((*fromLeaf->posts)[2].uri, PostUri("threadReply2"));
}

TEST_F(FeedAgainstNetwork, QuotesLikesAndRepostsOfAPost) {
  SignedIn alice("alice.test");
  FeedService feed(alice.manager());
  auto quotes = feed.GetQuotes(PostUri("aliceHello"), PostCid("aliceHello"), "");
  ASSERT_TRUE(quotes.ok()) << quotes.error().text;
  const PostDTO* quote = FindPost(*quotes, PostUri("quote"));
  ASSERT_NE(quote, nullptr);
  ASSERT_NE(quote->quotePost, nullptr);
  EXPECT_EQ(quote->quotePost->uri, PostUri("aliceHello"));

  auto likes = feed.GetLikes(PostUri("threadRoot"), PostCid("threadRoot"), "");
  ASSERT_TRUE(likes.ok()) << likes.error().text;
  std::set<std::string> likers;
  for (const auto& profile : *likes->profiles) likers.insert(profile.handle);
  EXPECT_EQ(likers, (std::set<std::string>{"bob.test", "carol.test", "mallory.test"}));
  for (const auto& profile : *likes->profiles) {
    if (profile.handle == "bob.test") {
      EXPECT_EQ(profile.displayName, "Bob Barbosa");
      EXPECT_FALSE(profile.viewerFollowing.empty());
    }
  }

  auto reposts = feed.GetRepostedBy(PostUri("repostedByBob"), PostCid("repostedByBob"), "");
  ASSERT_TRUE(reposts.ok()) << reposts.error().text;
  ASSERT_TRUE(reposts->profiles);
  EXPECT_EQ(reposts->profiles->front().handle, "bob.test");

  auto posts = feed.GetPosts({PostUri("imagesWithAlt"), PostUri("linkCard")});
  ASSERT_TRUE(posts.ok());
  ASSERT_EQ(posts->posts->size(), 2u);
  EXPECT_TRUE((*posts->posts)[0].imageAlts);
  EXPECT_TRUE((*posts->posts)[1].external);
}

TEST_F(FeedAgainstNetwork, SavedFeedsFromBothPreferenceVersions) {
  auto account = SignedIn::CreateAccount("saved");
  SignedIn user(account);
  FeedService feed(user.manager());
  const std::string generator = Seeded("feedGenerators", "demo")["uri"];
  const std::string list = Seeded("lists", "friends")["uri"];

  auto none = feed.GetSavedFeeds();
  ASSERT_TRUE(none.ok()) << none.error().text;
  EXPECT_FALSE(*none);

  struct Case {
    const char* name;
    Json preference;
  };
  const Case cases[] = {
      {"first version",
       Json{{"$type", "app.bsky.actor.defs#savedFeedsPref"}, {"saved", {generator}}, {"pinned", {generator}}}},
      {"second version",
       Json{{"$type", "app.bsky.actor.defs#savedFeedsPrefV2"},
            {"items", {{{"id", "a1"}, {"type", "timeline"}, {"value", "following"}, {"pinned", true}},
                       {{"id", "a2"}, {"type", "list"}, {"value", list}, {"pinned", false}},
                       {{"id", "a3"}, {"type", "feed"}, {"value", generator}, {"pinned", true}}}}}},
  };
  for (const auto& each : cases) {
    ASSERT_TRUE(user.client().Procedure("app.bsky.actor.putPreferences",
                                        Json{{"preferences", {each.preference}}}).ok());
    auto saved = feed.GetSavedFeeds();
    ASSERT_TRUE(saved.ok()) << each.name << ": " << saved.error().text;
    ASSERT_TRUE(*saved) << each.name;
    ASSERT_EQ((*saved)->size(), 1u) << each.name;
    const SavedFeedDTO& only = (*saved)->front();
    EXPECT_EQ(only.uri, generator) << each.name;
    EXPECT_TRUE(only.pinned) << each.name;
    EXPECT_EQ(only.creator, "alice.test") << each.name;
    EXPECT_FALSE(only.displayName.empty()) << each.name;
  }
}

TEST_F(FeedAgainstNetwork, PopularFeedGeneratorsHoldTheSeededOne) {
  SignedIn bob("bob.test");
  auto popular = FeedService(bob.manager()).GetPopularFeedGenerators("", "");
  ASSERT_TRUE(popular.ok()) << popular.error().text;
  ASSERT_TRUE(popular->feeds);
  const std::string generator = Seeded("feedGenerators", "demo")["uri"];
  bool found = false;
  for (const auto& each : *popular->feeds) {
    if (each.uri == generator) {
      found = true;
      EXPECT_EQ(each.creator, "alice.test");
      EXPECT_FALSE(each.did.empty());
    }
  }
  EXPECT_TRUE(found);

  auto custom = FeedService(bob.manager()).GetCustomFeed(generator, "", 30);
  ASSERT_TRUE(custom.ok()) << custom.error().text;
  EXPECT_NE(FindPost(*custom, PostUri("threadRoot")), nullptr);
}

TEST_F(FeedAgainstNetwork, ListFeedShowsItsMembersPosts) {
  SignedIn alice("alice.test");
  auto posts = FeedService(alice.manager()).GetListFeed(Seeded("lists", "friends")["uri"], "", 30);
  ASSERT_TRUE(posts.ok()) << posts.error().text;
  ASSERT_TRUE(posts->posts);
  std::set<std::string> members;
  for (const auto& member : Seeded("lists", "friends")["members"]) members.insert(member);
  for (const auto& post : *posts->posts) EXPECT_EQ(members.count(post.authorDid), 1u) << post.uri;
}

TEST_F(FeedAgainstNetwork, BookmarksKnownBothWaysAreListedOnceEachAndAllOfThemReturned) {
  auto account = SignedIn::CreateAccount("marks");
  SignedIn user(account);
  FeedService feed(user.manager());

  auto empty = feed.GetBookmarks("", 50);
  ASSERT_TRUE(empty.ok()) << empty.error().text;
  EXPECT_EQ(ToJsonText(*empty), R"({"cursor":"","posts":[]})");

  // Thirty posts bookmarked as records in the repository, the first two of
  // them also in the network's list, and one record whose subject is no post.
  const Json& allFiller = LocalNetwork::Get()->state["fillerPosts"];
  ASSERT_GE(allFiller.size(), 30u);
  const std::vector<Json> filler(allFiller.begin(), allFiller.begin() + 30);
  std::set<std::string> expected;
  for (const Json& post : filler) {
    auto made = user.client().Procedure(
        "com.atproto.repo.createRecord",
        Json{{"repo", account.did}, {"collection", "app.bsky.bookmark"},
             {"record", {{"$type", "app.bsky.bookmark"},
                         {"subject", {{"uri", post["uri"]}, {"cid", post["cid"]}}},
                         {"createdAt", "2026-12-15T12:00:00Z"}}}});
    ASSERT_TRUE(made.ok()) << made.error().text;
    expected.insert(post["uri"].get<std::string>());
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(user.client().Procedure("app.bsky.bookmark.createBookmark",
                                        Json{{"uri", filler[i]["uri"]}, {"cid", filler[i]["cid"]}}).ok());
  }
  ASSERT_TRUE(user.client().Procedure(
      "com.atproto.repo.createRecord",
      Json{{"repo", account.did}, {"collection", "app.bsky.bookmark"},
           {"record", {{"$type", "app.bsky.bookmark"},
                       {"subject", {{"uri", Seeded("feedGenerators", "demo")["uri"]}, {"cid", Seeded("feedGenerators", "demo")["cid"]}}},
                       {"createdAt", "2026-12-15T12:00:00Z"}}}}).ok());

  Result<FeedDTO> listed = Error{"not read"};
  Eventually([&] {
    listed = feed.GetBookmarks("", 50);
    return listed.ok() && listed->posts && listed->posts->size() >= expected.size();
  });
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  std::multiset<std::string> seen;
  for (const auto& post : *listed->posts) {
    seen.insert(post.uri);
    EXPECT_EQ(post.viewerBookmark, "bookmarked") << post.uri;
  }
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
  EXPECT_EQ(seen.size(), expected.size());  // each once
}

// `lumo call` prints its JSON result and nothing else on standard output: the
// bookmarks' diagnostic lines go to standard error.
TEST(LumoCall, StandardOutputIsOnlyTheJsonResult) {
  testing::TempDir configHome;
  const auto network = LocalNetwork::Get();
  const auto alice = network->account("alice.test");
  const std::string lumo = "XDG_CONFIG_HOME='" + configHome.path() + "' LUMO_ACCOUNT_SERVER='" +
                           network->accountServer + "' '" LUMO_BINARY "' call ";
  auto login = testing::RunCommand(lumo + "AuthService.Login '" +
                                   Json::array({alice.handle, alice.password, true}).dump() + "' >/dev/null");
  ASSERT_EQ(login.status, 0) << "the login failed";
  // Standard error is dropped here: what is left is standard output alone.
  auto bookmarks = testing::RunCommand("{ " + lumo + R"(FeedService.GetBookmarks '["", 50]' 2>/dev/null; })");
  ASSERT_EQ(bookmarks.status, 0);
  const Json answer = Json::parse(bookmarks.out, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << bookmarks.out;
  EXPECT_TRUE(answer.contains("posts")) << bookmarks.out;
}

// `lumo call` may name local files as a post's pictures: regular files only,
// so that a device or a pipe can neither exhaust memory nor block the call.
TEST(LumoCall, LocalMediaFilesMustBeRegularFiles) {
  REQUIRE_LOCAL_NETWORK();
  testing::TempDir configHome;
  const auto account = testing::SignedIn::CreateAccount("paths");
  const std::string lumo = "XDG_CONFIG_HOME='" + configHome.path() + "' LUMO_ACCOUNT_SERVER='" +
                           LocalNetwork::Get()->accountServer + "' '" LUMO_BINARY "' call ";
  auto login = testing::RunCommand("echo '" + account.password + "' | " + lumo + "AuthService.Login '" +
                                   Json::array({account.handle, "-", true}).dump() + "' >/dev/null");
  ASSERT_EQ(login.status, 0) << "the login failed";

  const std::string fifo = configHome / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string picture = configHome / "foto.png";
  std::ofstream(picture, std::ios::binary) << testing::Png(8, 8);
  struct Case {
    std::string path;
    std::string error;  // "": published
  } cases[] = {
      {"/dev/zero", "/dev/zero não é um arquivo comum"},
      {fifo, fifo + " não é um arquivo comum"},
      {configHome.path(), configHome.path() + " não é um arquivo comum"},
      {picture, ""},
  };
  for (const auto& each : cases) {
    const Json args = Json::array({"Foto local", "", "", Json::array({each.path}), Json::array({"uma foto"}), "",
                                   "", "", "", "", Json::array()});
    auto created = testing::RunCommand(lumo + "PostBuilderService.CreatePost '" + args.dump() + "'");
    if (each.error.empty()) {
      EXPECT_EQ(created.status, 0) << created.out;
    } else {
      EXPECT_EQ(created.status, 1) << each.path;
      EXPECT_NE(created.out.find(each.error), std::string::npos) << created.out;
    }
  }
}

TEST(SignedOut, FeedAndInteractionMethodsAnswerClientNotAuthenticated) {
  testing::TempDir dir;
  const std::pair<const char*, const char*> calls[] = {
      {"FeedService.GetTimeline", R"(["", 100])"},
      {"FeedService.GetAuthorFeed", R"(["alice.test", "", 100, ""])"},
      {"FeedService.GetCustomFeed", R"(["at://x", "", 100])"},
      {"FeedService.GetListFeed", R"(["at://x", "", 30])"},
      {"FeedService.GetActorLikes", R"(["alice.test", "", 100])"},
      {"FeedService.GetPosts", R"([["at://x"]])"},
      {"FeedService.GetQuotes", R"(["at://x", "c", ""])"},
      {"FeedService.GetLikes", R"(["at://x", "c", ""])"},
      {"FeedService.GetRepostedBy", R"(["at://x", "c", ""])"},
      {"FeedService.GetPostThread", R"(["at://x", 5])"},
      {"FeedService.GetThread", R"(["at://x", 5])"},
      {"FeedService.GetSavedFeeds", "[]"},
      {"FeedService.GetPopularFeedGenerators", R"(["", ""])"},
      {"FeedService.GetBookmarks", R"(["", 50])"},
      {"PostBuilderService.LikePost", R"(["at://x", "c"])"},
      {"PostBuilderService.UnlikePost", R"(["at://d/app.bsky.feed.like/k"])"},
      {"PostBuilderService.Repost", R"(["at://x", "c"])"},
      {"PostBuilderService.DeleteRepost", R"(["at://d/app.bsky.feed.repost/k"])"},
      {"PostBuilderService.DeletePost", R"(["at://d/app.bsky.feed.post/k"])"},
      {"PostBuilderService.HideReply", R"(["at://d/app.bsky.feed.post/k", "at://r"])"},
      {"PostBuilderService.CheckVideoStatus", R"(["job"])"},
  };
  for (const auto& [method, args] : calls) {
    auto result = testing::RunCommand("XDG_CONFIG_HOME='" + dir.path() + "' '" LUMO_BINARY "' call " +
                                      method + " '" + args + "'");
    EXPECT_EQ(result.status, 1) << method;
    EXPECT_EQ(result.out, "client not authenticated\n") << method;
  }
}

}  // namespace
}  // namespace lumo
