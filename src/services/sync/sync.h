// The background poller: once a period it reads the active account's unread
// notification count, unread chat total and first page of the home timeline,
// and tells the page through three named events what may have changed; of
// every other account signed in it reads the two counts, and tells the page
// when one rose. It runs on a thread of its own, started and stopped by the
// application's hooks; the page cannot call it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "services/feed/feed.h"
#include "services/notifications/notifications.h"
#include "services/session/bsky_client.h"
#include "util/result.h"

namespace lumo {

// Where events for the page go.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Pushes a named event with its one argument, given as JSON text, to the
  // page; safe from any thread.
  virtual void EmitEvent(const std::string& name, const std::string& payloadJson) = 0;
};

// The unread direct messages summed over the first page of conversations.
using UnreadChatTotal = std::function<Result<int64_t>()>;

// When the next check falls due, after the check due at `due` ended at
// `now`: one period on; or at once when checks fell due meanwhile, however
// many (they collapse into one), the schedule keeping its phase.
std::chrono::steady_clock::time_point NextCheckDue(std::chrono::steady_clock::time_point due,
                                                   std::chrono::steady_clock::time_point now,
                                                   std::chrono::milliseconds period);

class SyncService {
 public:
  // The first page of the timeline that the poller reads.
  static constexpr int kTimelinePosts = 30;

  // Without unreadChat the chat check is skipped.
  SyncService(BSkyClient& clientMgr, FeedService& feedSvc, NotificationsService& notifSvc,
              std::chrono::milliseconds period, UnreadChatTotal unreadChat = {});
  ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Starts the polling thread, whose first check comes one period later and
  // whose events go to `sink` until Stop. Ignored while running, and once
  // stopped: a start-up hook that ends after the window closed starts nothing.
  void Start(EventSink& sink);
  // Ends the polling thread: at once while it waits, after the check under
  // way otherwise (a check is never cut short). Returns once it has ended.
  void Stop();
  // Ends the polling thread as Stop does but returns at once, for a program
  // that is closing: a check under way (which may wait on a hung server for
  // its whole stall limit) ends on its own and sends nothing more, since the
  // sink may be gone by then. The destructor still waits for the thread.
  void StopNow();
  bool IsRunning() const;

  // One check, on the caller's thread, of each account signed in. The
  // active one: the unread notification count, the unread chat total, then
  // the timeline; an account switched from meanwhile sends nothing more.
  // Another: its two counts, one event naming the account when either rose.
  // A step that fails is skipped in silence and the next one runs. A count's
  // event goes out only when it rose since the account's last successful
  // read; the timeline's at every check that reads posts. The polling thread
  // runs one per period; checks never overlap.
  void CheckForUpdates(EventSink& sink);

 private:
  // What an account's counts were at its last successful read.
  struct Counts {
    int64_t notifications = 0;
    int64_t chatMessages = 0;
  };

  void Halt(bool silence);
  void PollLoop(EventSink& sink);
  // Sends to the sink unless stopped by StopNow.
  void Emit(EventSink& sink, const char* event, const std::string& payloadJson);
  // Emit, while the account is still the active one.
  void EmitForActive(EventSink& sink, const std::string& did, const char* event, const std::string& payloadJson);
  void CheckActive(EventSink& sink, const std::string& did);
  void CheckOther(EventSink& sink, const SignedInAccount& account);
  void CheckTimeline(EventSink& sink, const std::string& did);
  // A count read, kept in `last`; the count when it rose, else 0.
  static int64_t Risen(const Result<int64_t>& read, int64_t& last);

  BSkyClient& clientMgr_;
  FeedService& feedSvc_;
  NotificationsService& notifSvc_;
  const std::chrono::milliseconds period_;
  const UnreadChatTotal unreadChat_;

  // Held through a check; guards the counts.
  std::mutex checking_;
  std::map<std::string, Counts> lastCounts_;  // by account DID

  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool running_ = false;
  bool stopped_ = false;
  bool silenced_ = false;
  std::thread poller_;
};

}  // namespace lumo
