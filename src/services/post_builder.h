// Writing on the user's behalf. For now: the small actions on a post shown
// in a list (like, repost, bookmark, delete, hide a reply).
#pragma once

#include <string>

#include "services/bsky_client.h"

namespace lumo {

class PostBuilderService {
 public:
  explicit PostBuilderService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  // The new record's AT URI.
  Result<std::string> LikePost(const std::string& uri, const std::string& cid);
  Status UnlikePost(const std::string& likeUri);
  Result<std::string> Repost(const std::string& uri, const std::string& cid);
  Status DeleteRepost(const std::string& repostUri);
  // The bookmark record's AT URI, or "bookmarked_" and the post's CID. Never fails.
  Result<std::string> BookmarkPost(const std::string& uri, const std::string& cid);
  // Never fails.
  Status UnbookmarkPost(const std::string& bookmarkRef, const std::string& postUri);
  Status DeletePost(const std::string& uri);
  Status HideReply(const std::string& rootUri, const std::string& replyUri);

 private:
  // Inside the caller's authenticated operation: the source's blob reference
  // (services/post_util/blob_upload.h).
  Result<Json> uploadBlob(const AtpClient& client, const std::string& source) const;

  Result<std::string> CreateSubjectRecord(const char* collection, const std::string& uri,
                                          const std::string& cid);
  Status DeleteOwnRecord(const char* collection, const std::string& rkey);

  BSkyClient& clientMgr_;
};

}  // namespace lumo
