// SocialService: profiles, followers and follows, suggestions, and follow
// records.
#include "services/feed/feed.h"
#include "services/feed/post_view.h"
#include "services/repo_records.h"
#include "services/social/social.h"
#include "util/clock.h"

namespace lumo {

using json_read::Count;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kFollow[] = "app.bsky.graph.follow";
constexpr int kProfilesPerPage = 30;

// Every field of the record, from a full profile view.
ProfileDTO FullProfile(JsonView view, const std::string& sessionDid) {
  ProfileDTO profile = ListedProfile(view);
  profile.followersCount = Count(view, "followersCount");
  profile.followsCount = Count(view, "followsCount");
  profile.postsCount = Count(view, "postsCount");
  JsonView viewer = Member(view, "viewer");
  profile.viewerFollowedBy = Text(viewer, "followedBy");
  profile.viewerMuted = Member(viewer, "muted").IsTrue();
  profile.viewerBlocking = Text(viewer, "blocking");
  profile.viewerBlockedBy = Member(viewer, "blockedBy").IsTrue();
  profile.pinnedPostUri = Text(Member(view, "pinnedPost"), "uri");
  profile.isMe = !sessionDid.empty() && profile.did == sessionDid;
  profile.verifiedBy = ReadValidVerifications(view);
  return profile;
}

}  // namespace

Result<ProfileDTO> SocialService::GetProfile(const std::string& actor) {
  return clientMgr_.WithClientResult<ProfileDTO>([&](const AtpClient& client) -> Result<ProfileDTO> {
    auto answer = client.QueryDocument("app.bsky.actor.getProfile", Params().AddAlways("actor", actor));
    if (!answer.ok()) return answer.error();
    return FullProfile(answer->Root(), SessionDid(client));
  });
}

Result<ProfileListDTO> SocialService::GetFollowers(const std::string& actor, const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>([&](const AtpClient& client) -> Result<ProfileListDTO> {
    auto answer = client.QueryDocument(
        "app.bsky.graph.getFollowers",
        Params().AddAlways("actor", actor).Add("cursor", cursor).Add("limit", kProfilesPerPage));
    if (!answer.ok()) return answer.error();
    return ProfileList(answer->Root(), "followers", nullptr);
  });
}

Result<ProfileListDTO> SocialService::GetFollows(const std::string& actor, const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>([&](const AtpClient& client) -> Result<ProfileListDTO> {
    auto answer = client.QueryDocument(
        "app.bsky.graph.getFollows",
        Params().AddAlways("actor", actor).Add("cursor", cursor).Add("limit", kProfilesPerPage));
    if (!answer.ok()) return answer.error();
    return ProfileList(answer->Root(), "follows", nullptr);
  });
}

Result<ProfileListDTO> SocialService::GetSuggestedFollows() {
  return clientMgr_.WithClientResult<ProfileListDTO>([&](const AtpClient& client) -> Result<ProfileListDTO> {
    auto answer = client.QueryDocument("app.bsky.graph.getSuggestedFollowsByActor",
                                       Params().AddAlways("actor", SessionDid(client)));
    if (!answer.ok()) return answer.error();
    return ProfileList(answer->Root(), "suggestions", nullptr);
  });
}

Status SocialService::SetActivitySubscription(const std::string& did, const std::string& kind) {
  if (kind != "" && kind != "posts" && kind != "posts_and_replies") {
    return Error{"unknown kind of activity subscription: " + kind};
  }
  if (!did.starts_with("did:")) return Error{"not an account's DID: " + did};
  const Json subscription = {{"post", !kind.empty()}, {"reply", kind == "posts_and_replies"}};
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto answer = client.Procedure("app.bsky.notification.putActivitySubscription",
                                   Json{{"subject", did}, {"activitySubscription", subscription}});
    if (!answer.ok()) return answer.error();
    return {};
  });
}

Result<ProfileListDTO> SocialService::GetActivitySubscriptions(const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>([&](const AtpClient& client) -> Result<ProfileListDTO> {
    auto answer = client.QueryDocument("app.bsky.notification.listActivitySubscriptions",
                                       Params().Add("cursor", cursor).Add("limit", kProfilesPerPage));
    if (!answer.ok()) return answer.error();
    return ProfileList(answer->Root(), "subscriptions", nullptr);
  });
}

Status SocialService::Follow(const std::string& did) {
  auto created = CreateOwnRecordUri(
      clientMgr_, kFollow, Json{{"$type", kFollow}, {"subject", did}, {"createdAt", CurrentLocalTime()}});
  if (!created.ok()) return created.error();
  return {};
}

Status SocialService::Unfollow(const std::string& followUri) {
  return DeleteOwnRecordAt(clientMgr_, followUri, kFollow, "invalid follow uri");
}

}  // namespace lumo
