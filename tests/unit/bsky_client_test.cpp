#include "services/session/bsky_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "test_support.h"

namespace lumo {
namespace {

using testing::FakeTransport;
using testing::OpenStore;
using testing::TempDir;

constexpr char kRefreshNsid[] = "com.atproto.server.refreshSession";
constexpr char kWorkNsid[] = "app.test.work";

// The first session of every test: access-0, renewed with refresh-0.
void SignInAsMe(BSkyClient& manager, SessionKept kept = SessionKept::kInMemory) {
  manager.SetClient(manager.NewClient(std::make_shared<const AtpSession>(
                        AtpSession{"did:plc:me", "me.test", "access-0", "refresh-0"})),
                    kept);
}

// One authenticated query: the work every test hands the client manager.
Status QueryWork(const AtpClient& client) {
  auto answer = client.Query(kWorkNsid);
  if (!answer.ok()) return answer.error();
  return {};
}

class BSkyClientTest : public ::testing::Test {
 protected:
  void SignIn(SessionKept kept = SessionKept::kInMemory) { SignInAsMe(manager, kept); }
  // A remembered session: signed in, and in the store.
  void SignInRemembered() {
    SignIn(SessionKept::kInStore);
    ASSERT_TRUE(db->SaveSession("did:plc:me", "me.test", "access-0", "refresh-0").ok());
  }
  Status RunWork() {
    ++runs;
    return manager.WithClient(QueryWork);
  }
  void RefreshAnswers(const std::string& access, const std::string& refresh) {
    transport->Reply(kRefreshNsid, 200,
                     Json{{"did", "did:plc:me"}, {"handle", "me.test"}, {"accessJwt", access},
                          {"refreshJwt", refresh}}.dump());
  }

  TempDir dir;
  std::unique_ptr<DB> db = OpenStore(dir.path());
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  BSkyClient manager{*db, "http://pds.local", transport};
  int runs = 0;
};

TEST_F(BSkyClientTest, WithoutAClientTheWorkNeverRuns) {
  bool ran = false;
  auto status = manager.WithClient([&](const AtpClient&) -> Status {
    ran = true;
    return {};
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text, "client not authenticated");
  EXPECT_FALSE(ran);
  EXPECT_EQ(manager.RefreshSession().error().text, "no active session to refresh");
}

TEST_F(BSkyClientTest, ExpiredTokenRefreshesOnceRetriesOnceAndSavesTheNewSession) {
  SignInRemembered();
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
  transport->Reply(kWorkNsid, 200, "{}");
  RefreshAnswers("access-1", "refresh-1");

  ASSERT_TRUE(RunWork().ok());
  const auto refreshes = transport->RequestsTo(kRefreshNsid);
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(FakeTransport::BearerOf(refreshes[0]), "refresh-0");
  const auto work = transport->RequestsTo(kWorkNsid);
  ASSERT_EQ(work.size(), 2u);
  EXPECT_EQ(FakeTransport::BearerOf(work[1]), "access-1");

  auto stored = db->GetSession();
  EXPECT_EQ(stored->accessJwt, "access-1");
  EXPECT_EQ(stored->refreshJwt, "refresh-1");
}

// Signed in without "remember", the store stays empty through a renewal.
TEST_F(BSkyClientTest, ARenewedSessionThatIsNotRememberedStaysOutOfTheStore) {
  SignIn(SessionKept::kInMemory);
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
  transport->Reply(kWorkNsid, 200, "{}");
  RefreshAnswers("access-1", "refresh-1");

  ASSERT_TRUE(RunWork().ok());
  EXPECT_EQ((*manager.GetClient())->session()->accessJwt, "access-1");
  EXPECT_EQ(db->GetSession()->accessJwt, "");
}

TEST_F(BSkyClientTest, SecondExpiredErrorIsReturnedUnchangedAfterOneRetry) {
  SignIn();
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"still expired"})");
  RefreshAnswers("access-1", "refresh-1");

