// The chat service over a fake account server: every call goes to the
// account server with the header that has it forwarded to the chat service;
// conversations and messages are read from well-formed and hostile answers.
#include "services/chat/chat.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../json_support.h"
#include "test_support.h"

namespace lumo {
namespace {

using testing::AsJson;
using testing::FakeTransport;
using testing::kExpired;
using testing::kListConvos;
using testing::kPds;
using testing::kRefresh;
using testing::kRenewed;

constexpr char kChatDid[] = "did:web:chat.test";
constexpr char kProxy[] = "did:web:chat.test#bsky_chat";
constexpr char kGetConvo[] = "chat.bsky.convo.getConvo";
constexpr char kGetMessages[] = "chat.bsky.convo.getMessages";
constexpr char kMessageView[] = "chat.bsky.convo.defs#messageView";
constexpr char kDeletedView[] = "chat.bsky.convo.defs#deletedMessageView";

struct ChatHarness : testing::FakeSignedIn<> {
  ChatService chat{manager, kChatDid};
};

// A message view of the chat service, from did:plc:<sender>.
Json Message(const std::string& id, const std::string& sender, const std::string& text) {
  return {{"$type", kMessageView}, {"id", id}, {"rev", "r" + id}, {"text", text},
          {"sender", {{"did", "did:plc:" + sender}}}, {"sentAt", "2026-12-16T10:00:00Z"}};
}

Json Deleted(const std::string& id, const std::string& sender) {
  return {{"$type", kDeletedView}, {"id", id}, {"rev", "r" + id}, {"sender", {{"did", "did:plc:" + sender}}}};
}

// A reference to the message `id`, as a facet feature.
Json Answering(Json message, const std::string& id) {
  message["facets"] = Json::array(
      {{{"index", {{"byteStart", 0}, {"byteEnd", 1}}},
        {"features", Json::array({{{"$type", "chat.bsky.convo.defs#messageRef"}, {"messageId", id}}})}}});
  return message;
}

Json WithEmbed(Json message, Json embed) {
  message["embed"] = std::move(embed);
  return message;
}

Json Page(const std::string& cursor, Json messages) {
  return {{"cursor", cursor}, {"messages", std::move(messages)}};
}

// The conversation of did:plc:me (display name "Eu") and did:plc:ana, who
// has an empty display name.
const Json kConvo = Json::parse(R"({"convo":{"id":"k1","rev":"r9","members":[
  {"did":"did:plc:me","handle":"me.test","displayName":"Eu"},
  {"did":"did:plc:ana","handle":"ana.test","displayName":""}],"unreadCount":0,"muted":false}})");

std::vector<std::string> Urls(const FakeTransport& transport, const char* nsid) {
  std::vector<std::string> urls;
  for (const auto& request : transport.RequestsTo(nsid)) urls.push_back(request.url);
  return urls;
}

Status AsStatus(const auto& result) {
  if (!result.ok()) return result.error();
  return {};
}

// ---------------------------------------------------------------------------
// Requests

