// Profiles, follows, lists and starter packs of the social service against
// canned answers of the account server: the calls made, the records read
// from the answers, the addresses refused, and the walks over several pages.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "../json_support.h"
#include "bridge/method_table.h"
#include "media_fixtures.h"
#include "services/post/post_builder.h"
#include "services/repo_records.h"
#include "services/social/moderation.h"
#include "services/social/social.h"
#include "test_support.h"

namespace lumo {
namespace {

using testing::AsJson;
using testing::FakeTransport;
using testing::kCreate;
using testing::kDelete;
using testing::kExpired;
using testing::kGetRecord;
using testing::kListRecords;
using testing::kPds;
using testing::kPutRecord;
using testing::kRefresh;
using testing::kRenewed;

constexpr char kUploadBlob[] = "com.atproto.repo.uploadBlob";
constexpr char kGetList[] = "app.bsky.graph.getList";

struct SocialHarness : testing::FakeSignedIn<> {
  SocialHarness() {
    transport->Reply(kDelete, 200, "{}");
    transport->Reply(kPutRecord, 200, R"({"uri":"at://x","cid":"y"})");
  }

  // The bodies of every call to `nsid`, parsed, with each new record's
  // createdAt (checked to be a whole-second local time) shown as "<now>".
  std::vector<Json> Bodies(const char* nsid) const {
    static const std::regex kLocalTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
    std::vector<Json> bodies;
    for (const auto& request : transport->RequestsTo(nsid)) {
      Json body = Json::parse(request.body);
      if (nsid == std::string(kCreate) && body["record"].contains("createdAt")) {
        EXPECT_TRUE(std::regex_match(body["record"]["createdAt"].get<std::string>(), kLocalTime))
            << body.dump();
        body["record"]["createdAt"] = "<now>";
      }
      bodies.push_back(std::move(body));
    }
    return bodies;
  }
  std::vector<std::string> Urls(const char* nsid) const {
    std::vector<std::string> urls;
    for (const auto& request : transport->RequestsTo(nsid)) urls.push_back(request.url);
    return urls;
  }

  SocialService social{manager};
};

// ---------------------------------------------------------------------------
// Reading

TEST(SocialGraphRead, EachReadingAsksForItsPageWithTheCursorOnlyWhenGiven) {
  struct Case {
    const char* nsid;
    std::function<Status(SocialService&)> run;
    std::string url;
  };
  auto status = [](auto result) -> Status {
    if (!result.ok()) return result.error();
    return {};
  };
  const Case cases[] = {
      {"app.bsky.actor.getProfile", [&](SocialService& s) { return status(s.GetProfile("ana.test")); },
       "app.bsky.actor.getProfile?actor=ana.test"},
      {"app.bsky.graph.getFollowers", [&](SocialService& s) { return status(s.GetFollowers("ana.test", "")); },
       "app.bsky.graph.getFollowers?actor=ana.test&limit=30"},
      {"app.bsky.graph.getFollows", [&](SocialService& s) { return status(s.GetFollows("did:plc:a", "c 2")); },
       "app.bsky.graph.getFollows?actor=did%3Aplc%3Aa&cursor=c%202&limit=30"},
      {"app.bsky.graph.getSuggestedFollowsByActor", [&](SocialService& s) { return status(s.GetSuggestedFollows()); },
       "app.bsky.graph.getSuggestedFollowsByActor?actor=did%3Aplc%3Ame"},
      {"app.bsky.graph.getLists", [&](SocialService& s) { return status(s.GetActorLists("ana.test", "")); },
       "app.bsky.graph.getLists?actor=ana.test&limit=30"},
      {kGetList, [&](SocialService& s) { return status(s.GetListMembers("at://did:plc:a/app.bsky.graph.list/l", "c")); },
       "app.bsky.graph.getList?list=at%3A%2F%2Fdid%3Aplc%3Aa%2Fapp.bsky.graph.list%2Fl&cursor=c&limit=50"},
      {"app.bsky.graph.getActorStarterPacks",
       [&](SocialService& s) { return status(s.GetActorStarterPacks("ana.test", "")); },
       "app.bsky.graph.getActorStarterPacks?actor=ana.test&limit=30"},
  };
  for (const auto& each : cases) {
    SocialHarness harness;
    harness.transport->Reply(each.nsid, 200, "{}");
    ASSERT_TRUE(each.run(harness.social).ok()) << each.nsid;
    EXPECT_EQ(harness.Urls(each.nsid), std::vector<std::string>{kPds + each.url});
  }
}

TEST(SocialGraphRead, AFullProfileFillsEveryFieldAndKnowsTheSignedInAccount) {
  SocialHarness harness;
  harness.transport->Reply("app.bsky.actor.getProfile", 200, R"({
    "did":"did:plc:me","handle":"me.test","displayName":"Eu","description":"Sobre mim",
    "followersCount":3,"followsCount":4,"postsCount":5,
    "viewer":{"following":"at://did:plc:me/app.bsky.graph.follow/f","followedBy":"at://did:plc:x/app.bsky.graph.follow/g",
              "muted":true,"blocking":"at://did:plc:me/app.bsky.graph.block/b","blockedBy":true,
              "activitySubscription":{"post":true,"reply":true}},
    "associated":{"activitySubscription":{"allowSubscriptions":"mutuals"}},
    "pinnedPost":{"uri":"at://did:plc:me/app.bsky.feed.post/p","cid":"c"}})");
  harness.transport->Reply("app.bsky.actor.getProfile", 200, R"({"did":"did:plc:other","handle":"other.test","viewer":"odd"})");

