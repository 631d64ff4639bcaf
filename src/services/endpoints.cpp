#include "services/endpoints.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace lumo {
namespace {

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// A day: a period far past any use, and far inside what the clock can add.
constexpr uint64_t kLongestPollSeconds = 86400;

}  // namespace

Endpoints Endpoints::FromEnvironment() {
  return Endpoints{
      Setting("LUMO_ACCOUNT_SERVER", "https://bsky.social"),
      Setting("LUMO_CHAT_SERVICE", "https://api.bsky.chat"),
      Setting("LUMO_VIDEO_SERVICE", "https://video.bsky.app"),
      Setting("LUMO_VIDEO_SERVICE_DID", "did:web:video.bsky.app"),
      Setting("LUMO_WEB_APP", "https://bsky.app"),
      Setting("LUMO_LINK_PAGES_ON_LOOPBACK", "") == "1",
  };
}

Result<std::chrono::seconds> PollPeriodFromEnvironment() {
  const std::string text = Setting("LUMO_POLL_SECONDS", "60");
  uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
      seconds > kLongestPollSeconds) {
    return Error{"LUMO_POLL_SECONDS must be a whole number of seconds from 1 to " +
                 std::to_string(kLongestPollSeconds) + ", not \"" + text + "\""};
  }
  return std::chrono::seconds(seconds);
}

}  // namespace lumo