TEST(ChatRequests, EveryCallGoesToTheAccountServerWithTheSessionAndTheChatProxyHeader) {
  struct Sent {
    const char* nsid;
    const char* method;
    std::string query;  // after the NSID
    const char* body;   // nullptr: none
  };
  struct Case {
    const char* name;
    std::function<Status(ChatService&)> run;
    std::vector<Sent> sent;
  };
  const Case cases[] = {
      {"ListConvos, first page", [](ChatService& c) { return AsStatus(c.ListConvos("")); },
       {{kListConvos, "GET", "?limit=100&status=accepted", nullptr}}},
      {"ListConvos, next page", [](ChatService& c) { return AsStatus(c.ListConvos("c 2")); },
       {{kListConvos, "GET", "?cursor=c%202&limit=100&status=accepted", nullptr}}},
      {"GetUnreadCount", [](ChatService& c) { return AsStatus(c.GetUnreadCount()); },
       {{kListConvos, "GET", "?limit=50&status=accepted", nullptr}}},
      {"GetUnreadRequestsCount", [](ChatService& c) { return AsStatus(c.GetUnreadRequestsCount()); },
       {{kListConvos, "GET", "?limit=50&status=request", nullptr}}},
      {"GetMessages, first page", [](ChatService& c) { return AsStatus(c.GetMessages("k1", "")); },
       {{kGetConvo, "GET", "?convoId=k1", nullptr}, {kGetMessages, "GET", "?convoId=k1&limit=100", nullptr}}},
      {"GetMessages, next page", [](ChatService& c) { return AsStatus(c.GetMessages("k1", "m5")); },
       {{kGetConvo, "GET", "?convoId=k1", nullptr},
        {kGetMessages, "GET", "?convoId=k1&limit=100&cursor=m5", nullptr}}},
      {"GetConvoForMembers",
       [](ChatService& c) { return AsStatus(c.GetConvoForMembers({"did:plc:me", "did:plc:ana"})); },
       {{"chat.bsky.convo.getConvoForMembers", "GET", "?members=did%3Aplc%3Ame&members=did%3Aplc%3Aana", nullptr}}},
      {"SendMessage keeps the text as typed", [](ChatService& c) { return c.SendMessage("k1", "  Olá, @ana.test!  "); },
       {{"chat.bsky.convo.sendMessage", "POST", "", R"({"convoId":"k1","message":{"text":"  Olá, @ana.test!  "}})"}}},
      {"UpdateReadStatus", [](ChatService& c) { return c.UpdateReadStatus("k1", "m2"); },
       {{"chat.bsky.convo.updateRead", "POST", "", R"({"convoId":"k1","messageId":"m2"})"}}},
      {"UpdateReadStatus without a message", [](ChatService& c) { return c.UpdateReadStatus("k1", ""); },
       {{"chat.bsky.convo.updateRead", "POST", "", R"({"convoId":"k1","messageId":""})"}}},
      {"MuteConvo", [](ChatService& c) { return c.MuteConvo("k1"); },
       {{"chat.bsky.convo.muteConvo", "POST", "", R"({"convoId":"k1"})"}}},
      {"UnmuteConvo", [](ChatService& c) { return c.UnmuteConvo("k1"); },
       {{"chat.bsky.convo.unmuteConvo", "POST", "", R"({"convoId":"k1"})"}}},
      {"LeaveConvo", [](ChatService& c) { return c.LeaveConvo("k1"); },
       {{"chat.bsky.convo.leaveConvo", "POST", "", R"({"convoId":"k1"})"}}},
      {"DeleteMessage", [](ChatService& c) { return c.DeleteMessage("k1", "m2"); },
       {{"chat.bsky.convo.deleteMessageForSelf", "POST", "", R"({"convoId":"k1","messageId":"m2"})"}}},
      {"ListRequests", [](ChatService& c) { return AsStatus(c.ListRequests("")); },
       {{kListConvos, "GET", "?limit=100&status=request", nullptr}}},
      {"AcceptConvo", [](ChatService& c) { return c.AcceptConvo("k1"); },
       {{"chat.bsky.convo.acceptConvo", "POST", "", R"({"convoId":"k1"})"}}},
      {"AddReaction", [](ChatService& c) { return c.AddReaction("k1", "m2", "❤️"); },
       {{"chat.bsky.convo.addReaction", "POST", "", R"({"convoId":"k1","messageId":"m2","value":"❤️"})"}}},
      {"RemoveReaction", [](ChatService& c) { return c.RemoveReaction("k1", "m2", "👍"); },
       {{"chat.bsky.convo.removeReaction", "POST", "", R"({"convoId":"k1","messageId":"m2","value":"👍"})"}}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    ChatHarness harness;
    for (const Sent& sent : each.sent) harness.transport->Reply(sent.nsid, 200, "{}");
    Status status = each.run(harness.chat);
    ASSERT_TRUE(status.ok()) << status.error().text;
    for (const Sent& sent : each.sent) {
      const auto requests = harness.transport->RequestsTo(sent.nsid);
      ASSERT_EQ(requests.size(), 1u) << sent.nsid;
      const HttpRequest& request = requests[0];
      EXPECT_EQ(request.method, sent.method);
      EXPECT_EQ(request.url, kPds + std::string(sent.nsid) + sent.query);
      EXPECT_EQ(FakeTransport::HeaderOf(request, "atproto-proxy"), kProxy);
      EXPECT_EQ(FakeTransport::BearerOf(request), "access-0");
      EXPECT_EQ(request.body.empty() ? Json() : Json::parse(request.body),
                sent.body != nullptr ? Json::parse(sent.body) : Json());
    }
  }
}

TEST(ChatRequests, AReactionTooLongOrEmptyIsRefusedUnderTheServiceNameWithoutARequest) {
  const std::string longest(64, 'x');
  const struct {
    std::string value;
    bool sent;
  } cases[] = {{"", false}, {std::string(65, 'x'), false}, {longest, true}, {"❤️", true}};
  for (const auto& each : cases) {
    for (bool adding : {true, false}) {
      SCOPED_TRACE(each.value + (adding ? " added" : " removed"));
      ChatHarness harness;
      const char* nsid = adding ? "chat.bsky.convo.addReaction" : "chat.bsky.convo.removeReaction";
      harness.transport->Reply(nsid, 200, "{}");
      Status status = adding ? harness.chat.AddReaction("k1", "m2", each.value)
                             : harness.chat.RemoveReaction("k1", "m2", each.value);
      EXPECT_EQ(status.ok(), each.sent);
      if (!status.ok()) {
        EXPECT_EQ(status.error().name, "ReactionInvalidValue");
      }
      EXPECT_EQ(harness.transport->RequestsTo(nsid).size(), each.sent ? 1u : 0u);
    }
  }
}

TEST(ChatRequests, AnExpiredTokenIsRefreshedOnceAndTheWholeReadRunsAgain) {
  ChatHarness harness;
  harness.transport->Reply(kGetConvo, 400, kExpired);
  harness.transport->Reply(kGetConvo, 200, kConvo.dump());
  harness.transport->Reply(kGetMessages, 400, kExpired);
  harness.transport->Reply(kGetMessages, 200, Page("", Json::array({Message("m1", "ana", "oi")})).dump());
  harness.transport->Reply(kRefresh, 200, kRenewed);

  auto page = harness.chat.GetMessages("k1", "");
  ASSERT_TRUE(page.ok()) << page.error().text;
  // The second run had the names, which the first lacked.
  EXPECT_EQ(AsJson(*page)["messages"][0]["sender"], "ana.test");
  EXPECT_EQ(harness.transport->RequestsTo(kRefresh).size(), 1u);
  for (const char* nsid : {kGetConvo, kGetMessages}) {
    const auto requests = harness.transport->RequestsTo(nsid);
    ASSERT_EQ(requests.size(), 2u) << nsid;
    EXPECT_EQ(FakeTransport::BearerOf(requests[0]), "access-0");
    EXPECT_EQ(FakeTransport::BearerOf(requests[1]), "access-1");
    EXPECT_EQ(FakeTransport::HeaderOf(requests[1], "atproto-proxy"), kProxy);
  }
}

TEST(ChatRequests, AnExpiredTokenOnASendIsRefreshedAndTheMessageSentOnce) {
  ChatHarness harness;
  harness.transport->Reply("chat.bsky.convo.sendMessage", 400, kExpired);
  harness.transport->Reply("chat.bsky.convo.sendMessage", 200, R"({"id":"m3"})");
  harness.transport->Reply(kRefresh, 200, kRenewed);

  Status sent = harness.chat.SendMessage("k1", "oi");
  ASSERT_TRUE(sent.ok()) << sent.error().text;
  const auto requests = harness.transport->RequestsTo("chat.bsky.convo.sendMessage");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(FakeTransport::BearerOf(requests[1]), "access-1");
}

TEST(ChatRequests, RefusalsArePassedOnUnchangedAndSignedOutNothingIsSent) {
  ChatHarness refused;
  refused.transport->Reply(kListConvos, 400, R"({"error":"InvalidRequest","message":"Convo not found"})");
  auto convos = refused.chat.ListConvos("");
  ASSERT_FALSE(convos.ok());
  EXPECT_TRUE(testing::IsRefusal(convos.error(), 400, "InvalidRequest", "Convo not found"));
  refused.transport->FailTransport(kGetMessages, "connection refused");
  auto messages = refused.chat.GetMessages("k1", "");
  ASSERT_FALSE(messages.ok());
  EXPECT_EQ(messages.error().kind, ErrorKind::kTransport);
  EXPECT_TRUE(messages.error().text.ends_with(": connection refused")) << messages.error().text;

  ChatHarness signedOut;
  signedOut.manager.SetClient(nullptr);
  const std::function<Status(ChatService&)> calls[] = {
      [](ChatService& c) { return AsStatus(c.ListConvos("")); },
      [](ChatService& c) { return AsStatus(c.GetMessages("k1", "")); },
      [](ChatService& c) { return c.SendMessage("k1", "oi"); },
      [](ChatService& c) { return c.UpdateReadStatus("k1", "m1"); },
      [](ChatService& c) { return AsStatus(c.GetUnreadCount()); },
      [](ChatService& c) { return c.MuteConvo("k1"); },
      [](ChatService& c) { return c.UnmuteConvo("k1"); },
      [](ChatService& c) { return c.LeaveConvo("k1"); },
      [](ChatService& c) { return AsStatus(c.GetConvoForMembers({"did:plc:ana"})); },
      [](ChatService& c) { return c.DeleteMessage("k1", "m1"); },
  };
  for (const auto& call : calls) {
    Status status = call(signedOut.chat);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text, "client not authenticated");
  }
  EXPECT_TRUE(Urls(*signedOut.transport, kListConvos).empty());
  EXPECT_TRUE(Urls(*signedOut.transport, kGetConvo).empty());
  EXPECT_TRUE(Urls(*signedOut.transport, kGetMessages).empty());
}