  auto mine = harness.social.GetProfile("me.test");
  ASSERT_TRUE(mine.ok()) << mine.error().text;
  EXPECT_EQ(AsJson(*mine), Json::parse(R"({
    "did":"did:plc:me","handle":"me.test","displayName":"Eu","description":"Sobre mim",
    "followersCount":3,"followsCount":4,"postsCount":5,
    "viewerFollowing":"at://did:plc:me/app.bsky.graph.follow/f","viewerFollowedBy":"at://did:plc:x/app.bsky.graph.follow/g",
    "viewerMuted":true,"viewerBlocking":"at://did:plc:me/app.bsky.graph.block/b","viewerBlockedBy":true,
    "pinnedPostUri":"at://did:plc:me/app.bsky.feed.post/p","isMe":true,
    "viewerActivitySubscription":"posts_and_replies","allowSubscriptions":"mutuals","verified":false,"trustedVerifier":false,"verifiedBy":null})"));

  auto other = harness.social.GetProfile("other.test");
  ASSERT_TRUE(other.ok()) << other.error().text;
  EXPECT_EQ(AsJson(*other), Json::parse(R"({
    "did":"did:plc:other","handle":"other.test","displayName":"","description":"",
    "followersCount":0,"followsCount":0,"postsCount":0,"viewerFollowing":"","viewerFollowedBy":"",
    "viewerMuted":false,"viewerBlocking":"","viewerBlockedBy":false,"pinnedPostUri":"","isMe":false,
    "viewerActivitySubscription":"","allowSubscriptions":"followers","verified":false,"trustedVerifier":false,"verifiedBy":null})"));
}

TEST(SocialGraphRead, ListsOfAccountsListsAndPacksKeepTheServersOrderAndNothingIsNull) {
  SocialHarness harness;
  harness.transport->Reply("app.bsky.graph.getFollowers", 200, R"({"cursor":"n","followers":[
    {"did":"did:plc:a","handle":"a.test","displayName":"A","description":"d","followersCount":9,
     "viewer":{"following":"at://f","muted":true}},
    "not an account",
    {"did":"did:plc:b","handle":"b.test"}]})");
  harness.transport->Reply(kGetList, 200, R"({"items":[
    {"uri":"at://i1","subject":{"did":"did:plc:c","handle":"c.test"}},{"uri":"at://i2"}]})");
  harness.transport->Reply("app.bsky.graph.getLists", 200, R"({"cursor":"l2","lists":[
    {"uri":"at://l","cid":"lc","name":"Amigos","purpose":"app.bsky.graph.defs#curatelist","description":"x",
     "creator":{"did":"did:plc:a","handle":"a.test"}},
    {"uri":"at://m","cid":"mc","name":"Sem mais"}]})");
  harness.transport->Reply("app.bsky.graph.getActorStarterPacks", 200, R"({"starterPacks":[
    {"uri":"at://s","cid":"sc","record":{"name":"Pacote","description":"Bem-vindos","list":"at://l","feeds":[]},
     "creator":{"handle":"a.test"}},
    {"uri":"at://t","cid":"tc","record":"unreadable"}]})");
  harness.transport->Reply("app.bsky.graph.getFollows", 200, R"({"follows":[]})");

  EXPECT_EQ(AsJson(*harness.social.GetFollowers("a.test", "")), Json::parse(R"({"cursor":"n","profiles":[
    {"did":"did:plc:a","handle":"a.test","displayName":"A","description":"d","followersCount":0,"followsCount":0,
     "postsCount":0,"viewerFollowing":"at://f","viewerFollowedBy":"","viewerMuted":false,"viewerBlocking":"",
     "viewerBlockedBy":false,"pinnedPostUri":"","isMe":false,
     "viewerActivitySubscription":"","allowSubscriptions":"followers","verified":false,"trustedVerifier":false,"verifiedBy":null},
    {"did":"did:plc:b","handle":"b.test","displayName":"","description":"","followersCount":0,"followsCount":0,
     "postsCount":0,"viewerFollowing":"","viewerFollowedBy":"","viewerMuted":false,"viewerBlocking":"",
     "viewerBlockedBy":false,"pinnedPostUri":"","isMe":false,
     "viewerActivitySubscription":"","allowSubscriptions":"followers","verified":false,"trustedVerifier":false,"verifiedBy":null}]})"));
  const Json members = AsJson(*harness.social.GetListMembers("at://l", ""));
  EXPECT_EQ(members["cursor"], "");
  ASSERT_EQ(members["profiles"].size(), 1u) << "an item without a subject is skipped";
  EXPECT_EQ(members["profiles"][0]["did"], "did:plc:c");
  EXPECT_EQ(AsJson(*harness.social.GetActorLists("a.test", "")), Json::parse(R"({"cursor":"l2","lists":[
    {"uri":"at://l","cid":"lc","name":"Amigos","purpose":"app.bsky.graph.defs#curatelist","description":"x","creator":"a.test"},
    {"uri":"at://m","cid":"mc","name":"Sem mais","purpose":"","description":"","creator":""}]})"));
  EXPECT_EQ(AsJson(*harness.social.GetActorStarterPacks("a.test", "")), Json::parse(R"({"cursor":"","starterPacks":[
    {"uri":"at://s","cid":"sc","name":"Pacote","description":"Bem-vindos","creator":"a.test","listUri":"at://l"},
    {"uri":"at://t","cid":"tc","name":"","description":"","creator":"","listUri":""}]})"));
  EXPECT_EQ(ToJsonText(*harness.social.GetFollows("a.test", "")), R"({"cursor":"","profiles":null})");
}

