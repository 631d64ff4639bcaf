// The client manager: holds an authenticated client for each account signed
// in, one of them active, hands the active one (or the one a thread acts as)
// to remote work, and renews the tokens when the account server reports them
// expired.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/db.h"
#include "util/result.h"
#include "xrpc/atp_client.h"

namespace lumo {

// The session in a createSession or refreshSession answer.
AtpSession SessionFromAnswer(const Json& answer);

// Whether a session outlives the program: a remembered one is written to the
// store at sign-in and at every renewal; any other lives in memory only.
enum class SessionKept { kInMemory, kInStore };

// Whether the account server's refusal of a refreshSession call is about the
// refresh token itself (expired, revoked, invalid): the session is over.
// Anything else (no answer, a server error, too many requests) is not.
bool RefusesRefreshToken(const Error& error);

// An account signed in, as the account menu lists it.
struct SignedInAccount {
  std::string did;
  std::string handle;
  bool active = false;
};

class BSkyClient {
 public:
  using Work = std::function<Status(const AtpClient&)>;
  // wasActive: the account was the active one (no account is active then,
  // unless another was signed in: the earliest of them is).
  using SessionEnded = std::function<void(const std::string& handle, bool wasActive)>;

  BSkyClient(DB& db, std::string accountServer, std::shared_ptr<HttpTransport> transport);

  // A new client for the account server, carrying the given session or none.
  std::shared_ptr<AtpClient> NewClient(std::shared_ptr<const AtpSession> session = nullptr) const;

  // The client of the account this thread acts as (ActingAs), else the
  // active account's.
  Result<std::shared_ptr<AtpClient>> GetClient() const;
  // Signs the client's account in, replacing a client of the same account,
  // and makes it the active one. With none, signs the active account out.
  void SetClient(std::shared_ptr<AtpClient> client, SessionKept kept = SessionKept::kInMemory);
  // Signs the client's account in as SetClient does, leaving the active
  // account as it was (this one becomes active only when none was).
  void AddClient(std::shared_ptr<AtpClient> client, SessionKept kept);
  // The signed-in accounts, in the order they signed in.
  std::vector<SignedInAccount> Accounts() const;
  std::string ActiveDid() const;
  // Makes the signed-in account active. With `remember`, its being so is
  // also stored when its session is, so that the next start opens it.
  Status SwitchTo(const std::string& did, bool remember = true);
  // Signs the account out here; its client (for ending the session on the
  // server), or none when it was not signed in. The earliest account left
  // becomes active when it was.
  std::shared_ptr<AtpClient> SignOut(const std::string& did);
  // Runs `then` while the account is still the active one, under the lock a
  // switch takes: what it sends ahead of a switch reaches the page first.
  // It must not call back into this object.
  void WhileActive(const std::string& did, const std::function<void()>& then) const;
  // Called, on the thread that learned it, when the account server refuses
  // to renew an account's session: the client and the stored session are
  // gone by then. Once per session; never after OnSessionEnded(nullptr)
  // returned. It must not call back into this object.
  void OnSessionEnded(SessionEnded ended);

  // For its lifetime, the calling thread's remote work acts as the account
  // (the poller checking the accounts that are not active, say); nothing
  // else changes. An account that is not signed in gets "client not
  // authenticated".
  class ActingAs {
   public:
    explicit ActingAs(std::string did);
    ~ActingAs();
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

   private:
    std::string previous_;
  };

  // Runs the work; when it fails on an expired token, refreshes the session
  // once and runs the work once more from scratch.
  Status WithClient(const Work& work);
  // Renews the session of the account the thread acts as, or of the active
  // one. Callers that need a refresh while one is under way share its
  // outcome; no lock is held over the network call. Given the session a
  // caller's work was refused with, a session already renewed since then is
  // not renewed again. A renewal that fails leaves the session as it was, to
  // be renewed by the next call that needs it, unless the server refused the
  // refresh token (RefusesRefreshToken): that ends the session.
  Status RefreshSession(const std::shared_ptr<const AtpSession>& refused = nullptr);

  // WithClient for work that produces a value: the value of the last run.
  template <typename T>
  Result<T> WithClientResult(const std::function<Result<T>(const AtpClient&)>& work) {
    std::optional<T> produced;
    Status status = WithClient([&](const AtpClient& client) -> Status {
      auto result = work(client);
      if (!result.ok()) return result.error();
      produced = std::move(result).value();
      return {};
    });
    if (!status.ok()) return status.error();
    return std::move(*produced);
  }

  DB& db() { return db_; }

 private:
  struct Account {
    std::shared_ptr<AtpClient> client;
    SessionKept kept = SessionKept::kInMemory;
    // The refresh under way, if any.
    std::shared_future<Status> refreshing;
  };
  using AccountPtr = std::shared_ptr<Account>;

  // Under mu_: the account this thread works for; none when not signed in.
  AccountPtr CurrentLocked() const;
  AccountPtr FindLocked(const std::string& did) const;
  // Under mu_: takes the account out, the earliest left becoming active
  // when it was.
  void RemoveLocked(const AccountPtr& account);
  // Under mu_: the account of the client's DID, its client and kind of
  // keeping replaced, or a new one.
  AccountPtr InstallLocked(std::shared_ptr<AtpClient> client, SessionKept kept);
  Status Renew(const AccountPtr& account, const std::shared_ptr<AtpClient>& client);
  void EndSession(const AccountPtr& account, const std::shared_ptr<AtpClient>& client);

  mutable std::mutex mu_;
  std::vector<AccountPtr> accounts_;
  AccountPtr active_;
  SessionEnded sessionEnded_;
  DB& db_;
  std::string accountServer_;
  std::shared_ptr<HttpTransport> transport_;
};

}  // namespace lumo
