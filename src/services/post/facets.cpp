#include "services/post/facets.h"

#include <re2/re2.h>

#include <algorithm>
#include <string_view>

#include "services/feed/post_view.h"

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
  const int groupCount = pattern.NumberOfCapturingGroups() + 1;
  size_t position = 0;
  while (position <= text.size() &&
         pattern.Match(text, position, text.size(), RE2::UNANCHORED, groups, groupCount)) {
    const size_t start = static_cast<size_t>(groups[0].data() - text.data());
    const size_t end = start + groups[0].size();
    matches.push_back({start, end, groupCount > 1 ? std::string(groups[1]) : std::string()});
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
  const char first = text[match.start];
  return first == ' ' || first == '\n' ? match.start + 1 : match.start;
}

// `text` less every trailing character that `belongsToSentence` says ends
// the sentence rather than the word.
template <typename Predicate>
std::string_view TrimEnd(std::string_view text, Predicate belongsToSentence) {
  while (!text.empty() && belongsToSentence(text)) text.remove_suffix(1);
  return text;
}

// The sentence's punctuation after a link is not part of it, nor is a
// closing parenthesis that the link did not open: "(veja https://a.example)."
// links to https://a.example.
std::string_view LinkWithoutSentencePunctuation(std::string_view link) {
  return TrimEnd(link, [](std::string_view rest) {
    const char last = rest.back();
    if (std::string_view(".,;:!?\"'").find(last) != std::string_view::npos) return true;
    return last == ')' && std::count(rest.begin(), rest.end(), '(') < std::count(rest.begin(), rest.end(), ')');
  });
}

// Handles never end with a full stop or a hyphen: "@ana.test." names ana.test.
std::string_view HandleWithoutSentencePunctuation(std::string_view handle) {
  return TrimEnd(handle, [](std::string_view rest) { return rest.back() == '.' || rest.back() == '-'; });
}

// A tag's trailing "_" and "-" are punctuation, not part of it.
std::string_view TagWithoutTrailingPunctuation(std::string_view tag) {
  return TrimEnd(tag, [](std::string_view rest) { return rest.back() == '_' || rest.back() == '-'; });
}

constexpr size_t kMostTagCharacters = 64;

size_t CharacterCount(std::string_view utf8) {
  return static_cast<size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

bool IsTag(std::string_view tag) {
  static const RE2 kDigitsOnly(R"(\p{N}+)");
  // RE2 takes its own string view (absl's since 2023), built from the bytes.
  const re2::StringPiece text(tag.data(), tag.size());
  return !tag.empty() && CharacterCount(tag) <= kMostTagCharacters && !RE2::FullMatch(text, kDigitsOnly);
}

std::string ResolveHandle(const AtpClient& client, const std::string& handle) {
  auto answer = client.Query("com.atproto.identity.resolveHandle", {{"handle", handle}});
  return answer.ok() ? json_read::Text(*answer, "did") : std::string();
}

void AddLinks(const std::string& text, Json& facets) {
  static const RE2 kLink(R"(https?://\S+)");
  for (const Match& match : FindAll(kLink, text)) {
    const std::string_view link = LinkWithoutSentencePunctuation(std::string_view(text).substr(match.start, match.end - match.start));
    // At least two characters after the scheme's slashes.
    if (link.size() < link.find("://") + 3 + 2) continue;
    facets.push_back(Facet(match.start, match.start + link.size(),
                           Json{{"$type", "app.bsky.richtext.facet#link"}, {"uri", std::string(link)}}));
  }
}

void AddMentions(const AtpClient& client, const std::string& text, Json& facets) {
  static const RE2 kMention(R"((?:^|\s)@([a-zA-Z0-9.-]+))");
  for (const Match& match : FindAll(kMention, text)) {
    const std::string_view handle = HandleWithoutSentencePunctuation(match.captured);
    if (handle.empty()) continue;
    const std::string did = ResolveHandle(client, std::string(handle));
    if (did.empty()) continue;
    const size_t handleStart = match.end - match.captured.size();
    facets.push_back(Facet(StartAfterSeparator(text, match), handleStart + handle.size(),
                           Json{{"$type", "app.bsky.richtext.facet#mention"}, {"did", did}}));
  }
}

// Tags take letters, marks and digits of any script, "_" and "-".
void AddTags(const std::string& text, Json& facets) {
  static const RE2 kTag(R"((?:^|\s)#([\p{L}\p{M}\p{N}_-]+))");
  for (const Match& match : FindAll(kTag, text)) {
    const std::string_view tag = TagWithoutTrailingPunctuation(match.captured);
    if (!IsTag(tag)) continue;
    const size_t tagStart = match.end - match.captured.size();
    facets.push_back(Facet(StartAfterSeparator(text, match), tagStart + tag.size(),
                           Json{{"$type", "app.bsky.richtext.facet#tag"}, {"tag", std::string(tag)}}));
  }
}

}  // namespace

Json ParseFacets(const AtpClient& client, const std::string& text) {
  Json facets = Json::array();
  AddLinks(text, facets);
  AddMentions(client, text, facets);
  AddTags(text, facets);
  return facets;
}

}  // namespace lumo
