// Direct messages between two new accounts of the local network. Each
// account's calls go to the account server, which forwards them to the
// network's chat service; skipped while the network has none.
#include "services/chat/chat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../json_support.h"
#include "../unit/recording_shell.h"
#include "local_network.h"
#include "services/feed/feed.h"
#include "services/notifications/notifications.h"
#include "services/sync/sync.h"
#include "signed_in.h"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using testing::AsJson;
using testing::LocalNetwork;
using testing::kPatience;
using testing::RecordingShell;
using testing::SignedIn;
using testing::TempDir;

// Plays both sides of a conversation through two Chatters, each with its own account, session and
// ChatService, so that what one side does can be checked by what the other reads. SetUp opens the
// conversation as Ana and accepts it as Bia, and the tests work on its convoId. Replies are turned
// into JSON to compare whole pages and to tell an absent field from an empty one. The closing
// tests watch the same conversation through the poller and through the built program.
constexpr char kNewChatMessages[] = "new_chat_messages";

// The network's chat service, "" while it has none.
std::string ChatServiceDid() { return LocalNetwork::Get()->state.value("chatServiceDid", ""); }

// A new account of the network with a chat service of its own.
struct Chatter {
  explicit Chatter(const std::string& prefix) : signedIn(SignedIn::CreateAccount(prefix)) {}

  const std::string& did() const { return signedIn.account().did; }
  const std::string& handle() const { return signedIn.account().handle; }

  // The conversation as the chat service shows it to this account, read
  // without the service's summary (which leaves out whether it is muted).
  Json RawConvo(const std::string& convoId) {
    // The request goes to the account server; the header names the service to forward it to, as a
    // DID followed by the service's id.
    auto convo = signedIn.client().Query("chat.bsky.convo.getConvo", {{"convoId", convoId}},
                                         {{"atproto-proxy", ChatServiceDid() + "#bsky_chat"}});
    EXPECT_TRUE(convo.ok()) << convo.error().text;
    // After a failure this is a null value, in which a looked-up field is null too, so the
    // caller's comparison fails instead of crashing.
    return convo.ok() ? json_read::Member(*convo, "convo") : Json();
  }

  // The page of newest messages as this account reads it.
  Json Messages(const std::string& convoId) {
    // An empty cursor asks for the first page.
    auto page = chat.GetMessages(convoId, "");
    EXPECT_TRUE(page.ok()) << page.error().text;
    return page.ok() ? AsJson(*page) : Json();
  }

  Json Convos() {
    auto convos = chat.ListConvos("");
    EXPECT_TRUE(convos.ok()) << convos.error().text;
    return convos.ok() ? AsJson(*convos) : Json();
  }

  int64_t Unread() {
    auto unread = chat.GetUnreadCount();
    EXPECT_TRUE(unread.ok()) << unread.error().text;
    // No count is -1, so a failed read cannot pass for an expected number.
    return unread.ok() ? *unread : -1;
  }

  // Declared before chat, whose initializer uses its manager.
  SignedIn signedIn;
  ChatService chat{signedIn.manager(), ChatServiceDid()};
};

