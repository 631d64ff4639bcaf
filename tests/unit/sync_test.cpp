// The poller over a fake account server: when its events go out and with
// what, that a failing read is silent and costs only its own step, and how
// its thread starts and stops.
#include "services/sync/sync.h"

#include <gtest/gtest.h>

#include "../json_support.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "recording_shell.h"
#include "services/chat/chat.h"
#include "test_support.h"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using testing::AsJson;
using testing::RecordingShell;
using testing::SentEvent;
using testing::kListConvos;

constexpr char kUnreadCount[] = "app.bsky.notification.getUnreadCount";
constexpr char kTimeline[] = "app.bsky.feed.getTimeline";
constexpr char kNewNotifications[] = "new_notifications";
constexpr char kNewChatMessages[] = "new_chat_messages";
constexpr char kNewTimelinePosts[] = "new_timeline_posts";
constexpr char kServerError[] = R"({"error":"InternalServerError","message":"boom"})";
constexpr char kEmptyTimeline[] = R"({"feed":[]})";

// Far longer than any test runs: the polling thread never checks on its own.
constexpr std::chrono::milliseconds kNeverDue = 1h;

// A count as read: its value, or nullopt for a read that failed.
using Read = std::optional<int64_t>;

Json FeedItem(const std::string& id, const std::string& handle) {
  return {{"post",
           {{"uri", "at://did:plc:" + handle + "/app.bsky.feed.post/" + id},
            {"cid", "cid" + id},
            {"author", {{"did", "did:plc:" + handle}, {"handle", handle + ".test"}}},
            {"record", {{"text", "postagem " + id}, {"createdAt", "2026-12-15T10:00:0" + id + "Z"}}}}}};
}

const std::string kTwoPosts = Json{{"feed", {FeedItem("1", "ana"), FeedItem("2", "bia")}}}.dump();

// The chat's unread totals, answered in turn; a read past the last fails.
UnreadChatTotal ChatTotals(std::vector<Read> reads) {
  return [reads = std::move(reads), next = size_t{0}]() mutable -> Result<int64_t> {
    const Read read = next < reads.size() ? reads[next++] : std::nullopt;
    if (!read) return Error{"chat unavailable"};
    return *read;
  };
}

// A poller over a fake account server signed in as did:plc:me, with a shell
// that keeps its events. A read the test gives no answer for fails.
struct PollerOverFakeServer : testing::FakeSignedIn<> {
  explicit PollerOverFakeServer(UnreadChatTotal unreadChat = {},
                                std::chrono::milliseconds period = kNeverDue)
      : poller(manager, feed, notifications, period, std::move(unreadChat)) {}

  void AnswerUnreadCounts(const std::vector<Read>& reads) {
    for (const Read& read : reads) {
      if (read) {
        transport->Reply(kUnreadCount, 200, R"({"count":)" + std::to_string(*read) + "}");
      } else {
        transport->Reply(kUnreadCount, 500, kServerError);
      }
    }
  }

  void Check(size_t times = 1) {
    for (size_t i = 0; i < times; ++i) poller.CheckForUpdates(shell);
  }

  FeedService feed{manager};
  NotificationsService notifications{manager};
  RecordingShell shell;
  SyncService poller;
};

SentEvent Count(const char* event, int64_t count) { return {event, count}; }

