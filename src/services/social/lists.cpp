// SocialService: lists, their members, list mutes and blocks, following a
// whole list, and starter packs.
#include <set>

#include "services/feed/feed.h"
#include "services/repo_records.h"
#include "services/social/social.h"
#include "util/clock.h"

namespace lumo {

using json_read::IsText;
using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kList[] = "app.bsky.graph.list";
constexpr char kListItem[] = "app.bsky.graph.listitem";
constexpr char kListBlock[] = "app.bsky.graph.listblock";
constexpr char kStarterPack[] = "app.bsky.graph.starterpack";
constexpr char kGetList[] = "app.bsky.graph.getList";
constexpr int kListsPerPage = 30;
constexpr int kMembersPerPage = 50;
// The most members getList answers in one page.
constexpr int kMembersPerFollowPage = 100;

ListDTO ListFrom(JsonView view) {
  return ListDTO{Text(view, "uri"),     Text(view, "cid"),         Text(view, "name"),
                 Text(view, "purpose"), Text(view, "description"), Text(Member(view, "creator"), "handle")};
}

StarterPackDTO StarterPackFrom(JsonView view) {
  JsonView record = Member(view, "record");
  return StarterPackDTO{Text(view, "uri"),          Text(view, "cid"),
                        Text(record, "name"),       Text(record, "description"),
                        Text(Member(view, "creator"), "handle"), Text(record, "list")};
}

struct MemberPage {
  // The members that the user does not follow yet, the user left out.
  std::vector<std::string> toFollow;
  std::string cursor;
};

MemberPage MembersToFollowOn(JsonView page, const std::string& sessionDid) {
  MemberPage members{{}, Text(page, "cursor")};
  for (JsonView item : Items(page, "items")) {
    JsonView subject = Member(item, "subject");
    const std::string did = Text(subject, "did");
    if (did.empty() || did == sessionDid || !Text(Member(subject, "viewer"), "following").empty()) continue;
    members.toFollow.push_back(did);
  }
  return members;
}

}  // namespace

Result<ListResponseDTO> SocialService::GetActorLists(const std::string& actor, const std::string& cursor) {
  return clientMgr_.WithClientResult<ListResponseDTO>([&](const AtpClient& client) -> Result<ListResponseDTO> {
    auto answer = client.QueryDocument(
        "app.bsky.graph.getLists", Params().AddAlways("actor", actor).Add("cursor", cursor).Add("limit", kListsPerPage));
    if (!answer.ok()) return answer.error();
    ListResponseDTO result{Text(answer->Root(), "cursor"), std::nullopt};
    for (JsonView view : Items(answer->Root(), "lists")) {
      if (view.IsObject()) Append(result.lists, ListFrom(view));
    }
    return result;
  });
}

Result<ProfileListDTO> SocialService::GetListMembers(const std::string& listUri, const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>([&](const AtpClient& client) -> Result<ProfileListDTO> {
    auto answer = client.QueryDocument(
        kGetList, Params().AddAlways("list", listUri).Add("cursor", cursor).Add("limit", kMembersPerPage));
    if (!answer.ok()) return answer.error();
    return ProfileList(answer->Root(), "items", "subject");
  });
}

Status SocialService::CreateList(const std::string& name, const std::string& purpose,
                                 const std::string& description) {
  auto created = CreateOwnRecordUri(clientMgr_, kList,
                                    Json{{"$type", kList},
                                         {"name", name},
                                         {"purpose", purpose},
                                         {"description", description},
                                         {"createdAt", CurrentLocalTime()}});
  if (!created.ok()) return created.error();
  return {};
}

Status SocialService::EditList(const std::string& listUri, const std::string& name, const std::string& purpose,
                               const std::string& description) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto rkey = OwnRecordKey(client, listUri, kList, "invalid list uri");
    if (!rkey.ok()) return rkey.error();
    auto stored = ReadOwnRecord(client, kList, *rkey);
    if (!stored.ok()) return stored.error();
    Json record = std::move(stored->value);
    if (!record.is_object()) return Error{"failed to unmarshal list: the stored value is not a JSON object"};
    record["$type"] = kList;
    record["name"] = name;
    record["purpose"] = purpose;
    record["description"] = description;
    return PutOwnRecord(client, kList, *rkey, std::move(record), stored->cid);
  });
}

Status SocialService::DeleteList(const std::string& listUri) {
  return DeleteOwnRecordAt(clientMgr_, listUri, kList, "invalid list uri");
}

Result<std::string> SocialService::AddUserToList(const std::string& listUri, const std::string& memberDid) {
  return CreateOwnRecordUri(
      clientMgr_, kListItem,
      Json{{"$type", kListItem}, {"subject", memberDid}, {"list", listUri}, {"createdAt", CurrentLocalTime()}});
}

Status SocialService::RemoveUserFromList(const std::string& listItemUri) {
  return DeleteOwnRecordAt(clientMgr_, listItemUri, kListItem, "invalid listitem uri");
}