// Ana opens the conversation with Bia.
class ChatAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_NETWORK();
    // A network can be running without a chat service. The skip leaves SetUp before the accounts
    // are made, and the test body is then not run.
    if (ChatServiceDid().empty()) {
      GTEST_SKIP() << "the local network has no chat service (no chatServiceDid in tests/net/state.json)";
    }
    ana = std::make_unique<Chatter>("chatana");
    bia = std::make_unique<Chatter>("chatbia");
    // The list may name the caller or leave it out: later tests pass only the other account's DID.
    auto convo = ana->chat.GetConvoForMembers({ana->did(), bia->did()});
    ASSERT_TRUE(convo.ok()) << convo.error().text;
    // Keeps the summary as it was before any message, for the first test to check.
    opened = AsJson(*convo);
    convoId = convo->id;
    // Bia does not follow Ana: for her it is a request until she accepts it.
    ASSERT_TRUE(bia->chat.AcceptConvo(convoId).ok());
  }

  // The id of the message just sent, the newest that the sender reads.
  std::string Send(Chatter& from, const std::string& text) {
    // Sending gives back only a status, so the id is taken from the newest message the sender then
    // reads. That holds as long as nobody else writes in between; the comparison of the texts
    // below would show it.
    Status sent = from.chat.SendMessage(convoId, text);
    EXPECT_TRUE(sent.ok()) << sent.error().text;
    const Json newest = from.Messages(convoId)["messages"][0];
    EXPECT_EQ(newest["text"], text);
    return newest.value("id", "");
  }

  // The form the summary uses: each handle followed by a space, also after the last. Ana comes
  // first whichever of the two asks.
  std::string Members() const { return ana->handle() + " " + bia->handle() + " "; }

  std::unique_ptr<Chatter> ana;
  std::unique_ptr<Chatter> bia;
  Json opened;
  std::string convoId;
};

TEST_F(ChatAgainstNetwork, TwoAccountsShareOneConversationAndWriteBothWays) {
  EXPECT_FALSE(convoId.empty());
  EXPECT_EQ(opened["members"], Members());
  EXPECT_EQ(opened["lastMessage"], "");
  EXPECT_EQ(opened["unreadCount"], 0);

  // Bia asks with the members in the opposite order and must get the conversation that exists, not
  // a second one.
  auto found = bia->chat.GetConvoForMembers({bia->did(), ana->did()});
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found->id, convoId);
  EXPECT_EQ(found->members, Members());

  // The spaces at both ends are there to show, further down, that the text arrives untrimmed.
  ASSERT_TRUE(ana->chat.SendMessage(convoId, "  Oi, Bia! Tudo bem?  ").ok());
  ASSERT_TRUE(bia->chat.SendMessage(convoId, "Tudo ótimo.").ok());

  const Json page = ana->Messages(convoId);
  // Empty because there is no older page.
  EXPECT_EQ(page["cursor"], "");
  ASSERT_EQ(page["messages"].size(), 2u) << page.dump();
  // Newest first; the user's own messages are "Você", and fresh accounts
  // have no display names, so their handles name the others.
  const Json& reply = page["messages"][0];
  const Json& first = page["messages"][1];
  EXPECT_EQ(reply["text"], "Tudo ótimo.");
  EXPECT_EQ(reply["sender"], bia->handle());
  EXPECT_EQ(first["text"], "  Oi, Bia! Tudo bem?  ");
  EXPECT_EQ(first["sender"], "Você");
  for (const Json& message : page["messages"]) {
    for (const char* key : {"id", "rev", "sentAt"}) EXPECT_NE(message[key], "") << key;
    // The fields are left out altogether when there is nothing to say, not sent empty.
    EXPECT_FALSE(message.contains("embedUri"));
    EXPECT_FALSE(message.contains("replyToMessageText"));
  }
  // Bia reads the same messages, named from her side.
  const Json seenByBia = bia->Messages(convoId)["messages"];
  ASSERT_EQ(seenByBia.size(), 2u);
  EXPECT_EQ(seenByBia[0]["sender"], "Você");
  EXPECT_EQ(seenByBia[1]["sender"], ana->handle());
  EXPECT_EQ(seenByBia[0]["id"], reply["id"]);
  EXPECT_EQ(seenByBia[1]["id"], first["id"]);

  // Compares the whole list, so an extra field or conversation would fail too. The rev cannot be
  // foreseen and is read from the chat service. Of the two messages only Bia's is unread for Ana,
  // hence the 1.
  EXPECT_EQ(ana->Convos(), Json::array({{{"id", convoId}, {"rev", ana->RawConvo(convoId)["rev"]},
                                         {"members", Members()}, {"lastMessage", "Tudo ótimo."},
                                         {"unreadCount", 1}, {"muted", false}, {"status", "accepted"}}}));
  EXPECT_EQ(ana->Unread(), 1);
  // Writing reads the conversation for the writer.
  EXPECT_EQ(bia->Convos()[0]["unreadCount"], 0);
  EXPECT_EQ(bia->Unread(), 0);
}

