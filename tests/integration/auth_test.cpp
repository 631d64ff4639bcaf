// Sign-in, restore, refresh and sign-out against the local network's real
// account server.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>
#include <vector>

#include "../unit/test_support.h"
#include "local_network.h"
#include "services/session/auth.h"
#include "services/session/bsky_client.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::LocalNetwork;
using testing::RunLumoCall;
using testing::TempDir;

Status GetSessionWork(const AtpClient& client) {
  auto answer = client.Query("com.atproto.server.getSession");
  if (!answer.ok()) return answer.error();
  return {};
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
  void InstallExpiredSession(const std::string& refreshJwt, SessionKept kept = SessionKept::kInMemory) {
    manager->SetClient(manager->NewClient(std::make_shared<const AtpSession>(AtpSession{
                           alice.did, alice.handle, network->ExpiredAccessToken(alice.did), refreshJwt})),
                       kept);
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
  EXPECT_TRUE(testing::IsRefusal(status.error(), 401, "AuthenticationRequired", "Invalid identifier or password"));
  EXPECT_TRUE(status.error().text.starts_with("login failed: ")) << status.error().text;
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

  // A refresh later in the run leaves it forgotten: the next start finds
  // nothing to restore.
  ASSERT_TRUE(manager->RefreshSession().ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "");
  auto nextStart = RunLumoCall(configHome.path(), "AuthService.RestoreSession");
  EXPECT_EQ(nextStart.status, 0);
  EXPECT_EQ(nextStart.out, "\"\"\n");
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
  EXPECT_EQ(logout.out, "true\n");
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

// A session bus of the test's own on which something holds the Secret
// Service's name and never answers, as a keyring stuck on a prompt does.
class SilentSecretService {
 public:
  SilentSecretService() {
    FILE* daemon = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
    char line[512] = {};
    if (daemon != nullptr && fgets(line, sizeof line, daemon) != nullptr) address_ = g_strstrip(line);
    if (daemon != nullptr && fgets(line, sizeof line, daemon) != nullptr) pid_ = std::atoi(line);
    if (daemon != nullptr) pclose(daemon);
    EXPECT_FALSE(address_.empty()) << "dbus-daemon did not start";
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    if (connection_ == nullptr) return;
    g_dbus_connection_add_filter(connection_, &SwallowCalls, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(owned, nullptr) << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    if (owned != nullptr) g_variant_unref(owned);
  }
  ~SilentSecretService() {
    if (connection_ != nullptr) g_object_unref(connection_);
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  const std::string& address() const { return address_; }

 private:
  static GDBusMessage* SwallowCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }

  std::string address_;
  int pid_ = 0;
  GDBusConnection* connection_ = nullptr;
};

// The key file is for machines without a Secret Service: one that is there
// and does not answer fails the sign-in with its reason, and no key file is
// written in its place.
TEST_F(AuthAgainstNetwork, ASecretServiceThatDoesNotAnswerFailsTheSignInWithoutAKeyFile) {
  SilentSecretService keyring;
  auto login = testing::RunCommand("echo '" + alice.password + "' | DBUS_SESSION_BUS_ADDRESS='" + keyring.address() +
                                   "' XDG_CONFIG_HOME='" + configHome.path() + "' LUMO_ACCOUNT_SERVER='" +
                                   network->accountServer + "' '" LUMO_BINARY
                                   "' call AuthService.Login '[\"" + alice.handle + "\", \"-\", true]'");
  EXPECT_EQ(login.status, 1) << login.out;
  EXPECT_NE(login.out.find("failed to save session to DB: cannot seal token: secret service"), std::string::npos)
      << login.out;
  EXPECT_FALSE(std::filesystem::exists(dataDir + "/token.key"));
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

  std::vector<std::string> ended;
  manager->OnSessionEnded([&](const std::string& handle, bool) { ended.push_back(handle); });
  InstallExpiredSession(refreshJwt, SessionKept::kInStore);
  auto status = manager->WithClient(GetSessionWork);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(testing::IsRefusal(status.error(), 400, "ExpiredToken", "Token has been revoked"));
  EXPECT_TRUE(status.error().text.starts_with("token expired and refresh failed: failed to refresh session: "))
      << status.error().text;
  // The session is over: nothing left in memory or in the store, told once.
  EXPECT_EQ(ended, std::vector<std::string>{alice.handle});
  EXPECT_EQ(manager->GetClient().error().text, "client not authenticated");
  EXPECT_EQ(db->GetSession()->accessJwt, "");
  EXPECT_EQ(manager->WithClient(GetSessionWork).error().text, "client not authenticated");
  EXPECT_EQ(ended.size(), 1u);

  ASSERT_TRUE(db->SaveSession(alice.did, alice.handle, network->ExpiredAccessToken(alice.did),
                              refreshJwt).ok());
  auto restored = auth->RestoreSession();
  ASSERT_FALSE(restored.ok());
  EXPECT_TRUE(restored.error().IsProtocolError("ExpiredToken")) << restored.error().text;
  EXPECT_EQ(restored.error().status, 400);
  EXPECT_TRUE(restored.error().text.starts_with(
      "session invalid or expired: token expired and refresh failed: failed to refresh session: "))
      << restored.error().text;
}

TEST_F(AuthAgainstNetwork, LogoutWhileSignedOutStillClearsTheStore) {
  ASSERT_TRUE(db->SaveSession("did:plc:stale", "stale.test", "a", "r").ok());
  ASSERT_TRUE(auth->Logout().ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "");
  EXPECT_FALSE(*auth->CheckSession());
}

// The account server's transport, whose first refreshSession call fails as
// if the network were not up yet (a laptop waking from suspend).
class NetworkDownForTheFirstRefresh : public HttpTransport {
 public:
  Result<HttpResponse> Send(const HttpRequest& request) override {
    if (!failedOnce_ && request.url.find("com.atproto.server.refreshSession") != std::string::npos) {
      failedOnce_ = true;
      return Error{"Couldn't connect to server", ErrorKind::kTransport};
    }
    return network_.Send(request);
  }

 private:
  bool failedOnce_ = false;
  CurlTransport network_;
};

TEST_F(AuthAgainstNetwork, ARefreshThatFoundNoNetworkIsDoneByTheNextCall) {
  manager = std::make_unique<BSkyClient>(*db, network->accountServer,
                                         std::make_shared<NetworkDownForTheFirstRefresh>());
  auth = std::make_unique<AuthService>(*manager);
  ASSERT_TRUE(auth->Login(alice.handle, alice.password, true).ok());
  InstallExpiredSession(CurrentSession()->refreshJwt, SessionKept::kInStore);
  bool ended = false;
  manager->OnSessionEnded([&](const std::string&, bool) { ended = true; });

  auto offline = manager->WithClient(GetSessionWork);
  ASSERT_FALSE(offline.ok());
  EXPECT_EQ(offline.error().kind, ErrorKind::kTransport);
  EXPECT_TRUE(offline.error().text.starts_with("token expired and refresh failed: failed to refresh session: "))
      << offline.error().text;
  EXPECT_TRUE(offline.error().text.ends_with(": Couldn't connect to server")) << offline.error().text;
  auto online = manager->WithClient(GetSessionWork);
  EXPECT_TRUE(online.ok()) << online.error().text;
  EXPECT_FALSE(ended);
  EXPECT_EQ(db->GetSession()->accessJwt, CurrentSession()->accessJwt);
}

// Run under ThreadSanitizer by the test command.
TEST_F(AuthAgainstNetwork, TwentyConcurrentCallsMeetingAnExpiredTokenAllSucceed) {
  ASSERT_TRUE(auth->Login(alice.handle, alice.password, true).ok());
  InstallExpiredSession(CurrentSession()->refreshJwt, SessionKept::kInStore);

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
