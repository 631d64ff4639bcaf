#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "xrpc/http_transport.h"

namespace lumo {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

struct BodySink {
  std::string* body;
  size_t maxBytes;
  bool overflowed = false;
};

// Stops the exchange (by taking less than offered) once the cap is passed.
// libcurl hands over the body decompressed, so the cap counts what unpacks.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const size_t length = size * count;
  if (sink->body->size() + length > sink->maxBytes) {
    sink->overflowed = true;
    return 0;
  }
  sink->body->append(data, length);
  return length;
}

void ApplyLimits(CURL* curl, const HttpRequest& request) {
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Less than a byte a second for the whole stall time: nothing is moving.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  if (request.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  // Refused before reading when the announced length is already too long.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
}

void ApplyFetchOptions(CURL* curl, const HttpRequest& request) {
  if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (request.followRedirects) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
}

std::string HostOf(const std::string& url) {
  std::string host = url;
  if (CURLU* parsed = curl_url()) {
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
      host = part;
    }
    curl_free(part);
    curl_url_cleanup(parsed);
  }
  return host;
}

// A time limit that ended the exchange, in words of our own: the connection
// that never opened, or the server that went silent.
Error TimedOut(CURL* curl, const HttpRequest& request) {
  const std::string host = HostOf(request.url);
  // A reused connection took no time to connect: the request sent tells it
  // apart from one that never opened.
  curl_off_t connected = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
  long sent = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
  if (connected == 0 && sent == 0) {
    return Error{"could not connect to " + host + " within " + std::to_string(kConnectTimeoutMs / 1000) + " s"};
  }
  curl_off_t total = 0;
  curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &total);
  // The total time starts a little after the deadline's clock does, so a
  // deadline reached may read a few milliseconds short of it.
  constexpr curl_off_t kDeadlineSlackMs = 1000;
  if (request.timeoutMs > 0 && total / 1000 + kDeadlineSlackMs >= request.timeoutMs) {
    const std::string limit = request.timeoutMs % 1000 == 0 ? std::to_string(request.timeoutMs / 1000) + " s"
                                                            : std::to_string(request.timeoutMs) + " ms";
    return Error{host + " did not finish answering within " + limit};
  }
  return Error{"no data from " + host + " for " + std::to_string(request.stallSeconds) + " s"};
}

bool IsPublicIpv4(uint32_t hostOrder) {
  const auto inBlock = [&](uint32_t network, int bits) {
    return (hostOrder >> (32 - bits)) == (network >> (32 - bits));
  };
  return !(inBlock(0x00000000, 8) ||    // 0.0.0.0/8: unspecified, "this network"
           inBlock(0x7f000000, 8) ||    // 127/8: loopback
           inBlock(0x0a000000, 8) ||    // 10/8: private
           inBlock(0x64400000, 10) ||   // 100.64/10: shared address space (carrier NAT)
           inBlock(0xac100000, 12) ||   // 172.16/12: private
           inBlock(0xc0000000, 24) ||   // 192.0.0/24: protocol assignments
           inBlock(0xc0a80000, 16) ||   // 192.168/16: private
           inBlock(0xc6120000, 15) ||   // 198.18/15: network benchmarks
           inBlock(0xa9fe0000, 16) ||   // 169.254/16: link-local
           inBlock(0xe0000000, 4) ||    // 224/4: multicast
           inBlock(0xf0000000, 4));     // 240/4: reserved, and the broadcast address
}

// The IPv4 address an IPv6 one carries in the forms that reach IPv4 hosts:
// mapped (::ffff:a.b.c.d), compatible (::a.b.c.d), NAT64 (64:ff9b::a.b.c.d)
// and 6to4 (2002:aabb:ccdd::/48). In host order.
std::optional<uint32_t> EmbeddedIpv4(const in6_addr& v6) {
  const uint8_t* bytes = v6.s6_addr;
  const auto at = [&](int first) {
    return uint32_t{bytes[first]} << 24 | uint32_t{bytes[first + 1]} << 16 | uint32_t{bytes[first + 2]} << 8 |
           uint32_t{bytes[first + 3]};
  };
  const auto zeros = [&](int from, int to) {
    return std::all_of(bytes + from, bytes + to, [](uint8_t byte) { return byte == 0; });
  };
  if (IN6_IS_ADDR_V4MAPPED(&v6) || zeros(0, 12)) return at(12);
  static constexpr uint8_t kNat64[12] = {0x00, 0x64, 0xff, 0x9b};
  if (std::equal(bytes, bytes + 12, kNat64)) return at(12);
  if (bytes[0] == 0x20 && bytes[1] == 0x02) return at(2);
  return std::nullopt;
}

