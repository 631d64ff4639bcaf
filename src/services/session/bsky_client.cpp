#include "services/session/bsky_client.h"

#include <mutex>

namespace lumo {
namespace {

bool NamesExpiredToken(const Error& error) {
  return error.IsProtocolError("ExpiredToken") || error.IsProtocolError("AuthenticationRequired");
}

}  // namespace

bool RefusesRefreshToken(const Error& error) {
  return error.IsProtocolError("ExpiredToken") || error.IsProtocolError("InvalidToken") ||
         error.IsProtocolError("AuthenticationRequired");
}

AtpSession SessionFromAnswer(const Json& answer) {
  return AtpSession{StringField(answer, "did"), StringField(answer, "handle"),
                    StringField(answer, "accessJwt"), StringField(answer, "refreshJwt")};
}

BSkyClient::BSkyClient(DB& db, std::string accountServer,
                       std::shared_ptr<HttpTransport> transport)
    : db_(db), accountServer_(std::move(accountServer)), transport_(std::move(transport)) {}

std::shared_ptr<AtpClient> BSkyClient::NewClient(std::shared_ptr<const AtpSession> session) const {
  return std::make_shared<AtpClient>(accountServer_, transport_, std::move(session));
}

Result<std::shared_ptr<AtpClient>> BSkyClient::GetClient() const {
  std::lock_guard lock(mu_);
  if (!client_) return Error{"client not authenticated"};
  return client_;
}

void BSkyClient::SetClient(std::shared_ptr<AtpClient> client, SessionKept kept) {
  std::lock_guard lock(mu_);
  client_ = std::move(client);
  kept_ = kept;
}

void BSkyClient::OnSessionEnded(SessionEnded ended) {
  std::lock_guard lock(mu_);
  sessionEnded_ = std::move(ended);
}

Status BSkyClient::WithClient(const Work& work) {
  auto client = GetClient();
  if (!client.ok()) return client.error();

  const auto used = (*client)->session();
  Status first = work(**client);
  if (first.ok() || !NamesExpiredToken(first.error())) return first;

  if (auto refreshed = RefreshSession(used); !refreshed.ok()) {
    return Wrap("token expired and refresh failed", refreshed.error());
  }
  return work(**client);
}

Status BSkyClient::RefreshSession(const std::shared_ptr<const AtpSession>& refused) {
  std::shared_ptr<AtpClient> client;
  std::promise<Status> outcome;
  std::shared_future<Status> underWay;
  {
    std::lock_guard lock(mu_);
    if (!client_) return Error{"no active session to refresh"};
    if (refused && client_->session() != refused) return {};
    if (refreshing_.valid()) {
      underWay = refreshing_;
    } else {
      client = client_;
      refreshing_ = outcome.get_future().share();
    }
  }
  if (underWay.valid()) return underWay.get();

  Status renewed = Renew(client);
  {
    std::lock_guard lock(mu_);
    refreshing_ = {};
  }
  outcome.set_value(renewed);
  return renewed;
}

// One refreshSession call, then the new session in the client, and in the
// store when it is kept there.
Status BSkyClient::Renew(const std::shared_ptr<AtpClient>& client) {
  const auto current = client->session();
  const std::string refreshJwt = current ? current->refreshJwt : std::string();
  // The refresh is authenticated with the refresh token, handed to this one
  // request: work still running on this client keeps sending its access token
  // until the new session replaces it as a whole.
  auto answer = client->xrpc().Procedure("com.atproto.server.refreshSession", nullptr, refreshJwt);
  if (!answer.ok()) {
    if (RefusesRefreshToken(answer.error())) EndSession(client);
    return Wrap("failed to refresh session", answer.error());
  }

  auto renewed = std::make_shared<const AtpSession>(SessionFromAnswer(*answer));
  client->ReplaceSession(renewed);
  // Held while saving, so that a sign-out meanwhile clears the store after
  // this write, never before it.
  std::lock_guard lock(mu_);
  if (client_ != client || kept_ != SessionKept::kInStore) return {};
  if (auto saved = db_.SaveSession(renewed->did, renewed->handle, renewed->accessJwt,
                                   renewed->refreshJwt);
      !saved.ok()) {
    return Wrap("failed to save refreshed session", saved.error());
  }
  return {};
}

// The session the server refused to renew is gone from memory and from the
// store; whoever listens learns it once. The listener is called under the
// lock, so that once OnSessionEnded(nullptr) has returned it is never called.
void BSkyClient::EndSession(const std::shared_ptr<AtpClient>& client) {
  std::lock_guard lock(mu_);
  if (client_ != client) return;
  client_.reset();
  kept_ = SessionKept::kInMemory;
  (void)db_.ClearSession();  // a store that cannot be cleared fails the next restore instead
  const auto session = client->session();
  if (sessionEnded_) sessionEnded_(session ? session->handle : std::string());
}

}  // namespace lumo
