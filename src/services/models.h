// The bridge records: what the services hand the page, key for key. Each is
// written from the list of its members that follows it (kJsonFields, in
// util/json_writer.h): a member added to a record is written once listed.
// Lists that received no element are written as null (std::nullopt); a list
// that must be written as [] even when empty starts as an empty vector.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/json_writer.h"
#include "xrpc/xrpc_client.h"

namespace lumo {

template <typename T>
using JsonList = std::optional<std::vector<T>>;

template <typename T>
void Append(JsonList<T>& list, T value) {
  if (!list) list.emplace();
  list->push_back(std::move(value));
}

struct ExternalEmbedDTO {
  std::string uri;
  std::string title;
  std::string description;
  std::string thumb;
};

template <>
inline constexpr auto kJsonFields<ExternalEmbedDTO> = [] {
  using R = ExternalEmbedDTO;
  return std::tuple(Field("uri", &R::uri), Field("title", &R::title), Field("description", &R::description),
                    Field("thumb", &R::thumb));
}();

struct VideoEmbedDTO {
  std::string playlist;
  std::string thumbnail;
  std::string alt;
  std::string presentation;
  // The languages of the caption files the post's record names, in order.
  JsonList<std::string> captionLanguages;
};

template <>
inline constexpr auto kJsonFields<VideoEmbedDTO> = [] {
  using R = VideoEmbedDTO;
  return std::tuple(Field("playlist", &R::playlist), Field("thumbnail", &R::thumbnail), Field("alt", &R::alt),
                    Field("presentation", &R::presentation), Field("captionLanguages", &R::captionLanguages));
}();

// One attached picture: its small and full-size addresses and its
// description ("" when it has none).
struct ImageDTO {
  std::string thumb;
  std::string fullsize;
  std::string alt;
};

template <>
inline constexpr auto kJsonFields<ImageDTO> = [] {
  using R = ImageDTO;
  return std::tuple(Field("thumb", &R::thumb), Field("fullsize", &R::fullsize), Field("alt", &R::alt));
}();

// One valid verification of an account: who issued it (its current name
// and handle) and when.
struct VerificationDTO {
  std::string issuerDid;
  std::string issuerHandle;
  std::string issuerName;
  std::string createdAt;
};

template <>
inline constexpr auto kJsonFields<VerificationDTO> = [] {
  using R = VerificationDTO;
  return std::tuple(Field("issuerDid", &R::issuerDid), Field("issuerHandle", &R::issuerHandle),
                    Field("issuerName", &R::issuerName), Field("createdAt", &R::createdAt));
}();

struct PostDTO {
  std::string uri;
  std::string cid;
  std::string authorName;
  std::string authorHandle;
  std::string authorDid;
  std::string text;
  std::string createdAt;
  int64_t replyCount = 0;
  int64_t repostCount = 0;
  int64_t likeCount = 0;
  bool isReply = false;
  std::string replyToAuthor;
  std::string replyToUri;
  std::string rootAuthor;
  std::string rootUri;
  std::shared_ptr<PostDTO> parentPost;
  std::string repostedBy;
  std::shared_ptr<PostDTO> quotePost;
  JsonList<std::string> imageAlts;
  std::optional<ExternalEmbedDTO> external;
  std::optional<VideoEmbedDTO> video;
  bool hasMedia = false;
  std::string viewerLike;
  std::string viewerRepost;
  std::string viewerBookmark;
  // Every attached picture, with or without a description (imageAlts keeps
  // only the descriptions).
  JsonList<ImageDTO> images;
  // The post's author lets nobody quote it (the network's
  // viewer.embeddingDisabled).
  bool quotesDisabled = false;
  // The address of the quoted post whose author detached it from this
  // quote; empty when nothing was detached.
  std::string detachedQuoteUri;
  // The author's verification state says valid: verified, and trusted to
  // verify others.
  bool authorVerified = false;
  bool authorTrustedVerifier = false;
};

template <>
inline constexpr auto kJsonFields<PostDTO> = [] {
  using R = PostDTO;
  return std::tuple(Field("uri", &R::uri), Field("cid", &R::cid), Field("authorName", &R::authorName),
                    Field("authorHandle", &R::authorHandle), Field("authorDid", &R::authorDid),
                    Field("text", &R::text), Field("createdAt", &R::createdAt),
                    Field("replyCount", &R::replyCount), Field("repostCount", &R::repostCount),
                    Field("likeCount", &R::likeCount), Field("isReply", &R::isReply),
                    Field("replyToAuthor", &R::replyToAuthor), Field("replyToUri", &R::replyToUri),
                    Field("rootAuthor", &R::rootAuthor), Field("rootUri", &R::rootUri),
                    Field("parentPost", &R::parentPost), Field("repostedBy", &R::repostedBy),
                    Field("quotePost", &R::quotePost), Field("imageAlts", &R::imageAlts),
                    Field("external", &R::external), Field("video", &R::video),
                    Field("hasMedia", &R::hasMedia), Field("viewerLike", &R::viewerLike),
                    Field("viewerRepost", &R::viewerRepost), Field("viewerBookmark", &R::viewerBookmark),
                    Field("images", &R::images), Field("quotesDisabled", &R::quotesDisabled),
                    Field("detachedQuoteUri", &R::detachedQuoteUri), Field("authorVerified", &R::authorVerified),
                    Field("authorTrustedVerifier", &R::authorTrustedVerifier));
}();

// Also the shape of SearchDTO.
struct FeedDTO {
  std::string cursor;
  JsonList<PostDTO> posts;
};

template <>
inline constexpr auto kJsonFields<FeedDTO> = [] {
  using R = FeedDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("posts", &R::posts));
}();

