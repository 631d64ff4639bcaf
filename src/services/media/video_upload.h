// Videos go to the network's video service, which processes them in a job
// and hands back the blob that a post's video embed carries.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/models.h"
#include "xrpc/atp_client.h"

namespace lumo {

// Where the video service is, whose service tokens its job checks take, and
// how its jobs are awaited: a pause before each status check, at most
// maxChecks checks.
struct VideoService {
  std::string endpoint;
  std::string did;
  std::chrono::milliseconds checkInterval = std::chrono::seconds(3);
  int maxChecks = 60;
};

// Uploads the source (a path or a data URL) to the video service, then waits
// for its job to end. The upload carries a service token for the account
// server's uploadBlob, which the service stores the processed video with.
// Result: the blob reference of the processed video. The temporary file made
// for a data URL is gone when this returns or unwinds.
Result<Json> UploadVideo(const AtpClient& client, const VideoService& service,
                         const std::string& source);

// The did:web a server reached at origin goes by: its host, and a port other
// than the scheme's own as "%3A<port>". "https://bsky.social" gives
// "did:web:bsky.social", "http://localhost:2583" "did:web:localhost%3A2583".
Result<std::string> DidWebOf(const std::string& origin);

// The job status of a video service answer; nullopt when it holds none.
std::optional<VideoJobStatusDTO> JobStatusFrom(const Json& answer);

}  // namespace lumo
