// The client manager: holds the one authenticated client of the process,
// hands it to remote work, and renews the tokens when the account server
// reports them expired.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

class BSkyClient {
 public:
  using Work = std::function<Status(const AtpClient&)>;
  using SessionEnded = std::function<void(const std::string& handle)>;

  BSkyClient(DB& db, std::string accountServer, std::shared_ptr<HttpTransport> transport);

  // A new client for the account server, carrying the given session or none.
  std::shared_ptr<AtpClient> NewClient(std::shared_ptr<const AtpSession> session = nullptr) const;

  Result<std::shared_ptr<AtpClient>> GetClient() const;
  void SetClient(std::shared_ptr<AtpClient> client, SessionKept kept = SessionKept::kInMemory);
  // Called, on the thread that learned it, when the account server refuses
  // to renew the session in use: the client and the stored session are gone
  // by then. Once per session; never after OnSessionEnded(nullptr) returned.
  // It must not call back into this object.
  void OnSessionEnded(SessionEnded ended);

  // Runs the work; when it fails on an expired token, refreshes the session
  // once and runs the work once more from scratch.
  Status WithClient(const Work& work);
  // Renews the session. Callers that need a refresh while one is under way
  // share its outcome; no lock is held over the network call. Given the
  // session a caller's work was refused with, a session already renewed
  // since then is not renewed again. A renewal that fails leaves the session
  // as it was, to be renewed by the next call that needs it, unless the
  // server refused the refresh token (RefusesRefreshToken): that ends the
  // session.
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
  Status Renew(const std::shared_ptr<AtpClient>& client);
  void EndSession(const std::shared_ptr<AtpClient>& client);

  mutable std::mutex mu_;
  std::shared_ptr<AtpClient> client_;
  SessionKept kept_ = SessionKept::kInMemory;
  SessionEnded sessionEnded_;
  // The refresh under way, if any.
  std::shared_future<Status> refreshing_;
  DB& db_;
  std::string accountServer_;
  std::shared_ptr<HttpTransport> transport_;
};

}  // namespace lumo
