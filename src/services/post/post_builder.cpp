#include "services/post/post_builder.h"

#include <vector>

#include "services/feed/feed.h"
#include "services/feed/post_view.h"
#include "services/media/blob_upload.h"
#include "services/media/media.h"
#include "services/post/facets.h"
#include "services/post/link_card.h"
#include "services/post/post_parts.h"
#include "services/repo_records.h"
#include "util/error_json.h"
#include "util/at_uri.h"
#include "util/clock.h"
#include "util/log.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kBookmarks[] = "app.bsky.bookmark";
constexpr char kLike[] = "app.bsky.feed.like";
constexpr char kRepost[] = "app.bsky.feed.repost";
constexpr char kThreadgate[] = "app.bsky.feed.threadgate";
constexpr char kPostgate[] = "app.bsky.feed.postgate";
constexpr char kNotOwnPost[] = "Só é possível controlar as citações dos seus próprios posts.";
constexpr char kNotAPost[] = "O endereço da citação não é de um post.";
// The member of a publication's answer that tells why its reply gate is missing.
constexpr char kThreadgateError[] = "threadgateError";

// The address of the user's bookmark record of the post, looked for page by
// page; empty when there is none.
Result<std::string> FindBookmarkRecord(const AtpClient& client, const std::string& postUri) {
  std::string found;
  Status walked = WalkOwnRecords(client, kBookmarks, [&](const Json& record) {
    if (Text(json_read::Path(record, {"value", "subject"}), "uri") == postUri) found = Text(record, "uri");
    return found.empty();
  });
  if (!walked.ok()) return walked.error();
  return found;
}

constexpr char kPost[] = "app.bsky.feed.post";
constexpr char kAltTextsMismatch[] = "length of imagePaths and altTexts must be identical";
constexpr char kAltTextRequired[] = "Acessibilidade OBRIGATÓRIA: O Alt text";

std::string NumberedImageAltError(size_t number) {
  return std::string(kAltTextRequired) + " (texto alternativo) não pode estar vazio para a imagem " +
         std::to_string(number);
}

std::string PlainImageAltError(size_t) { return std::string(kAltTextRequired) + " não pode estar vazio"; }

Json StrongRef(const std::string& uri, const std::string& cid) { return Json{{"uri", uri}, {"cid", cid}}; }

// A like, repost or bookmark of the post, made now.
Json SubjectRecord(const char* collection, const std::string& uri, const std::string& cid) {
  return Json{{"$type", collection}, {"subject", StrongRef(uri, cid)}, {"createdAt", CurrentLocalTime()}};
}

// A post's own fields: text as given, the time, the language, the facets.
Json PostRecord(const AtpClient& client, const std::string& text, const std::string& lang) {
  Json record{{"$type", kPost}, {"text", text}, {"createdAt", CurrentLocalTime()}};
  if (!lang.empty()) record["langs"] = Json::array({lang});
  if (Json facets = ParseFacets(client, text); facets.is_array() && !facets.empty()) {
    record["facets"] = std::move(facets);
  }
  return record;
}

// The root in the reply of a post record; null when it names none.
template <typename Reading>
Json RootOf(const Reading& record) {
  const auto& root = json_read::Path(record, {"reply", "root"});
  std::string uri = json_read::Text(root, "uri");
  if (uri.empty()) return nullptr;
  return StrongRef(uri, json_read::Text(root, "cid"));
}

// The parent's record as its repository holds it: a post published a moment
// ago (the previous post of a chain) is there before the AppView lists it.
Json RootFromRepository(const AtpClient& client, const std::string& parentUri) {
  const auto parts = ParseAtUri(parentUri);
  if (!parts || !parts->NamesRecord()) return nullptr;
  auto record = client.Query("com.atproto.repo.getRecord", {{"repo", parts->authority},
                                                            {"collection", parts->collection},
                                                            {"rkey", parts->rkey}});
  return record.ok() ? RootOf(json_read::Member(*record, "value")) : Json(nullptr);
}

