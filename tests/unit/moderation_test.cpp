// The moderation service against canned answers of the account server: the
// calls made, blocks found on any page of the user's own records, and an
// expired session renewed as for every other service.
#include "services/social/moderation.h"

#include <gtest/gtest.h>

#include <functional>

#include "../json_support.h"
#include "test_support.h"

namespace lumo {
namespace {

using testing::FakeTransport;
using testing::kCreate;
using testing::kDelete;
using testing::kListRecords;
using testing::kPds;
using testing::kRefresh;

constexpr char kReport[] = "com.atproto.moderation.createReport";
constexpr char kBlocksListing[] =
    "com.atproto.repo.listRecords?repo=did%3Aplc%3Ame&collection=app.bsky.graph.block&limit=100";

struct ModerationHarness : testing::FakeSignedIn<> {
  std::vector<Json> Bodies(const char* nsid) const {
    std::vector<Json> bodies;
    for (const auto& request : transport->RequestsTo(nsid)) bodies.push_back(Json::parse(request.body));
    return bodies;
  }
  std::vector<std::string> DeletedKeys() const {
    std::vector<std::string> keys;
    for (const Json& body : Bodies(kDelete)) keys.push_back(body["rkey"]);
    return keys;
  }

  ModerationService moderation{manager};
};

// A listRecords page of block records: key → blocked DID.
std::string BlockPage(const std::vector<std::pair<std::string, std::string>>& blocks, const std::string& cursor) {
  Json records = Json::array();
  for (const auto& [rkey, did] : blocks) {
    records.push_back(Json{{"uri", "at://did:plc:me/app.bsky.graph.block/" + rkey},
                           {"cid", "c"},
                           {"value", {{"$type", "app.bsky.graph.block"}, {"subject", did}, {"createdAt", "x"}}}});
  }
  Json page{{"records", records}};
  if (!cursor.empty()) page["cursor"] = cursor;
  return page.dump();
}

TEST(ModerationCalls, MutesAndReportsSendTheirOneBodyEach) {
  struct Case {
    const char* name;
    std::function<Status(ModerationService&)> run;
    const char* nsid;
    const char* body;
  };
  const Case cases[] = {
      {"MuteActor", [](ModerationService& m) { return m.MuteActor("did:plc:b"); }, "app.bsky.graph.muteActor",
       R"({"actor":"did:plc:b"})"},
      {"UnmuteActor", [](ModerationService& m) { return m.UnmuteActor("did:plc:b"); }, "app.bsky.graph.unmuteActor",
       R"({"actor":"did:plc:b"})"},
      {"MuteThread", [](ModerationService& m) { return m.MuteThread("at://did:plc:b/app.bsky.feed.post/1"); },
       "app.bsky.graph.muteThread", R"({"root":"at://did:plc:b/app.bsky.feed.post/1"})"},
      {"UnmuteThread", [](ModerationService& m) { return m.UnmuteThread("at://did:plc:b/app.bsky.feed.post/1"); },
       "app.bsky.graph.unmuteThread", R"({"root":"at://did:plc:b/app.bsky.feed.post/1"})"},
      {"ReportPost without a reason",
       [](ModerationService& m) {
         return m.ReportPost("at://did:plc:b/app.bsky.feed.post/1", "bafyp", "com.atproto.moderation.defs#reasonOther", "");
       },
       kReport,
       R"({"reasonType":"com.atproto.moderation.defs#reasonOther",
           "subject":{"$type":"com.atproto.repo.strongRef","uri":"at://did:plc:b/app.bsky.feed.post/1","cid":"bafyp"}})"},
      {"ReportPost with a reason",
       [](ModerationService& m) { return m.ReportPost("at://p", "c", "com.atproto.moderation.defs#reasonSpam", "Golpe"); },
       kReport,
       R"({"reasonType":"com.atproto.moderation.defs#reasonSpam",
           "subject":{"$type":"com.atproto.repo.strongRef","uri":"at://p","cid":"c"},"reason":"Golpe"})"},
      {"ReportAccount, an empty reason type sent as it is",
       [](ModerationService& m) { return m.ReportAccount("did:plc:b", "", "Perfil falso"); }, kReport,
       R"({"reasonType":"","subject":{"$type":"com.atproto.admin.defs#repoRef","did":"did:plc:b"},"reason":"Perfil falso"})"},
  };
  for (const auto& each : cases) {
    ModerationHarness harness;
    harness.transport->Reply(each.nsid, 200, "");
    ASSERT_TRUE(each.run(harness.moderation).ok()) << each.name;
    EXPECT_EQ(harness.Bodies(each.nsid), std::vector<Json>{Json::parse(each.body)}) << each.name;
  }
}

TEST(ModerationCalls, MutesAndBlocksAreListedFiftyAPage) {
  ModerationHarness harness;
  harness.transport->Reply("app.bsky.graph.getMutes", 200,
                           R"({"cursor":"m2","mutes":[{"did":"did:plc:a","handle":"a.test","viewer":{"muted":true}}]})");
  harness.transport->Reply("app.bsky.graph.getBlocks", 200, R"({"blocks":[]})");

  auto mutes = harness.moderation.GetMutes("");
  ASSERT_TRUE(mutes.ok()) << mutes.error().text;
  EXPECT_EQ(mutes->cursor, "m2");
  ASSERT_TRUE(mutes->profiles.has_value());
  EXPECT_EQ(testing::AsJson(mutes->profiles->at(0)),
            Json::parse(R"({"did":"did:plc:a","handle":"a.test","displayName":"","description":"","followersCount":0,
                            "followsCount":0,"postsCount":0,"viewerFollowing":"","viewerFollowedBy":"","viewerMuted":false,
                            "viewerBlocking":"","viewerBlockedBy":false,"pinnedPostUri":"","isMe":false,
                            "viewerActivitySubscription":"","allowSubscriptions":"followers","verified":false,"trustedVerifier":false,"verifiedBy":null})"));
  auto blocks = harness.moderation.GetBlocks("b 2");
  ASSERT_TRUE(blocks.ok()) << blocks.error().text;
  EXPECT_EQ(ToJsonText(*blocks), R"({"cursor":"","profiles":null})");

  EXPECT_EQ(harness.transport->RequestsTo("app.bsky.graph.getMutes").at(0).url,
            std::string(kPds) + "app.bsky.graph.getMutes?limit=50");
  EXPECT_EQ(harness.transport->RequestsTo("app.bsky.graph.getBlocks").at(0).url,
            std::string(kPds) + "app.bsky.graph.getBlocks?cursor=b%202&limit=50");
}

TEST(ModerationBlocks, UnblockingRemovesEveryBlockOfTheAccountOnEveryPage) {
  ModerationHarness harness;
  harness.transport->Reply(kListRecords, 200, BlockPage({{"k1", "did:plc:x"}, {"k2", "did:plc:b"}}, "p2"));
  harness.transport->Reply(kListRecords, 200, BlockPage({{"k3", "did:plc:b"}, {"k4", "did:plc:bb"}}, ""));
  harness.transport->Reply(kDelete, 200, "{}");
  ASSERT_TRUE(harness.moderation.UnblockActor("did:plc:b").ok());
  EXPECT_EQ(harness.DeletedKeys(), (std::vector<std::string>{"k2", "k3"}));
  EXPECT_EQ(harness.Bodies(kDelete)[0],
            (Json{{"repo", "did:plc:me"}, {"collection", "app.bsky.graph.block"}, {"rkey", "k2"}}));
  const auto listings = harness.transport->RequestsTo(kListRecords);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].url, std::string(kPds) + kBlocksListing);
  EXPECT_EQ(listings[1].url, std::string(kPds) + kBlocksListing + "&cursor=p2");

