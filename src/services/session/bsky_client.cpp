/*
 * Keeps the signed-in accounts and the active one among them, and runs remote work with the right
 * client. WithClient takes the client from GetClient, runs the work and, on an expired token, goes
 * through RefreshSession to Renew, which puts the new session into the same client before the work
 * runs again; a refused refresh token leads to EndSession instead. The mutex mu_ guards the
 * accounts, the active one and the refresh under way in each; methods whose names end in Locked
 * expect the caller to hold it. Remote work and renewal calls run without it.
 */
#include "services/session/bsky_client.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace lumo {
namespace {

// The errors on which WithClient tries a refresh. InvalidToken is not among them, though
// RefusesRefreshToken counts it as the end of a session.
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

namespace {

// The account this thread acts as; empty: the active one.
thread_local std::string actingAs;

std::string DidOf(const AtpClient& client) {
  const auto session = client.session();
  return session ? session->did : std::string();
}

}  // namespace

// Remembers what the thread acted as before, so scopes can nest: acting as B inside a scope for A
// returns to A when the inner one ends. The variable is per thread, so a scope must end on the
// thread that opened it, and threads started inside it do not inherit it.
BSkyClient::ActingAs::ActingAs(std::string did) : previous_(std::exchange(actingAs, std::move(did))) {}

BSkyClient::ActingAs::~ActingAs() { actingAs = std::move(previous_); }

BSkyClient::BSkyClient(DB& db, std::string accountServer,
                       std::shared_ptr<HttpTransport> transport)
    : db_(db), accountServer_(std::move(accountServer)), transport_(std::move(transport)) {}

std::shared_ptr<AtpClient> BSkyClient::NewClient(std::shared_ptr<const AtpSession> session) const {
  return std::make_shared<AtpClient>(accountServer_, transport_, std::move(session));
}

BSkyClient::AccountPtr BSkyClient::FindLocked(const std::string& did) const {
  for (const auto& account : accounts_) {
    if (DidOf(*account->client) == did) return account;
  }
  return nullptr;
}

// No falling back to the active account when the one acted as is not signed in: work meant for one
// account must not run as another.
BSkyClient::AccountPtr BSkyClient::CurrentLocked() const {
  return actingAs.empty() ? active_ : FindLocked(actingAs);
}

// Erasing comes first, so that front() is an account that stays. The argument may be active_
// itself, but not a reference to an element of accounts_, which erasing would shift.
void BSkyClient::RemoveLocked(const AccountPtr& account) {
  std::erase(accounts_, account);
  if (active_ == account) active_ = accounts_.empty() ? nullptr : accounts_.front();
}

Result<std::shared_ptr<AtpClient>> BSkyClient::GetClient() const {
  std::lock_guard lock(mu_);
  const auto account = CurrentLocked();
  if (!account) return Error{"client not authenticated"};
  return account->client;
}

// An account already present keeps its object and its place in the list, so active_ and a refresh
// under way still refer to it; only the client and the kind of keeping change.
BSkyClient::AccountPtr BSkyClient::InstallLocked(std::shared_ptr<AtpClient> client, SessionKept kept) {
  auto account = FindLocked(DidOf(*client));
  if (!account) {
    account = std::make_shared<Account>();
    accounts_.push_back(account);
  }
  account->client = std::move(client);
  account->kept = kept;
  return account;
}

void BSkyClient::SetClient(std::shared_ptr<AtpClient> client, SessionKept kept) {
  std::lock_guard lock(mu_);
  if (!client) {
    if (active_) RemoveLocked(active_);
    return;
  }
  active_ = InstallLocked(std::move(client), kept);
}

void BSkyClient::AddClient(std::shared_ptr<AtpClient> client, SessionKept kept) {
  std::lock_guard lock(mu_);
  auto account = InstallLocked(std::move(client), kept);
  if (!active_) active_ = account;
}

std::vector<SignedInAccount> BSkyClient::Accounts() const {
  std::lock_guard lock(mu_);
  std::vector<SignedInAccount> listed;
  for (const auto& account : accounts_) {
    const auto session = account->client->session();
    listed.push_back({session ? session->did : "", session ? session->handle : "", account == active_});
  }
  return listed;
}

std::string BSkyClient::ActiveDid() const {
  std::lock_guard lock(mu_);
  return active_ ? DidOf(*active_->client) : std::string();
}

Status BSkyClient::SwitchTo(const std::string& did, bool remember) {
  std::lock_guard lock(mu_);
  auto account = FindLocked(did);
  if (!account) return Error{"the account is not signed in"};
  active_ = account;
  // The store can only open an account whose session it holds, so an in-memory account is not
  // marked there.
  if (!remember || account->kept != SessionKept::kInStore) return {};
  return db_.SetActiveAccount(did);
}

std::shared_ptr<AtpClient> BSkyClient::SignOut(const std::string& did) {
  std::lock_guard lock(mu_);
  auto account = FindLocked(did);
  if (!account) return nullptr;
  RemoveLocked(account);
  return account->client;
}

void BSkyClient::WhileActive(const std::string& did, const std::function<void()>& then) const {
  std::lock_guard lock(mu_);
  if (active_ && DidOf(*active_->client) == did) then();
}

void BSkyClient::OnSessionEnded(SessionEnded ended) {
  std::lock_guard lock(mu_);
  sessionEnded_ = std::move(ended);
}

Status BSkyClient::WithClient(const Work& work) {
  auto client = GetClient();
  if (!client.ok()) return client.error();

  // Taken before the work runs, so that RefreshSession can tell a renewal made meanwhile by
  // another thread from none at all.
  const auto used = (*client)->session();
  Status first = work(**client);
  if (first.ok() || !NamesExpiredToken(first.error())) return first;

  if (auto refreshed = RefreshSession(used); !refreshed.ok()) {
    return Wrap("token expired and refresh failed", refreshed.error());
  }
  return work(**client);
}

// The first caller puts a future into the account and does the renewal; the others wait for that
// future. Say three threads are refused with session S: one renews, a second arriving meanwhile
// shares its outcome, and a third arriving after success finds a session other than S and returns
// at once.
Status BSkyClient::RefreshSession(const std::shared_ptr<const AtpSession>& refused) {
  AccountPtr account;
  std::shared_ptr<AtpClient> client;
  std::promise<Status> outcome;
  std::shared_future<Status> underWay;
  {
    std::lock_guard lock(mu_);
    account = CurrentLocked();
    if (!account) return Error{"no active session to refresh"};
    if (refused && account->client->session() != refused) return {};
    if (account->refreshing.valid()) {
      underWay = account->refreshing;
    } else {
      client = account->client;
      account->refreshing = outcome.get_future().share();
    }
  }
  // Waited for outside the lock, because the renewing thread needs mu_ to finish.
  if (underWay.valid()) return underWay.get();

  Status renewed = Renew(account, client);
  {
    std::lock_guard lock(mu_);
    // Cleared before the outcome is published; waiters hold their own copy of the future. A later
    // caller then starts a new renewal instead of getting this outcome again.
    account->refreshing = {};
  }
  outcome.set_value(renewed);
  return renewed;
}

// One refreshSession call, then the new session in the client, and in the
// store when it is kept there.
Status BSkyClient::Renew(const AccountPtr& account, const std::shared_ptr<AtpClient>& client) {
  const auto current = client->session();
  const std::string refreshJwt = current ? current->refreshJwt : std::string();
  // The refresh is authenticated with the refresh token, handed to this one
  // request: work still running on this client keeps sending its access token
  // until the new session replaces it as a whole.
  auto answer = client->xrpc().Procedure("com.atproto.server.refreshSession", nullptr, refreshJwt);
  if (!answer.ok()) {
    if (RefusesRefreshToken(answer.error())) EndSession(account, client);
    return Wrap("failed to refresh session", answer.error());
  }

  auto renewed = std::make_shared<const AtpSession>(SessionFromAnswer(*answer));
  client->ReplaceSession(renewed);
  // Held while saving, so that a sign-out meanwhile clears the store after
  // this write, never before it.
  std::lock_guard lock(mu_);
  const bool signedIn = std::find(accounts_.begin(), accounts_.end(), account) != accounts_.end();
  // The account may have been signed out, or signed in again with another client, during the
  // network call; writing then would bring back or overwrite a stored session.
  if (!signedIn || account->client != client || account->kept != SessionKept::kInStore) return {};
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
void BSkyClient::EndSession(const AccountPtr& account, const std::shared_ptr<AtpClient>& client) {
  std::lock_guard lock(mu_);
  const bool signedIn = std::find(accounts_.begin(), accounts_.end(), account) != accounts_.end();
  // The same check makes the ending happen once, and spares a newer sign-in of the account from a
  // refusal that concerned its former client.
  if (!signedIn || account->client != client) return;
  // Read before the removal, which hands active_ on to another account.
  const bool wasActive = account == active_;
  RemoveLocked(account);
  const auto session = client->session();
  // A store that cannot be cleared fails the next restore instead.
  if (session) (void)db_.ClearSession(session->did);
  if (sessionEnded_) sessionEnded_(session ? session->handle : std::string(), wasActive);
}

}  // namespace lumo
