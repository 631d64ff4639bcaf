#include "services/session/endpoints.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "services/session/setting_defaults.h"

namespace lumo {
namespace {

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

using setting_defaults::kLongestPollSeconds;

// The network's DID syntax: "did:", a method of lower-case letters, ":" and
// an identifier of letters, digits and ._:%- that ends in none of ":" and
// "%"; 2048 characters at most. Such a text is also safe in a header.
bool IsDid(std::string_view text) {
  constexpr size_t kLongestDid = 2048;
  constexpr std::string_view kScheme = "did:";
  if (text.size() > kLongestDid || !text.starts_with(kScheme)) return false;
  text.remove_prefix(kScheme.size());
  const size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view method = text.substr(0, colon);
  const std::string_view identifier = text.substr(colon + 1);
  const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto isIdentifierChar = [&](char c) {
    return isLower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._:%-").find(c) != std::string_view::npos;
  };
  return std::all_of(method.begin(), method.end(), isLower) && !identifier.empty() &&
         std::all_of(identifier.begin(), identifier.end(), isIdentifierChar) && identifier.back() != ':' &&
         identifier.back() != '%';
}

Result<std::string> DidSetting(const char* name, const char* fallback) {
  std::string did = Setting(name, fallback);
  if (!IsDid(did)) return Error{std::string(name) + " must be a DID such as \"" + fallback + "\", not \"" + did + "\""};
  return did;
}

}  // namespace

Result<Endpoints> Endpoints::FromEnvironment() {
  auto chatServiceDid = DidSetting("LUMO_CHAT_SERVICE_DID", setting_defaults::kChatServiceDid);
  if (!chatServiceDid.ok()) return chatServiceDid.error();
  return Endpoints{
      Setting("LUMO_ACCOUNT_SERVER", setting_defaults::kAccountServer),
      std::move(*chatServiceDid),
      Setting("LUMO_VIDEO_SERVICE", setting_defaults::kVideoService),
      Setting("LUMO_VIDEO_SERVICE_DID", setting_defaults::kVideoServiceDid),
      Setting("LUMO_WEB_APP", setting_defaults::kWebApp),
      Setting("LUMO_LINK_PAGES_ON_LOOPBACK", "") == "1",
  };
}

Result<std::chrono::seconds> PollPeriodFromEnvironment() {
  const std::string text = Setting("LUMO_POLL_SECONDS", setting_defaults::kPollSeconds);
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
