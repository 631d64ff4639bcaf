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

}  // namespace lumo
