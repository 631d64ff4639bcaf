// A signed-in client manager for one seeded or freshly made account of the
// local network, for tests of the services.
#pragma once

#include <sodium.h>

#include <memory>
#include <string>
#include <vector>

#include "../unit/test_support.h"
#include "local_network.h"
#include "services/models.h"
#include "services/session/auth.h"
#include "services/session/bsky_client.h"

namespace lumo::testing {

class SignedIn {
 public:
  // Signs in with the seeded account's password.
  explicit SignedIn(const std::string& handle) : SignedIn(LocalNetwork::Get()->account(handle)) {}

  explicit SignedIn(const Account& account)
      : account_(account),
        db_(OpenStore(dir_.path())),
        manager_(*db_, LocalNetwork::Get()->accountServer, std::make_shared<CurlTransport>()) {
    auto status = AuthService(manager_).Login(account.handle, account.password, false);
    if (!status.ok()) ADD_FAILURE() << "cannot sign in " << account.handle << ": " << status.error().text;
  }

  // A new account on the local network, with nothing in it yet.
  static Account CreateAccount(const std::string& prefix) {
    const std::string handle = prefix + RandomHex(4) + ".test";
    const std::string password = RandomHex(16);
    XrpcClient pds(LocalNetwork::Get()->accountServer, std::make_shared<CurlTransport>());
    auto made = pds.Procedure("com.atproto.server.createAccount",
                              Json{{"handle", handle}, {"email", handle + "@lumo.test"},
                                   {"password", password}});
    if (!made.ok()) ADD_FAILURE() << "cannot create " << handle << ": " << made.error().text;
    return {handle, password, StringField(*made, "did")};
  }

  // Swaps the session's access token for an expired one, as after a long
  // pause: the next call must refresh the session.
  void ExpireAccessToken() {
    const auto session = (*manager_.GetClient())->session();
    manager_.SetClient(manager_.NewClient(std::make_shared<const AtpSession>(
        AtpSession{session->did, session->handle, LocalNetwork::Get()->ExpiredAccessToken(session->did),
                   session->refreshJwt})));
  }

  BSkyClient& manager() { return manager_; }
  const Account& account() const { return account_; }
  const AtpClient& client() { return **manager_.GetClient(); }

 private:
  static std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
  }

  Account account_;
  TempDir dir_;
  std::unique_ptr<DB> db_;
  BSkyClient manager_;
};

// The record at uri (at://did/collection/rkey) in its owner's repository, or
// the error of the read.
inline Result<Json> ReadRecord(const AtpClient& client, const std::string& uri) {
  const std::string path = uri.substr(5);
  const size_t first = path.find('/');
  const size_t second = path.find('/', first + 1);
  return client.Query("com.atproto.repo.getRecord",
                      {{"repo", path.substr(0, first)},
                       {"collection", path.substr(first + 1, second - first - 1)},
                       {"rkey", path.substr(second + 1)}});
}

// Runs `lumo call METHOD [ARGS]` as a second process against the local
// network, with its data folder under configHome.
inline CommandOutput RunLumoCall(const std::string& configHome, const std::string& method,
                                 const std::string& args = "") {
  return RunCommand("XDG_CONFIG_HOME='" + configHome + "' LUMO_ACCOUNT_SERVER='" +
                    LocalNetwork::Get()->accountServer + "' '" LUMO_BINARY "' call " + method +
                    (args.empty() ? "" : " '" + args + "'"));
}

// The post at uri in a page of posts (a feed or search results), or null.
inline const PostDTO* FindPost(const FeedDTO& page, const std::string& uri) {
  if (!page.posts) return nullptr;
  for (const auto& post : *page.posts) {
    if (post.uri == uri) return &post;
  }
  return nullptr;
}

}  // namespace lumo::testing
