#include "services/session/auth.h"


namespace lumo {

Status AuthService::Login(const std::string& identifier, const std::string& password,
                          bool remember) {
  auto client = clientMgr_.NewClient();
  auto answer = client->xrpc().Procedure("com.atproto.server.createSession",
                                         Json{{"identifier", identifier}, {"password", password}});
  if (!answer.ok()) return Wrap("login failed", answer.error());

  auto session = std::make_shared<const AtpSession>(SessionFromAnswer(*answer));
  client->ReplaceSession(session);
  clientMgr_.SetClient(client, remember ? SessionKept::kInStore : SessionKept::kInMemory);

  DB& db = clientMgr_.db();
  if (remember) {
    if (auto saved = db.SaveSession(session->did, session->handle, session->accessJwt, session->refreshJwt);
        !saved.ok()) {
      return Wrap("failed to save session to DB", saved.error());
    }
    if (auto marked = db.SetActiveAccount(session->did); !marked.ok()) {
      return Wrap("failed to save session to DB", marked.error());
    }
  } else {
    // A stale remembered session of this account is no reason to fail; the
    // other accounts stay remembered.
    (void)db.ClearSession(session->did);
  }
  return {};
}

// Every remembered account is signed in with its stored session (replacing
// the client of an account already signed in, as a restore always has); the
// active one stays, else the one the store marks becomes it.
Result<bool> AuthService::CheckSession() {
  DB& db = clientMgr_.db();
  auto stored = db.GetSessions();
  if (!stored.ok()) return stored.error();
  auto preferred = db.GetSession();
  if (!preferred.ok()) return preferred.error();

  std::string active = clientMgr_.ActiveDid();
  for (const StoredSession& session : *stored) {
    if (session.accessJwt.empty()) continue;
    clientMgr_.AddClient(clientMgr_.NewClient(std::make_shared<const AtpSession>(AtpSession{
                             session.did, session.handle, session.accessJwt, session.refreshJwt})),
                         SessionKept::kInStore);
  }
  if (active.empty()) active = preferred->accessJwt.empty() ? std::string() : preferred->did;
  if (active.empty()) return false;
  if (auto switched = clientMgr_.SwitchTo(active); !switched.ok()) return switched.error();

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
  return CurrentHandle();
}

Result<std::string> AuthService::CurrentHandle() {
  auto client = clientMgr_.GetClient();
  if (!client.ok()) return client.error();
  const auto session = (*client)->session();
  return session ? session->handle : std::string();
}

// Signed out already, the store's active session is the one cleared.
Result<bool> AuthService::Logout() {
  std::string did = clientMgr_.ActiveDid();
  if (did.empty()) {
    auto stored = clientMgr_.db().GetSession();
    if (!stored.ok()) return stored.error();
    did = stored->did;
  }
  return SignOutAccount(did);
}

Result<bool> AuthService::SignOutAccount(const std::string& did) {
  auto client = clientMgr_.SignOut(did);
  if (auto cleared = clientMgr_.db().ClearSession(did); !cleared.ok()) return cleared.error();
  if (!client) return true;

  const auto session = client->session();
  auto answer = client->xrpc().Procedure("com.atproto.server.deleteSession", nullptr,
                                         session ? session->refreshJwt : std::string());
  // A refresh token the server already refuses has no session left to end.
  return answer.ok() || RefusesRefreshToken(answer.error());
}

}  // namespace lumo
