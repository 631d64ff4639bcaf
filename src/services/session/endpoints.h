// The network endpoints, read from the environment with the public
// network's addresses as defaults, and the poller's period.
#pragma once

#include <chrono>
#include <string>

#include "util/result.h"

namespace lumo {

struct Endpoints {
  std::string accountServer;    // LUMO_ACCOUNT_SERVER
  // Chat calls go to the account server, which forwards them to the chat
  // service named by this DID (LUMO_CHAT_SERVICE_DID); the chat service
  // itself does not take the account server's access tokens.
  std::string chatServiceDid;
  std::string videoService;     // LUMO_VIDEO_SERVICE
  std::string videoServiceDid;  // LUMO_VIDEO_SERVICE_DID
  std::string webApp;           // LUMO_WEB_APP
  // Link cards, and the pictures whose text is read, may be fetched on
  // loopback: LUMO_LINK_PAGES_ON_LOOPBACK=1, set for the local test network's
  // pages and pictures. Other local addresses stay refused.
  bool linkPagesOnLoopback = false;

  // Error: a DID setting that is no DID.
  static Result<Endpoints> FromEnvironment();
};

// Seconds between the poller's checks (LUMO_POLL_SECONDS): 60 when unset or
// empty; a whole number from 1 to 86400 otherwise, anything else an error.
Result<std::chrono::seconds> PollPeriodFromEnvironment();

}  // namespace lumo