using SearchDTO = FeedDTO;

struct NotificationDTO {
  std::string uri;
  std::string cid;
  std::string authorName;
  std::string authorHandle;
  std::string reason;
  std::string indexedAt;
  std::string text;
  std::string reasonSubject;
  bool hasMedia = false;
  std::optional<VideoEmbedDTO> video;
  // Written only when not empty.
  std::string quoteAuthorName;
  std::string quoteAuthorHandle;
  std::string quoteText;
  std::string quoteUri;
};

template <>
inline constexpr auto kJsonFields<NotificationDTO> = [] {
  using R = NotificationDTO;
  return std::tuple(Field("uri", &R::uri), Field("cid", &R::cid), Field("authorName", &R::authorName),
                    Field("authorHandle", &R::authorHandle), Field("reason", &R::reason),
                    Field("indexedAt", &R::indexedAt), Field("text", &R::text),
                    Field("reasonSubject", &R::reasonSubject), Field("hasMedia", &R::hasMedia),
                    Field("video", &R::video), FieldUnlessEmpty("quoteAuthorName", &R::quoteAuthorName),
                    FieldUnlessEmpty("quoteAuthorHandle", &R::quoteAuthorHandle),
                    FieldUnlessEmpty("quoteText", &R::quoteText), FieldUnlessEmpty("quoteUri", &R::quoteUri));
}();

struct NotificationListDTO {
  std::string cursor;
  JsonList<NotificationDTO> notifications;
  // The posts the notifications are about, as they were read for them, each
  // once: the page shows their counts, pictures and viewer state without
  // asking for them again.
  JsonList<PostDTO> posts;
};

template <>
inline constexpr auto kJsonFields<NotificationListDTO> = [] {
  using R = NotificationListDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("notifications", &R::notifications),
                    Field("posts", &R::posts));
}();

struct ProfileDTO {
  std::string did;
  std::string handle;
  std::string displayName;
  std::string description;
  int64_t followersCount = 0;
  int64_t followsCount = 0;
  int64_t postsCount = 0;
  std::string viewerFollowing;
  std::string viewerFollowedBy;
  bool viewerMuted = false;
  std::string viewerBlocking;
  bool viewerBlockedBy = false;
  std::string pinnedPostUri;
  bool isMe = false;
  // What the user is told of when this account posts: "" (nothing),
  // "posts", or "posts_and_replies".
  std::string viewerActivitySubscription;
  // Whom the account takes such notices from: "followers" (the network's
  // default), "mutuals" or "none".
  std::string allowSubscriptions;
  // As PostDTO's authorVerified and authorTrustedVerifier.
  bool verified = false;
  bool trustedVerifier = false;
  // The valid verifications, oldest first; only a full profile has them.
  JsonList<VerificationDTO> verifiedBy;
};