// ---------------------------------------------------------------------------
// Conversations

TEST(ChatConvos, EachConversationIsSummarisedInTheServicesOrderAndTheNextCursorIsDropped) {
  ChatHarness harness;
  harness.transport->Reply(kListConvos, 200, R"({"cursor":"next","convos":[
    {"id":"k1","rev":"r1","unreadCount":2,"status":"request",
     "members":[{"did":"did:plc:me","handle":"me.test"},{"did":"did:plc:ana","handle":"ana.test"}],
     "lastMessage":{"$type":"chat.bsky.convo.defs#messageView","id":"m9","text":"até logo"}},
    {"id":"k2","rev":"r2","unreadCount":0,"members":[{"did":"did:plc:me","handle":"me.test"}],
     "lastMessage":{"$type":"chat.bsky.convo.defs#deletedMessageView","id":"m8"}},
    "not a conversation",
    {"id":"k3","members":"nobody","lastMessage":{"text":"no type"},"unreadCount":"many"},
    {"id":"k4","members":[7,{"did":"did:plc:x"},{"handle":"bia.test"}]}]})");

  auto convos = harness.chat.ListConvos("c1");
  ASSERT_TRUE(convos.ok()) << convos.error().text;
  EXPECT_EQ(AsJson(*convos), Json::parse(R"([
    {"id":"k1","rev":"r1","members":"me.test ana.test ","lastMessage":"até logo","unreadCount":2,"muted":false,
     "status":"request"},
    {"id":"k2","rev":"r2","members":"me.test ","lastMessage":"","unreadCount":0,"muted":false,"status":"accepted"},
    {"id":"k3","rev":"","members":"","lastMessage":"","unreadCount":0,"muted":false,"status":"accepted"},
    {"id":"k4","rev":"","members":" bia.test ","lastMessage":"","unreadCount":0,"muted":false,"status":"accepted"}])"));
}