Status SocialService::SubscribeList(const std::string& listUri) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto created = CreateOwnRecord(client, kListItem,
                                   Json{{"$type", kListItem},
                                        {"subject", SessionDid(client)},
                                        {"list", listUri},
                                        {"createdAt", CurrentLocalTime()}});
    if (!created.ok()) return created.error();
    return {};
  });
}

Status SocialService::UnsubscribeList(const std::string& listUri) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    const std::string me = SessionDid(client);
    auto keys = OwnRecordKeysWhere(client, kListItem, [&](const Json& value) {
      return IsText(Member(value, "list"), listUri) && IsText(Member(value, "subject"), me);
    });
    if (!keys.ok()) return keys.error();
    for (const std::string& rkey : *keys) {
      if (Status deleted = DeleteOwnRecord(client, kListItem, rkey); !deleted.ok()) return deleted;
    }
    return {};
  });
}

Status SocialService::MuteList(const std::string& listUri) {
  return SendProcedure(clientMgr_, "app.bsky.graph.muteActorList", Json{{"list", listUri}});
}

Status SocialService::UnmuteList(const std::string& listUri) {
  return SendProcedure(clientMgr_, "app.bsky.graph.unmuteActorList", Json{{"list", listUri}});
}

Status SocialService::BlockList(const std::string& listUri) {
  auto created = CreateOwnRecordUri(
      clientMgr_, kListBlock, Json{{"$type", kListBlock}, {"subject", listUri}, {"createdAt", CurrentLocalTime()}});
  if (!created.ok()) return created.error();
  return {};
}

Status SocialService::UnblockList(const std::string& listBlockUri) {
  return DeleteOwnRecordAt(clientMgr_, listBlockUri, kListBlock, "invalid listblock uri");
}

Result<std::vector<std::string>> SocialService::GetMembersToFollow(const std::string& listUri) {
  std::vector<std::string> members;
  std::set<std::string> taken;  // a member listed twice is followed once
  std::set<std::string> cursorsSeen;
  std::string cursor;
  int pages = 0;
  do {
    if (pages++ == kMostMemberPages) {
      return Error{"a leitura dos membros da lista parou após " + std::to_string(kMostMemberPages) + " páginas (" +
                   std::to_string(kMostMemberPages * kMembersPerFollowPage) + " membros) sem chegar ao fim"};
    }
    auto page = clientMgr_.WithClientResult<MemberPage>([&](const AtpClient& client) -> Result<MemberPage> {
      auto answer = client.QueryDocument(
          kGetList, Params().AddAlways("list", listUri).Add("cursor", cursor).Add("limit", kMembersPerFollowPage));
      if (!answer.ok()) return answer.error();
      return MembersToFollowOn(answer->Root(), SessionDid(client));
    });
    if (!page.ok()) return page.error();
    for (std::string& did : page->toFollow) {
      if (taken.insert(did).second) members.push_back(std::move(did));
    }
    cursor = page->cursor;
  } while (!cursor.empty() && cursorsSeen.insert(cursor).second);
  return members;
}

Result<int> SocialService::FollowAllInList(const std::string& listUri) {
  auto members = GetMembersToFollow(listUri);
  if (!members.ok()) return members.error();
  // One follow at a time, each its own call: an expired session is renewed
  // for the rest of the walk, and a follow the server refused is skipped.
  int made = 0;
  for (const std::string& did : *members) {
    if (Follow(did).ok()) ++made;
  }
  return made;
}

Result<StarterPackResponseDTO> SocialService::GetActorStarterPacks(const std::string& actor,
                                                                   const std::string& cursor) {
  return clientMgr_.WithClientResult<StarterPackResponseDTO>(
      [&](const AtpClient& client) -> Result<StarterPackResponseDTO> {
        auto answer = client.QueryDocument(
            "app.bsky.graph.getActorStarterPacks",
            Params().AddAlways("actor", actor).Add("cursor", cursor).Add("limit", kListsPerPage));
        if (!answer.ok()) return answer.error();
        StarterPackResponseDTO result{Text(answer->Root(), "cursor"), std::nullopt};
        for (JsonView view : Items(answer->Root(), "starterPacks")) {
          if (view.IsObject()) Append(result.starterPacks, StarterPackFrom(view));
        }
        return result;
      });
}

Status SocialService::CreateStarterPack(const std::string& name, const std::string& description,
                                        const std::string& listUri) {
  auto created = CreateOwnRecordUri(clientMgr_, kStarterPack,
                                    Json{{"$type", kStarterPack},
                                         {"name", name},
                                         {"description", description},
                                         {"list", listUri},
                                         {"createdAt", CurrentLocalTime()}});
  if (!created.ok()) return created.error();
  return {};
}

Status SocialService::DeleteStarterPack(const std::string& starterPackUri) {
  return DeleteOwnRecordAt(clientMgr_, starterPackUri, kStarterPack, "invalid starterpack uri");
}

}  // namespace lumo
