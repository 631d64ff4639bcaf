// The link card's page reading: the input is the HTML a page answers with.
// FetchLinkCard reads its tags, falls back to the address for a missing
// title and resolves a relative picture against the page's address.
#include <memory>

#include "fuzz_support.h"
#include "services/post_util/link_card.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string page;
  static const auto transport = std::make_shared<lumo::fuzz::AnsweringTransport>(
      [](const lumo::HttpRequest&) -> lumo::Result<lumo::HttpResponse> {
        return lumo::HttpResponse{200, "text/html; charset=utf-8", page};
      });

  page = lumo::fuzz::Bytes(data, size);
  const std::string url = "https://pages.fuzz/a/b/article.html?x=1";
  auto card = lumo::FetchLinkCard(*transport, url);
  if (!card.ok()) return 0;
  if (card->title.empty()) lumo::fuzz::Broken("a card without a title: the address should stand in");

  // The same reading straight, and a picture resolved against an address
  // that is not one.
  auto found = lumo::ReadPageMetadata(page);
  if (!found.ok()) lumo::fuzz::Broken("the page read once and not twice");
  (void)lumo::ResolvePictureAddress(found->picture, "not an address");
  return 0;
}