// The thread's root is the parent's own root when the parent is a reply;
// otherwise, or when the parent cannot be read, the parent itself.
Json ReplyRefs(const AtpClient& client, const std::string& parentUri, const std::string& parentCid) {
  Json root = nullptr;
  auto fetched = client.QueryDocument("app.bsky.feed.getPosts", Params().AddEach("uris", {parentUri}));
  if (fetched.ok()) {
    const JsonView posts = Items(fetched->Root(), "posts");
    const auto first = posts.begin();
    root = first != posts.end() ? RootOf(json_read::Member(*first, "record"))
                                : RootFromRepository(client, parentUri);
  }
  if (root.is_null()) root = StrongRef(parentUri, parentCid);
  return Json{{"root", std::move(root)}, {"parent", StrongRef(parentUri, parentCid)}};
}

struct MediaSources {
  const VideoService& videoService;
  const std::vector<std::string>& imagePaths;
  const std::vector<std::string>& altTexts;
  const std::string& videoPath;
  const std::string& videoAlt;
  const std::vector<CaptionSource>& captions;
};

// The captions uploaded as blobs, in order, for the video embed.
Result<Json> UploadCaptions(const AtpClient& client, const std::vector<CaptionSource>& captions,
                            std::vector<std::string> files) {
  Json uploaded = Json::array();
  for (size_t i = 0; i < files.size(); ++i) {
    auto blob = UploadBlobBytes(client, std::move(files[i]), "text/vtt");
    if (!blob.ok()) return Wrap("failed to upload caption " + std::to_string(i + 1), blob.error());
    uploaded.push_back(Json{{"lang", captions[i].lang}, {"file", std::move(*blob)}});
  }
  return uploaded;
}

// The images, checked and uploaded one at a time, in order.
Result<Json> ImagesEmbed(const AtpClient& client, const MediaSources& sources,
                         std::string (*altError)(size_t)) {
  Json images = Json::array();
  for (size_t i = 0; i < sources.imagePaths.size(); ++i) {
    const size_t number = i + 1;
    if (sources.altTexts[i].empty()) return Error{altError(number)};
    auto blob = UploadBlob(client, sources.imagePaths[i]);
    if (!blob.ok()) return Wrap("failed to upload image " + std::to_string(number), blob.error());
    images.push_back(Json{{"alt", sources.altTexts[i]}, {"image", std::move(*blob)}});
  }
  return Json{{"$type", "app.bsky.embed.images"}, {"images", std::move(images)}};
}

// The video, processed by the video service or, when that fails for any
// reason, uploaded to the account server as a plain blob.
Result<Json> VideoEmbed(const AtpClient& client, const MediaSources& sources) {
  if (sources.videoAlt.empty()) {
    return Error{std::string(kAltTextRequired) + " não pode estar vazio para o vídeo"};
  }
  auto captionFiles = ReadCaptions(sources.captions);
  if (!captionFiles.ok()) return captionFiles.error();
  auto blob = UploadVideo(client, sources.videoService, sources.videoPath);
  if (!blob.ok()) {
    // The cause may hold the address of the request, which names the account.
    LogLine("Video service route failed; uploading the video as a plain blob");
    LogDebug("Video service route failed: " + blob.error().text);
    blob = UploadBlob(client, sources.videoPath);
  }
  if (!blob.ok()) return Wrap("failed to upload video", blob.error());
  Json embed{{"$type", "app.bsky.embed.video"}, {"video", std::move(*blob)}, {"alt", sources.videoAlt}};
  if (captionFiles->empty()) return embed;
  auto captions = UploadCaptions(client, sources.captions, std::move(captionFiles).value());
  if (!captions.ok()) return captions.error();
  embed["captions"] = std::move(*captions);
  return embed;
}

// Images win over a video; null when there is neither.
Result<Json> MediaEmbed(const AtpClient& client, const MediaSources& sources,
                        std::string (*altError)(size_t)) {
  if (!sources.imagePaths.empty()) return ImagesEmbed(client, sources, altError);
  if (!sources.videoPath.empty()) return VideoEmbed(client, sources);
  return Json(nullptr);
}

}  // namespace

