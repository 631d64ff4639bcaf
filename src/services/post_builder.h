// Writing on the user's behalf: publishing posts and quotes, and the small
// actions on a post shown in a list (like, repost, bookmark, delete, hide a
// reply).
#pragma once

#include <string>
#include <vector>

#include "services/bsky_client.h"

namespace lumo {

class PostBuilderService {
 public:
  explicit PostBuilderService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  // A new post, or a reply when both replyUri and replyCid are given, with
  // images (each with its description) or else a video. Result: the
  // createRecord answer (uri, cid, …). threadgate: "", "everyone", "nobody",
  // "following" or "mentioned".
  Result<Json> CreatePost(const std::string& text, const std::string& replyUri,
                          const std::string& replyCid, const std::vector<std::string>& imagePaths,
                          const std::vector<std::string>& altTexts, const std::string& videoPath,
                          const std::string& videoAlt, const std::string& linkUrl,
                          const std::string& lang, const std::string& threadgate);
  // A post embedding the quoted one, with images or a video if given.
  Result<Json> QuotePost(const std::string& text, const std::string& quotedUri,
                         const std::string& quotedCid, const std::vector<std::string>& imagePaths,
                         const std::vector<std::string>& altTexts, const std::string& videoPath,
                         const std::string& videoAlt, const std::string& lang,
                         const std::string& threadgate);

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
  // Writes the reply gate of a new post; "invalid post uri" or the server's error.
  Status createThreadgate(const AtpClient& client, const std::string& postUri,
                          const std::string& choice) const;

  void GateIfAsked(const AtpClient& client, const Json& created, const std::string& choice) const;
  Result<std::string> CreateSubjectRecord(const char* collection, const std::string& uri,
                                          const std::string& cid);
  Status DeleteOwnRecord(const char* collection, const std::string& rkey);

  BSkyClient& clientMgr_;
};

}  // namespace lumo
