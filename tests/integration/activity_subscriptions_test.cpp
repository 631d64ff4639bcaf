// Following an account closely against the local network: the subscription
// written and read back from the AppView, the notice of the account's new
// post among the notifications as its own kind, and the refusals.
#include <gtest/gtest.h>

#include "services/notifications/notifications.h"
#include "services/post/post_builder.h"
#include "services/social/social.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::Eventually;
using testing::LocalNetwork;
using testing::SignedIn;

// Takes two new accounts, a follower and an author, through a subscription from start to end:
// follow, subscribe, publish, receive one notice, unsubscribe, publish again, still one notice.
// Writes show up in later reads only after a while, so the profile and the notifications are
// polled with Eventually, and assertions then look at what was read. The second test tries what is
// refused and reads the list afterwards to show that nothing was kept.
class ActivitySubscriptionsAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }
};

// What the profile says the user is told of; the read's error, while the
// AppView has not indexed the account yet.
std::string SubscriptionOf(SocialService& social, const std::string& did) {
  auto profile = social.GetProfile(did);
  // A failed read gives its error text, so a wait for "posts" goes on past it, and the assertion
  // after the wait prints the reason.
  return profile.ok() ? profile->viewerActivitySubscription : profile.error().text;
}

TEST_F(ActivitySubscriptionsAgainstNetwork, ASubscribedAccountsPostArrivesAsItsOwnKindUntilTheSubscriptionEnds) {
  // New accounts have no earlier notifications or subscriptions, which is what lets the test
  // expect exactly one of each.
  SignedIn fan(SignedIn::CreateAccount("atento"));
  SignedIn author(SignedIn::CreateAccount("autora"));
  SocialService social(fan.manager());
  ASSERT_TRUE(social.Follow(author.account().did).ok());
  ASSERT_TRUE(social.SetActivitySubscription(author.account().did, "posts").ok());
  Eventually([&] { return SubscriptionOf(social, author.account().did) == "posts"; });
  // Eventually's outcome is not used here, so the value is read once more and asserted.
  ASSERT_EQ(SubscriptionOf(social, author.account().did), "posts");
  auto listed = social.GetActivitySubscriptions("");
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_TRUE(listed->profiles.has_value());
  ASSERT_EQ(listed->profiles->size(), 1u);
  EXPECT_EQ((*listed->profiles)[0].handle, author.account().handle);
  EXPECT_EQ((*listed->profiles)[0].viewerActivitySubscription, "posts");

  PostBuilderService builder(author.manager(), LocalNetwork::Get()->video());
  auto post = builder.CreatePost("Acabei de publicar isto", "", "", {}, {}, "", "", "", "pt", "");
  ASSERT_TRUE(post.ok()) << post.error().text;
  NotificationsService notifications(fan.manager());
  // Declared outside the lambda so that the assertions below see the last page read.
  Result<NotificationListDTO> page = Error{"not read"};
  Eventually([&] {
    page = notifications.GetNotifications("");
    // The list is optional: the order of the three checks keeps it from being read when the call
    // failed or the list is absent.
    return page.ok() && page->notifications && !page->notifications->empty();
  });
  ASSERT_TRUE(page.ok()) << page.error().text;
  ASSERT_TRUE(page->notifications && page->notifications->size() == 1u);
  const NotificationDTO& notice = (*page->notifications)[0];
  EXPECT_EQ(notice.reason, "subscribed-post");
  EXPECT_EQ(notice.uri, StringField(*post, "uri"));
  EXPECT_EQ(notice.authorHandle, author.account().handle);
  EXPECT_EQ(notice.text, "Acabei de publicar isto");
  EXPECT_EQ(*notifications.GetUnreadCount(), 1);

  // Subscribed no more: the next post brings no notice.
  ASSERT_TRUE(social.SetActivitySubscription(author.account().did, "").ok());
  Eventually([&] { return SubscriptionOf(social, author.account().did).empty(); });
  EXPECT_EQ(SubscriptionOf(social, author.account().did), "");
  ASSERT_TRUE(builder.CreatePost("Ninguém é avisado desta", "", "", {}, {}, "", "", "", "pt", "").ok());
  // The absence of a notice is no condition to poll for, so the network gets a fixed time before
  // the count.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The one left is the first post's notice; a notice of the second post would make two.
  EXPECT_EQ(notifications.GetNotifications("")->notifications->size(), 1u);
}

TEST_F(ActivitySubscriptionsAgainstNetwork, WhatCannotBeASubscriptionIsRefusedAndNothingWritten) {
  SignedIn fan(SignedIn::CreateAccount("recusa"));
  SocialService social(fan.manager());
  struct Case {
    std::string did, kind, refusal;
  };
  // Each case has one wrong part: a DID with an unknown kind, then a known kind with a handle
  // where the DID belongs. The exact texts tell the two refusals apart.
  for (const auto& [did, kind, refusal] : std::vector<Case>{
           {"did:plc:abc", "replies", "unknown kind of activity subscription: replies"},
           {"alice.test", "posts", "not an account's DID: alice.test"},
       }) {
    auto refused = social.SetActivitySubscription(did, kind);
    ASSERT_FALSE(refused.ok()) << did << " " << kind;
    EXPECT_EQ(refused.error().text, refusal);
  }
  // The account server refuses the user's own account.
  auto own = social.SetActivitySubscription(fan.account().did, "posts");
  ASSERT_FALSE(own.ok());
  EXPECT_TRUE(own.error().IsProtocolError("InvalidRequest")) << own.error().text;
  // Read after all three refusals, so one list answers for them all; an absent list counts as an
  // empty one.
  EXPECT_TRUE(social.GetActivitySubscriptions("")->profiles.value_or(std::vector<ProfileDTO>{}).empty());
}

}  // namespace
}  // namespace lumo