TEST(ChatConvos, NoConversationsIsNull) {
  for (const char* answer : {R"({"convos":[]})", "{}", R"({"convos":{"id":"k1"}})", "[]"}) {
    ChatHarness harness;
    harness.transport->Reply(kListConvos, 200, answer);
    auto convos = harness.chat.ListConvos("");
    ASSERT_TRUE(convos.ok()) << convos.error().text;
    EXPECT_EQ(ToJsonText(*convos), "null") << answer;
  }
}

TEST(ChatConvos, TheConversationForMembersIsSummarisedLikeTheListed) {
  ChatHarness harness;
  harness.transport->Reply("chat.bsky.convo.getConvoForMembers", 200, kConvo.dump());
  harness.transport->Reply("chat.bsky.convo.getConvoForMembers", 200, R"({"convo":"gone"})");

  auto convo = harness.chat.GetConvoForMembers({"did:plc:me", "did:plc:ana"});
  ASSERT_TRUE(convo.ok()) << convo.error().text;
  EXPECT_EQ(AsJson(*convo), Json::parse(
                                R"({"id":"k1","rev":"r9","members":"me.test ana.test ","lastMessage":"","unreadCount":0,"muted":false,"status":"accepted"})"));
  auto odd = harness.chat.GetConvoForMembers({"did:plc:ana"});
  ASSERT_TRUE(odd.ok()) << odd.error().text;
  EXPECT_EQ(AsJson(*odd), Json::parse(R"({"id":"","rev":"","members":"","lastMessage":"","unreadCount":0,"muted":false,"status":"accepted"})"));
}