template <>
inline constexpr auto kJsonFields<ProfileDTO> = [] {
  using R = ProfileDTO;
  return std::tuple(Field("did", &R::did), Field("handle", &R::handle), Field("displayName", &R::displayName),
                    Field("description", &R::description), Field("followersCount", &R::followersCount),
                    Field("followsCount", &R::followsCount), Field("postsCount", &R::postsCount),
                    Field("viewerFollowing", &R::viewerFollowing),
                    Field("viewerFollowedBy", &R::viewerFollowedBy), Field("viewerMuted", &R::viewerMuted),
                    Field("viewerBlocking", &R::viewerBlocking),
                    Field("viewerBlockedBy", &R::viewerBlockedBy), Field("pinnedPostUri", &R::pinnedPostUri),
                    Field("isMe", &R::isMe), Field("viewerActivitySubscription", &R::viewerActivitySubscription),
                    Field("allowSubscriptions", &R::allowSubscriptions), Field("verified", &R::verified),
                    Field("trustedVerifier", &R::trustedVerifier), Field("verifiedBy", &R::verifiedBy));
}();

struct ProfileListDTO {
  std::string cursor;
  JsonList<ProfileDTO> profiles;
};

template <>
inline constexpr auto kJsonFields<ProfileListDTO> = [] {
  using R = ProfileListDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("profiles", &R::profiles));
}();

struct SavedFeedDTO {
  std::string uri;
  std::string cid;
  std::string displayName;
  std::string creator;
  bool pinned = false;
};

template <>
inline constexpr auto kJsonFields<SavedFeedDTO> = [] {
  using R = SavedFeedDTO;
  return std::tuple(Field("uri", &R::uri), Field("cid", &R::cid), Field("displayName", &R::displayName),
                    Field("creator", &R::creator), Field("pinned", &R::pinned));
}();

struct FeedGeneratorDTO {
  std::string uri;
  std::string cid;
  std::string did;
  std::string creator;
  std::string displayName;
  std::string description;
  int64_t likeCount = 0;
  std::string avatar;
};

template <>
inline constexpr auto kJsonFields<FeedGeneratorDTO> = [] {
  using R = FeedGeneratorDTO;
  return std::tuple(Field("uri", &R::uri), Field("cid", &R::cid), Field("did", &R::did),
                    Field("creator", &R::creator), Field("displayName", &R::displayName),
                    Field("description", &R::description), Field("likeCount", &R::likeCount),
                    Field("avatar", &R::avatar));
}();

struct FeedGeneratorResponseDTO {
  std::string cursor;
  JsonList<FeedGeneratorDTO> feeds;
};

template <>
inline constexpr auto kJsonFields<FeedGeneratorResponseDTO> = [] {
  using R = FeedGeneratorResponseDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("feeds", &R::feeds));
}();

struct ListDTO {
  std::string uri;
  std::string cid;
  std::string name;
  std::string purpose;
  std::string description;
  std::string creator;
};

template <>
inline constexpr auto kJsonFields<ListDTO> = [] {
  using R = ListDTO;
  return std::tuple(Field("uri", &R::uri), Field("cid", &R::cid), Field("name", &R::name),
                    Field("purpose", &R::purpose), Field("description", &R::description),
                    Field("creator", &R::creator));
}();

struct ListResponseDTO {
  std::string cursor;
  JsonList<ListDTO> lists;
};

template <>
inline constexpr auto kJsonFields<ListResponseDTO> = [] {
  using R = ListResponseDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("lists", &R::lists));
}();

struct StarterPackDTO {
  std::string uri;
  std::string cid;
  std::string name;
  std::string description;
  std::string creator;
  std::string listUri;
};

template <>
inline constexpr auto kJsonFields<StarterPackDTO> = [] {
  using R = StarterPackDTO;
  return std::tuple(Field("uri", &R::uri), Field("cid", &R::cid), Field("name", &R::name),
                    Field("description", &R::description), Field("creator", &R::creator),
                    Field("listUri", &R::listUri));
}();

struct StarterPackResponseDTO {
  std::string cursor;
  JsonList<StarterPackDTO> starterPacks;
};

template <>
inline constexpr auto kJsonFields<StarterPackResponseDTO> = [] {
  using R = StarterPackResponseDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("starterPacks", &R::starterPacks));
}();

// A video job as the video service reports it. progress is left out of the
// JSON when zero, message and error when empty.
struct VideoJobStatusDTO {
  std::string jobId;
  std::string did;
  std::string state;
  int64_t progress = 0;
  std::string message;
  std::string error;
};

