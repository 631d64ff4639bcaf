// Converting the network's post views into PostDTO records, the small
// readers of record JSON, and the process-wide DID-to-handle cache.
// Nothing here fails: unreadable input gives the empty result.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "services/models.h"
#include "util/json_view.h"

namespace lumo {

// Null when the view is absent or not an object.
std::optional<PostDTO> ParsePostView(JsonView view);

std::string ParseFeedPost(JsonView record);
std::string ParseRepostSubjectURI(JsonView record);
std::optional<ExternalEmbedDTO> ExtractExternalFromRecord(JsonView record);

struct ReplyMeta {
  bool isReply = false;
  std::string parentUri;
  std::string parentDid;
};
ReplyMeta ExtractReplyMetaFromRecord(JsonView record);
std::string ExtractVideoAltFromRecord(JsonView record);

// An actor's verification state (the "verification" of its profile view):
// each mark is set only where its status says "valid".
struct VerificationMarks {
  bool verified = false;
  bool trustedVerifier = false;
};
VerificationMarks ReadVerificationMarks(JsonView actor);

// The valid verifications of an actor, in the network's order (oldest
// first); null when it has none or its verification state is not valid.
JsonList<VerificationDTO> ReadValidVerifications(JsonView actor);

// The handle cache: readers never wait, not even for a writer.
void CacheDID(const std::string& did, const std::string& handle);
std::pair<std::string, bool> GetHandleForDID(const std::string& did);


}  // namespace lumo