TEST_F(ChatAgainstNetwork, ReadingUpToTheNewestMessageBringsTheUnreadTotalToZero) {
  Send(*bia, "um");
  Send(*bia, "dois");
  const std::string newest = Send(*bia, "três");
  EXPECT_EQ(ana->Unread(), 3);

  // Only the newest id is given, yet the count goes from 3 to 0: the mark covers the earlier
  // messages as well.
  ASSERT_TRUE(ana->chat.UpdateReadStatus(convoId, newest).ok());
  EXPECT_EQ(ana->Unread(), 0);
  EXPECT_EQ(ana->Convos()[0]["unreadCount"], 0);

  // Without a message id: up to the last one.
  Send(*bia, "quatro");
  EXPECT_EQ(ana->Unread(), 1);
  ASSERT_TRUE(ana->chat.UpdateReadStatus(convoId, "").ok());
  EXPECT_EQ(ana->Unread(), 0);
}

TEST_F(ChatAgainstNetwork, AMessageDeletedIsGoneForTheDeleterOnly) {
  const std::string id = Send(*bia, "apague esta");
  ASSERT_TRUE(ana->chat.DeleteMessage(convoId, id).ok());

  // Ana's page holds only the deleted message: no messages at all.
  EXPECT_EQ(ana->Messages(convoId), Json::parse(R"({"cursor":"","messages":null})"));
  // The deleted message was the only one and Ana had not read it, so both the preview and the
  // unread count have to let it go.
  EXPECT_EQ(ana->Convos()[0]["lastMessage"], "");
  EXPECT_EQ(ana->Unread(), 0);

  const Json page = bia->Messages(convoId);
  ASSERT_EQ(page["messages"].size(), 1u) << page.dump();
  EXPECT_EQ(page["messages"][0]["id"], id);
  EXPECT_EQ(bia->Convos()[0]["lastMessage"], "apague esta");
}

TEST_F(ChatAgainstNetwork, MutingIsTheUsersOwnAndLeavingTakesTheConversationOffTheList) {
  ASSERT_TRUE(ana->chat.MuteConvo(convoId).ok());
  // The setting is read from each side, since muting must not reach the other account.
  EXPECT_EQ(ana->RawConvo(convoId)["muted"], true);
  EXPECT_EQ(bia->RawConvo(convoId)["muted"], false);
  // What Bia writes into the muted conversation counts for nothing.
  ASSERT_TRUE(bia->chat.SendMessage(convoId, "Ainda aí?").ok());
  EXPECT_EQ(ana->Convos()[0]["muted"], true);
  EXPECT_EQ(ana->Unread(), 0);
  ASSERT_TRUE(ana->chat.UnmuteConvo(convoId).ok());
  EXPECT_EQ(ana->RawConvo(convoId)["muted"], false);
  // The message written while muted was unread all along and only left out of the total, so
  // unmuting brings it back: 0 becomes 1.
  EXPECT_EQ(ana->Unread(), 1);

  ASSERT_TRUE(ana->chat.LeaveConvo(convoId).ok());
  // An empty list of conversations becomes JSON null here, not an empty array.
  EXPECT_EQ(ana->Convos(), Json());
  ASSERT_EQ(bia->Convos().size(), 1u);
  EXPECT_EQ(bia->Convos()[0]["id"], convoId);

  // Asked for again, it is back on the list.
  auto again = ana->chat.GetConvoForMembers({ana->did(), bia->did()});
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(again->id, convoId);
  ASSERT_EQ(ana->Convos().size(), 1u);
}

