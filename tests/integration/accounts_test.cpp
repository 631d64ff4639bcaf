// Several accounts signed in at once against the local network: each acts as
// itself, stays remembered apart from the others, is signed out alone, and
// the poller tells of another account's new notification once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "../unit/recording_shell.h"
#include "../unit/test_support.h"
#include "local_network.h"
#include "services/feed/feed.h"
#include "services/notifications/notifications.h"
#include "services/post/post_builder.h"
#include "services/session/accounts.h"
#include "services/session/auth.h"
#include "services/sync/sync.h"
#include "signed_in.h"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using testing::LocalNetwork;
using testing::RunLumoCall;
using testing::SignedIn;
using testing::TempDir;

class AccountsAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_NETWORK();
    std::filesystem::create_directories(dataDir);
    OpenStore();
    first = SignedIn::CreateAccount("uma");
    second = SignedIn::CreateAccount("outra");
  }

  void OpenStore() {
    auth.reset();
    manager.reset();
    db.reset();
    db = std::move(DB::InitDB(dataDir + "/lumo_data.sqlite", std::make_unique<TokenSealer>(dataDir)).value());
    manager = std::make_unique<BSkyClient>(*db, LocalNetwork::Get()->accountServer,
                                           std::make_shared<CurlTransport>());
    auth = std::make_unique<AuthService>(*manager);
  }

  void SignInBoth() {
    ASSERT_TRUE(auth->Login(first.handle, first.password, true).ok());
    ASSERT_TRUE(auth->Login(second.handle, second.password, true).ok());
  }

  // The subjects of the likes in the account's repository.
  std::vector<std::string> LikedBy(const testing::Account& account) {
    BSkyClient::ActingAs as(account.did);
    auto client = manager->GetClient();
    EXPECT_TRUE(client.ok());
    auto listed = (*client)->Query("com.atproto.repo.listRecords",
                                   Params().AddAlways("repo", account.did).AddAlways("collection", "app.bsky.feed.like"));
    EXPECT_TRUE(listed.ok()) << listed.error().text;
    std::vector<std::string> subjects;
    for (const auto& record : (*listed)["records"]) subjects.push_back(record["value"]["subject"]["uri"]);
    return subjects;
  }

  TempDir configHome;
  std::string dataDir = configHome / "lumo";
  std::unique_ptr<DB> db;
  std::unique_ptr<BSkyClient> manager;
  std::unique_ptr<AuthService> auth;
  testing::Account first;
  testing::Account second;
};

// A like made as each account lands in that account's repository; both stay
// remembered, the last signed in or switched to opening the next start, and
// `lumo call` acts as the account its option names.
TEST_F(AccountsAgainstNetwork, EachAccountActsAsItselfAndTheNextStartOpensTheActiveOne) {
  SignInBoth();
  PostBuilderService builder(*manager, LocalNetwork::Get()->video());
  const std::string bobs = testing::PostUri("bobHello");
  const std::string carols = testing::PostUri("carolHello");
  ASSERT_TRUE(builder.LikePost(bobs, testing::PostCid("bobHello")).ok());
  ASSERT_TRUE(manager->SwitchTo(first.did).ok());
  ASSERT_TRUE(builder.LikePost(carols, testing::PostCid("carolHello")).ok());
  EXPECT_EQ(LikedBy(first), std::vector<std::string>{carols});
  EXPECT_EQ(LikedBy(second), std::vector<std::string>{bobs});

  EXPECT_EQ(db->GetSessions()->size(), 2u);
  auto nextStart = RunLumoCall(configHome.path(), "AuthService.RestoreSession");
  EXPECT_EQ(nextStart.out, "\"" + first.handle + "\"\n");
  auto asSecond = RunLumoCall(configHome.path(), "--account=@" + second.handle + " AuthService.CurrentHandle");
  EXPECT_EQ(asSecond.status, 0) << asSecond.out;
  EXPECT_EQ(asSecond.out, "\"" + second.handle + "\"\n");
  // Acting as another account for one call leaves the next start's choice.
  EXPECT_EQ(RunLumoCall(configHome.path(), "AuthService.CurrentHandle").out, "\"" + first.handle + "\"\n");
  auto nobody = RunLumoCall(configHome.path(), "--account=ninguem.test AuthService.CurrentHandle");
  EXPECT_EQ(nobody.status, 1);
  EXPECT_NE(nobody.out.find("nenhuma conta conectada tem o handle @ninguem.test"), std::string::npos) << nobody.out;
}

