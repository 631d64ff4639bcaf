// Generic XRPC calls against one origin: queries, procedures with JSON or
// raw bodies, an optional bearer token, and one error shape for every
// failure.
#pragma once

#include <memory>
#include <string>

#include "util/json_tree.h"
#include "util/json_view.h"
#include "util/query_params.h"
#include "util/result.h"
#include "xrpc/http_transport.h"

namespace lumo {


// What the server said when it refused a call.
struct XrpcError {
  long status = 0;
  std::string name;
  std::string message;
  // "XRPC ERROR <status>: <name>: <message>"
  std::string Text() const;
};

// The error texts every call produces.
Error RequestFailed(const Error& transportError);  // "request failed: …"
Error FromXrpcError(const XrpcError& error);

// Reads the protocol's error out of an HTTP error reply.
XrpcError ParseXrpcError(const HttpResponse& response);

struct RawBody {
  std::string bytes;
  std::string contentType;
};

// How long a whole call may take, redirects and retries of the transport
// included: a minute for the answer, and for an upload a second more for
// each 32 KiB of its body (256 kbit/s, slower than most uplinks), so that a
// 100 MiB video still has 54 minutes. The stall limit alone lets a server
// that trickles a byte a second hold a page worker for ever.
struct CallDeadline {
  long answerMs = 60000;
  long bodyBytesPerSecond = 32 * 1024;

  long For(size_t bodyBytes) const {
    return answerMs + static_cast<long>(bodyBytes / static_cast<size_t>(bodyBytesPerSecond)) * 1000;
  }
};

inline constexpr CallDeadline kCallDeadline{};

class XrpcClient {
 public:
  // `deadline`: the production one but in tests that must not wait minutes.
  XrpcClient(std::string origin, std::shared_ptr<HttpTransport> transport,
             CallDeadline deadline = kCallDeadline);

  const std::string& origin() const { return origin_; }
  const std::shared_ptr<HttpTransport>& transport() const { return transport_; }

  // Result: the decoded JSON output, or null when the answer has no body.
  Result<Json> Query(const std::string& nsid, const QueryParams& params,
                     const std::string& bearer = {}, const HttpHeaders& extraHeaders = {}) const;
  // The answer parsed for reading (the services' fast path for feeds and
  // posts); a document holding null when the answer has no body.
  Result<JsonDocument> QueryDocument(const std::string& nsid, const QueryParams& params,
                                     const std::string& bearer = {},
                                     const HttpHeaders& extraHeaders = {}) const;
  // The answer's body as the server sent it, unparsed.
  Result<std::string> QueryBody(const std::string& nsid, const QueryParams& params,
                                const std::string& bearer = {}) const;
  // A null input sends no body.
  Result<Json> Procedure(const std::string& nsid, const Json& input,
                         const std::string& bearer = {},
                         const HttpHeaders& extraHeaders = {}) const;
  Result<Json> ProcedureRaw(const std::string& nsid, const QueryParams& params, const RawBody& body,
                            const std::string& bearer = {},
                            const HttpHeaders& extraHeaders = {}) const;

 private:
  Result<Json> Send(HttpRequest request, const std::string& bearer,
                    const HttpHeaders& extraHeaders) const;
  Result<HttpResponse> Exchange(HttpRequest request, const std::string& bearer,
                                const HttpHeaders& extraHeaders) const;
  std::string QueryUrl(const std::string& nsid, const QueryParams& params) const;

  std::string origin_;
  std::shared_ptr<HttpTransport> transport_;
  CallDeadline deadline_;
};

}  // namespace lumo