Result<Json> PostBuilderService::CreatePost(
    const std::string& text, const std::string& replyUri, const std::string& replyCid,
    const std::vector<std::string>& imagePaths, const std::vector<std::string>& altTexts,
    const std::string& videoPath, const std::string& videoAlt, const LinkChoice& link,
    const std::string& lang, const std::string& threadgate, const std::vector<CaptionSource>& captions) {
  if (imagePaths.size() != altTexts.size()) return Error{kAltTextsMismatch};
  if (auto allowed = CheckMediaFrom(imagePaths, videoPath, captions); !allowed.ok()) return allowed.error();
  // Run again whole, uploads included, when the session had to be refreshed.
  return clientMgr_.WithClientResult<Json>([&](const AtpClient& client) -> Result<Json> {
    Json record = PostRecord(client, text, lang);
    if (!replyUri.empty() && !replyCid.empty()) record["reply"] = ReplyRefs(client, replyUri, replyCid);
    auto media = MediaEmbed(client, {video_, imagePaths, altTexts, videoPath, videoAlt, captions}, NumberedImageAltError);
    if (!media.ok()) return media.error();
    if (!media->is_null()) {
      record["embed"] = std::move(*media);
    } else if (Json card = LinkCardEmbed(client, record, link); !card.is_null()) {
      record["embed"] = std::move(card);
    }
    auto created = CreateOwnRecord(client, kPost, std::move(record));
    if (!created.ok()) return Wrap("failed to create post record", created.error());
    GateIfAsked(client, *created, threadgate);
    return created;
  });
}

Result<Json> PostBuilderService::QuotePost(
    const std::string& text, const std::string& quotedUri, const std::string& quotedCid,
    const std::vector<std::string>& imagePaths, const std::vector<std::string>& altTexts,
    const std::string& videoPath, const std::string& videoAlt, const std::string& lang,
    const std::string& threadgate, const std::vector<CaptionSource>& captions) {
  if (imagePaths.size() != altTexts.size()) return Error{kAltTextsMismatch};
  if (auto allowed = CheckMediaFrom(imagePaths, videoPath, captions); !allowed.ok()) return allowed.error();
  return clientMgr_.WithClientResult<Json>([&](const AtpClient& client) -> Result<Json> {
    Json record = PostRecord(client, text, lang);
    const Json quoted{{"$type", "app.bsky.embed.record"}, {"record", StrongRef(quotedUri, quotedCid)}};
    auto media = MediaEmbed(client, {video_, imagePaths, altTexts, videoPath, videoAlt, captions}, PlainImageAltError);
    if (!media.ok()) return media.error();
    record["embed"] = media->is_null() ? quoted
                                       : Json{{"$type", "app.bsky.embed.recordWithMedia"},
                                              {"record", quoted},
                                              {"media", std::move(*media)}};
    auto created = CreateOwnRecord(client, kPost, std::move(record));
    if (!created.ok()) return created.error();
    GateIfAsked(client, *created, threadgate);
    return created;
  });
}

Status PostBuilderService::CheckMediaFrom(const std::vector<std::string>& imagePaths, const std::string& videoPath,
                                          const std::vector<CaptionSource>& captions) const {
  for (const std::string& image : imagePaths) {
    if (auto allowed = lumo::CheckMediaFrom(media_, image); !allowed.ok()) return allowed;
  }
  for (const CaptionSource& caption : captions) {
    if (auto allowed = lumo::CheckMediaFrom(media_, caption.source); !allowed.ok()) return allowed;
  }
  if (videoPath.empty()) return {};
  return lumo::CheckMediaFrom(media_, videoPath);
}

// The shown card as it is, none, the given address's card; else each
// facet's first link, in order, until one gives a card.
Json PostBuilderService::LinkCardEmbed(const AtpClient& client, const Json& record,
                                       const LinkChoice& link) const {
  switch (link.kind) {
    case LinkChoice::Kind::kShown:
      return ShownLinkPreview(client, link.shown);
    case LinkChoice::Kind::kNone:
      return Json(nullptr);
    case LinkChoice::Kind::kAddress: {
      auto card = GenerateLinkPreview(*pages_, client, link.address);
      return card.ok() ? std::move(*card) : Json(nullptr);
    }
    case LinkChoice::Kind::kFirstLinkOfText:
      break;
  }
  for (const Json& facet : Items(record, "facets")) {
    for (const Json& feature : Items(facet, "features")) {
      if (Text(feature, "$type") != "app.bsky.richtext.facet#link") continue;
      if (auto card = GenerateLinkPreview(*pages_, client, Text(feature, "uri")); card.ok()) {
        return std::move(*card);
      }
      break;
    }
  }
  return Json(nullptr);
}

