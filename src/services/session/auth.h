// Sign-in, restore of the remembered session, the start-up session check and
// sign-out.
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
  // True when a remembered session was installed and the server accepted it.
  Result<bool> CheckSession();
  // Signs out here (the session leaves memory and the store), then asks the
  // account server to end the session. True when the server ended it (or
  // none was in use); false when it could not be reached or refused.
  Result<bool> Logout();
  // The handle the account server gave the session in use (the account's
  // handle also after a sign-in by e-mail address).
  Result<std::string> CurrentHandle();

 private:
  BSkyClient& clientMgr_;
};

}  // namespace lumo