bool IsLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family != AF_INET6) return false;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&v6) ||
         (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool IsPublic(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    return IsPublicIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  }
  if (address->sa_family != AF_INET6) return false;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  // Also :: and ::1, whose compatible forms are 0.0.0.0 and 0.0.0.1.
  if (auto embedded = EmbeddedIpv4(v6)) return IsPublicIpv4(*embedded);
  const bool uniqueLocal = (v6.s6_addr[0] & 0xfe) == 0xfc;  // fc00::/7: private
  return !(IN6_IS_ADDR_LINKLOCAL(&v6) || IN6_IS_ADDR_SITELOCAL(&v6) || IN6_IS_ADDR_MULTICAST(&v6) ||
           uniqueLocal);
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = address->sa_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return inet_ntop(address->sa_family, raw, text, sizeof text) != nullptr ? text : "?";
}

// The address check of an exchange limited to some destinations: a socket
// only for an address it may connect to; the first refused one is kept.
struct AddressGate {
  Destinations destinations;
  std::string refused;
};

curl_socket_t OpenCheckedSocket(void* gate, curlsocktype, curl_sockaddr* address) {
  auto* checked = static_cast<AddressGate*>(gate);
  if (!MayConnectTo(&address->addr, checked->destinations)) {
    if (checked->refused.empty()) checked->refused = AddressText(&address->addr);
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

void ApplyDestinations(CURL* curl, AddressGate& gate) {
  if (gate.destinations == Destinations::kAny) return;
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenCheckedSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &gate);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
}

Error NamedTransportError(const char* name, std::string text) {
  Error named{std::move(text)};
  named.name = name;
  return named;
}

// One exchange on a fresh or reset handle.
Result<HttpResponse> Exchange(CURL* curl, const HttpRequest& request, Destinations destinations) {

  HeaderList headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
  }
  // No "Expect: 100-continue" round trip on uploads.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  HttpResponse response;
  BodySink sink{&response.body, request.maxBodyBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  ApplyLimits(curl, request);
  ApplyFetchOptions(curl, request);
  AddressGate gate{destinations, {}};
  ApplyDestinations(curl, gate);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }

  const CURLcode code = curl_easy_perform(curl);
  if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
    return NamedTransportError(kAnswerTooLarge,
                               "answer body longer than " + std::to_string(request.maxBodyBytes) + " bytes");
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return TimedOut(curl, request);
  if (code != CURLE_OK && !gate.refused.empty()) {
    return NamedTransportError(kAddressRefused,
                               "refused to connect to " + gate.refused + ": not a public address");
  }
  if (code != CURLE_OK) {
    return Error{errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code)};
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  const char* finalUrl = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl);
  response.finalUrl = finalUrl != nullptr ? finalUrl : request.url;
  const char* contentType = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
  if (contentType != nullptr) response.contentType = contentType;
  return response;
}

}  // namespace

// Idle easy handles. A handle keeps the connections it opened, so an exchange
// on a handle taken from here reuses them. libcurl does not share a
// connection cache between threads; name look-ups and TLS sessions it does,
// under the locks below.
class CurlTransport::Handles {
 public:
  Handles() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Handles() {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
    curl_share_cleanup(share_);
  }

  // A handle with no options set, its connections kept.
  CurlHandle Take() {
    CURL* handle = nullptr;
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        handle = idle_.back();
        idle_.pop_back();
      }
    }
    if (handle != nullptr) {
      curl_easy_reset(handle);
    } else {
      handle = curl_easy_init();
    }
    if (handle != nullptr) curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    return CurlHandle(handle, &curl_easy_cleanup);
  }

  void Give(CurlHandle handle) {
    std::lock_guard lock(mu_);
    if (idle_.size() < kMostIdle) idle_.push_back(handle.release());
  }

 private:
  // As many as calls run at once (the page's workers and the services' own
  // parallel fetches); beyond that a handle and its connections are closed.
  static constexpr size_t kMostIdle = 8;

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Handles*>(self)->locks_[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Handles*>(self)->locks_[data].unlock();
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

bool MayConnectTo(const sockaddr* address, Destinations destinations) {
  switch (destinations) {
    case Destinations::kAny: return true;
    case Destinations::kPublic: return IsPublic(address);
    case Destinations::kPublicAndLoopback: return IsPublic(address) || IsLoopback(address);
  }
  return false;
}

CurlTransport::CurlTransport(Destinations destinations) : destinations_(destinations) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handles_ = std::make_unique<Handles>();
}

CurlTransport::~CurlTransport() = default;

Result<HttpResponse> CurlTransport::Send(const HttpRequest& request) {
  CurlHandle curl = handles_->Take();
  if (!curl) return Error{"cannot create HTTP handle"};
  auto response = Exchange(curl.get(), request, destinations_);
  handles_->Give(std::move(curl));
  if (!response.ok()) {
    Error failed = response.error();
    failed.kind = ErrorKind::kTransport;
    return failed;
  }
  return response;
}

std::string EscapeQueryComponent(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string result = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return result;
}

}  // namespace lumo