Result<std::optional<VideoJobStatusDTO>> PostBuilderService::CheckVideoStatus(const std::string& jobId) {
  return clientMgr_.WithClientResult<std::optional<VideoJobStatusDTO>>(
      [&](const AtpClient& client) -> Result<std::optional<VideoJobStatusDTO>> {
        auto answer = client.Query("app.bsky.video.getJobStatus", {{"jobId", jobId}});
        if (!answer.ok()) return answer.error();
        return JobStatusFrom(*answer);
      });
}

Result<ExternalEmbedDTO> PostBuilderService::FetchLinkCard(const std::string& url) {
  return lumo::FetchLinkCard(*pages_, url);
}

Status PostBuilderService::createThreadgate(const AtpClient& client, const std::string& postUri,
                                            const std::string& choice) const {
  const auto rkey = OwnRecordKey(client, postUri, kPost, "invalid post uri");
  if (!rkey.ok()) return rkey.error();
  Json record{{"$type", kThreadgate}, {"post", postUri}, {"createdAt", CurrentLocalTime()}};
  if (auto rules = AllowRulesFor(choice)) record["allow"] = std::move(*rules);
  // The post is new: so is its gate.
  return PutOwnRecord(client, kThreadgate, *rkey, std::move(record), std::nullopt);
}

void PostBuilderService::GateIfAsked(const AtpClient& client, Json& created,
                                     const std::string& choice) const {
  if (choice.empty() || choice == "everyone") return;
  // A gate that cannot be written leaves the post published as it is (a
  // retry would publish it twice); the answer says why the gate is missing.
  if (Status gated = createThreadgate(client, Text(created, "uri"), choice); !gated.ok()) {
    created[kThreadgateError] = DescribeError(gated.error());
  }
}

Result<std::string> PostBuilderService::LikePost(const std::string& uri, const std::string& cid) {
  return CreateOwnRecordUri(clientMgr_, kLike, SubjectRecord(kLike, uri, cid));
}

Result<std::string> PostBuilderService::Repost(const std::string& uri, const std::string& cid) {
  return CreateOwnRecordUri(clientMgr_, kRepost, SubjectRecord(kRepost, uri, cid));
}

Status PostBuilderService::UnlikePost(const std::string& likeUri) {
  return DeleteOwnRecordAt(clientMgr_, likeUri, kLike, "invalid like uri");
}

Status PostBuilderService::DeleteRepost(const std::string& repostUri) {
  return DeleteOwnRecordAt(clientMgr_, repostUri, kRepost, "invalid uri format");
}

// The post the address names by its key, whoever's repository it names: the
// one deleted is the user's own under that key.
Status PostBuilderService::DeletePost(const std::string& uri) {
  auto rkey = RecordKeyOf(uri, "invalid uri format");
  if (!rkey.ok()) return rkey.error();
  return clientMgr_.WithClient([&](const AtpClient& client) { return DeleteOwnRecord(client, kPost, *rkey); });
}

Result<std::string> PostBuilderService::BookmarkPost(const std::string& uri,
                                                     const std::string& cid) {
  return clientMgr_.WithClientResult<std::string>([&](const AtpClient& client) -> Result<std::string> {
    std::string recordUri;
    auto created = CreateOwnRecord(client, kBookmarks, SubjectRecord(kBookmarks, uri, cid), SchemaCheck::kNone);
    if (!created.ok()) {
      LogDebug("[DEBUG BookmarkPost] createRecord error: " + created.error().text);
    } else if (recordUri = Text(*created, "uri"); !recordUri.empty()) {
      LogDebug("[DEBUG BookmarkPost] Created record in app.bsky.bookmark: " + recordUri);
    }
    auto listed = client.Procedure("app.bsky.bookmark.createBookmark", Json{{"uri", uri}, {"cid", cid}});
    // The saved posts are read from both places: one of them is enough.
    if (!created.ok() && !listed.ok()) return created.error();
    return recordUri.empty() ? "bookmarked_" + cid : recordUri;
  });
}

Status PostBuilderService::UnbookmarkPost(const std::string& bookmarkRef,
                                          const std::string& postUri) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto reference = ParseAtUri(bookmarkRef) ? Result<std::string>(bookmarkRef) : FindBookmarkRecord(client, postUri);
    if (!reference.ok()) return reference.error();
    if (!reference->empty()) {
      auto rkey = OwnRecordKey(client, *reference, kBookmarks, "invalid bookmark uri");
      if (!rkey.ok()) return rkey.error();
      if (Status deleted = DeleteOwnRecord(client, kBookmarks, *rkey); !deleted.ok()) return deleted;
    }
    return AsStatus(client.Procedure("app.bsky.bookmark.deleteBookmark", Json{{"uri", postUri}}));
  });
}

