// Videos go to the network's video service, which processes them in a job
// and hands back the blob that a post's video embed carries.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/models.h"
#include "xrpc/atp_client.h"

namespace lumo {

// Where the video service is, whose service tokens it takes, and how its jobs
// are awaited: a pause before each status check, at most maxChecks checks.
struct VideoService {
  std::string endpoint;
  std::string did;
  std::chrono::milliseconds checkInterval = std::chrono::seconds(3);
  int maxChecks = 60;
};

// Uploads the source (a path or a data URL) to the video service with a
// service token from the account server, then waits for its job to end.
// Result: the blob reference of the processed video. The temporary file made
// for a data URL is gone when this returns or unwinds.
Result<Json> UploadVideo(const AtpClient& client, const VideoService& service,
                         const std::string& source);

// The job status of a video service answer; nullopt when it holds none.
std::optional<VideoJobStatusDTO> JobStatusFrom(const Json& answer);

}  // namespace lumo
