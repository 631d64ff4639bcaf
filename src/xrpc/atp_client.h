// The authenticated client: an XRPC client for the account server plus the
// session whose access token every call carries. The session is swapped as
// one value, so a request never reads half of a refresh.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "xrpc/xrpc_client.h"

namespace lumo {

struct AtpSession {
  std::string did;
  std::string handle;
  std::string accessJwt;
  std::string refreshJwt;
};

class AtpClient {
 public:
  AtpClient(std::string origin, std::shared_ptr<HttpTransport> transport,
            std::shared_ptr<const AtpSession> session = nullptr);

  // Null when the client carries no session (before sign-in).
  std::shared_ptr<const AtpSession> session() const {
    std::lock_guard lock(sessionMu_);
    return session_;
  }
  void ReplaceSession(std::shared_ptr<const AtpSession> session) {
    std::lock_guard lock(sessionMu_);
    session_ = std::move(session);
  }

  const XrpcClient& xrpc() const { return xrpc_; }

  // Calls authenticated with the current access token. `headers` go with
  // the call as well (the atproto-proxy header of a call that the account
  // server forwards to another service, say).
  Result<Json> Query(const std::string& nsid, const QueryParams& params = {},
                     const HttpHeaders& headers = {}) const;
  Result<Json> Procedure(const std::string& nsid, const Json& input = nullptr,
                         const HttpHeaders& headers = {}) const;
  Result<Json> ProcedureRaw(const std::string& nsid, const RawBody& body) const;
  Result<JsonDocument> QueryDocument(const std::string& nsid, const QueryParams& params = {},
                                     const HttpHeaders& headers = {}) const;
  // The answer's body as the server sent it.
  Result<std::string> QueryBody(const std::string& nsid, const QueryParams& params = {}) const;

 private:
  std::string AccessToken() const;

  XrpcClient xrpc_;
  // A mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12 releases
  // that one's internal lock with relaxed order after a load, which
  // ThreadSanitizer reports as a race against the next store.
  mutable std::mutex sessionMu_;
  std::shared_ptr<const AtpSession> session_;
};

}  // namespace lumo
