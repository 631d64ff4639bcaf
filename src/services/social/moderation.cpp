#include "services/social/moderation.h"

#include "services/feed/feed.h"
#include "services/repo_records.h"
#include "util/clock.h"

namespace lumo {

using json_read::IsText;
using json_read::Member;

namespace {

constexpr char kBlock[] = "app.bsky.graph.block";
constexpr int kAccountsPerPage = 50;

bool BlocksAccount(const Json& blockRecord, const std::string& did) {
  return IsText(Member(blockRecord, "subject"), did);
}

}  // namespace

Status ModerationService::MuteActor(const std::string& actor) {
  return SendProcedure(clientMgr_, "app.bsky.graph.muteActor", Json{{"actor", actor}});
}

Status ModerationService::UnmuteActor(const std::string& actor) {
  return SendProcedure(clientMgr_, "app.bsky.graph.unmuteActor", Json{{"actor", actor}});
}

Status ModerationService::MuteThread(const std::string& root) {
  return SendProcedure(clientMgr_, "app.bsky.graph.muteThread", Json{{"root", root}});
}

Status ModerationService::UnmuteThread(const std::string& root) {
  return SendProcedure(clientMgr_, "app.bsky.graph.unmuteThread", Json{{"root", root}});
}

// The user's own block records are looked at, not the AppView's list of
// blocks, which may not show a block made a moment ago.
Status ModerationService::BlockActor(const std::string& did) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    bool blocked = false;
    Status walked = WalkOwnRecords(client, kBlock, [&](const Json& record) {
      blocked = BlocksAccount(Member(record, "value"), did);
      return !blocked;
    });
    if (!walked.ok()) return walked;
    if (blocked) return {};
    auto created =
        CreateOwnRecord(client, kBlock, Json{{"$type", kBlock}, {"subject", did}, {"createdAt", CurrentLocalTime()}});
    if (!created.ok()) return created.error();
    return {};
  });
}

Status ModerationService::UnblockActor(const std::string& did) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto keys = OwnRecordKeysWhere(client, kBlock, [&](const Json& value) { return BlocksAccount(value, did); });
    if (!keys.ok()) return keys.error();
    for (const std::string& rkey : *keys) {
      if (Status deleted = DeleteOwnRecord(client, kBlock, rkey); !deleted.ok()) return deleted;
    }
    return {};
  });
}

Result<ProfileListDTO> ModerationService::AccountsPage(const char* nsid, const char* key, const std::string& cursor) {
  return clientMgr_.WithClientResult<ProfileListDTO>([&](const AtpClient& client) -> Result<ProfileListDTO> {
    auto answer = client.QueryDocument(nsid, Params().Add("cursor", cursor).Add("limit", kAccountsPerPage));
    if (!answer.ok()) return answer.error();
    return ProfileList(answer->Root(), key, nullptr);
  });
}

Result<ProfileListDTO> ModerationService::GetMutes(const std::string& cursor) {
  return AccountsPage("app.bsky.graph.getMutes", "mutes", cursor);
}

Result<ProfileListDTO> ModerationService::GetBlocks(const std::string& cursor) {
  return AccountsPage("app.bsky.graph.getBlocks", "blocks", cursor);
}

Status ModerationService::Report(Json subject, const std::string& reasonType, const std::string& reason) {
  Json input{{"reasonType", reasonType}, {"subject", std::move(subject)}};
  if (!reason.empty()) input["reason"] = reason;
  return SendProcedure(clientMgr_, "com.atproto.moderation.createReport", input);
}

Status ModerationService::ReportPost(const std::string& uri, const std::string& cid, const std::string& reasonType,
                                     const std::string& reason) {
  return Report(Json{{"$type", "com.atproto.repo.strongRef"}, {"uri", uri}, {"cid", cid}}, reasonType, reason);
}

Status ModerationService::ReportAccount(const std::string& did, const std::string& reasonType,
                                        const std::string& reason) {
  return Report(Json{{"$type", "com.atproto.admin.defs#repoRef"}, {"did", did}}, reasonType, reason);
}

}  // namespace lumo
