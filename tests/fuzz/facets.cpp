// ParseFacets on any text. Beyond not crashing, every facet must cover a
// non-empty byte range inside the text whose ends fall on UTF-8 character
// boundaries (checked when the text is valid UTF-8, as every text from the
// page is). Handles resolve when their length is even, so that both the
// resolved and the dropped mention are reached.
#include <glib.h>

#include <memory>

#include "fuzz_support.h"
#include "services/post/facets.h"

namespace {

using lumo::fuzz::Broken;

lumo::Result<lumo::HttpResponse> ResolveHandle(const lumo::HttpRequest& request) {
  const size_t at = request.url.find("handle=");
  const std::string handle = at == std::string::npos ? std::string() : request.url.substr(at + 7);
  if (handle.size() % 2 == 1) {
    return lumo::fuzz::JsonAnswer(R"({"error":"InvalidRequest","message":"Unable to resolve handle"})", 400);
  }
  return lumo::fuzz::JsonAnswer(R"({"did":"did:plc:resolved"})");
}

bool StartsCharacter(const std::string& text, size_t offset) {
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

[[noreturn]] void BrokenFacet(const lumo::Json& facet, const std::string& what) {
  Broken("facet " + facet.dump(-1, ' ', false, lumo::Json::error_handler_t::replace) + ": " + what);
}

size_t Offset(const lumo::Json& facet, const char* key) {
  const lumo::Json& value = lumo::json_read::Path(facet, {"index", key});
  if (!value.is_number_unsigned()) BrokenFacet(facet, std::string(key) + " is not a non-negative integer");
  return value.get<size_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto transport = std::make_shared<lumo::fuzz::AnsweringTransport>(ResolveHandle);
  static const lumo::AtpClient client("http://pds.fuzz", transport);

  const std::string text = lumo::fuzz::Bytes(data, size);
  const lumo::Json facets = lumo::ParseFacets(client, text);
  if (!facets.is_array()) Broken("ParseFacets gave no array");

  const bool validText = g_utf8_validate_len(text.data(), text.size(), nullptr);
  for (const lumo::Json& facet : facets) {
    const size_t start = Offset(facet, "byteStart");
    const size_t end = Offset(facet, "byteEnd");
    if (start >= end) BrokenFacet(facet, "empty or reversed range");
    if (end > text.size()) BrokenFacet(facet, "ends past the text (" + std::to_string(text.size()) + " bytes)");
    if (validText && (!StartsCharacter(text, start) || !StartsCharacter(text, end))) {
      BrokenFacet(facet, "a bound falls inside a UTF-8 character");
    }
  }
  return 0;
}
