#include "services/models.h"

namespace lumo {

void WriteJson(JsonWriter& out, const Json& value) {
  out.Raw(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<LinkChoice> ReadLinkChoice(const Json& value) {
  if (value.is_null()) return LinkChoice::None();
  if (value.is_string()) return LinkChoice(value.get<std::string>());
  if (!value.is_object()) return Error{"a link card must be an address, a card object or null"};
  ExternalEmbedDTO shown;
  const std::pair<const char*, std::string*> fields[] = {
      {"uri", &shown.uri}, {"title", &shown.title}, {"description", &shown.description}, {"thumb", &shown.thumb}};
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("a link card's ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  if (shown.uri.empty()) return Error{"a link card needs its uri"};
  return LinkChoice::Shown(std::move(shown));
}

Result<PostSearchFilter> ReadPostSearchFilter(const Json& value) {
  if (!value.is_object()) return Error{"PostSearchFilter must be a JSON object"};
  PostSearchFilter filter;
  const std::pair<const char*, std::string*> fields[] = {
      {"Query", &filter.Query}, {"Author", &filter.Author}, {"Lang", &filter.Lang},
      {"Sort", &filter.Sort},   {"Since", &filter.Since},   {"Until", &filter.Until},
      {"Cursor", &filter.Cursor},
  };
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("PostSearchFilter.") + key + " must be text"};
    *field = found->get<std::string>();
  }
  return filter;
}

Result<ContentFilterDTO> ReadContentFilter(const Json& value) {
  if (!value.is_object()) return Error{"a content filter must be a JSON object"};
  ContentFilterDTO filter;
  const std::pair<const char*, std::string*> fields[] = {
      {"labelerDid", &filter.labelerDid}, {"label", &filter.label},
      {"visibility", &filter.visibility}};
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("content filter ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  return filter;
}

Result<CaptionSource> ReadCaptionSource(const Json& value) {
  if (!value.is_object()) return Error{"a caption must be a JSON object"};
  CaptionSource caption;
  const std::pair<const char*, std::string*> fields[] = {{"lang", &caption.lang}, {"source", &caption.source}};
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return Error{std::string("caption ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  return caption;
}

namespace {

// A list member of a draft: absent or null is empty; each element read by `read`.
template <typename T, typename Read>
Status ReadDraftList(const Json& value, const char* key, std::vector<T>& into, Read read) {
  auto found = value.find(key);
  if (found == value.end() || found->is_null()) return {};
  if (!found->is_array()) return Error{std::string("a draft's ") + key + " must be a list"};
  for (const Json& each : *found) {
    auto item = read(each);
    if (!item.ok()) return Wrap(std::string("a draft's ") + key, item.error());
    into.push_back(std::move(item).value());
  }
  return {};
}

Result<std::string> ReadDraftText(const Json& value) {
  if (!value.is_string()) return Error{"must be text"};
  return value.get<std::string>();
}

Result<DraftImageSource> ReadDraftImage(const Json& value) {
  if (!value.is_object()) return Error{"an image must be a JSON object"};
  DraftImageSource image;
  const std::pair<const char*, std::string*> fields[] = {{"source", &image.source}, {"alt", &image.alt}};
  for (const auto& [key, field] : fields) {
    auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return Error{std::string("an image's ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  return image;
}

}  // namespace

Result<DraftContent> ReadDraftContent(const Json& value) {
  if (!value.is_object()) return Error{"a draft must be a JSON object"};
  DraftContent content;
  const std::pair<const char*, std::string*> texts[] = {
      {"lang", &content.lang},         {"threadgate", &content.threadgate}, {"videoSource", &content.videoSource},
      {"videoAlt", &content.videoAlt}, {"quoteUri", &content.quoteUri},     {"quoteCid", &content.quoteCid},
      {"replyUri", &content.replyUri}, {"replyCid", &content.replyCid},
  };
  for (const auto& [key, field] : texts) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return Error{std::string("a draft's ") + key + " must be text"};
    *field = found->get<std::string>();
  }
  if (auto allow = value.find("allowQuotes"); allow != value.end() && !allow->is_null()) {
    if (!allow->is_boolean()) return Error{"a draft's allowQuotes must be a boolean"};
    content.allowQuotes = allow->get<bool>();
  }
  if (auto posts = ReadDraftList(value, "posts", content.posts, ReadDraftText); !posts.ok()) return posts.error();
  if (auto images = ReadDraftList(value, "images", content.images, ReadDraftImage); !images.ok()) {
    return images.error();
  }
  if (auto captions = ReadDraftList(value, "captions", content.captions, ReadCaptionSource); !captions.ok()) {
    return captions.error();
  }
  return content;
}

}  // namespace lumo
