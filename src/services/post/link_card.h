// Link cards: a web page's title, description and picture, read from its
// Open Graph tags (and its <title>), for the card shown under a post. The
// composer asks for the card while the user types; publishing makes it an
// external embed with the picture uploaded as its thumbnail.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "services/models.h"
#include "xrpc/atp_client.h"
#include "xrpc/http_transport.h"

namespace lumo {

// Bytes read at most from a page or a picture: far above real pages' HTML
// and the pictures they name, small enough to bound what a hostile server
// can make us hold.
inline constexpr size_t kLinkFetchMaxBytes = 10 * 1024 * 1024;
// The whole exchange, redirects included, for the composer's card: the
// page, then its picture in what time is left.
inline constexpr long kLinkCardTimeoutMs = 5000;
// Each of the page and picture fetches made while publishing.
inline constexpr long kLinkPreviewTimeoutMs = 10000;
inline constexpr char kLinkCardUserAgent[] = "LumoApp/1.0 (Bluesky Client)";

struct PageMetadata {
  std::string title;
  std::string description;
  std::string picture;
};

// How much of a page is read for its card, and for how long: its first MiB,
// within two seconds (deeply nested markup is slow to parse).
inline constexpr size_t kPageReadBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds kPageReadTime{2000};

// The og:title, og:description and og:image tags (the last of each wins)
// and, while no title is known, the first <title>'s text. Nothing else.
// Reads UTF-8 text within the bounds above; a page not read in time is an
// error.
Result<PageMetadata> ReadPageMetadata(std::string_view html);

// The page's text in UTF-8, from the charset its Content-Type or its first
// KiB declares; as sent when it declares none or one unknown.
std::string PageText(std::string_view body, const std::string& contentType);

// A picture address not beginning with "http" resolved against the page's
// address; left as found when either cannot be parsed.
std::string ResolvePictureAddress(const std::string& picture, const std::string& pageUrl);

// The card for the page at url. Its thumb is the page's picture fetched and
// prepared as GenerateLinkPreview would upload it, as a data URL, so that the
// page never fetches what a linked page names; empty when the picture cannot
// be had. Errors: the transport's, unchanged, "failed to fetch link metadata:
// HTTP <status>".
Result<ExternalEmbedDTO> FetchLinkCard(HttpTransport& transport, const std::string& url);

// The app.bsky.embed.external embed for the page at url, with the picture
// uploaded as its thumbnail when it can be fetched and prepared and the
// network takes it as a thumbnail (a picture of at most 1,000,000 bytes, by
// the type the account server found in it); any other picture is left out
// without an error, so the card never makes a post fail. Errors: the
// transport's, unchanged, "failed to fetch link".
Result<Json> GenerateLinkPreview(HttpTransport& transport, const AtpClient& client,
                                 const std::string& url);

// The external embed of a card as the composer showed it, fetching nothing:
// its address, title and description, and its picture (FetchLinkCard's data
// URL, at most 1,000,000 bytes of a picture) uploaded as the thumbnail when
// the network takes it; any other picture is left out without an error.
Json ShownLinkPreview(const AtpClient& client, const ExternalEmbedDTO& shown);

}  // namespace lumo