  auto status = RunWork();
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(testing::IsRefusal(status.error(), 400, "ExpiredToken", "still expired"));
  EXPECT_EQ(transport->RequestsTo(kRefreshNsid).size(), 1u);
  EXPECT_EQ(transport->RequestsTo(kWorkNsid).size(), 2u);
}

TEST_F(BSkyClientTest, OnlyErrorsNamingAnExpiredTokenTriggerARefresh) {
  struct Case {
    long status;
    std::string body;
    bool refreshes;
  };
  const Case cases[] = {
      {400, R"({"error":"InvalidRequest","message":"bad cursor"})", false},
      {500, R"({"error":"InternalServerError","message":"boom"})", false},
      // Decided on the error's name: a message that mentions one is not it.
      {400, R"({"error":"InvalidRequest","message":"upstream said AuthenticationRequired here"})", false},
      {400, R"({"error":"ExpiredToken","message":"Token has expired"})", true},
      {401, R"({"error":"AuthenticationRequired","message":"Authentication Required"})", true},
  };
  for (const auto& each : cases) {
    TempDir caseDir;
    auto caseDb = OpenStore(caseDir.path());
    auto caseTransport = std::make_shared<FakeTransport>();
    BSkyClient caseManager(*caseDb, "http://pds.local", caseTransport);
    SignInAsMe(caseManager);
    caseTransport->Reply(kWorkNsid, each.status, each.body);
    caseTransport->Reply(kRefreshNsid, 200, R"({"did":"did:plc:me","handle":"me.test","accessJwt":"a","refreshJwt":"r"})");

    auto status = caseManager.WithClient(QueryWork);
    EXPECT_EQ(caseTransport->RequestsTo(kRefreshNsid).size(), each.refreshes ? 1u : 0u) << each.body;
    if (!each.refreshes) {
      const XrpcError sent = ParseXrpcError(HttpResponse{each.status, "application/json", each.body});
      EXPECT_TRUE(testing::IsRefusal(status.error(), sent.status, sent.name, sent.message)) << each.body;
    }
  }
}

// A laptop waking before its network is up: the refresh fails, the session
// stays whole, and the next call that meets the expired token renews it.
TEST_F(BSkyClientTest, ARefreshThatFailsForTheServerOrTheNetworkKeepsTheSessionForTheNextCall) {
  struct Case {
    const char* what;
    std::function<void(FakeTransport&)> failRefresh;
    ErrorKind kind;    // of the refresh's failure, which the call reports
    const char* name;  // the server's error name; "" for no answer
  };
  const Case cases[] = {
      {"no connection", [](FakeTransport& t) { t.FailTransport(kRefreshNsid, "request failed: Couldn't connect to server"); },
       ErrorKind::kTransport, ""},
      {"503", [](FakeTransport& t) { t.Reply(kRefreshNsid, 503, R"({"error":"ServiceUnavailable","message":"down"})"); },
       ErrorKind::kProtocol, "ServiceUnavailable"},
      {"500", [](FakeTransport& t) { t.Reply(kRefreshNsid, 500, "<html>oops</html>"); },
       ErrorKind::kProtocol, "InternalServerError"},
      {"429", [](FakeTransport& t) { t.Reply(kRefreshNsid, 429, R"({"error":"RateLimitExceeded","message":"slow down"})"); },
       ErrorKind::kProtocol, "RateLimitExceeded"},
  };
  for (const auto& each : cases) {
    TempDir caseDir;
    auto caseDb = OpenStore(caseDir.path());
    auto caseTransport = std::make_shared<FakeTransport>();
    BSkyClient caseManager(*caseDb, "http://pds.local", caseTransport);
    int ended = 0;
    caseManager.OnSessionEnded([&](const std::string&, bool) { ++ended; });
    SignInAsMe(caseManager, SessionKept::kInStore);
    ASSERT_TRUE(caseDb->SaveSession("did:plc:me", "me.test", "access-0", "refresh-0").ok());
    const char* expired = R"({"error":"ExpiredToken","message":"Token has expired"})";
    caseTransport->Reply(kWorkNsid, 400, expired);
    caseTransport->Reply(kWorkNsid, 400, expired);
    caseTransport->Reply(kWorkNsid, 200, "{}");
    each.failRefresh(*caseTransport);

    auto failed = caseManager.WithClient(QueryWork);
    ASSERT_FALSE(failed.ok()) << each.what;
    EXPECT_EQ(failed.error().text.rfind("token expired and refresh failed: failed to refresh session: ", 0), 0u)
        << each.what << ": " << failed.error().text;
    EXPECT_EQ(failed.error().kind, each.kind) << each.what;
    EXPECT_EQ(failed.error().name, each.name) << each.what;
    const auto kept = (*caseManager.GetClient())->session();
    EXPECT_EQ(kept->accessJwt, "access-0") << each.what;
    EXPECT_EQ(kept->refreshJwt, "refresh-0") << each.what;
    EXPECT_EQ(caseDb->GetSession()->refreshJwt, "refresh-0") << each.what;

    caseTransport->Reply(kRefreshNsid, 200, R"({"did":"did:plc:me","handle":"me.test","accessJwt":"access-1","refreshJwt":"refresh-1"})");
    auto retried = caseManager.WithClient(QueryWork);
    EXPECT_TRUE(retried.ok()) << each.what << ": " << retried.error().text;
    const auto refreshes = caseTransport->RequestsTo(kRefreshNsid);
    ASSERT_EQ(refreshes.size(), 2u) << each.what;
    EXPECT_EQ(FakeTransport::BearerOf(refreshes[1]), "refresh-0") << each.what;
    const auto work = caseTransport->RequestsTo(kWorkNsid);
    ASSERT_EQ(work.size(), 3u) << each.what;
    EXPECT_EQ(FakeTransport::BearerOf(work[2]), "access-1") << each.what;
    EXPECT_EQ(caseDb->GetSession()->accessJwt, "access-1") << each.what;
    EXPECT_EQ(ended, 0) << each.what;
  }
}

// Only a refusal of the refresh token itself ends the session: the client and
// the stored session go, the listener hears it once, and later calls fail
// without asking the server.
TEST_F(BSkyClientTest, ARefusedRefreshTokenEndsTheSessionOnce) {
  struct Case {
    long status;
    const char* body;
  };
  const Case cases[] = {
      {400, R"({"error":"ExpiredToken","message":"Token has been revoked"})"},
      {400, R"({"error":"InvalidToken","message":"Token could not be verified"})"},
      {401, R"({"error":"AuthenticationRequired","message":"Authentication Required"})"},
  };
  for (const auto& each : cases) {
    TempDir caseDir;
    auto caseDb = OpenStore(caseDir.path());
    auto caseTransport = std::make_shared<FakeTransport>();
    BSkyClient caseManager(*caseDb, "http://pds.local", caseTransport);
    std::vector<std::string> ended;
    caseManager.OnSessionEnded([&](const std::string& handle, bool) { ended.push_back(handle); });
    SignInAsMe(caseManager, SessionKept::kInStore);
    ASSERT_TRUE(caseDb->SaveSession("did:plc:me", "me.test", "access-0", "refresh-0").ok());
    caseTransport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
    caseTransport->Reply(kRefreshNsid, each.status, each.body);

    auto status = caseManager.WithClient(QueryWork);
    ASSERT_FALSE(status.ok()) << each.body;
    EXPECT_EQ(ended, std::vector<std::string>{"me.test"}) << each.body;
    EXPECT_EQ(caseManager.GetClient().error().text, "client not authenticated") << each.body;
    EXPECT_EQ(caseDb->GetSession()->accessJwt, "") << each.body;

    EXPECT_EQ(caseManager.WithClient(QueryWork).error().text, "client not authenticated") << each.body;
    EXPECT_EQ(caseTransport->RequestsTo(kRefreshNsid).size(), 1u) << each.body;
    EXPECT_EQ(caseTransport->RequestsTo(kWorkNsid).size(), 1u) << each.body;
    EXPECT_EQ(ended.size(), 1u) << each.body;
  }
}

// An account server whose refresh stalls until released: work sent with the
// old access token is refused as expired, work with the renewed one passes.
class StallingRefreshServer : public HttpTransport {
 public:
  Result<HttpResponse> Send(const HttpRequest& request) override {
    if (request.url.find(kRefreshNsid) != std::string::npos) {
      std::unique_lock lock(mu_);
      ++refreshes_;
      refreshStarted_.notify_all();
      released_.wait(lock, [&] { return release_; });
      return HttpResponse{200, "application/json",
                          R"({"did":"did:plc:me","handle":"me.test","accessJwt":"access-1","refreshJwt":"refresh-1"})"};
    }
    if (FakeTransport::BearerOf(request) == "access-1") return HttpResponse{200, "application/json", "{}"};
    return HttpResponse{400, "application/json", R"({"error":"ExpiredToken","message":"Token has expired"})"};
  }

