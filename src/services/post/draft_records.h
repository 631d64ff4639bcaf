// Drafts three ways: as the composer hands them over (DraftContent), as the
// network keeps them (app.bsky.draft.defs#draft, which holds the texts, the
// language, who may reply or quote, the quoted post and only references to
// media),
// and as this computer keeps the rest of them (the post a reply answers,
// the media themselves).
#pragma once

#include <optional>
#include <string>

#include "database/db.h"
#include "services/models.h"
#include "util/json_view.h"
#include "util/result.h"

namespace lumo {

// The shape of a draft's identifier: a TID (13 characters of the sortable
// base-32 alphabet).
bool IsDraftId(const std::string& id);

// A draft ready to be kept: the network's draft and what stays here.
struct PreparedDraft {
  Json draft;
  DraftLocalPart local;
};

// The composer's content checked against what a draft may hold, its media
// decoded (data URLs only); refusals are in the user's words. deviceId names
// this installation in the draft.
Result<PreparedDraft> PrepareDraft(const DraftContent& content, const std::string& deviceId);

// A draft view of getDrafts as the page sees it, or nullopt when it has no
// valid identifier. local: what this computer keeps of the draft, if
// anything.
std::optional<DraftDTO> DraftFromView(JsonView view, const std::string& deviceId, const DraftLocalSummary* local);

// The media of a local part, as data URLs under their references.
DraftMediaDTO MediaOfLocalPart(const DraftLocalPart& part);

}  // namespace lumo