TEST(ChatUnread, TheTotalIsTheSumOverTheFirstFiftyConversationsOnly) {
  struct Case {
    std::vector<Json> counts;
    int64_t total;
  };
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {{2, 0, 5}, 7},
      {{}, 0},
      {{3, "x", nullptr, 1.5}, 3},
      // A hostile answer neither lowers the total nor overflows it.
      {{-4, 6}, 6},
      {{kMost, kMost, 1}, kMost},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(Json(each.counts).dump());
    ChatHarness harness;
    Json convos = Json::array();
    for (const Json& count : each.counts) convos.push_back({{"id", "k"}, {"unreadCount", count}});
    harness.transport->Reply(kListConvos, 200, Json{{"cursor", "page-2"}, {"convos", convos}}.dump());
    // What lies past the first page is never asked for.
    harness.transport->Reply(kListConvos, 200, R"({"convos":[{"id":"k51","unreadCount":100,"muted":false}]})");

    auto total = harness.chat.GetUnreadCount();
    ASSERT_TRUE(total.ok()) << total.error().text;
    EXPECT_EQ(*total, each.total);
    EXPECT_EQ(Urls(*harness.transport, kListConvos), std::vector<std::string>{kPds + std::string(kListConvos) + "?limit=50&status=accepted"});
  }
}

// A conversation the user muted (a harasser's, say) makes nothing be
// announced: its unread messages are left out of the total.
TEST(ChatUnread, MutedConversationsAndRequestsCountForNothing) {
  ChatHarness harness;
  harness.transport->Reply(kListConvos, 200, R"({"convos":[{"id":"k1","unreadCount":4,"muted":true},
    {"id":"k2","unreadCount":3,"muted":false},{"id":"k3","unreadCount":2,"muted":"yes"},
    {"id":"k4","unreadCount":6,"muted":false,"status":"request"}]})");

  auto total = harness.chat.GetUnreadCount();
  ASSERT_TRUE(total.ok()) << total.error().text;
  EXPECT_EQ(*total, 5);
  auto convos = harness.chat.ListConvos("");
  ASSERT_TRUE(convos.ok()) << convos.error().text;
  std::vector<bool> muted;
  for (const auto& convo : **convos) muted.push_back(convo.muted);
  EXPECT_EQ(muted, (std::vector<bool>{true, false, false, false}));
}

// The requests' own total, for the user who hears them: only requests, and
// a muted one still counts for nothing.
TEST(ChatUnread, TheRequestsTotalCountsOnlyTheRequestsNotMuted) {
  ChatHarness harness;
  harness.transport->Reply(kListConvos, 200, R"({"convos":[{"id":"k1","unreadCount":4,"muted":true,"status":"request"},
    {"id":"k2","unreadCount":3,"muted":false,"status":"accepted"},{"id":"k3","unreadCount":-2,"status":"request"},
    {"id":"k4","unreadCount":6,"muted":false,"status":"request"}]})");

  auto total = harness.chat.GetUnreadRequestsCount();
  ASSERT_TRUE(total.ok()) << total.error().text;
  EXPECT_EQ(*total, 6);
}