template <>
inline constexpr auto kJsonFields<VideoJobStatusDTO> = [] {
  using R = VideoJobStatusDTO;
  return std::tuple(Field("jobId", &R::jobId), Field("did", &R::did), Field("state", &R::state),
                    FieldUnlessEmpty("progress", &R::progress), FieldUnlessEmpty("message", &R::message),
                    FieldUnlessEmpty("error", &R::error));
}();

// One direct-message conversation. `members` holds every member's handle,
// the signed-in user's included, each followed by one space.
struct ChatConvoDTO {
  std::string id;
  std::string rev;
  std::string members;
  std::string lastMessage;
  int64_t unreadCount = 0;
  // The user muted the conversation: its unread messages count for nothing.
  bool muted = false;
  // "request" while it is a conversation from someone the user does not
  // follow that the user has not accepted; "accepted" otherwise.
  std::string status;
};

template <>
inline constexpr auto kJsonFields<ChatConvoDTO> = [] {
  using R = ChatConvoDTO;
  return std::tuple(Field("id", &R::id), Field("rev", &R::rev), Field("members", &R::members),
                    Field("lastMessage", &R::lastMessage), Field("unreadCount", &R::unreadCount),
                    Field("muted", &R::muted), Field("status", &R::status));
}();

// One direct message; embedUri, replyToMessageText, reactions and
// ownReactions are left out of the JSON when empty.
struct ChatMessageDTO {
  std::string id;
  std::string rev;
  std::string sender;
  std::string text;
  std::string sentAt;
  std::string embedUri;
  std::string replyToMessageText;
  // Its reactions as said, the oldest first: "❤️ de Bob, 👍 de Você".
  std::string reactions;
  // The emoji the user reacted to it with.
  JsonList<std::string> ownReactions;
};

template <>
inline constexpr auto kJsonFields<ChatMessageDTO> = [] {
  using R = ChatMessageDTO;
  return std::tuple(Field("id", &R::id), Field("rev", &R::rev), Field("sender", &R::sender),
                    Field("text", &R::text), Field("sentAt", &R::sentAt),
                    FieldUnlessEmpty("embedUri", &R::embedUri),
                    FieldUnlessEmpty("replyToMessageText", &R::replyToMessageText),
                    FieldUnlessEmpty("reactions", &R::reactions), FieldUnlessEmpty("ownReactions", &R::ownReactions));
}();

struct ChatMessagesDTO {
  std::string cursor;
  JsonList<ChatMessageDTO> messages;
};

template <>
inline constexpr auto kJsonFields<ChatMessagesDTO> = [] {
  using R = ChatMessagesDTO;
  return std::tuple(Field("cursor", &R::cursor), Field("messages", &R::messages));
}();

// What the page asks post search for. Read from JSON, with capitalised keys
// (Query, Author, Lang, Sort, Since, Until, Cursor); empty means "any".
struct PostSearchFilter {
  std::string Query;
  std::string Author;
  std::string Lang;
  std::string Sort;
  std::string Since;
  std::string Until;
  std::string Cursor;
};

// One label preference: what to do with content carrying `label` from the
// labeller `labelerDid` (empty for labels that apply network-wide). The
// page also passes these as arguments.
struct ContentFilterDTO {
  std::string labelerDid;
  std::string label;
  std::string visibility;
};

template <>
inline constexpr auto kJsonFields<ContentFilterDTO> = [] {
  using R = ContentFilterDTO;
  return std::tuple(Field("labelerDid", &R::labelerDid), Field("label", &R::label),
                    Field("visibility", &R::visibility));
}();

// One muted word or tag; `targets` is written as [] when it has none.
struct MutedWordDTO {
  std::string value;
  std::vector<std::string> targets;
};

template <>
inline constexpr auto kJsonFields<MutedWordDTO> = [] {
  using R = MutedWordDTO;
  return std::tuple(Field("value", &R::value), Field("targets", &R::targets));
}();

// The account preferences that the page edits.
struct PreferencesDTO {
  bool adultContentEnabled = false;
  JsonList<ContentFilterDTO> contentFilters;
  JsonList<MutedWordDTO> mutedWords;
  JsonList<std::string> pinnedFeeds;
  JsonList<std::string> savedFeeds;
  std::string threadSort;
  bool threadPrioritizeFollowed = false;
};

