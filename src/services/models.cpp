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

}  // namespace lumo
