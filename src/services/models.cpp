#include "services/models.h"

namespace lumo {
namespace {

void WriteUnlessEmpty(JsonWriter& out, std::string_view key, const std::string& value) {
  if (!value.empty()) WriteField(out, key, value);
}

// A page of records: {"cursor": …, "<key>": [...] or null}.
template <typename List>
void WritePage(JsonWriter& out, const std::string& cursor, std::string_view key, const List& items) {
  out.StartObject();
  WriteField(out, "cursor", cursor);
  WriteField(out, key, items);
  out.EndObject();
}

}  // namespace

void WriteJson(JsonWriter& out, const ExternalEmbedDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "title", value.title);
  WriteField(out, "description", value.description);
  WriteField(out, "thumb", value.thumb);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const VideoEmbedDTO& value) {
  out.StartObject();
  WriteField(out, "playlist", value.playlist);
  WriteField(out, "thumbnail", value.thumbnail);
  WriteField(out, "alt", value.alt);
  WriteField(out, "presentation", value.presentation);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const PostDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "cid", value.cid);
  WriteField(out, "authorName", value.authorName);
  WriteField(out, "authorHandle", value.authorHandle);
  WriteField(out, "authorDid", value.authorDid);
  WriteField(out, "text", value.text);
  WriteField(out, "createdAt", value.createdAt);
  WriteField(out, "replyCount", value.replyCount);
  WriteField(out, "repostCount", value.repostCount);
  WriteField(out, "likeCount", value.likeCount);
  WriteField(out, "isReply", value.isReply);
  WriteField(out, "replyToAuthor", value.replyToAuthor);
  WriteField(out, "replyToUri", value.replyToUri);
  WriteField(out, "rootAuthor", value.rootAuthor);
  WriteField(out, "rootUri", value.rootUri);
  WriteField(out, "parentPost", value.parentPost);
  WriteField(out, "repostedBy", value.repostedBy);
  WriteField(out, "quotePost", value.quotePost);
  WriteField(out, "imageAlts", value.imageAlts);
  WriteField(out, "external", value.external);
  WriteField(out, "video", value.video);
  WriteField(out, "hasMedia", value.hasMedia);
  WriteField(out, "viewerLike", value.viewerLike);
  WriteField(out, "viewerRepost", value.viewerRepost);
  WriteField(out, "viewerBookmark", value.viewerBookmark);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const FeedDTO& value) {
  WritePage(out, value.cursor, "posts", value.posts);
}

void WriteJson(JsonWriter& out, const NotificationDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "cid", value.cid);
  WriteField(out, "authorName", value.authorName);
  WriteField(out, "authorHandle", value.authorHandle);
  WriteField(out, "reason", value.reason);
  WriteField(out, "indexedAt", value.indexedAt);
  WriteField(out, "text", value.text);
  WriteField(out, "reasonSubject", value.reasonSubject);
  WriteField(out, "hasMedia", value.hasMedia);
  WriteField(out, "video", value.video);
  WriteUnlessEmpty(out, "quoteAuthorName", value.quoteAuthorName);
  WriteUnlessEmpty(out, "quoteAuthorHandle", value.quoteAuthorHandle);
  WriteUnlessEmpty(out, "quoteText", value.quoteText);
  WriteUnlessEmpty(out, "quoteUri", value.quoteUri);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const NotificationListDTO& value) {
  out.StartObject();
  WriteField(out, "cursor", value.cursor);
  WriteField(out, "notifications", value.notifications);
  WriteField(out, "posts", value.posts);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const ProfileDTO& value) {
  out.StartObject();
  WriteField(out, "did", value.did);
  WriteField(out, "handle", value.handle);
  WriteField(out, "displayName", value.displayName);
  WriteField(out, "description", value.description);
  WriteField(out, "followersCount", value.followersCount);
  WriteField(out, "followsCount", value.followsCount);
  WriteField(out, "postsCount", value.postsCount);
  WriteField(out, "viewerFollowing", value.viewerFollowing);
  WriteField(out, "viewerFollowedBy", value.viewerFollowedBy);
  WriteField(out, "viewerMuted", value.viewerMuted);
  WriteField(out, "viewerBlocking", value.viewerBlocking);
  WriteField(out, "viewerBlockedBy", value.viewerBlockedBy);
  WriteField(out, "pinnedPostUri", value.pinnedPostUri);
  WriteField(out, "isMe", value.isMe);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const ProfileListDTO& value) {
  WritePage(out, value.cursor, "profiles", value.profiles);
}

void WriteJson(JsonWriter& out, const SavedFeedDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "cid", value.cid);
  WriteField(out, "displayName", value.displayName);
  WriteField(out, "creator", value.creator);
  WriteField(out, "pinned", value.pinned);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const FeedGeneratorDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "cid", value.cid);
  WriteField(out, "did", value.did);
  WriteField(out, "creator", value.creator);
  WriteField(out, "displayName", value.displayName);
  WriteField(out, "description", value.description);
  WriteField(out, "likeCount", value.likeCount);
  WriteField(out, "avatar", value.avatar);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const FeedGeneratorResponseDTO& value) {
  WritePage(out, value.cursor, "feeds", value.feeds);
}