// ---------------------------------------------------------------------------
// Messages

TEST(ChatMessages, SendersAreNamedByTheMembersAndRepliesEmbedsAndDeletionsRead) {
  ChatHarness harness;
  harness.transport->Reply(kGetConvo, 200, kConvo.dump());
  const Json messages = Json::array({
      Answering(Message("m6", "ana", "respondendo de longe"), "m0"),
      Answering(Message("m5", "me", "sim, vi"), "m3"),
      WithEmbed(Message("m4", "ana", "olha esta"),
                {{"$type", "app.bsky.embed.record#view"},
                 {"record", {{"$type", "app.bsky.embed.record#viewRecord"}, {"uri", "at://did:plc:ana/app.bsky.feed.post/p1"}}}}),
      WithEmbed(Message("m3", "ana", "e esta com foto"),
                {{"$type", "app.bsky.embed.recordWithMedia#view"},
                 {"record", {{"record", {{"uri", "at://did:plc:ana/app.bsky.feed.post/p2"}}}}},
                 {"media", {{"images", Json::array()}}}}),
      WithEmbed(Message("m2", "me", "um link"),
                {{"$type", "app.bsky.embed.external#view"}, {"external", {{"uri", "https://example.com/a"}}}}),
      Deleted("m1", "ana"),
      Message("m0", "stranger", "quem sou eu?"),
  });
  harness.transport->Reply(kGetMessages, 200, Page("older", messages).dump());

  auto page = harness.chat.GetMessages("k1", "");
  ASSERT_TRUE(page.ok()) << page.error().text;
  EXPECT_EQ(AsJson(*page), Json::parse(R"({"cursor":"older","messages":[
    {"id":"m6","rev":"rm6","sender":"ana.test","text":"respondendo de longe","sentAt":"2026-12-16T10:00:00Z",
     "replyToMessageText":"quem sou eu?"},
    {"id":"m5","rev":"rm5","sender":"Você","text":"sim, vi","sentAt":"2026-12-16T10:00:00Z",
     "replyToMessageText":"e esta com foto"},
    {"id":"m4","rev":"rm4","sender":"ana.test","text":"olha esta","sentAt":"2026-12-16T10:00:00Z",
     "embedUri":"at://did:plc:ana/app.bsky.feed.post/p1"},
    {"id":"m3","rev":"rm3","sender":"ana.test","text":"e esta com foto","sentAt":"2026-12-16T10:00:00Z",
     "embedUri":"at://did:plc:ana/app.bsky.feed.post/p2"},
    {"id":"m2","rev":"rm2","sender":"Você","text":"um link","sentAt":"2026-12-16T10:00:00Z",
     "embedUri":"https://example.com/a"},
    {"id":"m0","rev":"rm0","sender":"did:plc:stranger","text":"quem sou eu?","sentAt":"2026-12-16T10:00:00Z"}]})"));
}

// No member can sound like the user or like another member: the user's own
// messages are "Você", and a display name borne twice (however cased or
// spaced) or reading like "Você" comes with the handle.
TEST(ChatMessages, ASenderWhoCopiesAnotherNameIsNamedWithTheHandleToo) {
  ChatHarness harness;
  harness.transport->Reply(kGetConvo, 200, R"({"convo":{"id":"k1","members":[
    {"did":"did:plc:me","handle":"me.test","displayName":"Ana Souza"},
    {"did":"did:plc:copy","handle":"copia.test","displayName":" ANA SOUZA "},
    {"did":"did:plc:bia","handle":"bia.test","displayName":"Bia"},
    {"did":"did:plc:fake","handle":"falso.test","displayName":"VOCÊ"},
    {"did":"did:plc:dan","handle":"dan.test"}]}})");
  harness.transport->Reply(kGetMessages, 200, Page("", Json::array({
      Message("m5", "me", "eu"), Message("m4", "copy", "cópia"), Message("m3", "bia", "oi"),
      Message("m2", "fake", "falso"), Message("m1", "dan", "sem nome")})).dump());

  auto page = harness.chat.GetMessages("k1", "");
  ASSERT_TRUE(page.ok()) << page.error().text;
  const Json sent = AsJson(*page);
  std::vector<std::string> senders;
  for (const Json& message : sent["messages"]) senders.push_back(message["sender"]);
  EXPECT_EQ(senders, (std::vector<std::string>{"Você", " ANA SOUZA  (copia.test)", "Bia", "VOCÊ (falso.test)",
                                               "dan.test"}));
}

