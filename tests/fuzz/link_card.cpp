// The link card's page reading: the input is the body a page answers with,
// under a Content-Type chosen by its size (none, UTF-8 or Latin-1 declared;
// a page may still declare its own in its first KiB). FetchLinkCard converts
// it to UTF-8, reads its tags, falls back to the address for a missing title
// and resolves a relative picture against the page's address.
//
// A card always has a title, and what it holds is valid UTF-8.
#include <glib.h>

#include <array>
#include <memory>

#include "fuzz_support.h"
#include "services/post/link_card.h"

namespace {

using lumo::fuzz::Broken;

void CheckText(const char* what, const std::string& text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) Broken(std::string("the card's ") + what + " is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::array<std::string, 3> kContentTypes{"text/html", "text/html; charset=utf-8",
                                                        "text/html; charset=ISO-8859-1"};
  static std::string page;
  static std::string contentType;
  static const auto transport = std::make_shared<lumo::fuzz::AnsweringTransport>(
      [](const lumo::HttpRequest&) -> lumo::Result<lumo::HttpResponse> {
        return lumo::HttpResponse{200, contentType, page};
      });

  page = lumo::fuzz::Bytes(data, size);
  contentType = kContentTypes[size % kContentTypes.size()];
  auto card = lumo::FetchLinkCard(*transport, "https://pages.fuzz/a/b/article.html?x=1");
  if (!card.ok()) return 0;
  if (card->title.empty()) Broken("a card without a title: the address should stand in");
  CheckText("title", card->title);
  CheckText("description", card->description);
  CheckText("picture", card->thumb);

  // A picture resolved against an address that is not one stays as it is.
  auto found = lumo::ReadPageMetadata(lumo::PageText(page, contentType));
  if (found.ok() && !found->picture.starts_with("http") &&
      lumo::ResolvePictureAddress(found->picture, "not an address") != found->picture) {
    Broken("a picture was resolved against an address that cannot be parsed");
  }
  return 0;
}