  // An account not blocked: success, nothing removed.
  ModerationHarness notBlocked;
  notBlocked.transport->Reply(kListRecords, 200, BlockPage({{"k1", "did:plc:x"}}, ""));
  ASSERT_TRUE(notBlocked.moderation.UnblockActor("did:plc:b").ok());
  EXPECT_TRUE(notBlocked.transport->RequestsTo(kDelete).empty());

  // A block that cannot be removed is reported.
  ModerationHarness stuck;
  stuck.transport->Reply(kListRecords, 200, BlockPage({{"k1", "did:plc:b"}}, ""));
  stuck.transport->Reply(kDelete, 500, R"({"error":"InternalServerError","message":"stays"})");
  const Status stays = stuck.moderation.UnblockActor("did:plc:b");
  ASSERT_FALSE(stays.ok());
  EXPECT_TRUE(stays.error().IsProtocolError("InternalServerError")) << stays.error().text;
}

TEST(ModerationBlocks, BlockingLooksThroughEveryPageAndMakesNoSecondRecord) {
  ModerationHarness blocked;
  blocked.transport->Reply(kListRecords, 200, BlockPage({{"k1", "did:plc:x"}}, "p2"));
  blocked.transport->Reply(kListRecords, 200, BlockPage({{"k2", "did:plc:b"}}, "p3"));
  ASSERT_TRUE(blocked.moderation.BlockActor("did:plc:b").ok());
  EXPECT_TRUE(blocked.transport->RequestsTo(kCreate).empty());
  EXPECT_EQ(blocked.transport->RequestsTo(kListRecords).size(), 2u) << "the walk stops at the block found";

  ModerationHarness fresh;
  fresh.transport->Reply(kListRecords, 200, BlockPage({{"k1", "did:plc:x"}}, ""));
  fresh.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.block/new","cid":"c"})");
  ASSERT_TRUE(fresh.moderation.BlockActor("did:plc:b").ok());
  const auto created = fresh.Bodies(kCreate);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["repo"], "did:plc:me");
  EXPECT_EQ(created[0]["collection"], "app.bsky.graph.block");
  EXPECT_EQ(created[0]["record"]["$type"], "app.bsky.graph.block");
  EXPECT_EQ(created[0]["record"]["subject"], "did:plc:b");
  EXPECT_TRUE(created[0]["record"]["createdAt"].is_string());

  // Without the listing there is no knowing: nothing is written.
  ModerationHarness unlisted;
  unlisted.transport->Reply(kListRecords, 500, R"({"error":"InternalServerError","message":"no list"})");
  const Status notListed = unlisted.moderation.BlockActor("did:plc:b");
  ASSERT_FALSE(notListed.ok());
  EXPECT_TRUE(notListed.error().IsProtocolError("InternalServerError")) << notListed.error().text;
  EXPECT_TRUE(unlisted.transport->RequestsTo(kCreate).empty());
}

