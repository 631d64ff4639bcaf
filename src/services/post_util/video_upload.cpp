#include "services/post_util/video_upload.h"

#include <thread>

#include "services/post_util/media.h"

namespace lumo {
namespace {

constexpr char kUploadVideo[] = "app.bsky.video.uploadVideo";
constexpr char kGetJobStatus[] = "app.bsky.video.getJobStatus";
constexpr char kCompleted[] = "JOB_STATE_COMPLETED";
constexpr char kFailed[] = "JOB_STATE_FAILED";

// A short-lived token from the account server for one method of the service.
Result<std::string> ServiceToken(const AtpClient& client, const VideoService& service,
                                 const char* method) {
  auto answer = client.Query("com.atproto.server.getServiceAuth", {{"aud", service.did}, {"lxm", method}});
  if (!answer.ok()) return answer.error();
  std::string token = StringField(*answer, "token");
  if (token.empty()) return Error{"the account server answered without a token"};
  return token;
}


// One status check. A service token lives about a minute and the checks up to
// three: a check refused for an expired token is made again with a new one.
Result<Json> CheckJob(const AtpClient& client, const XrpcClient& video, const VideoService& service,
                      std::string& token, const std::string& jobId) {
  auto answer = video.Query(kGetJobStatus, {{"jobId", jobId}}, token);
  if (answer.ok() || !answer.error().IsProtocolError("JwtExpired")) return answer;
  auto renewed = ServiceToken(client, service, kGetJobStatus);
  if (!renewed.ok()) return answer;
  token = std::move(renewed).value();
  return video.Query(kGetJobStatus, {{"jobId", jobId}}, token);
}

// Checks the job until it ends or the checks run out.
Result<Json> AwaitJob(const AtpClient& client, const XrpcClient& video, const VideoService& service,
                      std::string token, const std::string& jobId) {
  for (int check = 0; check < service.maxChecks; ++check) {
    std::this_thread::sleep_for(service.checkInterval);
    auto answer = CheckJob(client, video, service, token, jobId);
    if (!answer.ok()) return Wrap("failed to get job status", answer.error());
    const Json& status = json_read::Member(*answer, "jobStatus");
    const std::string state = json_read::Text(status, "state");
    if (state == kCompleted) {
      const Json& blob = json_read::Member(status, "blob");
      if (!blob.is_object()) return Error{"video processing completed without a blob"};
      return blob;
    }
    if (state == kFailed) {
      const std::string why = json_read::Text(status, "error");
      return Error{"video processing failed: " + (why.empty() ? std::string("unknown error") : why)};
    }
  }
  return Error{"video processing timed out"};
}

}  // namespace

Result<Json> UploadVideo(const AtpClient& client, const VideoService& service,
                         const std::string& source) {
  auto resolved = ResolvePathOrDataURL(source);
  if (!resolved.ok()) return resolved.error();

  auto uploadToken = ServiceToken(client, service, kUploadVideo);
  if (!uploadToken.ok()) return Wrap("failed to get service auth", uploadToken.error());
  // The service is reached over the session's own transport, with the
  // service token as the only credential.
  const XrpcClient video(service.endpoint, client.xrpc().transport());

  auto bytes = ReadWholeFile(resolved->path());
  if (!bytes.ok()) return bytes.error();
  // The service takes every upload as MP4, whatever the container.
  auto uploaded = video.ProcedureRaw(kUploadVideo, RawBody{std::move(bytes).value(), "video/mp4"}, *uploadToken);
  if (!uploaded.ok()) return Wrap("video upload failed", uploaded.error());
  const std::string jobId = json_read::Text(json_read::Member(*uploaded, "jobStatus"), "jobId");

  // A refused status token leaves the upload token to try.
  auto statusToken = ServiceToken(client, service, kGetJobStatus);
  return AwaitJob(client, video, service, statusToken.ok() ? *statusToken : *uploadToken, jobId);
}

std::optional<VideoJobStatusDTO> JobStatusFrom(const Json& answer) {
  const Json& status = json_read::Member(answer, "jobStatus");
  if (!status.is_object()) return std::nullopt;
  return VideoJobStatusDTO{
      json_read::Text(status, "jobId"),   json_read::Text(status, "did"),
      json_read::Text(status, "state"),   json_read::Count(status, "progress"),
      json_read::Text(status, "message"), json_read::Text(status, "error"),
  };
}

}  // namespace lumo