  void WaitForRefresh() {
    std::unique_lock lock(mu_);
    refreshStarted_.wait(lock, [&] { return refreshes_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    release_ = true;
    released_.notify_all();
  }
  int refreshes() {
    std::lock_guard lock(mu_);
    return refreshes_;
  }

 private:
  std::mutex mu_;
  std::condition_variable refreshStarted_, released_;
  int refreshes_ = 0;
  bool release_ = false;
};

// Twenty calls meet an expired token while the refresh's server stalls: the
// client stays reachable during the stall, one refresh serves them all, and
// every call then succeeds.
TEST(BSkyClientSharedRefresh, TwentyCallsShareOneStalledRefreshWithoutHoldingTheLock) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  auto server = std::make_shared<StallingRefreshServer>();
  BSkyClient manager(*db, "http://pds.local", server);
  SignInAsMe(manager);

  std::vector<std::future<Status>> calls;
  for (int i = 0; i < 20; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return manager.WithClient(QueryWork); }));
  }
  server->WaitForRefresh();
  auto reachable = std::async(std::launch::async, [&] { return manager.GetClient().ok(); });
  ASSERT_EQ(reachable.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the client lock is held while the refresh waits on the network";
  EXPECT_TRUE(reachable.get());

  server->Release();
  for (auto& call : calls) {
    const Status status = call.get();
    EXPECT_TRUE(status.ok()) << status.error().text;
  }
  EXPECT_EQ(server->refreshes(), 1);
  EXPECT_EQ((*manager.GetClient())->session()->accessJwt, "access-1");
}