// ---------------------------------------------------------------------------
// Writing

TEST(SocialGraphWrite, EachCreationAndProcedureSendsItsRecordInTheUsersRepository) {
  constexpr char kList[] = "at://did:plc:owner/app.bsky.graph.list/l1";
  struct Case {
    const char* name;
    std::function<Status(SocialService&)> run;
    const char* nsid;
    const char* body;
  };
  const Case cases[] = {
      {"Follow", [](SocialService& s) { return s.Follow("did:plc:b"); }, kCreate,
       R"({"repo":"did:plc:me","collection":"app.bsky.graph.follow",
           "record":{"$type":"app.bsky.graph.follow","subject":"did:plc:b","createdAt":"<now>"}})"},
      {"CreateList", [](SocialService& s) { return s.CreateList("Amigos", "app.bsky.graph.defs#modlist", ""); }, kCreate,
       R"({"repo":"did:plc:me","collection":"app.bsky.graph.list",
           "record":{"$type":"app.bsky.graph.list","name":"Amigos","purpose":"app.bsky.graph.defs#modlist",
                     "description":"","createdAt":"<now>"}})"},
      {"SubscribeList", [&](SocialService& s) { return s.SubscribeList(kList); }, kCreate,
       R"({"repo":"did:plc:me","collection":"app.bsky.graph.listitem",
           "record":{"$type":"app.bsky.graph.listitem","subject":"did:plc:me",
                     "list":"at://did:plc:owner/app.bsky.graph.list/l1","createdAt":"<now>"}})"},
      {"BlockList", [&](SocialService& s) { return s.BlockList(kList); }, kCreate,
       R"({"repo":"did:plc:me","collection":"app.bsky.graph.listblock",
           "record":{"$type":"app.bsky.graph.listblock","subject":"at://did:plc:owner/app.bsky.graph.list/l1",
                     "createdAt":"<now>"}})"},
      {"CreateStarterPack", [&](SocialService& s) { return s.CreateStarterPack("Pacote", "Olá", kList); }, kCreate,
       R"({"repo":"did:plc:me","collection":"app.bsky.graph.starterpack",
           "record":{"$type":"app.bsky.graph.starterpack","name":"Pacote","description":"Olá",
                     "list":"at://did:plc:owner/app.bsky.graph.list/l1","createdAt":"<now>"}})"},
      {"MuteList", [&](SocialService& s) { return s.MuteList(kList); }, "app.bsky.graph.muteActorList",
       R"({"list":"at://did:plc:owner/app.bsky.graph.list/l1"})"},
      {"UnmuteList", [&](SocialService& s) { return s.UnmuteList(kList); }, "app.bsky.graph.unmuteActorList",
       R"({"list":"at://did:plc:owner/app.bsky.graph.list/l1"})"},
  };
  for (const auto& each : cases) {
    SocialHarness harness;
    harness.transport->Reply(each.nsid, 200, "");
    ASSERT_TRUE(each.run(harness.social).ok()) << each.name;
    EXPECT_EQ(harness.Bodies(each.nsid), std::vector<Json>{Json::parse(each.body)}) << each.name;
  }

  SocialHarness harness;
  harness.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.listitem/i1","cid":"c"})");
  auto item = harness.social.AddUserToList(kList, "did:plc:b");
  ASSERT_TRUE(item.ok()) << item.error().text;
  EXPECT_EQ(*item, "at://did:plc:me/app.bsky.graph.listitem/i1");
  EXPECT_EQ(harness.Bodies(kCreate)[0]["record"],
            Json::parse(R"({"$type":"app.bsky.graph.listitem","subject":"did:plc:b",
                            "list":"at://did:plc:owner/app.bsky.graph.list/l1","createdAt":"<now>"})"));
}

