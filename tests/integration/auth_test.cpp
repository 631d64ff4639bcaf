// Sign-in, restore, refresh and sign-out against the local network's real
// account server.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../unit/test_support.h"
#include "local_network.h"
#include "services/auth.h"
#include "services/bsky_client.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::LocalNetwork;
using testing::TempDir;

Status GetSessionWork(const AtpClient& client) {
  auto answer = client.Query("com.atproto.server.getSession");
  if (!answer.ok()) return answer.error();
  return {};
}

// Runs `lumo call …` as a second process on the same data directory.
testing::CommandOutput RunLumoCall(const std::string& configHome, const std::string& method) {
  return testing::RunCommand("XDG_CONFIG_HOME='" + configHome + "' LUMO_ACCOUNT_SERVER='" +
                             LocalNetwork::Get()->accountServer + "' '" LUMO_BINARY "' call " +
                             method);
}

class AuthAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_NETWORK();
    network = LocalNetwork::Get();
    alice = network->account("alice.test");
    db = std::move(DB::InitDB(dataDir + "/lumo_data.sqlite", std::make_unique<TokenSealer>(dataDir)).value());
    manager = std::make_unique<BSkyClient>(*db, network->accountServer,
                                           std::make_shared<CurlTransport>());
    auth = std::make_unique<AuthService>(*manager);
  }

  std::shared_ptr<const AtpSession> CurrentSession() {
    return (*manager->GetClient())->session();
  }

  // A signed-in client whose access token has expired.
  void InstallExpiredSession(const std::string& refreshJwt) {
    manager->SetClient(manager->NewClient(std::make_shared<const AtpSession>(AtpSession{
        alice.did, alice.handle, network->ExpiredAccessToken(alice.did), refreshJwt})));
  }

  const LocalNetwork* network = nullptr;
  testing::Account alice;
  TempDir configHome;
  std::string dataDir = [this] {
    std::filesystem::create_directories(configHome / "lumo");
    return configHome / "lumo";
  }();
  std::unique_ptr<DB> db;
  std::unique_ptr<BSkyClient> manager;
  std::unique_ptr<AuthService> auth;
};

TEST_F(AuthAgainstNetwork, WrongPasswordFailsAndLeavesTheStateAsItWas) {
  auto status = auth->Login(alice.handle, "not-the-password", true);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text,
            "login failed: XRPC ERROR 401: AuthenticationRequired: Invalid identifier or password");
  EXPECT_EQ(manager->GetClient().error().text, "client not authenticated");
  EXPECT_EQ(db->GetSession()->accessJwt, "");
}

TEST_F(AuthAgainstNetwork, ASignInByEmailAddressNamesTheAccountsHandle) {
  EXPECT_EQ(auth->CurrentHandle().error().text, "client not authenticated");
  const testing::Account fresh = testing::SignedIn::CreateAccount("mail");
  ASSERT_TRUE(auth->Login(fresh.handle + "@lumo.test", fresh.password, false).ok());
  auto handle = auth->CurrentHandle();
  ASSERT_TRUE(handle.ok()) << handle.error().text;
  EXPECT_EQ(*handle, fresh.handle);
}

TEST_F(AuthAgainstNetwork, RememberOnStoresTheSessionRememberOffRemovesIt) {
  ASSERT_TRUE(auth->Login(alice.handle, alice.password, true).ok());
  auto stored = db->GetSession();
  EXPECT_EQ(stored->did, alice.did);
  EXPECT_EQ(stored->handle, alice.handle);
  EXPECT_EQ(stored->accessJwt, CurrentSession()->accessJwt);
  ASSERT_TRUE(manager->WithClient(GetSessionWork).ok());

  ASSERT_TRUE(auth->Login(alice.handle, alice.password, false).ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "");
  ASSERT_TRUE(manager->WithClient(GetSessionWork).ok());

  // A refresh later in the run remembers the session again.
  ASSERT_TRUE(manager->RefreshSession().ok());
  EXPECT_EQ(db->GetSession()->accessJwt, CurrentSession()->accessJwt);
}

TEST_F(AuthAgainstNetwork, SecondProcessRestoresTheRememberedSessionAndLogoutClearsIt) {
  auto nothing = RunLumoCall(configHome.path(), "AuthService.RestoreSession");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "\"\"\n");

  ASSERT_TRUE(auth->Login(alice.handle, alice.password, true).ok());
  auto restored = RunLumoCall(configHome.path(), "AuthService.RestoreSession");
  EXPECT_EQ(restored.status, 0);
  EXPECT_EQ(restored.out, "\"" + alice.handle + "\"\n");

  auto logout = RunLumoCall(configHome.path(), "AuthService.Logout");
  EXPECT_EQ(logout.status, 0);
  EXPECT_EQ(logout.out, "null\n");
  EXPECT_EQ(db->GetSession()->accessJwt, "");
  // The server ended the session too: its refresh token is refused.
  EXPECT_FALSE(manager->RefreshSession().ok());
}