// A second account, did:plc:you, remembered: access-y, renewed with refresh-y.
void SignInAsYou(BSkyClient& manager, DB& db) {
  manager.SetClient(manager.NewClient(std::make_shared<const AtpSession>(
                        AtpSession{"did:plc:you", "you.test", "access-y", "refresh-y"})),
                    SessionKept::kInStore);
  ASSERT_TRUE(db.SaveSession("did:plc:you", "you.test", "access-y", "refresh-y").ok());
}

std::vector<std::string> Handles(const std::vector<SignedInAccount>& accounts) {
  std::vector<std::string> handles;
  for (const auto& account : accounts) handles.push_back(account.handle + (account.active ? "*" : ""));
  return handles;
}

// Work goes out with the active account's token, or with the token of the
// account the thread acts as; a switch is stored for the next start only
// for a remembered account.
TEST_F(BSkyClientTest, WorkActsAsTheActiveAccountOrTheOneTheThreadActsAs) {
  SignIn();
  SignInAsYou(manager, *db);
  EXPECT_EQ(Handles(manager.Accounts()), (std::vector<std::string>{"me.test", "you.test*"}));
  transport->Reply(kWorkNsid, 200, "{}");

  ASSERT_TRUE(RunWork().ok());
  {
    BSkyClient::ActingAs as("did:plc:me");
    ASSERT_TRUE(RunWork().ok());
    BSkyClient::ActingAs gone("did:plc:nobody");
    EXPECT_EQ(RunWork().error().text, "client not authenticated");
  }
  ASSERT_TRUE(manager.SwitchTo("did:plc:me").ok());
  ASSERT_TRUE(RunWork().ok());
  const auto work = transport->RequestsTo(kWorkNsid);
  ASSERT_EQ(work.size(), 3u);
  EXPECT_EQ(FakeTransport::BearerOf(work[0]), "access-y");
  EXPECT_EQ(FakeTransport::BearerOf(work[1]), "access-0");
  EXPECT_EQ(FakeTransport::BearerOf(work[2]), "access-0");
  EXPECT_EQ(Handles(manager.Accounts()), (std::vector<std::string>{"me.test*", "you.test"}));
  // me.test lives in memory: the store still opens you.test.
  EXPECT_EQ(db->GetSession()->did, "did:plc:you");
  EXPECT_EQ(manager.SwitchTo("did:plc:nobody").error().text, "the account is not signed in");
}