// Both counts follow the same rule; the same reads are given to each. The
// timeline is empty throughout, which sends nothing.
TEST(SyncServiceChecks, ACountsEventGoesOutOnlyWhenTheCountRose) {
  struct Case {
    std::vector<Read> reads;
    std::vector<int64_t> sent;
  };
  const Case cases[] = {
      {{0, 3, 3, 1, 2}, {3, 2}},
      // A failed read leaves the last count as it was.
      {{2, std::nullopt, 2, 3}, {2, 3}},
      {{std::nullopt, 0, std::nullopt}, {}},
      {{5, 0, 0, 5}, {5, 5}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(::testing::PrintToString(each.reads));
    PollerOverFakeServer fake(ChatTotals(each.reads));
    fake.AnswerUnreadCounts(each.reads);
    fake.transport->Reply(kTimeline, 200, kEmptyTimeline);
    fake.Check(each.reads.size());

    std::vector<SentEvent> expected;
    for (int64_t count : each.sent) {
      expected.push_back(Count(kNewNotifications, count));
      expected.push_back(Count(kNewChatMessages, count));
    }
    EXPECT_EQ(fake.shell.Events(), expected);
  }
}

// With a second account signed in, each check reads the active account
// first, then the other: the other's notification count rising is said
// once, naming it; once it is the active one, its counts carry on.
TEST(SyncServiceChecks, AnotherAccountsRisingCountIsSaidOnceNamingIt) {
  PollerOverFakeServer fake(ChatTotals({0, 1, 0, 1, 0, 1}));
  fake.manager.SetClient(fake.manager.NewClient(std::make_shared<const AtpSession>(
      AtpSession{"did:plc:you", "you.test", "access-y", "refresh-y"})));
  ASSERT_TRUE(fake.manager.SwitchTo("did:plc:me").ok());
  // Reads in turn: me, you; me, you; me, you.
  fake.AnswerUnreadCounts({0, 2, 0, 2, 0, 3});
  fake.transport->Reply(kTimeline, 200, kEmptyTimeline);
  fake.Check(3);
  const Json account = {{"handle", "you.test"}, {"notifications", 2}, {"messages", 1}};
  const Json again = {{"handle", "you.test"}, {"notifications", 3}, {"messages", 0}};
  EXPECT_EQ(fake.shell.Events(), (std::vector<SentEvent>{{"account_unread", account}, {"account_unread", again}}));

  const auto bearers = [&] {
    std::vector<std::string> tokens;
    for (const auto& request : fake.transport->RequestsTo(kUnreadCount)) {
      tokens.push_back(testing::FakeTransport::BearerOf(request));
    }
    return tokens;
  }();
  EXPECT_EQ(bearers, (std::vector<std::string>{"access-0", "access-y", "access-0", "access-y", "access-0", "access-y"}));

  // you.test active: the same count says nothing, a higher one is its own.
  ASSERT_TRUE(fake.manager.SwitchTo("did:plc:you").ok());
  fake.AnswerUnreadCounts({0, 3, 0, 4});
  fake.Check(2);
  const auto events = fake.shell.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], Count(kNewNotifications, 4));
}

// The chat step as the application wires it: the chat service's unread
// total over the first 50 conversations. Notifications and timeline are not
// answered here, so only the chat step speaks.
TEST(SyncServiceChecks, TheChatStepTotalsTheChatServicesUnreadMessages) {
  std::unique_ptr<ChatService> chat;
  PollerOverFakeServer fake([&] { return chat->GetUnreadCount(); });
  chat = std::make_unique<ChatService>(fake.manager, "did:web:chat.test");
  const std::vector<std::vector<int>> pages = {{}, {2, 0, 1}, {3}, {0, 1}, {1, 1}};
  for (const auto& counts : pages) {
    Json convos = Json::array();
    for (int count : counts) convos.push_back({{"id", "k" + std::to_string(convos.size())}, {"unreadCount", count}});
    fake.transport->Reply(kListConvos, 200, Json{{"convos", convos}}.dump());
  }
  fake.Check(pages.size());

  EXPECT_EQ(fake.shell.Events(), (std::vector<SentEvent>{Count(kNewChatMessages, 3), Count(kNewChatMessages, 2)}));
  const auto reads = fake.transport->RequestsTo(kListConvos);
  ASSERT_EQ(reads.size(), pages.size());
  for (const auto& read : reads) {
    EXPECT_EQ(read.url, "http://pds.local/xrpc/chat.bsky.convo.listConvos?limit=50&status=accepted");
    EXPECT_EQ(testing::FakeTransport::HeaderOf(read, "atproto-proxy"), "did:web:chat.test#bsky_chat");
  }
}

