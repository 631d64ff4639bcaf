#include "services/sync/sync.h"

#include <utility>

#include "util/json_writer.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kNewNotifications[] = "new_notifications";
constexpr char kNewChatMessages[] = "new_chat_messages";
constexpr char kNewTimelinePosts[] = "new_timeline_posts";

}  // namespace

Clock::time_point NextCheckDue(Clock::time_point due, Clock::time_point now,
                               std::chrono::milliseconds period) {
  due += period;
  if (due < now) due += (now - due) / period * period;
  return due;
}

SyncService::SyncService(FeedService& feedSvc, NotificationsService& notifSvc,
                         std::chrono::milliseconds period, UnreadChatTotal unreadChat)
    : feedSvc_(feedSvc), notifSvc_(notifSvc), period_(period), unreadChat_(std::move(unreadChat)) {}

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
    silenced_ = silenced_ || silence;
  }
  wake_.notify_all();
}

void SyncService::Stop() {
  Halt(/*silence=*/false);
  std::thread poller;
  {
    std::lock_guard lock(mu_);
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
    lock.unlock();
    CheckForUpdates(sink);
    due = NextCheckDue(due, Clock::now(), period_);
    lock.lock();
  }
}

void SyncService::CheckForUpdates(EventSink& sink) {
  std::lock_guard checking(checking_);
  CheckNotifications(sink);
  if (unreadChat_) CheckChat(sink);
  CheckTimeline(sink);
}

void SyncService::Emit(EventSink& sink, const char* event, const std::string& payloadJson) {
  std::lock_guard lock(mu_);
  if (!silenced_) sink.EmitEvent(event, payloadJson);
}

// The event goes out when the count rose; the count is kept either way, since
// it also goes down (after the page marked notifications as seen, say).
void SyncService::SendWhenRisen(EventSink& sink, const char* event, int64_t count, int64_t& last) {
  if (count > last) Emit(sink, event, std::to_string(count));
  last = count;
}

void SyncService::CheckNotifications(EventSink& sink) {
  auto unread = notifSvc_.GetUnreadCount();
  if (unread.ok()) SendWhenRisen(sink, kNewNotifications, *unread, lastUnreadCount_);
}

void SyncService::CheckChat(EventSink& sink) {
  auto unread = unreadChat_();
  if (unread.ok()) SendWhenRisen(sink, kNewChatMessages, *unread, lastUnreadChatCount_);
}

void SyncService::CheckTimeline(EventSink& sink) {
  auto page = feedSvc_.GetTimeline("", kTimelinePosts);
  if (!page.ok() || !page->posts || page->posts->empty()) return;
  Emit(sink, kNewTimelinePosts, ToJsonText(*page->posts));
}

}  // namespace lumo