TEST_F(ChatAgainstNetwork, AConversationFromSomeoneNotFollowedIsARequestUntilAccepted) {
  // A third account, because Bia has already accepted her conversation with Ana. Ana does not
  // follow this one.
  Chatter cai("chatcai");
  auto made = cai.chat.GetConvoForMembers({ana->did()});
  ASSERT_TRUE(made.ok()) << made.error().text;
  ASSERT_TRUE(cai.chat.SendMessage(made->id, "Oi, não nos conhecemos").ok());

  auto requests = ana->chat.ListRequests("");
  ASSERT_TRUE(requests.ok()) << requests.error().text;
  // The conversation with Bia is not among the requests, so there is just the new one.
  ASSERT_EQ(AsJson(*requests).size(), 1u) << AsJson(*requests).dump();
  EXPECT_EQ(AsJson(*requests)[0]["id"], made->id);
  EXPECT_EQ(AsJson(*requests)[0]["status"], "request");
  EXPECT_EQ(ana->RawConvo(made->id)["status"], "request");
  for (const Json& convo : ana->Convos()) EXPECT_NE(convo["id"], made->id);
  EXPECT_EQ(ana->Unread(), 0) << "a request's message is not counted";

  ASSERT_TRUE(ana->chat.AcceptConvo(made->id).ok());
  EXPECT_EQ(ana->RawConvo(made->id)["status"], "accepted");
  auto after = ana->chat.ListRequests("");
  ASSERT_TRUE(after.ok()) << after.error().text;
  EXPECT_EQ(AsJson(*after), Json());
  // It stands first because it holds the only message; nothing was written in the conversation
  // with Bia.
  EXPECT_EQ(ana->Convos()[0]["id"], made->id);
  // The message sent while this was still a request starts to count once it is accepted: 0 before,
  // 1 now.
  EXPECT_EQ(ana->Unread(), 1);
}

TEST_F(ChatAgainstNetwork, AReactionIsSaidWithWhoGaveItAndOneTooLongIsRefusedWritingNothing) {
  const std::string id = Send(*ana, "Vamos amanhã?");
  ASSERT_TRUE(bia->chat.AddReaction(convoId, id, "❤️").ok());
  const Json mine = ana->Messages(convoId)["messages"][0];
  // Others' reactions come as text, the emoji and then who gave it. The giver's own come as a list
  // under ownReactions, which is absent for Ana because she gave none.
  EXPECT_EQ(mine["reactions"], "❤️ de " + bia->handle());
  EXPECT_FALSE(mine.contains("ownReactions"));
  EXPECT_EQ(bia->Messages(convoId)["messages"][0]["ownReactions"], Json::array({"❤️"}));

  // Two emoji, a word and nothing at all: a reaction has to be exactly one emoji.
  for (const char* hostile : {"❤️❤️", "amei", ""}) {
    SCOPED_TRACE(hostile);
    EXPECT_FALSE(bia->chat.AddReaction(convoId, id, hostile).ok());
  }
  // The network's own read: one reaction, the first.
  auto raw = bia->signedIn.client().Query("chat.bsky.convo.getMessages", {{"convoId", convoId}},
                                          {{"atproto-proxy", ChatServiceDid() + "#bsky_chat"}});
  ASSERT_TRUE(raw.ok()) << raw.error().text;
  // Read past the ChatService, so that a refused reaction that was stored all the same could not
  // be hidden by the way messages are summed up.
  const Json reactions = json_read::Member(*raw, "messages")[0]["reactions"];
  ASSERT_EQ(reactions.size(), 1u) << reactions.dump();
  EXPECT_EQ(reactions[0]["value"], "❤️");

  ASSERT_TRUE(bia->chat.RemoveReaction(convoId, id, "❤️").ok());
  // With the last reaction gone the field goes too.
  EXPECT_FALSE(ana->Messages(convoId)["messages"][0].contains("reactions"));
}