template <>
inline constexpr auto kJsonFields<PreferencesDTO> = [] {
  using R = PreferencesDTO;
  return std::tuple(Field("adultContentEnabled", &R::adultContentEnabled),
                    Field("contentFilters", &R::contentFilters), Field("mutedWords", &R::mutedWords),
                    Field("pinnedFeeds", &R::pinnedFeeds), Field("savedFeeds", &R::savedFeeds),
                    Field("threadSort", &R::threadSort),
                    Field("threadPrioritizeFollowed", &R::threadPrioritizeFollowed));
}();

// The sound settings the page shows: every event's name, those that stay
// silent, the volume (0 to 100), and the folder of the user's own pack.
struct SoundSettingsDTO {
  bool enabled = true;
  int64_t volume = 100;
  JsonList<std::string> events;
  JsonList<std::string> mutedEvents;
  std::string userPack;
};

template <>
inline constexpr auto kJsonFields<SoundSettingsDTO> = [] {
  using R = SoundSettingsDTO;
  return std::tuple(Field("enabled", &R::enabled), Field("volume", &R::volume), Field("events", &R::events),
                    Field("mutedEvents", &R::mutedEvents), Field("userPack", &R::userPack));
}();

// Where a list was left: the item's address and the time the list sorts it
// by; both empty for a list never read.
struct ReadingPositionDTO {
  std::string postUri;
  std::string sortAt;
};

template <>
inline constexpr auto kJsonFields<ReadingPositionDTO> = [] {
  using R = ReadingPositionDTO;
  return std::tuple(Field("postUri", &R::postUri), Field("sortAt", &R::sortAt));
}();

// The text read in a picture: trimmed, its lines as recognised, one blank
// line at most between them; empty when the picture shows none.
struct ImageTextDTO {
  std::string text;
};

template <>
inline constexpr auto kJsonFields<ImageTextDTO> = [] {
  using R = ImageTextDTO;
  return std::tuple(Field("text", &R::text));
}();

// A JSON value passed through as it stands.
void WriteJson(JsonWriter& out, const Json& value);

// The link card the composer asks for a new post.
struct LinkChoice {
  enum class Kind {
    kFirstLinkOfText,  // "": the text's first link that gives a card, fetched at publish
    kAddress,          // an address: that page's card, fetched at publish
    kShown,            // a card object: published as the composer showed it
    kNone,             // null: no card (the user removed the preview)
  };
  // A text, as in JSON: an address, or "" for the text's first link.
  LinkChoice(std::string address = {})
      : kind(address.empty() ? Kind::kFirstLinkOfText : Kind::kAddress), address(std::move(address)) {}
  LinkChoice(const char* address) : LinkChoice(std::string(address)) {}
  static LinkChoice None() { return WithKind(Kind::kNone); }
  static LinkChoice Shown(ExternalEmbedDTO card) {
    LinkChoice choice = WithKind(Kind::kShown);
    choice.shown = std::move(card);
    return choice;
  }

  Kind kind;
  std::string address;
  ExternalEmbedDTO shown;

 private:
  static LinkChoice WithKind(Kind kind) {
    LinkChoice choice;
    choice.kind = kind;
    return choice;
  }
};

// A text (empty, or an address), null, or a card object as FetchLinkCard
// gave it (uri non-empty; title, description and thumb text, a missing or
// null one empty); anything else is refused with a text naming it.
Result<LinkChoice> ReadLinkChoice(const Json& value);

// A missing or null key is empty; a value of any other kind than text, or a
// filter that is not an object, is refused with a text naming it.
Result<PostSearchFilter> ReadPostSearchFilter(const Json& value);

// A content filter as the page passes it: an object whose labelerDid, label
// and visibility are text; a missing or null key is empty.
Result<ContentFilterDTO> ReadContentFilter(const Json& value);

// A caption file of a video as the composer passes it: its language and
// its media source (a data URL, or a file's path from a command line).
struct CaptionSource {
  std::string lang;
  std::string source;
};

// An object whose lang and source are text; anything else is refused with a
// text naming it.
Result<CaptionSource> ReadCaptionSource(const Json& value);