// Deleting and editing take an address of the user's own record of the
// operation's collection; anything else is refused before any call.
TEST(SocialGraphWrite, AddressesOfOwnRecordsAreDeletedAndAnyOtherTextIsRefused) {
  struct Operation {
    const char* collection;
    const char* invalid;
    std::function<Status(SocialService&, const std::string&)> run;
  };
  const Operation operations[] = {
      {"app.bsky.graph.follow", "invalid follow uri", [](SocialService& s, const std::string& u) { return s.Unfollow(u); }},
      {"app.bsky.graph.list", "invalid list uri", [](SocialService& s, const std::string& u) { return s.DeleteList(u); }},
      {"app.bsky.graph.list", "invalid list uri",
       [](SocialService& s, const std::string& u) { return s.EditList(u, "n", "p", "d"); }},
      {"app.bsky.graph.listitem", "invalid listitem uri",
       [](SocialService& s, const std::string& u) { return s.RemoveUserFromList(u); }},
      {"app.bsky.graph.listblock", "invalid listblock uri",
       [](SocialService& s, const std::string& u) { return s.UnblockList(u); }},
      {"app.bsky.graph.starterpack", "invalid starterpack uri",
       [](SocialService& s, const std::string& u) { return s.DeleteStarterPack(u); }},
  };
  for (const auto& operation : operations) {
    const std::string collection = operation.collection;
    const std::string refused[] = {
        "",
        "k1",
        "did:plc:me/k1",
        "at://did:plc:me/" + collection,
        "at://did:plc:me/" + collection + "/",
        "at://did:plc:other/" + collection + "/k1",
        "at://me.test/" + collection + "/k1",
        "at://did:plc:me/app.bsky.feed.post/k1",
        "https://did:plc:me/" + collection + "/k1",
    };
    for (const std::string& uri : refused) {
      SocialHarness harness;
      const Status status = operation.run(harness.social, uri);
      ASSERT_FALSE(status.ok()) << collection << " " << uri;
      EXPECT_EQ(status.error().text, operation.invalid) << uri;
      EXPECT_TRUE(harness.transport->RequestsTo(kDelete).empty()) << uri;
      EXPECT_TRUE(harness.transport->RequestsTo(kGetRecord).empty()) << uri;
    }
  }
  for (const auto& operation : operations) {
    if (std::string(operation.invalid) == "invalid list uri") continue;  // EditList and DeleteList below
    SocialHarness harness;
    ASSERT_TRUE(operation.run(harness.social, "at://did:plc:me/" + std::string(operation.collection) + "/k1").ok());
    const Json expected{{"repo", "did:plc:me"}, {"collection", operation.collection}, {"rkey", "k1"}};
    EXPECT_EQ(harness.Bodies(kDelete), std::vector<Json>{expected});
  }
  SocialHarness harness;
  ASSERT_TRUE(harness.social.DeleteList("at://did:plc:me/app.bsky.graph.list/k1").ok());
  EXPECT_EQ(harness.Bodies(kDelete)[0]["rkey"], "k1");
}

TEST(SocialGraphWrite, EditingAListKeepsItsOtherFieldsAndWritesOnlyOverTheRecordItRead) {
  SocialHarness harness;
  harness.transport->Reply(kGetRecord, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.list/l1","cid":"bafylist",
    "value":{"$type":"app.bsky.graph.list","name":"Velho","purpose":"app.bsky.graph.defs#curatelist",
             "avatar":{"$type":"blob","ref":{"$link":"bafkav"},"mimeType":"image/jpeg","size":3},
             "descriptionFacets":[{"index":{"byteStart":0,"byteEnd":1}}],"createdAt":"2025-01-01T00:00:00Z"}})");
  ASSERT_TRUE(harness.social.EditList("at://did:plc:me/app.bsky.graph.list/l1", "Novo",
                                      "app.bsky.graph.defs#modlist", "").ok());
  EXPECT_EQ(harness.Urls(kGetRecord), std::vector<std::string>{std::string(kPds) +
            "com.atproto.repo.getRecord?repo=did%3Aplc%3Ame&collection=app.bsky.graph.list&rkey=l1"});
  EXPECT_EQ(harness.Bodies(kPutRecord), std::vector<Json>{Json::parse(R"({"repo":"did:plc:me",
    "collection":"app.bsky.graph.list","rkey":"l1",
    "record":{"$type":"app.bsky.graph.list","name":"Novo","purpose":"app.bsky.graph.defs#modlist",
              "avatar":{"$type":"blob","ref":{"$link":"bafkav"},"mimeType":"image/jpeg","size":3},
              "descriptionFacets":[{"index":{"byteStart":0,"byteEnd":1}}],"createdAt":"2025-01-01T00:00:00Z",
              "description":""},
    "swapRecord":"bafylist"})")});

  // Changed elsewhere meanwhile: the server refuses the swap, and so does the edit.
  harness.transport->Reply(kPutRecord, 400, R"({"error":"InvalidSwap","message":"Record was at bafyother"})");
  const Status refused = harness.social.EditList("at://did:plc:me/app.bsky.graph.list/l1", "Outro", "p", "d");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().IsProtocolError("InvalidSwap")) << refused.error().text;

  // A failed read writes nothing.
  SocialHarness unread;
  unread.transport->Reply(kGetRecord, 400, R"({"error":"RecordNotFound","message":"Could not locate record"})");
  const Status notRead = unread.social.EditList("at://did:plc:me/app.bsky.graph.list/l1", "n", "p", "d");
  ASSERT_FALSE(notRead.ok());
  EXPECT_TRUE(notRead.error().IsProtocolError("RecordNotFound")) << notRead.error().text;
  EXPECT_TRUE(unread.transport->RequestsTo(kPutRecord).empty());
}