TEST_F(ChatAgainstNetwork, AnExpiredAccessTokenIsRenewedAndTheCallForwarded) {
  // The next call is first refused for its expired token, then the session is renewed and the call
  // is made again.
  ana->signedIn.ExpireAccessToken();
  ASSERT_TRUE(ana->chat.SendMessage(convoId, "depois de uma pausa").ok());
  EXPECT_EQ(bia->Messages(convoId)["messages"][0]["text"], "depois de uma pausa");

  bia->signedIn.ExpireAccessToken();
  // The count is 1, so the repeated call stored Ana's message once, and Bia's own expired token
  // was renewed for a read as well.
  EXPECT_EQ(bia->Unread(), 1);
}

TEST_F(ChatAgainstNetwork, ThePollerSaysWhenTheOtherAccountWrites) {
  FeedService feed(ana->signedIn.manager());
  NotificationsService notifications(ana->signedIn.manager());
  RecordingShell shell;
  // The last argument gives the poller its unread chat count. It captures the fixture, so the
  // poller must not outlive the test.
  SyncService poller(ana->signedIn.manager(), feed, notifications, 1s, [this] { return ana->chat.GetUnreadCount(); });
  poller.Start(shell);

  Send(*bia, "Chegou?");
  ASSERT_TRUE(shell.WaitForEvents(kNewChatMessages, 1, kPatience));
  // Sent only after the first event has come; otherwise one check could find both messages and
  // report them in a single event.
  Send(*bia, "E esta?");
  ASSERT_TRUE(shell.WaitForEvents(kNewChatMessages, 2, kPatience));
  // Stopped before the events are counted, so that none can be added afterwards.
  poller.Stop();
  const auto events = shell.EventsNamed(kNewChatMessages);
  ASSERT_EQ(events.size(), 2u);
  // The payload is the total unread, not the number of new messages: 1, then 2, since Ana reads
  // nothing in between.
  EXPECT_EQ(events[0].payload, 1);
  EXPECT_EQ(events[1].payload, 2);
}

// The program as built, from a shell: the chat service named by its setting.
TEST_F(ChatAgainstNetwork, TheCommandLineReachesTheChatServiceOfItsSetting) {
  // A folder of its own, so the program has no session until the sign-in below stores one for the
  // commands after it.
  TempDir configHome;
  // Ends after the word call; each command below appends the method and its arguments.
  const std::string lumo = "XDG_CONFIG_HOME='" + configHome.path() + "' LUMO_ACCOUNT_SERVER='" +
                           LocalNetwork::Get()->accountServer + "' LUMO_CHAT_SERVICE_DID='" + ChatServiceDid() +
                           "' '" LUMO_BINARY "' call ";
  auto login = testing::RunCommand("echo '" + bia->signedIn.account().password + "' | " + lumo +
                                   "AuthService.Login '[\"" + bia->handle() + "\", \"-\", true]'");
  ASSERT_EQ(login.status, 0) << "the login failed";
  Send(*ana, "Olá pela linha de comando");

  auto unread = testing::RunCommand(lumo + "ChatService.GetUnreadCount");
  EXPECT_EQ(unread.status, 0) << unread.out;
  EXPECT_EQ(unread.out, "1\n");
  // Names only Ana, with Bia being the one signed in, and still finds the conversation opened in
  // SetUp.
  auto convo = testing::RunCommand(lumo + "ChatService.GetConvoForMembers '[[\"" + ana->did() + "\"]]'");
  ASSERT_EQ(convo.status, 0) << convo.out;
  const Json summary = Json::parse(convo.out, nullptr, false);
  EXPECT_EQ(summary["id"], convoId) << convo.out;
  EXPECT_EQ(summary["lastMessage"], "Olá pela linha de comando");
}

}  // namespace
}  // namespace lumo
