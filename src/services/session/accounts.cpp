/*
 * Lists the signed-in accounts with their unread counts and switches the active one. The two count
 * readers take no account argument: they learn whose counts to read from the ActingAs scope of the
 * calling thread, which WithCounts opens around them. A reader that fails leaves its count empty
 * and does not fail the listing.
 */
#include "services/session/accounts.h"

#include <future>

namespace lumo {
namespace {

std::optional<int64_t> CountOrNone(const UnreadCount& read) {
  auto count = read();
  return count.ok() ? std::optional<int64_t>(*count) : std::nullopt;
}

}  // namespace

AccountsService::AccountsService(BSkyClient& clientMgr, UnreadCount unreadNotifications,
                                 UnreadCount unreadMessages)
    : clientMgr_(clientMgr),
      unreadNotifications_(std::move(unreadNotifications)),
      unreadMessages_(std::move(unreadMessages)) {}

AccountDTO AccountsService::WithCounts(const SignedInAccount& account) {
  BSkyClient::ActingAs as(account.did);
  return AccountDTO{account.did, account.handle, account.active, CountOrNone(unreadNotifications_),
                    CountOrNone(unreadMessages_)};
}

Result<std::vector<AccountDTO>> AccountsService::ListAccounts() {
  const auto accounts = clientMgr_.Accounts();
  if (accounts.empty()) return Error{"client not authenticated"};
  std::vector<std::future<AccountDTO>> reading;
  for (const auto& account : accounts) {
    // A thread of its own for each account, since ActingAs binds a whole thread to one account.
    // Collecting the futures in launch order below keeps the sign-in order, whichever thread
    // finishes first.
    reading.push_back(std::async(std::launch::async, [this, account] { return WithCounts(account); }));
  }
  std::vector<AccountDTO> listed;
  for (auto& each : reading) listed.push_back(each.get());
  return listed;
}

Result<std::string> AccountsService::SwitchAccount(const std::string& did) {
  if (auto switched = clientMgr_.SwitchTo(did); !switched.ok()) return switched.error();
  for (const auto& account : clientMgr_.Accounts()) {
    if (account.did == did) return account.handle;
  }
  // Reached when the account is signed out between the switch and this lookup.
  return Error{"the account is not signed in"};
}

}  // namespace lumo
