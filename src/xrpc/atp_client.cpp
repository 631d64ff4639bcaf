/*
 * Forwards calls to the XRPC client, adding the access token of the session held at that moment.
 * The token is read anew for each call, so a call begun after ReplaceSession carries the new one.
 */
#include "xrpc/atp_client.h"

namespace lumo {

AtpClient::AtpClient(std::string origin, std::shared_ptr<HttpTransport> transport,
                     std::shared_ptr<const AtpSession> session)
    : xrpc_(std::move(origin), std::move(transport)), session_(std::move(session)) {}

std::string AtpClient::AccessToken() const {
  // This shared_ptr copy keeps the session alive while its token is copied, even if ReplaceSession
  // swaps it meanwhile. Without a session the token is empty, and XrpcClient then adds no
  // Authorization header.
  auto current = session();
  return current ? current->accessJwt : std::string();
}

Result<Json> AtpClient::Query(const std::string& nsid, const QueryParams& params,
                              const HttpHeaders& headers) const {
  return xrpc_.Query(nsid, params, AccessToken(), headers);
}

Result<Json> AtpClient::Procedure(const std::string& nsid, const Json& input,
                                  const HttpHeaders& headers) const {
  return xrpc_.Procedure(nsid, input, AccessToken(), headers);
}

Result<Json> AtpClient::ProcedureRaw(const std::string& nsid, const RawBody& body) const {
  return xrpc_.ProcedureRaw(nsid, {}, body, AccessToken());
}

Result<JsonDocument> AtpClient::QueryDocument(const std::string& nsid, const QueryParams& params,
                                             const HttpHeaders& headers) const {
  return xrpc_.QueryDocument(nsid, params, AccessToken(), headers);
}

Result<std::string> AtpClient::QueryBody(const std::string& nsid, const QueryParams& params) const {
  return xrpc_.QueryBody(nsid, params, AccessToken());
}

}  // namespace lumo
