#include "services/feed/post_view.h"

#include <atomic>
#include <map>
#include <memory>

#include "util/at_uri.h"

namespace lumo {
using json_read::IsType;
using json_read::Member;
using json_read::Path;
using json_read::Text;

namespace {

constexpr char kImagesView[] = "app.bsky.embed.images#view";
constexpr char kVideoView[] = "app.bsky.embed.video#view";
constexpr char kExternalView[] = "app.bsky.embed.external#view";
constexpr char kRecordView[] = "app.bsky.embed.record#view";
constexpr char kRecordWithMediaView[] = "app.bsky.embed.recordWithMedia#view";
constexpr char kViewRecord[] = "app.bsky.embed.record#viewRecord";
constexpr char kViewDetached[] = "app.bsky.embed.record#viewDetached";
constexpr char kNoDescription[] = "(imagem sem descrição)";
constexpr char kValidStatus[] = "valid";

// Copy-on-write map: a reader takes the current snapshot without locking;
// a writer publishes a new one.
using HandleMap = std::map<std::string, std::string>;
std::atomic<std::shared_ptr<const HandleMap>>& HandleCache() {
  static std::atomic<std::shared_ptr<const HandleMap>> cache{std::make_shared<const HandleMap>()};
  return cache;
}

std::string DisplayName(JsonView author) { return Text(author, "displayName"); }

// The video embed of a post's record: its own, or the media of a record
// with media.
JsonView RecordVideoEmbed(JsonView record) {
  JsonView embed = Member(record, "embed");
  return Member(embed, "video").IsObject() ? embed : Member(embed, "media");
}

VideoEmbedDTO VideoFromView(JsonView view, JsonView record) {
  VideoEmbedDTO video{Text(view, "playlist"), Text(view, "thumbnail"), Text(view, "alt"),
                      Text(view, "presentation"), std::nullopt};
  if (video.alt.empty()) video.alt = ExtractVideoAltFromRecord(record);
  for (JsonView caption : json_read::Items(RecordVideoEmbed(record), "captions")) {
    Append(video.captionLanguages, Text(caption, "lang"));
  }
  return video;
}

ImageDTO ImageFromView(JsonView image) {
  return ImageDTO{Text(image, "thumb"), Text(image, "fullsize"), Text(image, "alt")};
}

// The link card of an external view, when it has one.
std::optional<ExternalEmbedDTO> ExternalFromView(JsonView view) {
  JsonView external = Member(view, "external");
  if (!external.IsObject()) return std::nullopt;
  return ExternalEmbedDTO{Text(external, "uri"), Text(external, "title"),
                          Text(external, "description"), Text(external, "thumb")};
}

// The media of the post's own embed: the embed itself, or the media of a
// record with media.
JsonView MediaOf(JsonView embed) {
  return IsType(embed, kRecordWithMediaView) ? Member(embed, "media") : embed;
}

std::shared_ptr<PostDTO> QuotedPost(JsonView viewRecord) {
  auto quoted = std::make_shared<PostDTO>();
  JsonView value = Member(viewRecord, "value");
  JsonView author = Member(viewRecord, "author");
  quoted->text = ParseFeedPost(value);
  quoted->uri = Text(viewRecord, "uri");
  quoted->cid = Text(viewRecord, "cid");
  quoted->authorHandle = Text(author, "handle");
  quoted->authorDid = Text(author, "did");
  quoted->createdAt = Text(viewRecord, "indexedAt");
  quoted->authorName = DisplayName(author);

  for (JsonView embed : json_read::Items(viewRecord, "embeds")) {
    if (IsType(embed, kImagesView)) {
      for (JsonView image : json_read::Items(embed, "images")) {
        const std::string alt = Text(image, "alt");
        Append(quoted->imageAlts, alt.empty() ? std::string(kNoDescription) : alt);
        Append(quoted->images, ImageFromView(image));
      }
      quoted->hasMedia = true;
    } else if (IsType(embed, kVideoView)) {
      quoted->video = VideoFromView(embed, value);
      quoted->hasMedia = true;
    } else if (IsType(embed, kExternalView)) {
      if (auto card = ExternalFromView(embed)) {
        quoted->external = std::move(card);
        quoted->hasMedia = true;
      }
    }
  }
  if (!quoted->external && !value.IsNull()) {
    quoted->external = ExtractExternalFromRecord(value);
    if (quoted->external) quoted->hasMedia = true;
  }
  return quoted;
}

// What a quote embed holds of the quoted post (a view record, or a
// not-found, blocked or detached one), or nothing.
JsonView QuotedRecord(JsonView embed) {
  if (IsType(embed, kRecordView)) return Member(embed, "record");
  if (IsType(embed, kRecordWithMediaView)) return Path(embed, {"record", "record"});
  return JsonView();
}

}  // namespace

void CacheDID(const std::string& did, const std::string& handle) {
  if (did.empty() || handle.empty() || handle.rfind("did:", 0) == 0) return;
  auto& cache = HandleCache();
  auto current = cache.load();
  for (;;) {
    auto found = current->find(did);
    if (found != current->end() && found->second == handle) return;
    auto next = std::make_shared<HandleMap>(*current);
    (*next)[did] = handle;
    if (cache.compare_exchange_weak(current, std::shared_ptr<const HandleMap>(std::move(next)))) {
      return;
    }
  }
}

std::pair<std::string, bool> GetHandleForDID(const std::string& did) {
  auto snapshot = HandleCache().load();
  auto found = snapshot->find(did);
  if (found == snapshot->end()) return {"", false};
  return {found->second, true};
}

std::string ParseFeedPost(JsonView record) { return Text(record, "text"); }

std::string ParseRepostSubjectURI(JsonView record) {
  return Text(Member(record, "subject"), "uri");
}

std::optional<ExternalEmbedDTO> ExtractExternalFromRecord(JsonView record) {
  for (JsonView external : {Path(record, {"embed", "external"}),
                            Path(record, {"embed", "media", "external"})}) {
    if (!Text(external, "uri").empty()) {
      return ExternalEmbedDTO{Text(external, "uri"), Text(external, "title"),
                              Text(external, "description"), ""};
    }
  }
  return std::nullopt;
}

ReplyMeta ExtractReplyMetaFromRecord(JsonView record) {
  const std::string parentUri = Text(Path(record, {"reply", "parent"}), "uri");
  if (parentUri.empty()) return {};
  ReplyMeta meta{true, parentUri, ""};
  if (auto parts = ParseAtUri(parentUri)) meta.parentDid = std::move(parts->authority);
  return meta;
}

std::string ExtractVideoAltFromRecord(JsonView record) {
  std::string alt = Text(Member(record, "embed"), "alt");
  if (alt.empty()) alt = Text(Path(record, {"embed", "media"}), "alt");
  return alt;
}

VerificationMarks ReadVerificationMarks(JsonView actor) {
  JsonView state = Member(actor, "verification");
  return VerificationMarks{Text(state, "verifiedStatus") == kValidStatus,
                           Text(state, "trustedVerifierStatus") == kValidStatus};
}

JsonList<VerificationDTO> ReadValidVerifications(JsonView actor) {
  JsonList<VerificationDTO> valid;
  if (!ReadVerificationMarks(actor).verified) return valid;
  for (JsonView verification : json_read::Items(Member(actor, "verification"), "verifications")) {
    if (!Member(verification, "isValid").IsTrue()) continue;
    Append(valid, VerificationDTO{Text(verification, "issuer"), Text(verification, "issuerHandle"),
                                  Text(verification, "issuerDisplayName"), Text(verification, "createdAt")});
  }
  return valid;
}

std::optional<PostDTO> ParsePostView(JsonView view) {
  if (!view.IsObject()) return std::nullopt;
  JsonView author = Member(view, "author");
  JsonView record = Member(view, "record");
  JsonView embed = Member(view, "embed");
  JsonView media = MediaOf(embed);
  CacheDID(Text(author, "did"), Text(author, "handle"));

  PostDTO post;
  if (IsType(media, kImagesView)) {
    for (JsonView image : json_read::Items(media, "images")) {
      if (std::string alt = Text(image, "alt"); !alt.empty()) Append(post.imageAlts, alt);
      Append(post.images, ImageFromView(image));
    }
  }
  if (JsonView quoted = QuotedRecord(embed); IsType(quoted, kViewRecord)) {
    post.quotePost = QuotedPost(quoted);
  } else if (IsType(quoted, kViewDetached)) {
    post.detachedQuoteUri = Text(quoted, "uri");
  }
  if (IsType(media, kExternalView)) post.external = ExternalFromView(media);
  if (!post.external && !record.IsNull()) post.external = ExtractExternalFromRecord(record);
  if (IsType(media, kVideoView)) post.video = VideoFromView(media, record);

  JsonView viewer = Member(view, "viewer");
  post.viewerLike = Text(viewer, "like");
  post.viewerRepost = Text(viewer, "repost");
  post.quotesDisabled = Member(viewer, "embeddingDisabled").IsTrue();

  post.authorHandle = Text(author, "handle");
  post.authorDid = Text(author, "did");
  const ReplyMeta reply = ExtractReplyMetaFromRecord(record);
  if (reply.isReply) {
    post.isReply = true;
    post.replyToUri = reply.parentUri;
    if (!reply.parentDid.empty() && reply.parentDid == post.authorDid) {
      post.replyToAuthor = post.authorHandle;
    } else if (auto [handle, cached] = GetHandleForDID(reply.parentDid); cached && !handle.empty()) {
      post.replyToAuthor = handle;
    } else {
      post.replyToAuthor = reply.parentDid;
    }
  }

  post.text = ParseFeedPost(record);
  post.hasMedia = post.imageAlts || post.external || post.video || IsType(embed, kImagesView) ||
                  IsType(embed, kRecordWithMediaView);
  post.uri = Text(view, "uri");
  post.cid = Text(view, "cid");
  post.authorName = DisplayName(author);
  const VerificationMarks marks = ReadVerificationMarks(author);
  post.authorVerified = marks.verified;
  post.authorTrustedVerifier = marks.trustedVerifier;
  post.createdAt = Text(view, "indexedAt");
  post.replyCount = json_read::Count(view, "replyCount");
  post.repostCount = json_read::Count(view, "repostCount");
  post.likeCount = json_read::Count(view, "likeCount");
  return post;
}

}  // namespace lumo
