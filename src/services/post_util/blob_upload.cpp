/*
 * Turns a media source into a blob reference that a record can embed. UploadBlob resolves the
 * source to a path, prepares its bytes and hands them to UploadBlobBytes, which sends them and
 * settles the type.
 */
#include "services/post_util/blob_upload.h"

#include "services/post_util/media.h"

namespace lumo {
namespace {

struct Upload {
  std::string bytes;
  std::string mimeType;
};

// The post image, or the file's own bytes when it cannot be prepared.
Result<Upload> PrepareUpload(const std::string& path) {
  auto prepared = CropAndResizeImage(path);
  if (prepared.ok()) {
    const bool reencoded = prepared->reencoded;
    // A re-encoded picture is JPEG whatever its name, so "a.png" becomes image/jpeg. Untouched
    // bytes keep the type of their extension.
    return Upload{std::move(prepared->bytes), reencoded ? "image/jpeg" : BlobTypeForPath(path)};
  }
  auto file = ReadWholeFile(path);
  if (!file.ok()) return file.error();
  return Upload{std::move(file).value(), BlobTypeForPath(path)};
}

}  // namespace

Result<Json> UploadBlob(const AtpClient& client, const std::string& source) {
  // This must outlive PrepareUpload, which reads from its path.
  auto resolved = ResolvePathOrDataURL(source);
  if (!resolved.ok()) return resolved.error();

  auto upload = PrepareUpload(resolved->path());
  if (!upload.ok()) return upload.error();
  return UploadBlobBytes(client, std::move(upload->bytes), upload->mimeType);
}

Result<Json> UploadBlobBytes(const AtpClient& client, std::string bytes, const std::string& mimeType) {
  auto answer = client.ProcedureRaw("com.atproto.repo.uploadBlob", RawBody{std::move(bytes), "*/*"});
  if (!answer.ok()) return answer.error();
  if (!answer->is_object() || !answer->contains("blob") || !(*answer)["blob"].is_object()) {
    return Error{"uploadBlob answered without a blob"};
  }
  Json blob = std::move((*answer)["blob"]);
  blob["mimeType"] = mimeType;
  return blob;
}

}  // namespace lumo
