#include "services/media/blob_upload.h"

#include "services/media/media.h"

namespace lumo {
namespace {

struct Upload {
  std::string bytes;
  std::string contentType;
};

// The post image, or the file's own bytes when it cannot be prepared.
Result<Upload> PrepareUpload(const std::string& path) {
  auto prepared = CropAndResizeImage(path);
  if (prepared.ok()) return Upload{std::move(prepared->bytes), std::move(prepared->mimeType)};
  auto file = ReadWholeFile(path);
  if (!file.ok()) return file.error();
  std::string type = MediaTypeOfContent(*file);
  return Upload{std::move(file).value(), std::move(type)};
}

// An answer {"blob": {..., "mimeType": "<type>", ...}}.
bool IsTypedBlob(const Json& answer) {
  if (!answer.is_object()) return false;
  const auto blob = answer.find("blob");
  if (blob == answer.end() || !blob->is_object()) return false;
  const auto type = blob->find("mimeType");
  return type != blob->end() && type->is_string();
}

}  // namespace

Result<Json> UploadBlob(const AtpClient& client, const std::string& source) {
  auto resolved = ResolvePathOrDataURL(source);
  if (!resolved.ok()) return resolved.error();

  auto upload = PrepareUpload(resolved->path());
  if (!upload.ok()) return upload.error();
  return UploadBlobBytes(client, std::move(upload->bytes), upload->contentType);
}

Result<Json> UploadBlobBytes(const AtpClient& client, std::string bytes, const std::string& contentType) {
  auto answer = client.ProcedureRaw("com.atproto.repo.uploadBlob", RawBody{std::move(bytes), contentType});
  if (!answer.ok()) return answer.error();
  if (!IsTypedBlob(*answer)) return Error{"uploadBlob answered without a typed blob"};
  return std::move((*answer)["blob"]);
}

}  // namespace lumo