TEST(ModerationSession, AnExpiredTokenIsRenewedOnceAndTheCallMadeAgain) {
  struct Case {
    const char* name;
    std::function<Status(ModerationService&)> run;
    const char* nsid;  // the call that meets the expired token
  };
  const Case cases[] = {
      {"MuteActor", [](ModerationService& m) { return m.MuteActor("did:plc:b"); }, "app.bsky.graph.muteActor"},
      {"MuteThread", [](ModerationService& m) { return m.MuteThread("at://t"); }, "app.bsky.graph.muteThread"},
      {"BlockActor", [](ModerationService& m) { return m.BlockActor("did:plc:b"); }, kCreate},
      {"UnblockActor", [](ModerationService& m) { return m.UnblockActor("did:plc:b"); }, kDelete},
      {"ReportAccount", [](ModerationService& m) { return m.ReportAccount("did:plc:b", "r", ""); }, kReport},
      {"GetBlocks", [](ModerationService& m) -> Status {
         auto blocks = m.GetBlocks("");
         if (!blocks.ok()) return blocks.error();
         return {};
       }, "app.bsky.graph.getBlocks"},
  };
  for (const auto& each : cases) {
    ModerationHarness harness;
    // Blocked for the unblock, not for the block; a refused call changed nothing.
    const bool unblocking = std::string(each.name) == "UnblockActor";
    harness.transport->Reply(kListRecords, 200,
                             unblocking ? BlockPage({{"k1", "did:plc:x"}, {"k2", "did:plc:b"}}, "")
                                        : BlockPage({{"k1", "did:plc:x"}}, ""));
    harness.transport->Reply(each.nsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
    harness.transport->Reply(each.nsid, 200, R"({"blocks":[]})");
    harness.transport->Reply(kRefresh, 200,
                             R"({"did":"did:plc:me","handle":"me.test","accessJwt":"access-1","refreshJwt":"refresh-1"})");
    const Status status = each.run(harness.moderation);
    ASSERT_TRUE(status.ok()) << each.name << ": " << status.error().text;
    const auto calls = harness.transport->RequestsTo(each.nsid);
    ASSERT_EQ(calls.size(), 2u) << each.name;
    EXPECT_EQ(FakeTransport::BearerOf(calls[0]), "access-0") << each.name;
    EXPECT_EQ(FakeTransport::BearerOf(calls[1]), "access-1") << each.name;
    EXPECT_EQ(harness.transport->RequestsTo(kRefresh).size(), 1u) << each.name;
  }
}

TEST(ModerationSession, SignedOutEveryOperationSaysSoAndSendsNothing) {
  const std::vector<std::pair<const char*, std::function<Status(ModerationService&)>>> operations = {
      {"MuteActor", [](ModerationService& m) { return m.MuteActor("did:plc:b"); }},
      {"BlockActor", [](ModerationService& m) { return m.BlockActor("did:plc:b"); }},
      {"UnblockActor", [](ModerationService& m) { return m.UnblockActor("did:plc:b"); }},
      {"ReportPost", [](ModerationService& m) { return m.ReportPost("at://p", "c", "r", "x"); }},
      {"GetMutes", [](ModerationService& m) -> Status {
         auto mutes = m.GetMutes("");
         if (!mutes.ok()) return mutes.error();
         return {};
       }},
  };
  for (const auto& [name, run] : operations) {
    ModerationHarness harness;
    harness.manager.SetClient(nullptr);
    const Status status = run(harness.moderation);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error().text, "client not authenticated") << name;
    for (const char* nsid : {kCreate, kDelete, kListRecords, kReport, "app.bsky.graph.muteActor", "app.bsky.graph.getMutes"}) {
      EXPECT_TRUE(harness.transport->RequestsTo(nsid).empty()) << name << " " << nsid;
    }
  }
}

}  // namespace
}  // namespace lumo
