// The transport under the XRPC client: one HTTP exchange. An HTTP error
// reply is still a response; only a failure before any answer is an error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace lumo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  HttpHeaders headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string contentType;
  std::string body;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Error: the transport's own description of why no answer arrived.
  virtual Result<HttpResponse> Send(const HttpRequest& request) = 0;
};

// libcurl, TLS verified, http and https only. Safe to use from any thread.
class CurlTransport : public HttpTransport {
 public:
  CurlTransport();
  Result<HttpResponse> Send(const HttpRequest& request) override;
};

// Percent-encodes a query parameter's name or value.
std::string EscapeQueryComponent(const std::string& text);

}  // namespace lumo
