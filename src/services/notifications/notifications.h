// The notifications service: one page of the user's notifications, each with
// the text of the post it is about, marking them seen, and the unread count.
#pragma once

#include <cstdint>
#include <string>

#include "services/models.h"
#include "services/session/bsky_client.h"
#include "util/worker_pool.h"

namespace lumo {

// The workers that read the posts of notification pages, shared by every
// call of the process: however many pages are read at once, no more look-ups
// than these run beside the calls' own threads.
inline constexpr size_t kPostLookupWorkers = 4;
WorkerPool& PostLookupWorkers();

class NotificationsService {
 public:
  explicit NotificationsService(BSkyClient& clientMgr, WorkerPool& lookups = PostLookupWorkers())
      : clientMgr_(clientMgr), lookups_(lookups) {}

  // Up to 50 notifications from `cursor` ("" for the newest). The posts they
  // are about are read in groups of 25, side by side on `lookups`, and come
  // along in `posts`; a group that cannot be read leaves its notifications
  // with the fallback texts, never an error.
  Result<NotificationListDTO> GetNotifications(const std::string& cursor);
  // seenAt: an RFC 3339 time.
  Status UpdateSeen(const std::string& seenAt);
  Result<int64_t> GetUnreadCount();

 private:
  BSkyClient& clientMgr_;
  WorkerPool& lookups_;
};

}  // namespace lumo
