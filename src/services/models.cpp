#include "services/models.h"

namespace lumo {
namespace {

void PutUnlessEmpty(Json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

}  // namespace

void to_json(Json& out, const ExternalEmbedDTO& value) {
  out = Json{{"uri", value.uri}, {"title", value.title}, {"description", value.description},
             {"thumb", value.thumb}};
}

void to_json(Json& out, const VideoEmbedDTO& value) {
  out = Json{{"playlist", value.playlist}, {"thumbnail", value.thumbnail}, {"alt", value.alt},
             {"presentation", value.presentation}};
}

void to_json(Json& out, const PostDTO& value) {
  out = Json::object();
  out["uri"] = value.uri;
  out["cid"] = value.cid;
  out["authorName"] = value.authorName;
  out["authorHandle"] = value.authorHandle;
  out["authorDid"] = value.authorDid;
  out["text"] = value.text;
  out["createdAt"] = value.createdAt;
  out["replyCount"] = value.replyCount;
  out["repostCount"] = value.repostCount;
  out["likeCount"] = value.likeCount;
  out["isReply"] = value.isReply;
  out["replyToAuthor"] = value.replyToAuthor;
  out["replyToUri"] = value.replyToUri;
  out["rootAuthor"] = value.rootAuthor;
  out["rootUri"] = value.rootUri;
  out["parentPost"] = value.parentPost;
  out["repostedBy"] = value.repostedBy;
  out["quotePost"] = value.quotePost;
  out["imageAlts"] = value.imageAlts;
  out["external"] = value.external;
  out["video"] = value.video;
  out["hasMedia"] = value.hasMedia;
  out["viewerLike"] = value.viewerLike;
  out["viewerRepost"] = value.viewerRepost;
  out["viewerBookmark"] = value.viewerBookmark;
}

void to_json(Json& out, const FeedDTO& value) {
  out = Json{{"cursor", value.cursor}, {"posts", value.posts}};
}

void to_json(Json& out, const NotificationDTO& value) {
  out = Json::object();
  out["uri"] = value.uri;
  out["cid"] = value.cid;
  out["authorName"] = value.authorName;
  out["authorHandle"] = value.authorHandle;
  out["reason"] = value.reason;
  out["indexedAt"] = value.indexedAt;
  out["text"] = value.text;
  out["reasonSubject"] = value.reasonSubject;
  out["hasMedia"] = value.hasMedia;
  out["video"] = value.video;
  PutUnlessEmpty(out, "quoteAuthorName", value.quoteAuthorName);
  PutUnlessEmpty(out, "quoteAuthorHandle", value.quoteAuthorHandle);
  PutUnlessEmpty(out, "quoteText", value.quoteText);
  PutUnlessEmpty(out, "quoteUri", value.quoteUri);
}

void to_json(Json& out, const NotificationListDTO& value) {
  out = Json{{"cursor", value.cursor}, {"notifications", value.notifications}};
}

void to_json(Json& out, const ProfileDTO& value) {
  out = Json::object();
  out["did"] = value.did;
  out["handle"] = value.handle;
  out["displayName"] = value.displayName;
  out["description"] = value.description;
  out["followersCount"] = value.followersCount;
  out["followsCount"] = value.followsCount;
  out["postsCount"] = value.postsCount;
  out["viewerFollowing"] = value.viewerFollowing;
  out["viewerFollowedBy"] = value.viewerFollowedBy;
  out["viewerMuted"] = value.viewerMuted;
  out["viewerBlocking"] = value.viewerBlocking;
  out["viewerBlockedBy"] = value.viewerBlockedBy;
  out["pinnedPostUri"] = value.pinnedPostUri;
  out["isMe"] = value.isMe;
}

void to_json(Json& out, const ProfileListDTO& value) {
  out = Json{{"cursor", value.cursor}, {"profiles", value.profiles}};
}

void to_json(Json& out, const SavedFeedDTO& value) {
  out = Json{{"uri", value.uri}, {"cid", value.cid}, {"displayName", value.displayName},
             {"creator", value.creator}, {"pinned", value.pinned}};
}

void to_json(Json& out, const FeedGeneratorDTO& value) {
  out = Json{{"uri", value.uri}, {"cid", value.cid}, {"did", value.did},
             {"creator", value.creator}, {"displayName", value.displayName},
             {"description", value.description}, {"likeCount", value.likeCount},
             {"avatar", value.avatar}};
}

void to_json(Json& out, const FeedGeneratorResponseDTO& value) {
  out = Json{{"cursor", value.cursor}, {"feeds", value.feeds}};
}

void to_json(Json& out, const ContentFilterDTO& value) {
  out = Json{{"labelerDid", value.labelerDid}, {"label", value.label},
             {"visibility", value.visibility}};
}

void to_json(Json& out, const MutedWordDTO& value) {
  out = Json::object();
  out["value"] = value.value;
  out["targets"] = value.targets;
}

void to_json(Json& out, const PreferencesDTO& value) {
  out = Json::object();
  out["adultContentEnabled"] = value.adultContentEnabled;
  out["contentFilters"] = value.contentFilters;
  out["mutedWords"] = value.mutedWords;
  out["pinnedFeeds"] = value.pinnedFeeds;
  out["savedFeeds"] = value.savedFeeds;
  out["threadSort"] = value.threadSort;
  out["threadPrioritizeFollowed"] = value.threadPrioritizeFollowed;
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