void WriteJson(JsonWriter& out, const ListDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "cid", value.cid);
  WriteField(out, "name", value.name);
  WriteField(out, "purpose", value.purpose);
  WriteField(out, "description", value.description);
  WriteField(out, "creator", value.creator);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const ListResponseDTO& value) {
  WritePage(out, value.cursor, "lists", value.lists);
}

void WriteJson(JsonWriter& out, const StarterPackDTO& value) {
  out.StartObject();
  WriteField(out, "uri", value.uri);
  WriteField(out, "cid", value.cid);
  WriteField(out, "name", value.name);
  WriteField(out, "description", value.description);
  WriteField(out, "creator", value.creator);
  WriteField(out, "listUri", value.listUri);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const StarterPackResponseDTO& value) {
  WritePage(out, value.cursor, "starterPacks", value.starterPacks);
}

void WriteJson(JsonWriter& out, const VideoJobStatusDTO& value) {
  out.StartObject();
  WriteField(out, "jobId", value.jobId);
  WriteField(out, "did", value.did);
  WriteField(out, "state", value.state);
  if (value.progress != 0) WriteField(out, "progress", value.progress);
  WriteUnlessEmpty(out, "message", value.message);
  WriteUnlessEmpty(out, "error", value.error);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const ChatConvoDTO& value) {
  out.StartObject();
  WriteField(out, "id", value.id);
  WriteField(out, "rev", value.rev);
  WriteField(out, "members", value.members);
  WriteField(out, "lastMessage", value.lastMessage);
  WriteField(out, "unreadCount", value.unreadCount);
  WriteField(out, "muted", value.muted);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const ChatMessageDTO& value) {
  out.StartObject();
  WriteField(out, "id", value.id);
  WriteField(out, "rev", value.rev);
  WriteField(out, "sender", value.sender);
  WriteField(out, "text", value.text);
  WriteField(out, "sentAt", value.sentAt);
  WriteUnlessEmpty(out, "embedUri", value.embedUri);
  WriteUnlessEmpty(out, "replyToMessageText", value.replyToMessageText);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const ChatMessagesDTO& value) {
  WritePage(out, value.cursor, "messages", value.messages);
}

void WriteJson(JsonWriter& out, const ContentFilterDTO& value) {
  out.StartObject();
  WriteField(out, "labelerDid", value.labelerDid);
  WriteField(out, "label", value.label);
  WriteField(out, "visibility", value.visibility);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const MutedWordDTO& value) {
  out.StartObject();
  WriteField(out, "value", value.value);
  WriteField(out, "targets", value.targets);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const PreferencesDTO& value) {
  out.StartObject();
  WriteField(out, "adultContentEnabled", value.adultContentEnabled);
  WriteField(out, "contentFilters", value.contentFilters);
  WriteField(out, "mutedWords", value.mutedWords);
  WriteField(out, "pinnedFeeds", value.pinnedFeeds);
  WriteField(out, "savedFeeds", value.savedFeeds);
  WriteField(out, "threadSort", value.threadSort);
  WriteField(out, "threadPrioritizeFollowed", value.threadPrioritizeFollowed);
  out.EndObject();
}

void WriteJson(JsonWriter& out, const Json& value) {
  out.Raw(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<LinkChoice> ReadLinkChoice(const Json& value) {
  if (value.is_null()) return LinkChoice::None();
  if (value.is_string()) return LinkChoice(value.get<std::string>());
  if (!value.is_object()) return Error{"a link card must be an address, a card object or null"};
  ExternalEmbedDTO shown;
  const std::pair<const char*, std::string*> fields[] = {
      {"uri", &shown.uri}, {"title", &shown.title}, {"description", &shown.description}, {"thumb", &shown.thumb}};
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("a link card's ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  if (shown.uri.empty()) return Error{"a link card needs its uri"};
  return LinkChoice::Shown(std::move(shown));
}

Result<PostSearchFilter> ReadPostSearchFilter(const Json& value) {
  if (!value.is_object()) return Error{"PostSearchFilter must be a JSON object"};
  PostSearchFilter filter;
  const std::pair<const char*, std::string*> fields[] = {
      {"Query", &filter.Query}, {"Author", &filter.Author}, {"Lang", &filter.Lang},
      {"Sort", &filter.Sort},   {"Since", &filter.Since},   {"Until", &filter.Until},
      {"Cursor", &filter.Cursor},
  };
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("PostSearchFilter.") + key + " must be text"};
    *field = found->get<std::string>();
  }
  return filter;
}

Result<ContentFilterDTO> ReadContentFilter(const Json& value) {
  if (!value.is_object()) return Error{"a content filter must be a JSON object"};
  ContentFilterDTO filter;
  const std::pair<const char*, std::string*> fields[] = {
      {"labelerDid", &filter.labelerDid}, {"label", &filter.label},
      {"visibility", &filter.visibility}};
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("content filter ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  return filter;
}

}  // namespace lumo
