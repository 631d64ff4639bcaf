// Uploading a media source as a blob to the account server.
#pragma once

#include <string>

#include "xrpc/atp_client.h"

namespace lumo {

// Resolves the source, prepares it as a post image and uploads the result;
// what cannot be prepared (a GIF, a video, a picture too large to decode)
// goes up as the file's own bytes. Either way the upload is typed by its
// content, never by the file's name. Result: the blob reference as
// UploadBlobBytes gives it. Errors of resolving, of opening the file and of
// the upload come back unchanged. A temporary file made for a data URL is
// gone when this returns or unwinds.
Result<Json> UploadBlob(const AtpClient& client, const std::string& source);

// Uploads bytes sent as contentType, the type found in them. The blob
// reference keeps the mimeType the account server answers: the type it found
// in the bytes itself (contentType when it recognises nothing), which is what
// it checks a record's reference against. Errors of the upload come back
// unchanged.
Result<Json> UploadBlobBytes(const AtpClient& client, std::string bytes, const std::string& contentType);

}  // namespace lumo
