// The settings' defaults: the public network's addresses and the poller's
// period. The settings themselves are read in endpoints.cpp; `lumo --help`
// lists them with these values.
#pragma once

#include <cstdint>

namespace lumo::setting_defaults {

inline constexpr char kAccountServer[] = "https://bsky.social";
inline constexpr char kChatServiceDid[] = "did:web:api.bsky.chat";
inline constexpr char kVideoService[] = "https://video.bsky.app";
inline constexpr char kVideoServiceDid[] = "did:web:video.bsky.app";
inline constexpr char kWebApp[] = "https://bsky.app";
inline constexpr char kPollSeconds[] = "60";
// A day: a period far past any use, and far inside what the clock can add.
inline constexpr uint64_t kLongestPollSeconds = 86400;

}  // namespace lumo::setting_defaults
