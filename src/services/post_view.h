// Converting the network's post views into PostDTO records, the small
// readers of record JSON, and the process-wide DID-to-handle cache.
// Nothing here fails: unreadable input gives the empty result.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "services/models.h"

namespace lumo {

// Null when the view is absent or not an object.
std::optional<PostDTO> ParsePostView(const Json& view);

std::string ParseFeedPost(const Json& record);
std::string ParseRepostSubjectURI(const Json& record);
std::optional<ExternalEmbedDTO> ExtractExternalFromRecord(const Json& record);

struct ReplyMeta {
  bool isReply = false;
  std::string parentUri;
  std::string parentDid;
};
ReplyMeta ExtractReplyMetaFromRecord(const Json& record);
std::string ExtractVideoAltFromRecord(const Json& record);

// The handle cache: readers never wait, not even for a writer.
void CacheDID(const std::string& did, const std::string& handle);
std::pair<std::string, bool> GetHandleForDID(const std::string& did);

// Reading members of network JSON without trusting its shape.
namespace json_read {
// The member, or null when absent or when `object` is not an object.
const Json& Member(const Json& object, const char* key);
const Json& Path(const Json& object, std::initializer_list<const char*> keys);
std::string Text(const Json& object, const char* key);
int64_t Count(const Json& object, const char* key);
// The member when it is an array, else an empty array.
const Json& Items(const Json& object, const char* key);
bool IsType(const Json& object, const char* type);
}  // namespace json_read

}  // namespace lumo