template <>
inline constexpr auto kJsonFields<CaptionSource> = [] {
  using R = CaptionSource;
  return std::tuple(Field("lang", &R::lang), Field("source", &R::source));
}();

// A picture of a draft as the composer hands it over: its media source (a
// data URL) and its description.
struct DraftImageSource {
  std::string source;
  std::string alt;
};

// What the composer saves as a draft: the text of every post of its chain,
// the first post's language, reply gate and media, whether its posts may be
// quoted, and the post it quotes or answers (both empty for a new post).
// videoSource is "" without a video.
struct DraftContent {
  std::vector<std::string> posts;
  std::string lang;
  std::string threadgate;
  bool allowQuotes = true;
  std::vector<DraftImageSource> images;
  std::string videoSource;
  std::string videoAlt;
  std::vector<CaptionSource> captions;
  std::string quoteUri;
  std::string quoteCid;
  std::string replyUri;
  std::string replyCid;
};

// An object whose posts is a list of texts, images a list of objects whose
// source and alt are text, captions a list of captions, allowQuotes a
// boolean, and every other key text; a missing or null key is empty (true for
// allowQuotes). Anything else is refused with a text naming it.
Result<DraftContent> ReadDraftContent(const Json& value);

// A picture a draft names: its reference on this computer and its description.
struct DraftImageDTO {
  std::string localRef;
  std::string alt;
};

template <>
inline constexpr auto kJsonFields<DraftImageDTO> = [] {
  using R = DraftImageDTO;
  return std::tuple(Field("localRef", &R::localRef), Field("alt", &R::alt));
}();

// A draft as the list of drafts shows it and the composer opens it.
// threadgate is a reply-gate choice of the composer's; videoRef is "" without
// a video; savedHere tells a draft saved by this installation; mediaMissing
// counts the media it names that this computer does not hold.
struct DraftDTO {
  std::string id;
  std::vector<std::string> posts;
  std::string lang;
  std::string threadgate;
  bool allowQuotes = true;
  std::vector<DraftImageDTO> images;
  std::string videoRef;
  std::string videoAlt;
  std::string quoteUri;
  std::string quoteCid;
  std::string replyUri;
  std::string replyCid;
  std::string createdAt;
  std::string updatedAt;
  bool savedHere = false;
  int64_t mediaMissing = 0;
};

template <>
inline constexpr auto kJsonFields<DraftDTO> = [] {
  using R = DraftDTO;
  return std::tuple(Field("id", &R::id), Field("posts", &R::posts), Field("lang", &R::lang),
                    Field("threadgate", &R::threadgate), Field("allowQuotes", &R::allowQuotes),
                    Field("images", &R::images),
                    Field("videoRef", &R::videoRef), Field("videoAlt", &R::videoAlt),
                    Field("quoteUri", &R::quoteUri), Field("quoteCid", &R::quoteCid),
                    Field("replyUri", &R::replyUri), Field("replyCid", &R::replyCid),
                    Field("createdAt", &R::createdAt), Field("updatedAt", &R::updatedAt),
                    Field("savedHere", &R::savedHere), Field("mediaMissing", &R::mediaMissing));
}();

// The account's drafts, the last saved first.
struct DraftListDTO {
  std::vector<DraftDTO> drafts;
};

template <>
inline constexpr auto kJsonFields<DraftListDTO> = [] {
  using R = DraftListDTO;
  return std::tuple(Field("drafts", &R::drafts));
}();

// A medium of a draft kept on this computer, as a data URL.
struct DraftMediaSourceDTO {
  std::string localRef;
  std::string source;
};

template <>
inline constexpr auto kJsonFields<DraftMediaSourceDTO> = [] {
  using R = DraftMediaSourceDTO;
  return std::tuple(Field("localRef", &R::localRef), Field("source", &R::source));
}();

// The media this computer keeps for a draft: its pictures and video, by the
// references the draft names them with, and the video's caption files.
struct DraftMediaDTO {
  std::vector<DraftMediaSourceDTO> images;
  std::vector<DraftMediaSourceDTO> videos;
  std::vector<CaptionSource> captions;
};

template <>
inline constexpr auto kJsonFields<DraftMediaDTO> = [] {
  using R = DraftMediaDTO;
  return std::tuple(Field("images", &R::images), Field("videos", &R::videos), Field("captions", &R::captions));
}();

}  // namespace lumo
