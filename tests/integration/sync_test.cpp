// The poller against the local network, on a one-second period: another
// account's like and repost reach the page as the new unread count, the
// timeline event carries the timeline's first page, nothing is sent once
// signed out, and the application's hooks run it at the period of its setting.
#include "services/sync/sync.h"

#include <gtest/gtest.h>

#include <chrono>

#include "../unit/recording_shell.h"
#include "app.h"
#include "local_network.h"
#include "services/feed/feed.h"
#include "services/notifications/notifications.h"
#include "services/post/post_builder.h"
#include "services/session/auth.h"
#include "signed_in.h"
#include "util/clock.h"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::LocalNetwork;
using testing::kPatience;
using testing::RecordingShell;
using testing::ScopedEnv;
using testing::SignedIn;

constexpr char kNewNotifications[] = "new_notifications";
constexpr char kNewTimelinePosts[] = "new_timeline_posts";

// A poller over one signed-in account, checking every second.
struct PollerFor {
  explicit PollerFor(BSkyClient& manager) : feed(manager), notifications(manager), poller(manager, feed, notifications, 1s) {}

  FeedService feed;
  NotificationsService notifications;
  RecordingShell shell;
  SyncService poller;
};

class SyncAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }
};

TEST_F(SyncAgainstNetwork, ALikeAndARepostByAnotherAccountSendTheNewUnreadCount) {
  SignedIn owner(SignedIn::CreateAccount("syncowner"));
  SignedIn fan(SignedIn::CreateAccount("syncfan"));
  auto post = PostBuilderService(owner.manager(), LocalNetwork::Get()->video())
                  .CreatePost("Alguém por aí?", "", "", {}, {}, "", "", "", "", "");
  ASSERT_TRUE(post.ok()) << post.error().text;
  const std::string uri = (*post)["uri"];
  const std::string cid = (*post)["cid"];
  PostBuilderService fanActs(fan.manager(), LocalNetwork::Get()->video());

  PollerFor owners(owner.manager());
  owners.poller.Start(owners.shell);
  ASSERT_TRUE(fanActs.LikePost(uri, cid).ok());
  ASSERT_TRUE(owners.shell.WaitForEvents(kNewNotifications, 1, kPatience));
  EXPECT_EQ(owners.shell.EventsNamed(kNewNotifications)[0].payload, 1);

  // Marked seen, the count falls to 0 without an event; the two checks that
  // begin after the fall have read it.
  int64_t unread = -1;
  Eventually([&] {
    (void)owners.notifications.UpdateSeen(CurrentLocalTime());
    auto count = owners.notifications.GetUnreadCount();
    unread = count.ok() ? *count : -1;
    return unread == 0;
  });
  ASSERT_EQ(unread, 0);
  const size_t checks = owners.shell.EventsNamed(kNewTimelinePosts).size();
  ASSERT_TRUE(owners.shell.WaitForEvents(kNewTimelinePosts, checks + 2, kPatience));
  EXPECT_EQ(owners.shell.EventsNamed(kNewNotifications).size(), 1u);

  // From 0 the repost raises it again.
  ASSERT_TRUE(fanActs.Repost(uri, cid).ok());
  ASSERT_TRUE(owners.shell.WaitForEvents(kNewNotifications, 2, kPatience));
  EXPECT_EQ(owners.shell.EventsNamed(kNewNotifications)[1].payload, 1);
  owners.poller.Stop();

  // The owner's timeline holds the post; every check sent it.
  for (const auto& event : owners.shell.EventsNamed(kNewTimelinePosts)) {
    ASSERT_EQ(event.payload.size(), 1u);
    EXPECT_EQ(event.payload[0]["uri"], uri);
  }
}

TEST_F(SyncAgainstNetwork, TheTimelineEventCarriesTheTimelinesFirstThirtyPosts) {
  SignedIn alice("alice.test");
  PollerFor alices(alice.manager());
  alices.poller.Start(alices.shell);
  ASSERT_TRUE(alices.shell.WaitForEvents(kNewTimelinePosts, 1, kPatience));
  alices.poller.Stop();

  auto page = alices.feed.GetTimeline("", 30);
  ASSERT_TRUE(page.ok()) << page.error().text;
  ASSERT_TRUE(page->posts);
  const Json sent = alices.shell.EventsNamed(kNewTimelinePosts)[0].payload;
  ASSERT_EQ(sent.size(), 30u);
  ASSERT_EQ(page->posts->size(), 30u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i]["uri"], (*page->posts)[i].uri) << i;
    EXPECT_EQ(sent[i]["authorHandle"], (*page->posts)[i].authorHandle) << i;
    EXPECT_EQ(sent[i]["text"], (*page->posts)[i].text) << i;
  }
}

TEST_F(SyncAgainstNetwork, SignedOutNothingIsSent) {
  SignedIn alice("alice.test");
  PollerFor alices(alice.manager());
  alices.poller.CheckForUpdates(alices.shell);
  ASSERT_EQ(alices.shell.EventsNamed(kNewTimelinePosts).size(), 1u);

  ASSERT_TRUE(AuthService(alice.manager()).Logout().ok());
  const auto before = alices.shell.Events();
  alices.poller.CheckForUpdates(alices.shell);
  alices.poller.CheckForUpdates(alices.shell);
  EXPECT_EQ(alices.shell.Events(), before);
}

// With the default minute, no check would come within the wait below.
TEST_F(SyncAgainstNetwork, TheApplicationsHooksRunThePollerAtThePeriodOfItsSetting) {
  testing::TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  ScopedEnv server("LUMO_ACCOUNT_SERVER", LocalNetwork::Get()->accountServer);
  ScopedEnv period("LUMO_POLL_SECONDS", "1");
  auto app = App::Create();
  ASSERT_TRUE(app.ok()) << app.error().text;
  const testing::Account alice = LocalNetwork::Get()->account("alice.test");
  ASSERT_TRUE((*app)->auth().Login(alice.handle, alice.password, false).ok());

  RecordingShell shell;
  (*app)->Startup(shell);
  EXPECT_TRUE(shell.WaitForEvents(kNewTimelinePosts, 2, kPatience));
  (*app)->Shutdown();
  EXPECT_FALSE((*app)->sync().IsRunning());
}

}  // namespace
}  // namespace lumo