// Signing one account out ends its session on the server and forgets it
// here; the other stays signed in, remembered and active.
TEST_F(AccountsAgainstNetwork, SigningOneAccountOutKeepsTheOther) {
  SignInBoth();
  const std::string secondRefresh = [&] {
    BSkyClient::ActingAs as(second.did);
    return (*manager->GetClient())->session()->refreshJwt;
  }();
  auto ended = auth->SignOutAccount(second.did);
  ASSERT_TRUE(ended.ok()) << ended.error().text;
  EXPECT_TRUE(*ended);

  ASSERT_EQ(manager->Accounts().size(), 1u);
  EXPECT_EQ(manager->ActiveDid(), first.did);
  auto stored = db->GetSessions();
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0].did, first.did);
  EXPECT_EQ(RunLumoCall(configHome.path(), "AuthService.RestoreSession").out, "\"" + first.handle + "\"\n");
  auto refused = (*manager->GetClient())->xrpc().Procedure("com.atproto.server.refreshSession", nullptr, secondRefresh);
  EXPECT_FALSE(refused.ok()) << "the server still renews the signed-out session";
}

// A store of the version that kept one sign-in opens with that session,
// which the server still accepts.
TEST_F(AccountsAgainstNetwork, AOneAccountStoreOpensWithItsSession) {
  ASSERT_TRUE(auth->Login(first.handle, first.password, true).ok());
  OpenStore();
  db.reset();
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open((dataDir + "/lumo_data.sqlite").c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn,
                         "INSERT INTO session_info (id, did, handle, access_jwt, refresh_jwt) "
                         "SELECT 1, did, handle, access_jwt, refresh_jwt FROM accounts; DROP TABLE accounts",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(conn);
  manager.reset();
  auth.reset();
  OpenStore();

  auto restored = auth->RestoreSession();
  ASSERT_TRUE(restored.ok()) << restored.error().text;
  EXPECT_EQ(*restored, first.handle);
}

// The menu's counts are each account's own; the poller, following the
// active account, tells once of the other's new notification.
TEST_F(AccountsAgainstNetwork, AnotherAccountsNewNotificationIsToldOnceAndCountedInTheMenu) {
  SignInBoth();
  PostBuilderService builder(*manager, LocalNetwork::Get()->video());
  auto post = builder.CreatePost("Uma postagem da outra conta", "", "", {}, {}, "", "", "", "pt", "");
  ASSERT_TRUE(post.ok()) << post.error().text;
  ASSERT_TRUE(manager->SwitchTo(first.did).ok());
  ASSERT_TRUE(builder.LikePost(StringField(*post, "uri"), StringField(*post, "cid")).ok());

  FeedService feed(*manager);
  NotificationsService notifications(*manager);
  SyncService poller(*manager, feed, notifications, 1h);
  testing::RecordingShell shell;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (shell.EventsNamed("account_unread").empty() && std::chrono::steady_clock::now() < deadline) {
    poller.CheckForUpdates(shell);
    std::this_thread::sleep_for(200ms);
  }
  poller.CheckForUpdates(shell);
  poller.CheckForUpdates(shell);
  const auto told = shell.EventsNamed("account_unread");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].payload, (Json{{"handle", second.handle}, {"notifications", 1}, {"messages", 0}}));
  EXPECT_TRUE(shell.EventsNamed("new_notifications").empty());

  AccountsService accounts(
      *manager, [&] { return notifications.GetUnreadCount(); }, [] { return Result<int64_t>(Error{"no chat"}); });
  auto listed = accounts.ListAccounts();
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].handle, first.handle);
  EXPECT_TRUE((*listed)[0].active);
  EXPECT_EQ((*listed)[0].unreadNotifications, 0);
  EXPECT_EQ((*listed)[1].unreadNotifications, 1);
  EXPECT_EQ((*listed)[1].unreadMessages, std::nullopt);
}

}  // namespace
}  // namespace lumo
