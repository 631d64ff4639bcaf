/*
 * A single thread sleeps until the next due time, checks the signed-in accounts in turn and sends
 * what it finds to the sink. Two mutexes divide the work: checking_ is held for a whole check and
 * covers the remembered counts, while mu_ covers the run flags and the thread handle and is held
 * only briefly. Where both are needed, checking_ is taken first. Stopping is final, as nothing
 * resets stopped_.
 */
#include "services/sync/sync.h"

#include <utility>

#include "util/json_writer.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kNewNotifications[] = "new_notifications";
constexpr char kNewChatMessages[] = "new_chat_messages";
constexpr char kNewTimelinePosts[] = "new_timeline_posts";
constexpr char kAccountUnread[] = "account_unread";

}  // namespace

Clock::time_point NextCheckDue(Clock::time_point due, Clock::time_point now,
                               std::chrono::milliseconds period) {
  due += period;
  // Integer division drops the part period. With a period of 30, a check due at 0 that ends at 100
  // moves due to 30, then adds 70 / 30 * 30 = 60, giving 90: already past, so the next check runs
  // at once, and the one after is due at 120. The period must not be zero, since it divides.
  if (due < now) due += (now - due) / period * period;
  return due;
}

SyncService::SyncService(BSkyClient& clientMgr, FeedService& feedSvc, NotificationsService& notifSvc,
                         std::chrono::milliseconds period, UnreadChatTotal unreadChat)
    : clientMgr_(clientMgr),
      feedSvc_(feedSvc), notifSvc_(notifSvc), period_(period), unreadChat_(std::move(unreadChat)) {}

SyncService::~SyncService() { Stop(); }

void SyncService::Start(EventSink& sink) {
  std::lock_guard lock(mu_);
  if (running_ || stopped_) return;
  running_ = true;
  poller_ = std::thread([this, &sink] { PollLoop(sink); });
}

void SyncService::Halt(bool silence) {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    running_ = false;
    // Silence sticks: the destructor's Stop after a StopNow passes false and must not let events
    // through again.
    silenced_ = silenced_ || silence;
  }
  wake_.notify_all();
}

void SyncService::Stop() {
  Halt(/*silence=*/false);
  std::thread poller;
  {
    std::lock_guard lock(mu_);
    // Taken out under the lock but joined outside it, since PollLoop needs mu_ to finish. A second
    // Stop finds nothing to join.
    poller = std::move(poller_);
  }
  if (poller.joinable()) poller.join();
}

void SyncService::StopNow() { Halt(/*silence=*/true); }

bool SyncService::IsRunning() const {
  std::lock_guard lock(mu_);
  return running_;
}

void SyncService::PollLoop(EventSink& sink) {
  Clock::time_point due = Clock::now() + period_;
  std::unique_lock lock(mu_);
  while (!wake_.wait_until(lock, due, [this] { return stopped_; })) {
    // Emit and Halt lock mu_ too, so holding it through a check would deadlock on the first event.
    lock.unlock();
    CheckForUpdates(sink);
    due = NextCheckDue(due, Clock::now(), period_);
    lock.lock();
  }
}

void SyncService::CheckForUpdates(EventSink& sink) {
  std::lock_guard checking(checking_);
  for (const SignedInAccount& account : clientMgr_.Accounts()) {
    BSkyClient::ActingAs as(account.did);
    if (account.active) {
      CheckActive(sink, account.did);
    } else {
      CheckOther(sink, account);
    }
  }
}

void SyncService::Emit(EventSink& sink, const char* event, const std::string& payloadJson) {
  // Held while the sink runs, so once StopNow returns no event is in progress or still to come.
  // The sink must therefore not call back into anything that locks mu_.
  std::lock_guard lock(mu_);
  if (!silenced_) sink.EmitEvent(event, payloadJson);
}

void SyncService::EmitForActive(EventSink& sink, const std::string& did, const char* event,
                                const std::string& payloadJson) {
  clientMgr_.WhileActive(did, [&] { Emit(sink, event, payloadJson); });
}

// The count is kept whether or not it rose, since it also goes down (after
// the page marked notifications as seen, say); a failed read keeps the last.
int64_t SyncService::Risen(const Result<int64_t>& read, int64_t& last) {
  if (!read.ok()) return 0;
  // Gives the new total, not the difference: from 3 to 5 returns 5; a drop to 2 returns 0, and a
  // later 3 returns 3.
  const int64_t risen = *read > last ? *read : 0;
  last = *read;
  return risen;
}

void SyncService::CheckActive(EventSink& sink, const std::string& did) {
  Counts& last = lastCounts_[did];
  if (const int64_t risen = Risen(notifSvc_.GetUnreadCount(), last.notifications)) {
    EmitForActive(sink, did, kNewNotifications, std::to_string(risen));
  }
  if (unreadChat_) {
    if (const int64_t risen = Risen(unreadChat_(), last.chatMessages)) {
      EmitForActive(sink, did, kNewChatMessages, std::to_string(risen));
    }
  }
  CheckTimeline(sink, did);
}

void SyncService::CheckOther(EventSink& sink, const SignedInAccount& account) {
  // An account seen for the first time starts from zeros, so whatever it already has unread counts
  // as risen.
  Counts& last = lastCounts_[account.did];
  const int64_t notifications = Risen(notifSvc_.GetUnreadCount(), last.notifications);
  // Both counts are read before deciding, so each keeps its last value current. In the event, a 0
  // means that count did not rise, not that nothing is unread.
  const int64_t chatMessages = unreadChat_ ? Risen(unreadChat_(), last.chatMessages) : 0;
  if (notifications == 0 && chatMessages == 0) return;
  JsonWriter out;
  out.StartObject();
  out.Key("handle");
  out.String(account.handle);
  out.Key("notifications");
  out.Int(notifications);
  out.Key("messages");
  out.Int(chatMessages);
  out.EndObject();
  Emit(sink, kAccountUnread, out.Text());
}

void SyncService::CheckTimeline(EventSink& sink, const std::string& did) {
  auto page = feedSvc_.GetTimeline("", kTimelinePosts);
  if (!page.ok() || !page->posts || page->posts->empty()) return;
  EmitForActive(sink, did, kNewTimelinePosts, ToJsonText(*page->posts));
}

}  // namespace lumo
