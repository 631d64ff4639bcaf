// The transport under the XRPC client: one HTTP exchange. An HTTP error
// reply is still a response; only a failure before any answer is an error.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace lumo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Bounds of every exchange, whoever makes it: how long a connection may take
// to open, how long the exchange may go without a byte either way, and how
// long an answer body may be once decompressed (generous: a big thread must
// still arrive; a small compressed answer that unpacks to gigabytes must not).
inline constexpr long kConnectTimeoutMs = 15000;
inline constexpr long kStallSeconds = 30;
inline constexpr size_t kMaxAnswerBytes = 64 * 1024 * 1024;

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Whole exchange, redirects included; zero: no limit of its own. The
  // XRPC client sets it on every call (CallDeadline).
  long timeoutMs = 0;
  // Options for fetches outside the XRPC client; the defaults suit it.
  // A longer answer body (counted decompressed) fails the exchange.
  size_t maxBodyBytes = kMaxAnswerBytes;
  // Seconds without a byte either way that end the exchange.
  long stallSeconds = kStallSeconds;
  // Sent as User-Agent when not empty.
  std::string userAgent = {};
  // Redirects are followed (http and https only) and the final answer kept.
  bool followRedirects = false;
};

struct HttpResponse {
  long status = 0;
  std::string contentType;
  std::string body;
  // The address that gave this answer, after any redirects ("": the one asked).
  std::string finalUrl = {};
};

// The names of two failures a caller may want to tell apart from the others
// (Error::name; every other transport failure has none).
// A destination the transport is limited away from (see Destinations).
inline constexpr char kAddressRefused[] = "AddressRefused";
// An answer body longer than the request's maxBodyBytes.
inline constexpr char kAnswerTooLarge[] = "AnswerTooLarge";

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Error: the transport's own description of why no answer arrived, of
  // kind kTransport, named as above when it is one of those two.
  virtual Result<HttpResponse> Send(const HttpRequest& request) = 0;
};

// Where a transport may connect, checked on every address it actually
// connects to: after the name is looked up and after each redirect.
enum class Destinations {
  kAny,
  // Not loopback, private, link-local or unspecified: pages named by posts.
  kPublic,
  // kPublic and loopback, for pages served on loopback by a test network.
  kPublicAndLoopback,
};

// Whether a transport limited to `destinations` may connect to `address`.
bool MayConnectTo(const struct sockaddr* address, Destinations destinations);

// libcurl, TLS verified, http and https only, within the bounds above. Safe
// to use from any thread. Exchanges reuse the open connections (HTTP/2 where
// the server offers it), name look-ups and TLS sessions of the exchanges
// before them: share one transport between the clients of the process.
// A transport limited to some destinations uses no proxy (the address it
// checks must be the page's own).
class CurlTransport : public HttpTransport {
 public:
  explicit CurlTransport(Destinations destinations = Destinations::kAny);
  ~CurlTransport() override;
  Result<HttpResponse> Send(const HttpRequest& request) override;

 private:
  class Handles;
  Destinations destinations_;
  std::unique_ptr<Handles> handles_;
};

// Percent-encodes a query parameter's name or value.
std::string EscapeQueryComponent(const std::string& text);

}  // namespace lumo
