// Sign-in (of one account more, or again), restore of the remembered
// sessions, the start-up session check and sign-out.
#pragma once

#include <string>

#include "services/session/bsky_client.h"
#include "util/result.h"

namespace lumo {

class AuthService {
 public:
  explicit AuthService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  Status Login(const std::string& identifier, const std::string& password, bool remember);
  // The handle of the restored session; "" when none is remembered.
  Result<std::string> RestoreSession();
  // Signs in every remembered account with its stored session. True when an
  // account is active (the one already active, else the one the store
  // marks) and the server accepted its session.
  Result<bool> CheckSession();
  // Signs the active account out (SignOutAccount); with none, the one the
  // store would open.
  Result<bool> Logout();
  // Signs the account out here (its session leaves memory and the store;
  // the others stay), then asks the account server to end the session. True
  // when the server ended it (or it was not signed in); false when it could
  // not be reached or refused.
  Result<bool> SignOutAccount(const std::string& did);
  // The handle the account server gave the session in use (the account's
  // handle also after a sign-in by e-mail address).
  Result<std::string> CurrentHandle();

 private:
  BSkyClient& clientMgr_;
};

}  // namespace lumo
