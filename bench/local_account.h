// What the benchmarks that run against the local network share: its account
// server, read from the network's state file, and fresh accounts on it whose
// passwords are random and never leave the process.
#pragma once

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "services/session/bsky_client.h"

namespace lumo::bench {

inline std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  randombytes_buf(random.data(), random.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  hex.pop_back();
  return hex;
}

// The account server of LUMO_NET_STATE's file, else of defaultStatePath's;
// an error when the network is not up.
inline Result<std::string> LocalAccountServer(const char* defaultStatePath) {
  const char* statePath = std::getenv("LUMO_NET_STATE");
  std::ifstream stateFile(statePath != nullptr ? statePath : defaultStatePath);
  const Json state = Json::parse(stateFile, nullptr, false);
  if (!state.is_object()) return Error{"the local network is not up (tests/net/up)"};
  return state.value("accountServer", "");
}

// A new account named from prefix, and a client of its session.
inline Result<std::shared_ptr<AtpClient>> CreateAccount(const BSkyClient& manager, const std::string& prefix) {
  const std::string handle = prefix + RandomHex(4) + ".test";
  auto made = manager.NewClient()->xrpc().Procedure(
      "com.atproto.server.createAccount",
      Json{{"handle", handle}, {"email", handle + "@lumo.test"}, {"password", RandomHex(16)}});
  if (!made.ok()) return Error{"cannot create " + handle + ": " + made.error().text};
  return manager.NewClient(std::make_shared<const AtpSession>(SessionFromAnswer(*made)));
}

}  // namespace lumo::bench