TEST(ChatMessages, WithoutTheConversationSendersAreTheirDidsAndTheUserIsVoce) {
  ChatHarness harness;
  harness.transport->Reply(kGetConvo, 400, R"({"error":"InvalidRequest","message":"Convo not found"})");
  harness.transport->Reply(kGetMessages, 200,
                           Page("", Json::array({Message("m2", "me", "minha"), Message("m1", "ana", "dela")})).dump());

  auto page = harness.chat.GetMessages("k1", "");
  ASSERT_TRUE(page.ok()) << page.error().text;
  const Json sent = AsJson(*page)["messages"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["sender"], "Você");
  EXPECT_EQ(sent[1]["sender"], "did:plc:ana");
}

TEST(ChatMessages, MessageReferencesReadTheTextOnThePageOrSayItIsEarlier) {
  struct Case {
    const char* what;
    Json message;
    const char* replyTo;  // nullptr: no key
  };
  const Json onPage = Message("m1", "ana", "a primeira");
  const Json empty = Message("m2", "ana", "");
  const auto features = [](Json list) {
    Json message = Message("m9", "me", "resposta");
    message["facets"] = Json::array({{{"features", std::move(list)}}});
    return message;
  };
  const Json ref1 = {{"$type", "chat.bsky.convo.defs#messageRef"}, {"messageId", "m1"}};
  const Json refGone = {{"$type", "chat.bsky.convo.defs#messageRef"}, {"messageId", "m0"}};
  const Case cases[] = {
      {"on the page", Answering(Message("m9", "me", "resposta"), "m1"), "a primeira"},
      {"not on the page", Answering(Message("m9", "me", "resposta"), "m0"), "Mensagem anterior"},
      {"on the page with no text", Answering(Message("m9", "me", "resposta"), "m2"), "Mensagem anterior"},
      {"the last reference decides", features(Json::array({ref1, refGone})), "Mensagem anterior"},
      {"the last usable reference decides", features(Json::array({refGone, ref1, {{"$type", "x#link"}, {"uri", "u"}}})), "a primeira"},
      {"a reference without a message id", features(Json::array({{{"$type", "chat.bsky.convo.defs#messageRef"}, {"messageId", 5}}})),
       nullptr},
      {"features that are not a list", features("ref"), nullptr},
      {"no facets", Message("m9", "me", "resposta"), nullptr},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    ChatHarness harness;
    harness.transport->Reply(kGetMessages, 200, Page("", Json::array({each.message, onPage, empty})).dump());
    auto page = harness.chat.GetMessages("k1", "");
    ASSERT_TRUE(page.ok()) << page.error().text;
    const Json first = AsJson(*page)["messages"][0];
    if (each.replyTo == nullptr) {
      EXPECT_FALSE(first.contains("replyToMessageText")) << first.dump();
    } else {
      EXPECT_EQ(first.value("replyToMessageText", "<none>"), each.replyTo);
    }
    EXPECT_FALSE(first.contains("replyToSender"));
  }
}

TEST(ChatMessages, APageOfDeletedMessagesOnlyIsNullWithTheCursor) {
  ChatHarness harness;
  harness.transport->Reply(kGetMessages, 200, Page("c7", Json::array({Deleted("m2", "me"), Deleted("m1", "ana")})).dump());
  auto page = harness.chat.GetMessages("k1", "c6");
  ASSERT_TRUE(page.ok()) << page.error().text;
  EXPECT_EQ(ToJsonText(*page), R"({"cursor":"c7","messages":null})");
}