TEST(SocialGraphWrite, LeavingAListRemovesEveryOwnMembershipOfItOnEveryPage) {
  constexpr char kList[] = "at://did:plc:owner/app.bsky.graph.list/l1";
  SocialHarness harness;
  harness.transport->Reply(kListRecords, 200, R"({"cursor":"p2","records":[
    {"uri":"at://did:plc:me/app.bsky.graph.listitem/a","value":{"list":"at://did:plc:owner/app.bsky.graph.list/l1","subject":"did:plc:me"}},
    {"uri":"at://did:plc:me/app.bsky.graph.listitem/b","value":{"list":"at://did:plc:owner/app.bsky.graph.list/l1","subject":"did:plc:other"}},
    {"uri":"at://did:plc:me/app.bsky.graph.listitem/c","value":{"list":"at://did:plc:owner/app.bsky.graph.list/l2","subject":"did:plc:me"}}]})");
  harness.transport->Reply(kListRecords, 200, R"({"cursor":"p3","records":[
    {"uri":"at://did:plc:me/app.bsky.graph.listitem/d","value":{"list":"at://did:plc:owner/app.bsky.graph.list/l1","subject":"did:plc:me"}}]})");
  harness.transport->Reply(kListRecords, 200, R"({"records":[]})");
  ASSERT_TRUE(harness.social.UnsubscribeList(kList).ok());
  EXPECT_EQ(harness.Urls(kListRecords),
            (std::vector<std::string>{
                std::string(kPds) + "com.atproto.repo.listRecords?repo=did%3Aplc%3Ame&collection=app.bsky.graph.listitem&limit=100",
                std::string(kPds) + "com.atproto.repo.listRecords?repo=did%3Aplc%3Ame&collection=app.bsky.graph.listitem&limit=100&cursor=p2",
                std::string(kPds) + "com.atproto.repo.listRecords?repo=did%3Aplc%3Ame&collection=app.bsky.graph.listitem&limit=100&cursor=p3"}));
  std::vector<std::string> deleted;
  for (const Json& body : harness.Bodies(kDelete)) deleted.push_back(body["rkey"]);
  EXPECT_EQ(deleted, (std::vector<std::string>{"a", "d"}));

  // Not a member: nothing is deleted. A server repeating its cursor ends the walk.
  SocialHarness stranger;
  stranger.transport->Reply(kListRecords, 200, R"({"cursor":"again","records":[]})");
  ASSERT_TRUE(stranger.social.UnsubscribeList(kList).ok());
  EXPECT_EQ(stranger.transport->RequestsTo(kListRecords).size(), 2u);
  EXPECT_TRUE(stranger.transport->RequestsTo(kDelete).empty());
}

// A server that hands out a new cursor with every page never ends a walk of
// the user's own records: it stops at its most pages, failing in words, and
// nothing is written.
TEST(SocialGraphWrite, AWalkOfOwnRecordsStopsAfterItsMostPages) {
  struct Case {
    const char* collection;
    std::function<Status(SocialHarness&)> run;
  };
  const Case cases[] = {
      {"app.bsky.graph.listitem",
       [](SocialHarness& h) { return h.social.UnsubscribeList("at://did:plc:owner/app.bsky.graph.list/l1"); }},
      {"app.bsky.graph.block", [](SocialHarness& h) { return ModerationService(h.manager).BlockActor("did:plc:x"); }},
      {"app.bsky.graph.block", [](SocialHarness& h) { return ModerationService(h.manager).UnblockActor("did:plc:x"); }},
      {"app.bsky.bookmark",
       [](SocialHarness& h) {
         return PostBuilderService(h.manager, VideoService{"http://video.local", "did:web:video.local"})
             .UnbookmarkPost("", "at://did:plc:a/app.bsky.feed.post/p");
       }},
  };
  for (const auto& each : cases) {
    SocialHarness harness;
    for (int page = 0; page <= kMostRecordPages; ++page) {
      harness.transport->Reply(kListRecords, 200,
                               Json{{"cursor", "c" + std::to_string(page)},
                                    {"records", Json::array({{{"uri", "at://did:plc:me/x/1"}, {"value", Json::object()}}})}}
                                   .dump());
    }
    Status walked = each.run(harness);
    ASSERT_FALSE(walked.ok()) << each.collection;
    EXPECT_EQ(walked.error().text, std::string("a leitura dos seus registros de ") + each.collection +
                                       " parou após 200 páginas (20000 registros) sem chegar ao fim");
    EXPECT_EQ(harness.transport->RequestsTo(kListRecords).size(), static_cast<size_t>(kMostRecordPages));
    EXPECT_TRUE(harness.transport->RequestsTo(kCreate).empty()) << each.collection;
    EXPECT_TRUE(harness.transport->RequestsTo(kDelete).empty()) << each.collection;
  }
}

// ---------------------------------------------------------------------------
// Following a whole list

// One getList page: items for the DIDs, "*" marking one already followed.
std::string ListPage(const std::vector<std::string>& dids, const std::string& cursor) {
  Json items = Json::array();
  for (std::string did : dids) {
    Json subject{{"did", did}, {"handle", "h.test"}};
    if (did.back() == '*') {
      did.pop_back();
      subject = Json{{"did", did}, {"handle", "h.test"}, {"viewer", {{"following", "at://did:plc:me/app.bsky.graph.follow/x"}}}};
    }
    items.push_back(Json{{"uri", "at://item"}, {"subject", subject}});
  }
  items.push_back(Json{{"uri", "at://item-without-subject"}});
  Json page{{"items", items}};
  if (!cursor.empty()) page["cursor"] = cursor;
  return page.dump();
}

std::vector<std::string> FollowedSubjects(const SocialHarness& harness) {
  std::vector<std::string> subjects;
  for (const Json& body : harness.Bodies(kCreate)) subjects.push_back(body["record"]["subject"]);
  return subjects;
}