TEST(SyncServiceChecks, EachFailingStepIsSilentAndTheOthersStillRun) {
  enum class Failing { kNotifications, kChat, kTimeline };
  struct Case {
    const char* what;
    Failing step;
    void (*fail)(testing::FakeTransport&);
  };
  const Case cases[] = {
      {"unread count refused", Failing::kNotifications,
       [](testing::FakeTransport& server) { server.Reply(kUnreadCount, 500, kServerError); }},
      {"unread count unanswered", Failing::kNotifications,
       [](testing::FakeTransport& server) { server.FailTransport(kUnreadCount, "request failed: timeout"); }},
      {"chat unavailable", Failing::kChat, [](testing::FakeTransport&) {}},
      {"timeline refused", Failing::kTimeline,
       [](testing::FakeTransport& server) { server.Reply(kTimeline, 500, kServerError); }},
      {"timeline unanswered", Failing::kTimeline,
       [](testing::FakeTransport& server) { server.FailTransport(kTimeline, "request failed: timeout"); }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    PollerOverFakeServer fake(ChatTotals({each.step == Failing::kChat ? Read() : Read(4)}));
    if (each.step != Failing::kNotifications) fake.transport->Reply(kUnreadCount, 200, R"({"count":2})");
    if (each.step != Failing::kTimeline) fake.transport->Reply(kTimeline, 200, kTwoPosts);
    each.fail(*fake.transport);
    fake.Check();

    std::vector<std::string> sent;
    for (const auto& event : fake.shell.Events()) sent.push_back(event.name);
    std::vector<std::string> expected;
    if (each.step != Failing::kNotifications) expected.push_back(kNewNotifications);
    if (each.step != Failing::kChat) expected.push_back(kNewChatMessages);
    if (each.step != Failing::kTimeline) expected.push_back(kNewTimelinePosts);
    EXPECT_EQ(sent, expected);
  }
}

TEST(SyncServiceChecks, EveryCheckSendsTheTimelinesFirstPageAsThePageReceivesPosts) {
  PollerOverFakeServer fake;
  fake.transport->Reply(kTimeline, 200, kTwoPosts);
  fake.Check(2);

  auto page = fake.feed.GetTimeline("", 30);
  ASSERT_TRUE(page.ok()) << page.error().text;
  const Json posts = AsJson(*page->posts);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["uri"], "at://did:plc:ana/app.bsky.feed.post/1");
  EXPECT_EQ(fake.shell.Events(),
            (std::vector<SentEvent>{{kNewTimelinePosts, posts}, {kNewTimelinePosts, posts}}));
  for (const auto& request : fake.transport->RequestsTo(kTimeline)) {
    EXPECT_EQ(request.url, "http://pds.local/xrpc/app.bsky.feed.getTimeline?algorithm=reverse-chronological&limit=30");
  }
}

TEST(SyncServiceChecks, SignedOutNothingIsAskedAndNothingSent) {
  PollerOverFakeServer fake;
  fake.transport->Reply(kUnreadCount, 200, R"({"count":9})");
  fake.transport->Reply(kTimeline, 200, kTwoPosts);
  fake.manager.SetClient(nullptr);
  fake.Check(2);
  EXPECT_TRUE(fake.shell.Events().empty());
  EXPECT_TRUE(fake.transport->RequestsTo(kUnreadCount).empty());
  EXPECT_TRUE(fake.transport->RequestsTo(kTimeline).empty());
}

// A minute's period; a check due at 60 s ends at `ended`.
TEST(SyncServiceSchedule, ALongCheckCollapsesTheChecksDueMeanwhileIntoOneAtOnce) {
  struct Case {
    int ended, next;  // seconds from the start
  };
  const Case cases[] = {
      {61, 120},
      {119, 120},
      {120, 120},
      {130, 120},  // the check due at 120 runs at once
      {250, 240},  // so do those due at 120, 180 and 240, as one
  };
  const std::chrono::steady_clock::time_point start{};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.ended);
    EXPECT_EQ(NextCheckDue(start + 60s, start + std::chrono::seconds(each.ended), 60s),
              start + std::chrono::seconds(each.next));
  }
  // After that one, the schedule goes on in its phase.
  EXPECT_EQ(NextCheckDue(start + 240s, start + 251s, 60s), start + 300s);
}

