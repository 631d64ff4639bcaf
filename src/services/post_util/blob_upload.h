// Uploading a media source as a blob to the account server.
#pragma once

#include <string>

#include "xrpc/atp_client.h"

namespace lumo {

// Resolves the source, prepares it as a post image and uploads the result;
// what cannot be prepared (a GIF, a video, a picture too large to decode)
// goes up as the file's own bytes, typed by its extension. Result: the blob
// reference, its mimeType set as described. Errors of resolving, of opening
// the file and of the upload come back unchanged. A temporary file made for
// a data URL is gone when this returns or unwinds.
Result<Json> UploadBlob(const AtpClient& client, const std::string& source);

// Uploads bytes already prepared; the blob reference's mimeType is set to
// the given type. Errors of the upload come back unchanged.
Result<Json> UploadBlobBytes(const AtpClient& client, std::string bytes, const std::string& mimeType);

}  // namespace lumo
