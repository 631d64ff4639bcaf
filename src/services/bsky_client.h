// The client manager: holds the one authenticated client of the process,
// hands it to remote work, and renews the tokens when the account server
// reports them expired.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "database/db.h"
#include "util/result.h"
#include "xrpc/atp_client.h"

namespace lumo {

// The session in a createSession or refreshSession answer.
AtpSession SessionFromAnswer(const Json& answer);

class BSkyClient {
 public:
  using Work = std::function<Status(const AtpClient&)>;

  BSkyClient(DB& db, std::string accountServer, std::shared_ptr<HttpTransport> transport);

  // A new client for the account server, carrying the given session or none.
  std::shared_ptr<AtpClient> NewClient(std::shared_ptr<const AtpSession> session = nullptr) const;

  Result<std::shared_ptr<AtpClient>> GetClient() const;
  void SetClient(std::shared_ptr<AtpClient> client);

  // Runs the work; when it fails on an expired token, refreshes the session
  // once and runs the work once more from scratch.
  Status WithClient(const Work& work);
  Status RefreshSession();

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
  mutable std::shared_mutex mu_;
  std::shared_ptr<AtpClient> client_;
  DB& db_;
  std::string accountServer_;
  std::shared_ptr<HttpTransport> transport_;
};

}  // namespace lumo
