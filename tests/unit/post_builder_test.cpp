// Interactions whose outcome the local network cannot show.
#include "services/post_builder.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumo {
namespace {

class PostBuilderFixtures : public ::testing::Test, protected testing::FakeSignedIn<> {
 protected:
  PostBuilderService builder{manager};
};

TEST_F(PostBuilderFixtures, MalformedAddressesFailBeforeAnythingIsSent) {
  EXPECT_EQ(builder.UnlikePost("no-slash").error().text, "invalid like uri");
  EXPECT_EQ(builder.DeleteRepost("at://did/x").error().text, "invalid uri format");
  EXPECT_EQ(builder.DeletePost("at:/x").error().text, "invalid uri format");
  EXPECT_EQ(builder.HideReply("at:/", "at://r").error().text, "invalid post uri");
  EXPECT_TRUE(transport->RequestsTo("com.atproto.repo.deleteRecord").empty());
  EXPECT_TRUE(transport->RequestsTo("com.atproto.repo.getRecord").empty());
}

TEST_F(PostBuilderFixtures, DeletingByAnotherAccountsUriDeletesTheSameKeyInOwnRepository) {
  transport->Reply("com.atproto.repo.deleteRecord", 200, "{}");
  ASSERT_TRUE(builder.DeletePost("at://did:plc:someone/app.bsky.feed.post/3abc").ok());
  const Json body = Json::parse(transport->RequestsTo("com.atproto.repo.deleteRecord").at(0).body);
  EXPECT_EQ(body, (Json{{"repo", "did:plc:me"}, {"collection", "app.bsky.feed.post"}, {"rkey", "3abc"}}));
}

TEST_F(PostBuilderFixtures, ABookmarkWhoseRecordFailsStillUsesTheBookmarkListAndNeverFails) {
  transport->Reply("com.atproto.repo.createRecord", 500, R"({"error":"InternalServerError","message":"boom"})");
  transport->Reply("app.bsky.bookmark.createBookmark", 500, R"({"error":"InternalServerError","message":"boom"})");
  auto reference = builder.BookmarkPost("at://did:plc:x/app.bsky.feed.post/1", "bafycid");
  ASSERT_TRUE(reference.ok());
  EXPECT_EQ(*reference, "bookmarked_bafycid");
  EXPECT_EQ(transport->RequestsTo("app.bsky.bookmark.createBookmark").size(), 1u);
  EXPECT_EQ(Json::parse(transport->RequestsTo("com.atproto.repo.createRecord").at(0).body)["validate"], false);

  // Removing it looks the record up by its post, and removes from the list in any case.
  transport->Reply("com.atproto.repo.listRecords", 200,
                   R"({"records":[{"uri":"at://did:plc:me/app.bsky.bookmark/k1","value":{"subject":{"uri":"at://other"}}}]})");
  transport->Reply("app.bsky.bookmark.deleteBookmark", 200, "");
  ASSERT_TRUE(builder.UnbookmarkPost(*reference, "at://did:plc:x/app.bsky.feed.post/1").ok());
  EXPECT_TRUE(transport->RequestsTo("com.atproto.repo.deleteRecord").empty());
  EXPECT_EQ(transport->RequestsTo("app.bsky.bookmark.deleteBookmark").size(), 1u);
}

TEST_F(PostBuilderFixtures, AGateThatCannotBeReadIsNeverReplaced) {
  transport->Reply("com.atproto.repo.getRecord", 500, R"({"error":"InternalServerError","message":"db down"})");
  auto status = builder.HideReply("at://did:plc:me/app.bsky.feed.post/root", "at://r");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text,
            "failed to read the reply gate: XRPC ERROR 500: InternalServerError: db down");
  EXPECT_TRUE(transport->RequestsTo("com.atproto.repo.putRecord").empty());
}

TEST_F(PostBuilderFixtures, HidingKeepsTheGatesRulesEvenAnEmptyAllow) {
  transport->Reply("com.atproto.repo.getRecord", 200,
                   R"({"uri":"at://g","value":{"$type":"app.bsky.feed.threadgate","post":"at://root","createdAt":"2020-01-01T00:00:00Z","allow":[],"hiddenReplies":["at://old"]}})");
  transport->Reply("com.atproto.repo.putRecord", 200, R"({"uri":"at://g","cid":"c"})");
  ASSERT_TRUE(builder.HideReply("at://did:plc:me/app.bsky.feed.post/root", "at://new").ok());
  const Json body = Json::parse(transport->RequestsTo("com.atproto.repo.putRecord").at(0).body);
  EXPECT_EQ(body["rkey"], "root");
  EXPECT_EQ(body["record"], Json::parse(R"({"$type":"app.bsky.feed.threadgate","post":"at://root","createdAt":"2020-01-01T00:00:00Z","allow":[],"hiddenReplies":["at://old","at://new"]})"));
}

}  // namespace
}  // namespace lumo