// `lumo call AuthService.Login` with "-" reads the password from standard
// input, so that it never stands in the process's argument list.
TEST_F(AuthAgainstNetwork, LumoCallLoginReadsThePasswordFromStandardInput) {
  auto wrong = testing::RunCommand("echo wrong-password | XDG_CONFIG_HOME='" + configHome.path() +
                                   "' LUMO_ACCOUNT_SERVER='" + network->accountServer + "' '" LUMO_BINARY
                                   "' call AuthService.Login '[\"" + alice.handle + "\", \"-\", true]'");
  EXPECT_EQ(wrong.status, 1) << wrong.out;

  auto login = testing::RunCommand("echo '" + alice.password + "' | XDG_CONFIG_HOME='" + configHome.path() +
                                   "' LUMO_ACCOUNT_SERVER='" + network->accountServer + "' '" LUMO_BINARY
                                   "' call AuthService.Login '[\"" + alice.handle + "\", \"-\", true]'");
  ASSERT_EQ(login.status, 0) << "the login with the password from standard input failed";
  auto restored = RunLumoCall(configHome.path(), "AuthService.RestoreSession");
  EXPECT_EQ(restored.out, "\"" + alice.handle + "\"\n");
}

TEST_F(AuthAgainstNetwork, ExpiredAccessTokenIsRefreshedOnceAndTheNewTokensSaved) {
  ASSERT_TRUE(auth->Login(alice.handle, alice.password, true).ok());
  const std::string refreshJwt = CurrentSession()->refreshJwt;
  const std::string expired = network->ExpiredAccessToken(alice.did);
  ASSERT_TRUE(db->SaveSession(alice.did, alice.handle, expired, refreshJwt).ok());

  auto handle = auth->RestoreSession();
  ASSERT_TRUE(handle.ok()) << handle.error().text;
  EXPECT_EQ(*handle, alice.handle);
  auto stored = db->GetSession();
  EXPECT_NE(stored->accessJwt, expired);
  EXPECT_NE(stored->refreshJwt, refreshJwt);
  EXPECT_EQ(stored->accessJwt, CurrentSession()->accessJwt);
  EXPECT_TRUE(manager->WithClient(GetSessionWork).ok());
}

TEST_F(AuthAgainstNetwork, RevokedRefreshTokenEndsTheSessionWithTheServersVerdict) {
  ASSERT_TRUE(auth->Login(alice.handle, alice.password, true).ok());
  const std::string refreshJwt = CurrentSession()->refreshJwt;
  ASSERT_TRUE((*manager->GetClient())
                  ->xrpc()
                  .Procedure("com.atproto.server.deleteSession", nullptr, refreshJwt)
                  .ok());

  InstallExpiredSession(refreshJwt);
  auto status = manager->WithClient(GetSessionWork);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text,
            "token expired and refresh failed: failed to refresh session: "
            "XRPC ERROR 400: ExpiredToken: Token has been revoked");

  ASSERT_TRUE(db->SaveSession(alice.did, alice.handle, network->ExpiredAccessToken(alice.did),
                              refreshJwt).ok());
  auto restored = auth->RestoreSession();
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error().text.rfind("session invalid or expired: token expired and refresh "
                                        "failed: failed to refresh session: XRPC ERROR 400: "
                                        "ExpiredToken: ",
                                        0),
            0u)
      << restored.error().text;
}

TEST_F(AuthAgainstNetwork, LogoutWhileSignedOutStillClearsTheStore) {
  ASSERT_TRUE(db->SaveSession("did:plc:stale", "stale.test", "a", "r").ok());
  ASSERT_TRUE(auth->Logout().ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "");
  EXPECT_FALSE(*auth->CheckSession());
}

// Run under ThreadSanitizer by the test command.
TEST_F(AuthAgainstNetwork, TwentyConcurrentCallsMeetingAnExpiredTokenAllSucceed) {
  ASSERT_TRUE(auth->Login(alice.handle, alice.password, false).ok());
  InstallExpiredSession(CurrentSession()->refreshJwt);

  constexpr int kCalls = 20;
  std::vector<std::string> failures(kCalls);
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&, i] {
      auto status = manager->WithClient(GetSessionWork);
      if (!status.ok()) failures[i] = status.error().text;
    });
  }
  for (auto& call : calls) call.join();
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(failures[i], "") << "call " << i;

  // The stored session is the one in use, and it works.
  auto stored = db->GetSession();
  const auto current = CurrentSession();
  EXPECT_EQ(stored->accessJwt, current->accessJwt);
  EXPECT_EQ(stored->refreshJwt, current->refreshJwt);
  EXPECT_EQ(stored->did, alice.did);
  XrpcClient direct(network->accountServer, std::make_shared<CurlTransport>());
  EXPECT_TRUE(direct.Query("com.atproto.server.getSession", {}, stored->accessJwt).ok());
  EXPECT_TRUE(direct.Procedure("com.atproto.server.refreshSession", nullptr, stored->refreshJwt).ok());
}

}  // namespace
}  // namespace lumo
