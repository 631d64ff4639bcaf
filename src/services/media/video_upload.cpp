#include "services/media/video_upload.h"

#include <glib.h>

#include <thread>

#include "services/media/media.h"

namespace lumo {
namespace {

constexpr char kUploadVideo[] = "app.bsky.video.uploadVideo";
constexpr char kGetJobStatus[] = "app.bsky.video.getJobStatus";
constexpr char kUploadBlob[] = "com.atproto.repo.uploadBlob";
constexpr char kCompleted[] = "JOB_STATE_COMPLETED";
constexpr char kFailed[] = "JOB_STATE_FAILED";
// The service stores the video when its job ends, minutes after the upload.
constexpr std::chrono::minutes kUploadTokenLife{30};

// A service token from the account server, for the audience and method the
// request names.
Result<std::string> ServiceToken(const AtpClient& client, const QueryParams& request) {
  auto answer = client.Query("com.atproto.server.getServiceAuth", request);
  if (!answer.ok()) return answer.error();
  std::string token = StringField(*answer, "token");
  if (token.empty()) return Error{"the account server answered without a token"};
  return token;
}

// The token the service stores the processed video with: for the account
// server's own uploadBlob, living as long as a job may take.
Result<std::string> UploadToken(const AtpClient& client) {
  auto accountServer = DidWebOf(client.xrpc().origin());
  if (!accountServer.ok()) return accountServer.error();
  const auto expiry = std::chrono::system_clock::now() + kUploadTokenLife;
  const auto expirySeconds = std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch());
  return ServiceToken(client, {{"aud", *accountServer}, {"lxm", kUploadBlob},
                               {"exp", std::to_string(expirySeconds.count())}});
}

// A token for the service's job checks; the account server gives it about a
// minute.
Result<std::string> StatusToken(const AtpClient& client, const VideoService& service) {
  return ServiceToken(client, {{"aud", service.did}, {"lxm", kGetJobStatus}});
}

// The port an address of the scheme has when it names none; -1 for schemes
// other than the web's.
int SchemesOwnPort(const std::string& scheme) {
  if (g_ascii_strcasecmp(scheme.c_str(), "https") == 0) return 443;
  if (g_ascii_strcasecmp(scheme.c_str(), "http") == 0) return 80;
  return -1;
}

// The name the upload goes by on the service: random, as a file of the type
// it is sent as.
std::string RandomVideoName() {
  g_autofree char* uuid = g_uuid_string_random();
  return std::string(uuid) + ".mp4";
}

// One status check. A status token lives about a minute and the checks up to
// three: a check refused for an expired token is made again with a new one.
Result<Json> CheckJob(const AtpClient& client, const XrpcClient& video, const VideoService& service,
                      std::string& token, const std::string& jobId) {
  auto answer = video.Query(kGetJobStatus, {{"jobId", jobId}}, token);
  if (answer.ok() || !answer.error().IsProtocolError("JwtExpired")) return answer;
  auto renewed = StatusToken(client, service);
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

  auto uploadToken = UploadToken(client);
  if (!uploadToken.ok()) return Wrap("failed to get service auth", uploadToken.error());
  // The service is reached over the session's own transport, with the
  // service token as the only credential.
  const XrpcClient video(service.endpoint, client.xrpc().transport());

  auto bytes = ReadWholeFile(resolved->path());
  if (!bytes.ok()) return bytes.error();
  const auto session = client.session();
  const QueryParams owner{{"did", session ? session->did : std::string()}, {"name", RandomVideoName()}};
  // The service takes every upload as MP4, whatever the container.
  auto uploaded = video.ProcedureRaw(kUploadVideo, owner, RawBody{std::move(bytes).value(), "video/mp4"}, *uploadToken);
  if (!uploaded.ok()) return Wrap("video upload failed", uploaded.error());
  const std::string jobId = json_read::Text(json_read::Member(*uploaded, "jobStatus"), "jobId");

  // A refused status token leaves the upload token to try.
  auto statusToken = StatusToken(client, service);
  return AwaitJob(client, video, service, statusToken.ok() ? *statusToken : *uploadToken, jobId);
}

Result<std::string> DidWebOf(const std::string& origin) {
  g_autoptr(GUri) uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri != nullptr ? g_uri_get_host(uri) : nullptr;
  if (host == nullptr || *host == '\0') return Error{"the account server address has no host: " + origin};
  g_autofree char* lowered = g_ascii_strdown(host, -1);
  std::string did = std::string("did:web:") + lowered;
  const int port = g_uri_get_port(uri);
  if (port > 0 && port != SchemesOwnPort(g_uri_get_scheme(uri))) did += "%3A" + std::to_string(port);
  return did;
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
