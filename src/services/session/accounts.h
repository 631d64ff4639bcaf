// The account menu's side: the accounts signed in with their unread counts,
// and the switch between them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/session/bsky_client.h"
#include "util/json_writer.h"
#include "util/result.h"

namespace lumo {

// An account of the menu. A count is null when it could not be read.
struct AccountDTO {
  std::string did;
  std::string handle;
  bool active = false;
  std::optional<int64_t> unreadNotifications;
  std::optional<int64_t> unreadMessages;
};

template <>
inline constexpr auto kJsonFields<AccountDTO> = [] {
  using R = AccountDTO;
  return std::tuple(Field("did", &R::did), Field("handle", &R::handle), Field("active", &R::active),
                    Field("unreadNotifications", &R::unreadNotifications),
                    Field("unreadMessages", &R::unreadMessages));
}();

// An unread count of the account the calling thread acts as.
using UnreadCount = std::function<Result<int64_t>()>;

class AccountsService {
 public:
  AccountsService(BSkyClient& clientMgr, UnreadCount unreadNotifications, UnreadCount unreadMessages);

  // In sign-in order; the counts of all accounts are read at the same time.
  Result<std::vector<AccountDTO>> ListAccounts();
  // Makes the account active; its handle.
  Result<std::string> SwitchAccount(const std::string& did);

 private:
  AccountDTO WithCounts(const SignedInAccount& account);

  BSkyClient& clientMgr_;
  UnreadCount unreadNotifications_;
  UnreadCount unreadMessages_;
};

}  // namespace lumo