// A renewal made for the account a thread acts as renews that account alone,
// in the store too, and leaves the active account and the stored choice.
TEST_F(BSkyClientTest, AnotherAccountsRenewalIsItsOwn) {
  SignInRemembered();
  SignInAsYou(manager, *db);
  ASSERT_TRUE(manager.SwitchTo("did:plc:me").ok());
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
  transport->Reply(kWorkNsid, 200, "{}");
  transport->Reply(kRefreshNsid, 200,
                   Json{{"did", "did:plc:you"}, {"handle", "you.test"}, {"accessJwt", "access-y1"},
                        {"refreshJwt", "refresh-y1"}}.dump());
  {
    BSkyClient::ActingAs as("did:plc:you");
    ASSERT_TRUE(RunWork().ok());
  }
  EXPECT_EQ(FakeTransport::BearerOf(transport->RequestsTo(kRefreshNsid).at(0)), "refresh-y");
  EXPECT_EQ((*manager.GetClient())->session()->accessJwt, "access-0");
  const auto stored = db->GetSessions();
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].accessJwt, "access-0");
  EXPECT_EQ((*stored)[1].accessJwt, "access-y1");
  EXPECT_EQ(db->GetSession()->did, "did:plc:me");
}

// The server refusing to renew an account that is not active ends that
// session alone, and says it was not the active one.
TEST_F(BSkyClientTest, AnEndedSessionOfAnotherAccountLeavesTheActiveOne) {
  SignInRemembered();
  SignInAsYou(manager, *db);
  ASSERT_TRUE(manager.SwitchTo("did:plc:me").ok());
  std::vector<std::pair<std::string, bool>> ended;
  manager.OnSessionEnded([&](const std::string& handle, bool wasActive) { ended.emplace_back(handle, wasActive); });
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
  transport->Reply(kRefreshNsid, 400, R"({"error":"ExpiredToken","message":"Token has been revoked"})");
  {
    BSkyClient::ActingAs as("did:plc:you");
    EXPECT_FALSE(RunWork().ok());
  }
  EXPECT_EQ(ended, (std::vector<std::pair<std::string, bool>>{{"you.test", false}}));
  EXPECT_EQ(Handles(manager.Accounts()), (std::vector<std::string>{"me.test*"}));
  EXPECT_EQ(db->GetSessions()->size(), 1u);
}

// The server ends the active account's session: the work after it, as the
// account left active, renews that account's session and goes out with its
// new token.
TEST_F(BSkyClientTest, AfterTheActiveSessionEndsTheNextAccountRenewsItsOwnSession) {
  SignIn();
  SignInAsYou(manager, *db);
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
  transport->Reply(kWorkNsid, 400, R"({"error":"ExpiredToken","message":"Token has expired"})");
  transport->Reply(kWorkNsid, 200, "{}");
  transport->Reply(kRefreshNsid, 400, R"({"error":"ExpiredToken","message":"Token has been revoked"})");
  RefreshAnswers("access-1", "refresh-1");
  EXPECT_FALSE(RunWork().ok());
  EXPECT_EQ(manager.ActiveDid(), "did:plc:me");
  ASSERT_TRUE(RunWork().ok());
  const auto work = transport->RequestsTo(kWorkNsid);
  ASSERT_EQ(work.size(), 3u);
  EXPECT_EQ(FakeTransport::BearerOf(work[0]), "access-y");
  EXPECT_EQ(FakeTransport::BearerOf(work[1]), "access-0");
  EXPECT_EQ(FakeTransport::BearerOf(work[2]), "access-1");
  const auto refreshes = transport->RequestsTo(kRefreshNsid);
  ASSERT_EQ(refreshes.size(), 2u);
  EXPECT_EQ(FakeTransport::BearerOf(refreshes[1]), "refresh-0");
}

// Signing the active account out makes the earliest one left active;
// signing out an account not signed in changes nothing.
TEST_F(BSkyClientTest, SigningOutTheActiveAccountActivatesTheEarliestLeft) {
  SignIn();
  SignInAsYou(manager, *db);
  EXPECT_EQ(manager.SignOut("did:plc:nobody"), nullptr);
  const auto client = manager.SignOut("did:plc:you");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->session()->handle, "you.test");
  EXPECT_EQ(Handles(manager.Accounts()), (std::vector<std::string>{"me.test*"}));
  EXPECT_EQ(manager.ActiveDid(), "did:plc:me");
  manager.SetClient(nullptr);
  EXPECT_TRUE(manager.Accounts().empty());
  EXPECT_EQ(manager.ActiveDid(), "");
}

}  // namespace
}  // namespace lumo
