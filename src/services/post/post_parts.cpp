/*
 * Maps a reply choice to a gate's allow rules and back, and reads and checks a video's caption
 * files. AllowRulesFor and ChoiceOfAllowRules share the same rule type strings, so a choice
 * written by one is recognised by the other. ReadCaptions stops at the first caption that fails,
 * so a caller gets either the bytes of all captions or one error.
 */
#include "services/post/post_parts.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "services/media/media.h"

namespace lumo {
namespace {

constexpr char kFollowingRule[] = "app.bsky.feed.threadgate#followingRule";
constexpr char kMentionRule[] = "app.bsky.feed.threadgate#mentionRule";

// What the network takes of a video's captions.
constexpr size_t kMaxCaptions = 20;
constexpr size_t kMaxCaptionBytes = 20000;

std::string CaptionPrefix(size_t number) { return "Legenda " + std::to_string(number) + ": "; }

// A WebVTT file begins with "WEBVTT" (after a byte-order mark, if any),
// followed by the end, a space, a tab or a line break.
bool IsWebVtt(std::string_view bytes) {
  // Only this local view skips the mark; the bytes ReadCaptions returns still hold it.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!bytes.starts_with("WEBVTT")) return false;
  bytes.remove_prefix(6);
  // "WEBVTT" alone passes and "WEBVTTX" does not. The empty test must come first, since bytes[0]
  // needs a byte to read.
  return bytes.empty() || bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\n' || bytes[0] == '\r';
}

}  // namespace

bool IsLanguageTag(const std::string& tag) {
  // The cast matters because isalpha is undefined for negative char values. "pt-BR" passes;
  // "pt_BR" and "1pt" do not.
  if (tag.empty() || tag.size() > 35 || !std::isalpha(static_cast<unsigned char>(tag[0]))) return false;
  return std::all_of(tag.begin(), tag.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

std::optional<Json> AllowRulesFor(const std::string& choice) {
  if (choice == "nobody") return Json::array();
  if (choice == "following") return Json::array({Json{{"$type", kFollowingRule}}});
  if (choice == "mentioned") return Json::array({Json{{"$type", kMentionRule}}});
  return std::nullopt;
}

std::string ChoiceOfAllowRules(JsonView rules) {
  // Null and [] mean opposite things: an empty list falls through to "nobody".
  if (rules.IsNull()) return "everyone";
  std::vector<std::string> types;
  for (JsonView rule : rules) types.push_back(json_read::Text(rule, "$type"));
  if (types.size() == 1 && types[0] == kFollowingRule) return "following";
  if (types.size() == 1 && types[0] == kMentionRule) return "mentioned";
  // A following rule together with a mention rule makes two types, so it also ends here.
  return "nobody";
}

Result<std::vector<std::string>> ReadCaptions(const std::vector<CaptionSource>& captions) {
  if (captions.size() > kMaxCaptions) return Error{"No máximo 20 legendas por vídeo."};
  std::vector<std::string> files;
  for (size_t i = 0; i < captions.size(); ++i) {
    const std::string prefix = CaptionPrefix(i + 1);
    if (!IsLanguageTag(captions[i].lang)) return Error{prefix + "o idioma não é válido."};
    auto resolved = ResolvePathOrDataURL(captions[i].source);
    if (!resolved.ok()) return Wrap(prefix + "o arquivo não pôde ser lido", resolved.error());
    auto bytes = ReadWholeFile(resolved->path());
    if (!bytes.ok()) return Wrap(prefix + "o arquivo não pôde ser lido", bytes.error());
    // Exactly 20000 bytes still passes.
    if (bytes->size() > kMaxCaptionBytes) return Error{prefix + "o arquivo passa de 20000 bytes."};
    if (!IsWebVtt(*bytes)) return Error{prefix + "o arquivo não é WebVTT."};
    files.push_back(std::move(bytes).value());
  }
  return files;
}

}  // namespace lumo
