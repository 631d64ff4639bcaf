// The bridge records: what the services hand the page, key for key.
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

struct VideoEmbedDTO {
  std::string playlist;
  std::string thumbnail;
  std::string alt;
  std::string presentation;
};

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
};

// Also the shape of SearchDTO.
struct FeedDTO {
  std::string cursor;
  JsonList<PostDTO> posts;
};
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

struct NotificationListDTO {
  std::string cursor;
  JsonList<NotificationDTO> notifications;
  // The posts the notifications are about, as they were read for them, each
  // once: the page shows their counts, pictures and viewer state without
  // asking for them again.
  JsonList<PostDTO> posts;
};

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
};

struct ProfileListDTO {
  std::string cursor;
  JsonList<ProfileDTO> profiles;
};

struct SavedFeedDTO {
  std::string uri;
  std::string cid;
  std::string displayName;
  std::string creator;
  bool pinned = false;
};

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

struct FeedGeneratorResponseDTO {
  std::string cursor;
  JsonList<FeedGeneratorDTO> feeds;
};

struct ListDTO {
  std::string uri;
  std::string cid;
  std::string name;
  std::string purpose;
  std::string description;
  std::string creator;
};

struct ListResponseDTO {
  std::string cursor;
  JsonList<ListDTO> lists;
};

struct StarterPackDTO {
  std::string uri;
  std::string cid;
  std::string name;
  std::string description;
  std::string creator;
  std::string listUri;
};

struct StarterPackResponseDTO {
  std::string cursor;
  JsonList<StarterPackDTO> starterPacks;
};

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
};

// One direct message; embedUri and replyToMessageText are left out of the
// JSON when empty.
struct ChatMessageDTO {
  std::string id;
  std::string rev;
  std::string sender;
  std::string text;
  std::string sentAt;
  std::string embedUri;
  std::string replyToMessageText;
};

struct ChatMessagesDTO {
  std::string cursor;
  JsonList<ChatMessageDTO> messages;
};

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

// One muted word or tag; `targets` is written as [] when it has none.
struct MutedWordDTO {
  std::string value;
  std::vector<std::string> targets;
};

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

// Each record as the page receives it.
void WriteJson(JsonWriter& out, const ExternalEmbedDTO& value);
void WriteJson(JsonWriter& out, const VideoEmbedDTO& value);
void WriteJson(JsonWriter& out, const PostDTO& value);
void WriteJson(JsonWriter& out, const FeedDTO& value);
void WriteJson(JsonWriter& out, const NotificationDTO& value);
void WriteJson(JsonWriter& out, const NotificationListDTO& value);
void WriteJson(JsonWriter& out, const ProfileDTO& value);
void WriteJson(JsonWriter& out, const ProfileListDTO& value);
void WriteJson(JsonWriter& out, const SavedFeedDTO& value);
void WriteJson(JsonWriter& out, const FeedGeneratorDTO& value);
void WriteJson(JsonWriter& out, const FeedGeneratorResponseDTO& value);
void WriteJson(JsonWriter& out, const ListDTO& value);
void WriteJson(JsonWriter& out, const ListResponseDTO& value);
void WriteJson(JsonWriter& out, const StarterPackDTO& value);
void WriteJson(JsonWriter& out, const StarterPackResponseDTO& value);
void WriteJson(JsonWriter& out, const ContentFilterDTO& value);
void WriteJson(JsonWriter& out, const MutedWordDTO& value);
void WriteJson(JsonWriter& out, const PreferencesDTO& value);
void WriteJson(JsonWriter& out, const VideoJobStatusDTO& value);
void WriteJson(JsonWriter& out, const ChatConvoDTO& value);
void WriteJson(JsonWriter& out, const ChatMessageDTO& value);
void WriteJson(JsonWriter& out, const ChatMessagesDTO& value);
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

}  // namespace lumo