TEST(ChatMessages, HostileAnswersLoseFieldsAndNeverFail) {
  struct Case {
    const char* what;
    std::string convo;
    std::string messages;
    const char* expected;
  };
  const Case cases[] = {
      {"entries of every kind",
       R"({"convo":{"members":[null,{"did":7,"handle":"x"},{"did":"did:plc:a"}]}})",
       R"({"cursor":5,"messages":[1,"m",null,[],{"$type":"chat.bsky.convo.defs#messageView"},
          {"$type":"chat.bsky.convo.defs#messageView","id":3,"text":{"t":1},"sender":"me",
           "embed":{"record":"r","external":{"uri":"https://e"}},"facets":{"features":[]}},
          {"$type":"chat.bsky.convo.defs#messageView","sender":{"did":"did:plc:a"},
           "embed":{"record":{"uri":7,"record":"x"}},"facets":[7,{"features":[null,"f"]}]}]})",
       R"({"cursor":"","messages":[
          {"id":"","rev":"","sender":"Desconhecido","text":"","sentAt":""},
          {"id":"","rev":"","sender":"Desconhecido","text":"","sentAt":"","embedUri":"https://e"},
          {"id":"","rev":"","sender":"","text":"","sentAt":""}]})"},
      {"no list of messages", "{}", R"({"cursor":"c","messages":{"id":"m1"}})", R"({"cursor":"c","messages":null})"},
      {"an answer that is no object", "[]", R"(["x"])", R"({"cursor":"","messages":null})"},
      {"a list nested past any use",
       "{}",
       R"({"messages":[)" + std::string(5000, '[') + std::string(5000, ']') +
           R"(,{"$type":"chat.bsky.convo.defs#messageView","id":"m1","text":"ainda aqui"}]})",
       R"({"cursor":"","messages":[{"id":"m1","rev":"","sender":"Desconhecido","text":"ainda aqui","sentAt":""}]})"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    ChatHarness harness;
    harness.transport->Reply(kGetConvo, 200, each.convo);
    harness.transport->Reply(kGetMessages, 200, each.messages);
    auto page = harness.chat.GetMessages("k1", "");
    ASSERT_TRUE(page.ok()) << page.error().text;
    EXPECT_EQ(AsJson(*page), Json::parse(each.expected));
  }
}

TEST(ChatMessages, ReactionsAreSaidOldestFirstWithWhoGaveThemAndTheUsersOwnAreListed) {
  ChatHarness harness;
  Json reacted = Message("m1", "ana", "oi");
  reacted["reactions"] = Json::parse(R"([
    {"value":"❤️","sender":{"did":"did:plc:ana"},"createdAt":"2026-12-16T10:01:00Z"},
    {"value":"👍","sender":{"did":"did:plc:me"},"createdAt":"2026-12-16T10:02:00Z"},
    {"value":"","sender":{"did":"did:plc:ana"}},
    {"value":7,"sender":{"did":"did:plc:ana"}},
    "not a reaction",
    {"value":"😂","sender":{"did":"did:plc:stranger"}},
    {"value":"😮"}])");
  harness.transport->Reply(kGetConvo, 200, kConvo.dump());
  harness.transport->Reply(kGetMessages, 200, Page("", Json::array({reacted, Message("m0", "me", "antes")})).dump());
  auto page = harness.chat.GetMessages("k1", "");
  ASSERT_TRUE(page.ok()) << page.error().text;
  const Json messages = AsJson(*page)["messages"];
  EXPECT_EQ(messages[0]["reactions"], "❤️ de ana.test, 👍 de Você, 😂 de did:plc:stranger, 😮 de Desconhecido");
  EXPECT_EQ(messages[0]["ownReactions"], Json::array({"👍"}));
  EXPECT_FALSE(messages[1].contains("reactions"));
  EXPECT_FALSE(messages[1].contains("ownReactions"));
}

TEST(ChatMessages, AnAnswerThatIsNotJsonFailsTheRead) {
  ChatHarness harness;
  harness.transport->Reply(kGetMessages, 200, R"({"messages":[)");
  auto page = harness.chat.GetMessages("k1", "");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().kind, ErrorKind::kTransport) << page.error().text;
}

}  // namespace
}  // namespace lumo
