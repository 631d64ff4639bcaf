/*
 * Keeps one yes-or-no chat setting as text in the local database, and uses it to decide whether
 * the unread requests are added to the accepted unread count.
 */
#include "services/chat/chat_settings.h"

#include "util/log.h"

namespace lumo {
namespace {

constexpr char kHearRequestsKey[] = "chat_hear_requests";
constexpr char kHeard[] = "true";
constexpr char kNotHeard[] = "false";

}  // namespace

ChatSettingsService::ChatSettingsService(DB& db) : db_(db) {}

Result<bool> ChatSettingsService::GetHearRequests() {
  auto stored = db_.GetLocalSetting(kHearRequestsKey);
  if (!stored.ok()) {
    LogLine("the chat settings could not be read, requests stay unheard: " + stored.error().text);
    return false;
  }
  // Nothing saved, or any text other than "true", reads as false.
  return stored->has_value() && **stored == kHeard;
}

Status ChatSettingsService::SaveHearRequests(bool hear) {
  if (auto saved = db_.SaveLocalSetting(kHearRequestsKey, hear ? kHeard : kNotHeard); !saved.ok()) {
    return Wrap("failed to save the chat settings", saved.error());
  }
  return {};
}

Result<int64_t> HeardUnreadChat(ChatSettingsService& settings, const std::function<Result<int64_t>()>& accepted,
                                const std::function<Result<int64_t>()>& requests) {
  auto total = accepted();
  if (!total.ok()) return total;
  auto hear = settings.GetHearRequests();
  // While requests are not heard, `requests` is never called; when heard, 3 accepted and 2 asking
  // give 5.
  if (!hear.ok() || !*hear) return total;
  auto asking = requests();
  if (!asking.ok()) return asking;
  return *total + *asking;
}

}  // namespace lumo
