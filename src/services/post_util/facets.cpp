/*
 * Finds links, mentions and hashtags in a post's text and describes each as a rich text facet.
 * FindAll supplies byte ranges, which is the unit facets use, so no character counting is needed.
 * Links come first in the result, then mentions, then tags, whatever their order in the text.
 */
#include "services/post_util/facets.h"

#include <re2/re2.h>

#include <functional>

#include "services/post_view.h"

namespace lumo {
namespace {

struct Match {
  size_t start;
  size_t end;
  std::string captured;  // the first group, when the pattern has one
};

// Every non-overlapping match of `pattern` in `text`, left to right.
std::vector<Match> FindAll(const RE2& pattern, const std::string& text) {
  std::vector<Match> matches;
  re2::StringPiece groups[2];
  // The extra one is for the whole match. The groups array holds two entries, so a pattern may
  // have at most one capturing group.
  const int groupCount = pattern.NumberOfCapturingGroups() + 1;
  size_t position = 0;
  while (position <= text.size() &&
         pattern.Match(text, position, text.size(), RE2::UNANCHORED, groups, groupCount)) {
    const size_t start = static_cast<size_t>(groups[0].data() - text.data());
    const size_t end = start + groups[0].size();
    matches.push_back({start, end, groupCount > 1 ? std::string(groups[1]) : std::string()});
    // An empty match moves on by one byte, or the loop would find it forever.
    position = end > start ? end : end + 1;
  }
  return matches;
}

Json Facet(size_t start, size_t end, Json feature) {
  return Json{{"index", {{"byteStart", start}, {"byteEnd", end}}},
              {"features", Json::array({std::move(feature)})}};
}

// A mention or tag begins after the one space or line feed that introduced
// it; other whitespace stays inside the facet.
size_t StartAfterSeparator(const std::string& text, const Match& match) {
  // In "hi @bob.com" the match starts at the space, byte 2, and the facet covers bytes 3 to 11. At
  // the start of the text there is no separator to skip.
  const char first = text[match.start];
  return first == ' ' || first == '\n' ? match.start + 1 : match.start;
}

std::string ResolveHandle(const AtpClient& client, const std::string& handle) {
  auto answer = client.Query("com.atproto.identity.resolveHandle", {{"handle", handle}});
  return answer.ok() ? json_read::Text(*answer, "did") : std::string();
}

}  // namespace

Json ParseFacets(const AtpClient& client, const std::string& text) {
  static const RE2 kLink(R"(https?://[^\s]+[^.,;:?!"' \n])");
  static const RE2 kMention(R"((?:^|\s)@([a-zA-Z0-9.-]+))");
  static const RE2 kTag(R"((?i)(?:^|\s)#([a-z0-9_-]+))");

  Json facets = Json::array();
  for (const Match& link : FindAll(kLink, text)) {
    facets.push_back(Facet(link.start, link.end,
                           Json{{"$type", "app.bsky.richtext.facet#link"},
                                {"uri", text.substr(link.start, link.end - link.start)}}));
  }
  for (const Match& mention : FindAll(kMention, text)) {
    const std::string did = ResolveHandle(client, mention.captured);
    // A handle that does not resolve stays plain text, because a mention facet needs a DID.
    if (did.empty()) continue;
    facets.push_back(Facet(StartAfterSeparator(text, mention), mention.end,
                           Json{{"$type", "app.bsky.richtext.facet#mention"}, {"did", did}}));
  }
  for (const Match& tag : FindAll(kTag, text)) {
    facets.push_back(Facet(StartAfterSeparator(text, tag), tag.end,
                           Json{{"$type", "app.bsky.richtext.facet#tag"}, {"tag", tag.captured}}));
  }
  return facets;
}

}  // namespace lumo
