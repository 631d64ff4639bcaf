// The local AT Protocol network started by tests/net/up: its addresses and
// seeded accounts, read from tests/net/state.json.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "services/media/video_upload.h"
#include "xrpc/xrpc_client.h"

namespace lumo::testing {

struct Account {
  std::string handle;
  std::string password;
  std::string did;
};

class LocalNetwork {
 public:
  // Null when no network is up; the test then skips, unless the run asked
  // for the network (LUMO_REQUIRE_NET), where that is a failure.
  static const LocalNetwork* Get() {
    static const std::optional<LocalNetwork> network = Load();
    return network ? &*network : nullptr;
  }

  std::string accountServer;
  std::string jwtSecret;
  std::string accessTokenAudience;
  Json state;

  // The network's video service, with the usual pauses between job checks.
  VideoService video() const {
    return {state.value("videoService", ""), state.value("videoServiceDid", "")};
  }

  // The link cards' transport as the app makes it for this network: public
  // addresses and loopback, where the network serves its pages.
  std::shared_ptr<HttpTransport> pages() const {
    return std::make_shared<CurlTransport>(Destinations::kPublicAndLoopback);
  }

  Account account(const std::string& handle) const {
    for (const auto& each : state["accounts"]) {
      if (each["handle"] == handle) {
        return {each["handle"], each["password"], each["did"]};
      }
    }
    ADD_FAILURE() << "no seeded account " << handle;
    return {};
  }

  // An access token for did that expired a minute ago, signed like the
  // server's own, so that the server answers ExpiredToken.
  std::string ExpiredAccessToken(const std::string& did) const {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const Json header{{"alg", "HS256"}, {"typ", "at+jwt"}};
    const Json claims{{"scope", "com.atproto.access"}, {"sub", did},
                      {"aud", accessTokenAudience}, {"iat", now - 3600}, {"exp", now - 60}};
    const std::string signingInput = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state hmac;
    crypto_auth_hmacsha256_init(&hmac, reinterpret_cast<const unsigned char*>(jwtSecret.data()),
                                jwtSecret.size());
    crypto_auth_hmacsha256_update(&hmac, reinterpret_cast<const unsigned char*>(signingInput.data()),
                                  signingInput.size());
    crypto_auth_hmacsha256_final(&hmac, mac);
    return signingInput + "." + Base64Url(std::string(reinterpret_cast<char*>(mac), sizeof mac));
  }

 private:
  static std::string Base64Url(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
  }

  static std::optional<LocalNetwork> Load() {
    const char* override = std::getenv("LUMO_NET_STATE");
    std::ifstream in(override != nullptr ? override : LUMO_NET_STATE_DEFAULT);
    if (!in) return std::nullopt;
    Json state = Json::parse(in, nullptr, false);
    if (!state.is_object()) return std::nullopt;
    LocalNetwork network;
    network.accountServer = state.value("accountServer", "");
    network.jwtSecret = state.value("jwtSecret", "");
    network.accessTokenAudience = state.value("accessTokenAudience", "");
    network.state = std::move(state);
    return network;
  }
};

#define REQUIRE_LOCAL_NETWORK()                                                         \
  do {                                                                                  \
    if (::lumo::testing::LocalNetwork::Get() == nullptr) {                              \
      ASSERT_EQ(std::getenv("LUMO_REQUIRE_NET"), nullptr)                               \
          << "the local network is not up (tests/net/up)";                              \
      GTEST_SKIP() << "the local network is not up (tests/net/up)";                     \
    }                                                                                   \
  } while (0)

// A record tests/net/up seeded, by its group ("posts", "records", …) and name.
inline const Json& Seeded(const char* group, const char* name) {
  return LocalNetwork::Get()->state[group][name];
}
inline std::string SeededUri(const char* group, const char* name) { return Seeded(group, name)["uri"]; }
inline std::string PostUri(const char* name) { return SeededUri("posts", name); }
inline std::string PostCid(const char* name) { return Seeded("posts", name)["cid"]; }

// How long a test waits for the AppView to index a write and the poller or
// the chat service to deliver it.
inline constexpr std::chrono::seconds kPatience{30};

// Polls for up to ten seconds until the AppView has caught up with writes made
// by the test; the assertions that follow say what was expected.
template <typename Check>
void Eventually(Check check) {
  for (int attempt = 0; attempt < 100 && !check(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace lumo::testing
