#include "services/endpoints.h"

#include <cstdlib>

namespace lumo {
namespace {

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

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

}  // namespace lumo
