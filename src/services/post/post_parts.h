// Parts of a post that the composer chooses and that both a publication and
// a draft carry: the language tag, who may reply, whether it may be quoted,
// and the video's caption files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/models.h"
#include "util/json_view.h"
#include "util/result.h"

namespace lumo {

// The postgate's rule that lets nobody quote the post.
inline constexpr char kDisableQuotesRule[] = "app.bsky.feed.postgate#disableRule";

// A language tag's shape: letters first, then letters, digits and hyphens.
bool IsLanguageTag(const std::string& tag);

// The allow rules of a reply gate for the composer's choice: [] for
// "nobody", one following rule for "following", one mention rule for
// "mentioned"; nullopt (no rules: anyone may reply) for anything else.
std::optional<Json> AllowRulesFor(const std::string& choice);

// The composer's choice for allow rules as the network gives them: absent,
// "everyone"; [] or any rules the composer cannot show, "nobody" (which never
// lets more people reply than the rules did); one following or mention rule,
// "following" or "mentioned".
std::string ChoiceOfAllowRules(JsonView rules);

// Each caption's file read and checked (at most 20 WebVTT files of at most
// 20,000 bytes, each in a language named by a tag), before anything is
// uploaded or kept; their bytes, in order.
Result<std::vector<std::string>> ReadCaptions(const std::vector<CaptionSource>& captions);

}  // namespace lumo
