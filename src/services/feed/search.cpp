#include "services/feed/search.h"

#include "services/feed/feed.h"
#include "services/feed/post_view.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr int kResultsPerPage = 50;

// An account of a search answer; the description only where the answer
// carries one (typeahead answers are basic views without it).
ProfileDTO FoundProfile(JsonView actor, bool withDescription) {
  ProfileDTO profile;
  profile.did = Text(actor, "did");
  profile.handle = Text(actor, "handle");
  profile.displayName = Text(actor, "displayName");
  if (withDescription) profile.description = Text(actor, "description");
  profile.viewerFollowing = Text(Member(actor, "viewer"), "following");
  return profile;
}

ProfileListDTO FoundProfiles(JsonView answer, bool withDescription) {
  ProfileListDTO result{Text(answer, "cursor"), std::nullopt};
  for (JsonView actor : Items(answer, "actors")) {
    if (actor.IsObject()) Append(result.profiles, FoundProfile(actor, withDescription));
  }
  return result;
}

}  // namespace

Result<SearchDTO> SearchService::SearchPosts(const PostSearchFilter& filter) {
  return clientMgr_.WithClientResult<SearchDTO>([&](const AtpClient& client) -> Result<SearchDTO> {
    auto answer = client.QueryDocument("app.bsky.feed.searchPosts", Params()
                                                                .AddAlways("q", filter.Query)
                                                                .Add("author", filter.Author)
                                                                .Add("cursor", filter.Cursor)
                                                                .Add("lang", filter.Lang)
                                                                .Add("since", filter.Since)
                                                                .Add("sort", filter.Sort)
                                                                .Add("until", filter.Until)
                                                                .Add("limit", kResultsPerPage));
    if (!answer.ok()) return answer.error();
    return SearchDTO{Text(answer->Root(), "cursor"), ConvertPostViews(Member(answer->Root(), "posts"))};
  });
}

Result<ProfileListDTO> SearchService::SearchProfiles(const std::string& query,
                                                     const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>(
      [&](const AtpClient& client) -> Result<ProfileListDTO> {
        auto answer = client.QueryDocument(
            "app.bsky.actor.searchActors",
            Params().Add("q", query).Add("cursor", cursor).Add("limit", kResultsPerPage));
        if (!answer.ok()) return answer.error();
        return FoundProfiles(answer->Root(), true);
      });
}

Result<ProfileListDTO> SearchService::SearchProfilesTypeahead(const std::string& query) {
  return clientMgr_.WithClientResult<ProfileListDTO>(
      [&](const AtpClient& client) -> Result<ProfileListDTO> {
        auto answer = client.QueryDocument("app.bsky.actor.searchActorsTypeahead",
                                   Params().Add("q", query).Add("limit", kResultsPerPage));
        if (!answer.ok()) return answer.error();
        ProfileListDTO result = FoundProfiles(answer->Root(), false);
        result.cursor.clear();
        return result;
      });
}

}  // namespace lumo