TEST(SocialFollowAll, FollowsEveryMemberOfEveryPageOnceButTheUserAndThoseFollowed) {
  SocialHarness harness;
  harness.transport->Reply(kGetList, 200, ListPage({"did:plc:a", "did:plc:me", "did:plc:b*"}, "c2"));
  harness.transport->Reply(kGetList, 200, ListPage({"did:plc:c", "did:plc:a", "did:plc:d"}, "c3"));
  harness.transport->Reply(kGetList, 200, ListPage({"did:plc:e"}, ""));
  // One follow is refused: it is skipped and not counted.
  harness.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.follow/1","cid":"c"})");
  harness.transport->Reply(kCreate, 500, R"({"error":"InternalServerError","message":"boom"})");
  harness.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.follow/2","cid":"c"})");

  MethodTable table;
  table.Bind("SocialService.FollowAllInList", harness.social, &SocialService::FollowAllInList, {"listUri"});
  const CallOutcome outcome = table.Call("SocialService.FollowAllInList", Json::array({"at://did:plc:o/app.bsky.graph.list/l"}));
  ASSERT_EQ(outcome.kind, CallOutcome::Kind::kDone) << outcome.error.text;
  EXPECT_EQ(outcome.json, "3");
  EXPECT_EQ(FollowedSubjects(harness), (std::vector<std::string>{"did:plc:a", "did:plc:c", "did:plc:d", "did:plc:e"}));
  const auto pages = harness.Urls(kGetList);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], std::string(kPds) + "app.bsky.graph.getList?list=at%3A%2F%2Fdid%3Aplc%3Ao%2Fapp.bsky.graph.list%2Fl&limit=100");
  EXPECT_EQ(pages[2], std::string(kPds) +
                         "app.bsky.graph.getList?list=at%3A%2F%2Fdid%3Aplc%3Ao%2Fapp.bsky.graph.list%2Fl&cursor=c3&limit=100");
}

TEST(SocialFollowAll, ASessionExpiringMidWalkIsRenewedAndNoFollowIsMadeTwice) {
  SocialHarness harness;
  harness.transport->Reply(kGetList, 200, ListPage({"did:plc:a", "did:plc:b", "did:plc:c"}, ""));
  harness.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.follow/1","cid":"c"})");
  harness.transport->Reply(kCreate, 400, kExpired);
  harness.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.follow/2","cid":"c"})");
  harness.transport->Reply(kRefresh, 200, kRenewed);

  auto made = harness.social.FollowAllInList("at://did:plc:o/app.bsky.graph.list/l");
  ASSERT_TRUE(made.ok()) << made.error().text;
  EXPECT_EQ(*made, 3);
  // b was refused for the expired token, then made once with the new one.
  EXPECT_EQ(FollowedSubjects(harness), (std::vector<std::string>{"did:plc:a", "did:plc:b", "did:plc:b", "did:plc:c"}));
  const auto creations = harness.transport->RequestsTo(kCreate);
  EXPECT_EQ(FakeTransport::BearerOf(creations[1]), "access-0");
  EXPECT_EQ(FakeTransport::BearerOf(creations[2]), "access-1");
  EXPECT_EQ(FakeTransport::BearerOf(creations[3]), "access-1");
  EXPECT_EQ(harness.transport->RequestsTo(kRefresh).size(), 1u);
}

// What the page counts before it asks: the members to follow, each once,
// the user and those followed left out; a list without end fails in words
// after its most pages, and nothing is followed.
TEST(SocialFollowAll, TheMembersToFollowAreCountedFromABoundedWalk) {
  SocialHarness harness;
  harness.transport->Reply(kGetList, 200, ListPage({"did:plc:a", "did:plc:me", "did:plc:b*"}, "c2"));
  harness.transport->Reply(kGetList, 200, ListPage({"did:plc:c", "did:plc:a"}, ""));
  MethodTable table;
  table.Bind("SocialService.GetMembersToFollow", harness.social, &SocialService::GetMembersToFollow, {"listUri"});
  const CallOutcome counted =
      table.Call("SocialService.GetMembersToFollow", Json::array({"at://did:plc:o/app.bsky.graph.list/l"}));
  ASSERT_EQ(counted.kind, CallOutcome::Kind::kDone) << counted.error.text;
  EXPECT_EQ(counted.json, R"(["did:plc:a","did:plc:c"])");
  EXPECT_TRUE(harness.transport->RequestsTo(kCreate).empty());

  SocialHarness endless;
  for (int page = 0; page < 2 * kMostMemberPages + 1; ++page) {
    endless.transport->Reply(kGetList, 200, ListPage({"did:plc:m" + std::to_string(page)}, "c" + std::to_string(page)));
  }
  const auto status = [](const auto& result) -> Status {
    if (!result.ok()) return result.error();
    return {};
  };
  for (const auto& run : std::vector<std::function<Status()>>{
           [&] { return status(endless.social.GetMembersToFollow("at://l")); },
           [&] { return status(endless.social.FollowAllInList("at://l")); }}) {
    const size_t before = endless.transport->RequestsTo(kGetList).size();
    Status failed = run();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text, "a leitura dos membros da lista parou após 50 páginas (5000 membros) sem chegar ao fim");
    EXPECT_EQ(endless.transport->RequestsTo(kGetList).size() - before, static_cast<size_t>(kMostMemberPages));
  }
  EXPECT_TRUE(endless.transport->RequestsTo(kCreate).empty());
}