// The period is an hour; Stop is given half a minute.
TEST(SyncServiceThread, StopWhileItWaitsEndsThePollerWithoutACheck) {
  PollerOverFakeServer fake;
  fake.poller.Start(fake.shell);
  EXPECT_TRUE(fake.poller.IsRunning());
  std::future<void> stopping = std::async(std::launch::async, [&] { fake.poller.Stop(); });
  ASSERT_EQ(stopping.wait_for(30s), std::future_status::ready) << "Stop waits for the period";
  EXPECT_FALSE(fake.poller.IsRunning());
  EXPECT_TRUE(fake.transport->RequestsTo(kUnreadCount).empty());
  EXPECT_TRUE(fake.shell.Events().empty());
}

TEST(SyncServiceThread, ASecondStartIsIgnoredAndAStoppedPollerStaysStopped) {
  RecordingShell second;
  PollerOverFakeServer fake({}, 10ms);
  fake.transport->Reply(kTimeline, 200, kTwoPosts);
  fake.poller.Start(fake.shell);
  fake.poller.Start(second);
  // The thread checks again and again, and tells the first shell only.
  EXPECT_TRUE(fake.shell.WaitForEvents(kNewTimelinePosts, 3, 30s));
  fake.poller.Stop();
  EXPECT_TRUE(second.Events().empty());

  fake.poller.Start(second);
  EXPECT_FALSE(fake.poller.IsRunning());
}

// A chat read whose first call waits until released, so that a check is
// under way while the test stops the poller.
struct ChatReadThatWaits {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> reads = 0;

  UnreadChatTotal Read() {
    return [this]() -> Result<int64_t> {
      if (reads++ == 0) {
        entered.set_value();
        released.wait();
      }
      return int64_t{0};
    };
  }
};

// Starts the poller and waits until its first check sits in the chat read.
bool StartedIntoAWaitingCheck(PollerOverFakeServer& fake, ChatReadThatWaits& chat) {
  fake.transport->Reply(kTimeline, 200, kTwoPosts);
  std::future<void> inCheck = chat.entered.get_future();
  fake.poller.Start(fake.shell);
  if (inCheck.wait_for(30s) == std::future_status::ready) return true;
  chat.release.set_value();
  return false;
}

TEST(SyncServiceThread, StopDuringACheckLetsItFinishAndStartsNoOther) {
  ChatReadThatWaits chat;
  PollerOverFakeServer fake(chat.Read(), 10ms);
  ASSERT_TRUE(StartedIntoAWaitingCheck(fake, chat)) << "no check began";

  std::future<void> stopping = std::async(std::launch::async, [&] { fake.poller.Stop(); });
  while (fake.poller.IsRunning()) std::this_thread::sleep_for(1ms);
  chat.release.set_value();
  stopping.get();

  // The chat step returned into a stopped poller; the timeline step after it still ran.
  EXPECT_EQ(fake.shell.EventsNamed(kNewTimelinePosts).size(), 1u);
  EXPECT_EQ(chat.reads, 1);
  EXPECT_EQ(fake.transport->RequestsTo(kUnreadCount).size(), 1u);
}

// A closing program does not wait for a check held up by a hung server,
// and the check sends nothing to a shell that may be gone.
TEST(SyncServiceThread, StopNowDuringACheckReturnsAtOnceAndTheCheckSendsNothingMore) {
  ChatReadThatWaits chat;
  PollerOverFakeServer fake(chat.Read(), 10ms);
  ASSERT_TRUE(StartedIntoAWaitingCheck(fake, chat)) << "no check began";

  // The check still waits in the chat read while StopNow returns.
  std::future<void> stopping = std::async(std::launch::async, [&] { fake.poller.StopNow(); });
  const bool returned = stopping.wait_for(30s) == std::future_status::ready;
  chat.release.set_value();
  EXPECT_TRUE(returned) << "StopNow waited for the check";
  EXPECT_FALSE(fake.poller.IsRunning());
  fake.poller.Stop();  // waits for the thread, as the destructor does

  EXPECT_EQ(fake.transport->RequestsTo(kTimeline).size(), 1u) << "the check ran to its end";
  EXPECT_TRUE(fake.shell.Events().empty());
  EXPECT_EQ(chat.reads, 1);
}

}  // namespace
}  // namespace lumo