// The gate lives in the user's repository under the root's key, whoever
// wrote the root; it is written back only over the gate read (or, when there
// was none, only while there is still none), so that a hide made meanwhile
// is never lost.
Status PostBuilderService::HideReply(const std::string& rootUri, const std::string& replyUri) {
  const auto rootKey = RecordKeyOf(rootUri, "invalid post uri");
  if (!rootKey.ok()) return rootKey.error();
  const std::string& rkey = *rootKey;
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    Json gate;
    std::optional<std::string> swapCid;
    auto stored = ReadOwnRecord(client, kThreadgate, rkey);
    if (stored.ok()) {
      gate = std::move(stored->value);
      swapCid = std::move(stored->cid);
      if (!gate.is_object()) return Error{"the reply gate of " + rootUri + " cannot be read"};
    } else if (stored.error().IsProtocolError("RecordNotFound")) {
      gate = Json{{"$type", kThreadgate}, {"post", rootUri}, {"createdAt", CurrentLocalTime()}};
    } else {
      // A gate that could not be read is never replaced: its rules would be lost.
      return Wrap("failed to read the reply gate", stored.error());
    }

    Json& hidden = gate["hiddenReplies"];
    if (!hidden.is_array()) hidden = Json::array();
    for (const Json& each : hidden) {
      if (each == replyUri) return {};
    }
    hidden.push_back(replyUri);
    return PutOwnRecord(client, kThreadgate, rkey, std::move(gate), swapCid);
  });
}

// The gate lives in the user's repository under the post's key; it is
// written back only over the gate read (or, when there was none, only while
// there is still none), so that a change made meanwhile is never lost.
Status PostBuilderService::ChangePostgate(const std::string& postUri,
                                          const std::function<void(Json& gate)>& change) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    const auto rkey = OwnRecordKey(client, postUri, kPost, kNotOwnPost);
    if (!rkey.ok()) return rkey.error();
    Json gate;
    std::optional<std::string> swapCid;
    auto stored = ReadOwnRecord(client, kPostgate, *rkey);
    if (stored.ok()) {
      gate = std::move(stored->value);
      swapCid = std::move(stored->cid);
      if (!gate.is_object()) return Error{"the postgate of " + postUri + " cannot be read"};
    } else if (stored.error().IsProtocolError("RecordNotFound")) {
      gate = Json{{"$type", kPostgate}, {"post", postUri}, {"createdAt", CurrentLocalTime()}};
    } else {
      // A gate that could not be read is never replaced: its rules would be lost.
      return Wrap("failed to read the postgate", stored.error());
    }
    change(gate);
    return PutOwnRecord(client, kPostgate, *rkey, std::move(gate), swapCid);
  });
}

namespace {

// The list member of a gate, made a list when it is not one.
Json& PostgateList(Json& gate, const char* key) {
  Json& list = gate[key];
  if (!list.is_array()) list = Json::array();
  return list;
}

void DropFromPostgateList(Json& list, const std::function<bool(const Json&)>& matches) {
  list.erase(std::remove_if(list.begin(), list.end(), matches), list.end());
}

}  // namespace

Status PostBuilderService::SetQuotesAllowed(const std::string& postUri, bool allowed) {
  return ChangePostgate(postUri, [allowed](Json& gate) {
    Json& rules = PostgateList(gate, "embeddingRules");
    DropFromPostgateList(rules, [](const Json& rule) { return rule.is_object() && rule.value("$type", "") == kDisableQuotesRule; });
    if (!allowed) rules.push_back(Json{{"$type", kDisableQuotesRule}});
  });
}

Status PostBuilderService::SetQuoteDetached(const std::string& quotedUri, const std::string& quotingUri,
                                            bool detached) {
  const auto quoting = ParseAtUri(quotingUri);
  if (!quoting || !quoting->NamesRecord() || quoting->collection != kPost) return Error{kNotAPost};
  return ChangePostgate(quotedUri, [&](Json& gate) {
    Json& uris = PostgateList(gate, "detachedEmbeddingUris");
    DropFromPostgateList(uris, [&](const Json& uri) { return uri == quotingUri; });
    if (detached) uris.push_back(quotingUri);
  });
}

}  // namespace lumo
