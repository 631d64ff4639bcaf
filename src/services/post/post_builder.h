// Writing on the user's behalf: publishing posts and quotes, and the small
// actions on a post shown in a list (like, repost, bookmark, delete, hide a
// reply).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/media/media.h"
#include "services/media/video_upload.h"
#include "services/models.h"
#include "services/session/bsky_client.h"
#include "xrpc/http_transport.h"

namespace lumo {

class PostBuilderService {
 public:
  // video: the service that processes posts' videos. pages: the HTTP client
  // for link cards' pages and pictures, which reaches public addresses only.
  // media: where pictures and videos may come from.
  PostBuilderService(BSkyClient& clientMgr, VideoService video,
                     std::shared_ptr<HttpTransport> pages = std::make_shared<CurlTransport>(Destinations::kPublic),
                     MediaFrom media = MediaFrom::kDataUrlsOnly)
      : clientMgr_(clientMgr), video_(std::move(video)), pages_(std::move(pages)), media_(media) {}

  // A new post, or a reply when both replyUri and replyCid are given, with
  // images (each with its description) or else a video (through the video
  // service, or as a plain blob when that fails), or else the link card the
  // composer chose (LinkChoice: the card it showed, none, an address's, or
  // the text's first link that has one; no card and no error when none can
  // be made). A video carries the caption files given (each a WebVTT file
  // of at most 20,000 bytes, in a language; at most 20, all checked before
  // any upload); they are ignored without a video. Result: the
  // createRecord answer (uri, cid, …), with "threadgateError" the error
  // (util/error_json.h) when the asked reply gate could not be written (the
  // post stays published).
  // threadgate: "", "everyone", "nobody", "following" or "mentioned".
  Result<Json> CreatePost(const std::string& text, const std::string& replyUri,
                          const std::string& replyCid, const std::vector<std::string>& imagePaths,
                          const std::vector<std::string>& altTexts, const std::string& videoPath,
                          const std::string& videoAlt, const LinkChoice& link,
                          const std::string& lang, const std::string& threadgate,
                          const std::vector<CaptionSource>& captions = {});
  // A post embedding the quoted one, with images or a video if given.
  Result<Json> QuotePost(const std::string& text, const std::string& quotedUri,
                         const std::string& quotedCid, const std::vector<std::string>& imagePaths,
                         const std::vector<std::string>& altTexts, const std::string& videoPath,
                         const std::string& videoAlt, const std::string& lang,
                         const std::string& threadgate, const std::vector<CaptionSource>& captions = {});

  // One look at a video job, asked of the account server with the session's
  // own token; nullopt when the answer holds no job status.
  Result<std::optional<VideoJobStatusDTO>> CheckVideoStatus(const std::string& jobId);

  // The card of the page at url, for the composer; needs no session.
  Result<ExternalEmbedDTO> FetchLinkCard(const std::string& url);

  // The new record's AT URI.
  Result<std::string> LikePost(const std::string& uri, const std::string& cid);
  Status UnlikePost(const std::string& likeUri);
  Result<std::string> Repost(const std::string& uri, const std::string& cid);
  Status DeleteRepost(const std::string& repostUri);
  // Saves the post both as a record of the user's and in the network's
  // bookmark list; fails only when neither took it. The bookmark record's AT
  // URI, or "bookmarked_" and the post's CID.
  Result<std::string> BookmarkPost(const std::string& uri, const std::string& cid);
  // Removes the bookmark record (the given one, else the one found for the
  // post) and the network's bookmark; fails when either removal fails.
  Status UnbookmarkPost(const std::string& bookmarkRef, const std::string& postUri);
  Status DeletePost(const std::string& uri);
  Status HideReply(const std::string& rootUri, const std::string& replyUri);

  // Whether others may quote one of the user's posts: the disabling rule is
  // set in (or taken out of) the post's postgate, whose other contents stay.
  Status SetQuotesAllowed(const std::string& postUri, bool allowed);
  // Detaches a quote from one of the user's posts (or, with detached false,
  // reattaches it): the quoting post's address enters (or leaves) the
  // quoted post's postgate.
  Status SetQuoteDetached(const std::string& quotedUri, const std::string& quotingUri, bool detached);

 private:
  // Writes the reply gate of a new post; "invalid post uri" or the server's error.
  Status createThreadgate(const AtpClient& client, const std::string& postUri,
                          const std::string& choice) const;

  // Reads the postgate of the user's post at postUri (a new one when there
  // is none), lets `change` edit it, and writes it back over the one read.
  // A post that is not the user's is refused before anything is asked.
  Status ChangePostgate(const std::string& postUri, const std::function<void(Json& gate)>& change);

  void GateIfAsked(const AtpClient& client, Json& created, const std::string& choice) const;

  // Refuses sources that are not data URLs unless local files are allowed.
  Status CheckMediaFrom(const std::vector<std::string>& imagePaths, const std::string& videoPath,
                        const std::vector<CaptionSource>& captions) const;

  // Null when no card can be made.
  Json LinkCardEmbed(const AtpClient& client, const Json& record, const LinkChoice& link) const;

  BSkyClient& clientMgr_;
  VideoService video_;
  std::shared_ptr<HttpTransport> pages_;
  MediaFrom media_;
};

}  // namespace lumo