TEST(SocialFollowAll, AListThatCannotBeReadFailsAndARepeatedCursorEndsTheWalk) {
  SocialHarness unreadable;
  unreadable.transport->Reply(kGetList, 400, R"({"error":"InvalidRequest","message":"List not found"})");
  auto failed = unreadable.social.FollowAllInList("at://did:plc:o/app.bsky.graph.list/l");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().IsProtocolError("InvalidRequest")) << failed.error().text;
  EXPECT_TRUE(unreadable.transport->RequestsTo(kCreate).empty());

  SocialHarness looping;
  looping.transport->Reply(kGetList, 200, ListPage({"did:plc:a"}, "same"));
  looping.transport->Reply(kCreate, 200, R"({"uri":"at://did:plc:me/app.bsky.graph.follow/1","cid":"c"})");
  auto made = looping.social.FollowAllInList("at://did:plc:o/app.bsky.graph.list/l");
  ASSERT_TRUE(made.ok()) << made.error().text;
  EXPECT_EQ(*made, 1);
  EXPECT_EQ(looping.transport->RequestsTo(kGetList).size(), 2u);
}

// ---------------------------------------------------------------------------
// The profile record

constexpr char kProfileAnswer[] = R"({"uri":"at://did:plc:me/app.bsky.actor.profile/self","cid":"bafyprofile",
  "value":{"$type":"app.bsky.actor.profile","displayName":"Antigo","description":"Velha",
           "avatar":{"$type":"blob","ref":{"$link":"bafkold"},"mimeType":"image/png","size":9},
           "banner":{"$type":"blob","ref":{"$link":"bafkbanner"},"mimeType":"image/jpeg","size":8},
           "pinnedPost":{"uri":"at://did:plc:me/app.bsky.feed.post/p","cid":"bafyp"},
           "createdAt":"2025-01-01T00:00:00Z","pronouns":"ela/dela"}})";

TEST(SocialProfileEdit, TextsChangeOverTheRecordReadOrStartANewOneWhenThereIsNone) {
  struct Case {
    const char* name;
    int readStatus;
    const char* readAnswer;
    const char* expected;  // the putRecord input; "" when nothing may be written
    const char* error;     // a failure found here
    const char* refusal;   // or the name of the server's refusal, passed on
  };
  const Case cases[] = {
      {"a stored record keeps its other fields", 200, kProfileAnswer,
       R"({"repo":"did:plc:me","collection":"app.bsky.actor.profile","rkey":"self",
           "record":{"$type":"app.bsky.actor.profile","displayName":"Novo","description":"",
                     "avatar":{"$type":"blob","ref":{"$link":"bafkold"},"mimeType":"image/png","size":9},
                     "banner":{"$type":"blob","ref":{"$link":"bafkbanner"},"mimeType":"image/jpeg","size":8},
                     "pinnedPost":{"uri":"at://did:plc:me/app.bsky.feed.post/p","cid":"bafyp"},
                     "createdAt":"2025-01-01T00:00:00Z","pronouns":"ela/dela"},
           "swapRecord":"bafyprofile"})",
       "", ""},
      {"no record yet: one is made, on condition there is still none", 400,
       R"({"error":"RecordNotFound","message":"Could not locate record"})",
       R"({"repo":"did:plc:me","collection":"app.bsky.actor.profile","rkey":"self",
           "record":{"displayName":"Novo","description":"","$type":"app.bsky.actor.profile"},"swapRecord":null})",
       "", ""},
      {"a read failing otherwise writes nothing", 500, R"({"error":"InternalServerError","message":"db down"})", "",
       "", "InternalServerError"},
      {"a read without the record's CID writes nothing", 200, R"({"uri":"at://x","value":{}})", "",
       "the stored app.bsky.actor.profile record came without its CID", ""},
      {"a stored value that is no profile writes nothing", 200, R"({"uri":"at://x","cid":"c","value":[1]})", "",
       "failed to unmarshal profile: the stored value is not a JSON object", ""},
  };
  for (const auto& each : cases) {
    SocialHarness harness;
    harness.transport->Reply(kGetRecord, each.readStatus, each.readAnswer);
    const Status status = harness.social.UpdateProfile("Novo", "");
    if (*each.expected == '\0') {
      ASSERT_FALSE(status.ok()) << each.name;
      if (*each.refusal != '\0') {
        EXPECT_TRUE(status.error().IsProtocolError(each.refusal)) << each.name << ": " << status.error().text;
      } else {
        EXPECT_EQ(status.error().text, each.error) << each.name;
      }
      EXPECT_TRUE(harness.transport->RequestsTo(kPutRecord).empty()) << each.name;
      continue;
    }
    ASSERT_TRUE(status.ok()) << each.name << ": " << status.error().text;
    EXPECT_EQ(harness.Bodies(kPutRecord), std::vector<Json>{Json::parse(each.expected)}) << each.name;
  }
}

