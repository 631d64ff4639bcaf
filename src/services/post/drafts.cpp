/*
 * Keeps each draft in two places under one identifier: texts and choices through the network's
 * draft calls, media and reply target in the local store by account. Saving and deleting go to the
 * network first and touch the store only once that succeeds. Listing joins the two by identifier
 * and, if it reached the end, clears local parts whose drafts are gone. The account is read from
 * the client that makes the call, so both halves belong to the same one.
 */
#include "services/post/drafts.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <map>

#include "services/post/draft_records.h"
#include "services/repo_records.h"
#include "util/query_params.h"

namespace lumo {
namespace {

constexpr char kDeviceIdSetting[] = "draftDeviceId";
// The network keeps at most a few hundred drafts an account: 20 pages of 100
// hold them all, while a server that hands out new cursors without end is
// stopped there.
constexpr int kMostDraftPages = 20;
constexpr char kDraftPageSize[] = "100";

Error InvalidDraftId() { return Error{"O rascunho indicado não é válido."}; }

// Wall-clock time, because savedAt is stored and compared again in later runs, where a steady
// clock's readings would mean nothing.
int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Hands each draft view of the account, page by page, to `visit` until it
// returns false or the listing ends; whether the whole listing was read.
Result<bool> WalkDrafts(const AtpClient& client, const std::function<bool(JsonView)>& visit) {
  std::string cursor;
  // At 100 drafts a page, the walk visits at most 2000.
  for (int page = 0; page < kMostDraftPages; ++page) {
    auto answer = client.QueryDocument("app.bsky.draft.getDrafts",
                                       Params().Add("limit", kDraftPageSize).Add("cursor", cursor));
    if (!answer.ok()) return answer.error();
    for (JsonView view : json_read::Items(answer->Root(), "drafts")) {
      // A walk stopped by its visitor also gives true. ListDrafts may read true as a complete list
      // only because its visitor never stops.
      if (!visit(view)) return true;
    }
    std::string next = json_read::Text(answer->Root(), "cursor");
    // A server that repeats the cursor it was given has nothing further to hand out, so this
    // counts as the end.
    if (next.empty() || next == cursor) return true;
    cursor = std::move(next);
  }
  return false;
}

// Whether the network still lists the draft: its update of a draft it no
// longer holds would be dropped without a word.
Result<bool> IsListed(const AtpClient& client, const std::string& draftId) {
  bool found = false;
  auto walked = WalkDrafts(client, [&](JsonView view) {
    // Overwritten at each view, but the walk stops at the match, so a later draft cannot reset it
    // to false.
    found = json_read::Text(view, "id") == draftId;
    return !found;
  });
  if (!walked.ok()) return walked.error();
  return found;
}

Result<std::string> CreateDraft(const AtpClient& client, const Json& draft) {
  auto created = client.Procedure("app.bsky.draft.createDraft", Json{{"draft", draft}});
  if (!created.ok()) return created.error();
  const auto id = created->find("id");
  // The identifier becomes the key of the local part and is later checked by GetDraftMedia and
  // DeleteDraft, so one of the wrong shape is refused here.
  if (id == created->end() || !id->is_string() || !IsDraftId(id->get<std::string>())) {
    return Error{"O servidor não devolveu o rascunho salvo."};
  }
  return id->get<std::string>();
}

}  // namespace

DraftService::DraftService(BSkyClient& clientMgr, DB& db, std::chrono::seconds unlistedGrace)
    : clientMgr_(clientMgr), db_(db), unlistedGrace_(unlistedGrace) {}

Result<std::string> DraftService::SignedInDid() const {
  auto client = clientMgr_.GetClient();
  if (!client.ok()) return client.error();
  std::string did = SessionDid(**client);
  if (did.empty()) return Error{"client not authenticated"};
  return did;
}

Result<std::string> DraftService::DeviceId() {
  // The lock spans both the look-up and the save. Otherwise two first calls could each make a
  // name, and a draft carrying the overwritten one would no longer count as saved here.
  std::lock_guard lock(deviceIdMu_);
  auto stored = db_.GetLocalSetting(kDeviceIdSetting);
  if (!stored.ok()) return stored.error();
  if (stored->has_value() && !(*stored)->empty()) return **stored;
  // GLib allocates this string and g_autofree releases it on return, hence the copy into `id`.
  g_autofree char* made = g_uuid_string_random();
  const std::string id(made);
  if (auto saved = db_.SaveLocalSetting(kDeviceIdSetting, id); !saved.ok()) return saved.error();
  return id;
}

Result<DraftListDTO> DraftService::ListDrafts() {
  auto deviceId = DeviceId();
  if (!deviceId.ok()) return deviceId.error();
  // These three are filled inside the callback but outlive it, because ForgetUnlisted needs them
  // after the listing.
  std::string did;
  std::vector<DraftLocalSummary> kept;
  bool complete = false;
  auto listed = clientMgr_.WithClientResult<DraftListDTO>([&](const AtpClient& client) -> Result<DraftListDTO> {
    did = SessionDid(client);
    // The store is read before the network, so a draft first saved during the walk is not in
    // `kept` and cannot be forgotten for being absent from the list.
    auto local = db_.ListDraftLocalParts(did);
    if (!local.ok()) return local.error();
    kept = std::move(local).value();
    std::map<std::string, const DraftLocalSummary*> keptById;
    // The map points into `kept`, which must not change while the views are being matched.
    for (const DraftLocalSummary& each : kept) keptById[each.draftId] = &each;
    DraftListDTO list;
    auto walked = WalkDrafts(client, [&](JsonView view) {
      const auto here = keptById.find(json_read::Text(view, "id"));
      auto draft = DraftFromView(view, *deviceId, here != keptById.end() ? here->second : nullptr);
      // A view without a valid identifier is left out, and the rest of the list still comes
      // through.
      if (draft) list.drafts.push_back(std::move(*draft));
      return true;
    });
    if (!walked.ok()) return walked.error();
    complete = *walked;
    return list;
  });
  // After a listing cut short at the page limit, drafts beyond it would look deleted and lose
  // their media.
  if (listed.ok() && complete) ForgetUnlisted(did, *listed, kept);
  return listed;
}

// What is kept of drafts the network no longer lists goes with them, unless
// saved too recently for the list to show them yet.
void DraftService::ForgetUnlisted(const std::string& did, const DraftListDTO& listed,
                                  const std::vector<DraftLocalSummary>& kept) {
  // With a grace of 3600 seconds and the time at 10000, the limit is 6400: an unlisted part saved
  // at 6400 goes, one saved at 6401 stays.
  const int64_t before = SecondsNow() - unlistedGrace_.count();
  for (const DraftLocalSummary& each : kept) {
    const bool stillListed = std::any_of(listed.drafts.begin(), listed.drafts.end(),
                                         [&](const DraftDTO& draft) { return draft.id == each.draftId; });
    // A failed deletion is ignored, as the part stays in the store and the next complete listing
    // tries again.
    if (!stillListed && each.savedAt <= before) (void)db_.DeleteDraftLocalPart(did, each.draftId);
  }
}

// Checks and prepares everything before the first draft call, so refused content changes nothing
// on the network. An identifier that is no longer listed leads to a new draft, and the caller must
// go on with the identifier returned.
Result<std::string> DraftService::SaveDraft(const std::string& draftId, const DraftContent& content) {
  if (!draftId.empty() && !IsDraftId(draftId)) return InvalidDraftId();
  auto deviceId = DeviceId();
  if (!deviceId.ok()) return deviceId.error();
  auto prepared = PrepareDraft(content, *deviceId);
  if (!prepared.ok()) return prepared.error();
  std::string did;
  // Tells a draft made by this call from one updated by it; only the former may be deleted again
  // if the local save fails.
  bool created = false;
  auto saved = clientMgr_.WithClientResult<std::string>([&](const AtpClient& client) -> Result<std::string> {
    did = SessionDid(client);
    if (!draftId.empty()) {
      auto listed = IsListed(client, draftId);
      // A failed listing ends the save. Treating it as "not listed" would create a second copy of
      // a draft that still exists.
      if (!listed.ok()) return listed.error();
      if (*listed) {
        auto updated = client.Procedure("app.bsky.draft.updateDraft",
                                        Json{{"draft", Json{{"id", draftId}, {"draft", prepared->draft}}}});
        if (!updated.ok()) return updated.error();
        return draftId;
      }
    }
    created = true;
    return CreateDraft(client, prepared->draft);
  });
  if (!saved.ok()) return saved.error();
  if (auto kept = db_.SaveDraftLocalPart(did, *saved, prepared->local, SecondsNow()); !kept.ok()) {
    // A new draft without its media would be opened as if it had none.
    if (created) {
      (void)clientMgr_.WithClient([&](const AtpClient& client) {
        return AsStatus(client.Procedure("app.bsky.draft.deleteDraft", Json{{"id", *saved}}));
      });
    }
    return Wrap("O rascunho não pôde ser guardado neste computador", kept.error());
  }
  // Saved anew: the one it replaces is gone from the network.
  if (*saved != draftId && !draftId.empty()) (void)db_.DeleteDraftLocalPart(did, draftId);
  return saved;
}

Result<DraftMediaDTO> DraftService::GetDraftMedia(const std::string& draftId) {
  if (!IsDraftId(draftId)) return InvalidDraftId();
  auto did = SignedInDid();
  if (!did.ok()) return did.error();
  auto part = db_.GetDraftLocalPart(*did, draftId);
  if (!part.ok()) return part.error();
  // Nothing kept here is an empty answer rather than an error, as with a draft saved on another
  // computer.
  if (!part->has_value()) return DraftMediaDTO{};
  return MediaOfLocalPart(**part);
}

Status DraftService::DeleteDraft(const std::string& draftId) {
  if (!IsDraftId(draftId)) return InvalidDraftId();
  std::string did;
  Status deleted = clientMgr_.WithClient([&](const AtpClient& client) {
    did = SessionDid(client);
    return AsStatus(client.Procedure("app.bsky.draft.deleteDraft", Json{{"id", draftId}}));
  });
  // If the network refuses, the local part stays, so the draft still listed there keeps its media.
  if (!deleted.ok()) return deleted;
  // A failure here is reported although the network's draft is already gone; a later complete
  // listing can clear the leftover once past the grace.
  return db_.DeleteDraftLocalPart(did, draftId);
}

}  // namespace lumo
