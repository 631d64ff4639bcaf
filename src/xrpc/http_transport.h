// The transport under the XRPC client: one HTTP exchange. An HTTP error
// reply is still a response; only a failure before any answer is an error.
#pragma once

#include <cstddef>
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
  // Options for fetches outside the XRPC client; the defaults suit it.
  // Whole exchange, redirects included; zero: no limit of its own.
  long timeoutMs = 0;
  // A longer answer body fails the exchange; zero: no cap.
  size_t maxBodyBytes = 0;
  // Sent as User-Agent when not empty.
  std::string userAgent = {};
  // Redirects are followed (http and https only) and the final answer kept.
  bool followRedirects = false;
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