TEST(SocialProfileEdit, PicturesArePreparedAsPostImagesAndSetInTheirFieldAlone) {
  using testing::DataUrl;
  struct Case {
    const char* name;
    std::function<Status(SocialService&, const std::string&)> upload;
    std::string source;
    const char* field;
    int width, height;  // of the JPEG sent
  };
  const Case cases[] = {
      {"a wide PNG avatar is scaled to 2000 wide",
       [](SocialService& s, const std::string& src) { return s.UploadProfileAvatar(src); },
       DataUrl("image/png", testing::Png(4000, 1000)), "avatar", 2000, 500},
      {"a sideways photo banner is turned upright",
       [](SocialService& s, const std::string& src) { return s.UploadProfileBanner(src); },
       DataUrl("image/jpeg", testing::WithExifOrientation(testing::Jpeg(300, 200), 6)), "banner", 200, 300},
  };
  for (const auto& each : cases) {
    SocialHarness harness;
    harness.transport->Reply(kUploadBlob, 200,
                             R"({"blob":{"$type":"blob","ref":{"$link":"bafknew"},"mimeType":"image/jpeg","size":7}})");
    harness.transport->Reply(kGetRecord, 200, kProfileAnswer);
    ASSERT_TRUE(each.upload(harness.social, each.source).ok()) << each.name;

    const auto uploads = harness.transport->RequestsTo(kUploadBlob);
    ASSERT_EQ(uploads.size(), 1u) << each.name;
    EXPECT_EQ(FakeTransport::HeaderOf(uploads[0], "Content-Type"), "image/jpeg") << each.name;
    const auto sent = testing::DecodeJpeg(uploads[0].body);
    EXPECT_EQ(sent.width, each.width) << each.name;
    EXPECT_EQ(sent.height, each.height) << each.name;

    Json expected = Json::parse(kProfileAnswer)["value"];
    expected[each.field] = Json::parse(R"({"$type":"blob","ref":{"$link":"bafknew"},"mimeType":"image/jpeg","size":7})");
    const auto writes = harness.Bodies(kPutRecord);
    ASSERT_EQ(writes.size(), 1u) << each.name;
    EXPECT_EQ(writes[0]["record"], expected) << each.name;
    EXPECT_EQ(writes[0]["swapRecord"], "bafyprofile") << each.name;
  }
}

TEST(SocialProfileEdit, APictureFromAPathIsRefusedWhereOnlyDataUrlsMayComeAndNeedsARecord) {
  testing::TempDir dir;
  const std::string path = dir / "avatar.png";
  { std::ofstream(path, std::ios::binary) << testing::Png(10, 10); }

  SocialHarness page;
  EXPECT_EQ(page.social.UploadProfileAvatar(path).error().text,
            "imagens e vídeos chegam da página como data URL, não como caminho de arquivo");
  EXPECT_TRUE(page.transport->RequestsTo(kUploadBlob).empty());

  // From the command line a file may be named; without a profile record the
  // picture has nowhere to go.
  SocialHarness shell;
  SocialService fromShell(shell.manager, MediaFrom::kDataUrlsAndLocalFiles);
  shell.transport->Reply(kUploadBlob, 200, R"({"blob":{"$type":"blob","ref":{"$link":"b"},"mimeType":"image/jpeg","size":1}})");
  shell.transport->Reply(kGetRecord, 400, R"({"error":"RecordNotFound","message":"Could not locate record"})");
  const Status noRecord = fromShell.UploadProfileAvatar(path);
  ASSERT_FALSE(noRecord.ok());
  EXPECT_TRUE(noRecord.error().IsProtocolError("RecordNotFound")) << noRecord.error().text;
  EXPECT_EQ(shell.transport->RequestsTo(kUploadBlob).size(), 1u);
  EXPECT_TRUE(shell.transport->RequestsTo(kPutRecord).empty());
}

// ---------------------------------------------------------------------------
// Signed out

TEST(SocialGraphSignedOut, EveryOperationSaysSoAndSendsNothing) {
  const std::vector<std::pair<const char*, std::function<Status(SocialService&)>>> operations = {
      {"Follow", [](SocialService& s) { return s.Follow("did:plc:b"); }},
      {"Unfollow", [](SocialService& s) { return s.Unfollow("at://did:plc:me/app.bsky.graph.follow/f"); }},
      {"UpdateProfile", [](SocialService& s) { return s.UpdateProfile("a", "b"); }},
      {"EditList", [](SocialService& s) { return s.EditList("at://did:plc:me/app.bsky.graph.list/l", "a", "b", "c"); }},
      {"UnsubscribeList", [](SocialService& s) { return s.UnsubscribeList("at://l"); }},
      {"MuteList", [](SocialService& s) { return s.MuteList("at://l"); }},
      {"FollowAllInList", [](SocialService& s) -> Status {
         auto made = s.FollowAllInList("at://l");
         if (!made.ok()) return made.error();
         return {};
       }},
      {"GetProfile", [](SocialService& s) -> Status {
         auto profile = s.GetProfile("a.test");
         if (!profile.ok()) return profile.error();
         return {};
       }},
  };
  for (const auto& [name, run] : operations) {
    SocialHarness harness;
    harness.manager.SetClient(nullptr);
    const Status status = run(harness.social);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error().text, "client not authenticated") << name;
    for (const char* nsid : {kCreate, kDelete, kGetRecord, kListRecords, kGetList, "app.bsky.graph.muteActorList",
                             "app.bsky.actor.getProfile"}) {
      EXPECT_TRUE(harness.transport->RequestsTo(nsid).empty()) << name << " " << nsid;
    }
  }
}

}  // namespace
}  // namespace lumo
