/*
 * Moves a session between the account server, the client manager and the store. Login and
 * CheckSession install a client in the manager, which other remote work then uses; Logout takes it
 * out again. RestoreSession is CheckSession followed by a read of the stored handle.
 */
#include "services/session/auth.h"

namespace lumo {

Status AuthService::Login(const std::string& identifier, const std::string& password,
                          bool remember) {
  auto client = clientMgr_.NewClient();
  // Called on the new client directly: it carries no session yet, so there is nothing for the
  // manager to renew.
  auto answer = client->xrpc().Procedure("com.atproto.server.createSession",
                                         Json{{"identifier", identifier}, {"password", password}});
  if (!answer.ok()) return Wrap("login failed", answer.error());

  auto session = std::make_shared<const AtpSession>(SessionFromAnswer(*answer));
  client->ReplaceSession(session);
  clientMgr_.SetClient(client, remember ? SessionKept::kInStore : SessionKept::kInMemory);

  if (remember) {
    if (auto saved = clientMgr_.db().SaveSession(session->did, session->handle,
                                                 session->accessJwt, session->refreshJwt);
        !saved.ok()) {
      return Wrap("failed to save session to DB", saved.error());
    }
  } else {
    (void)clientMgr_.db().ClearSession();  // a stale remembered session is no reason to fail
  }
  return {};
}

Result<bool> AuthService::CheckSession() {
  auto stored = clientMgr_.db().GetSession();
  if (!stored.ok()) return stored.error();
  // An empty access token is how an empty store shows; that is a plain false, not an error.
  if (stored->accessJwt.empty()) return false;

  // Installed before the check because WithClient works on the manager's client. Marked as stored
  // so that tokens renewed during the check are saved again.
  clientMgr_.SetClient(clientMgr_.NewClient(std::make_shared<const AtpSession>(AtpSession{
      stored->did, stored->handle, stored->accessJwt, stored->refreshJwt})), SessionKept::kInStore);

  auto checked = clientMgr_.WithClient([](const AtpClient& client) -> Status {
    auto answer = client.Query("com.atproto.server.getSession");
    if (!answer.ok()) return answer.error();
    return {};
  });
  if (!checked.ok()) return Wrap("session invalid or expired", checked.error());
  return true;
}

Result<std::string> AuthService::RestoreSession() {
  auto checked = CheckSession();
  if (!checked.ok()) return checked.error();
  if (!*checked) return std::string();

  // Read afresh, since the check may have renewed the session and saved another handle.
  auto stored = clientMgr_.db().GetSession();
  if (!stored.ok()) return stored.error();
  return stored->handle;
}

Result<std::string> AuthService::CurrentHandle() {
  auto client = clientMgr_.GetClient();
  if (!client.ok()) return client.error();
  const auto session = (*client)->session();
  return session ? session->handle : std::string();
}

Result<bool> AuthService::Logout() {
  // Taken before the manager lets go of it, because the server call below still needs this client
  // and its tokens.
  auto client = clientMgr_.GetClient();
  clientMgr_.SetClient(nullptr);
  if (auto cleared = clientMgr_.db().ClearSession(); !cleared.ok()) return cleared.error();
  if (!client.ok()) return true;

  const auto session = (*client)->session();
  // deleteSession is authenticated with the refresh token, not the access token, so an expired
  // access token does not hinder signing out.
  auto answer = (*client)->xrpc().Procedure("com.atproto.server.deleteSession", nullptr,
                                            session ? session->refreshJwt : std::string());
  // A refresh token the server already refuses has no session left to end.
  return answer.ok() || RefusesRefreshToken(answer.error());
}

}  // namespace lumo
