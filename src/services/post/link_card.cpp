#include "services/post/link_card.h"

#include <glib.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <sstream>
#include <vector>

#include "services/media/blob_upload.h"
#include "services/media/media.h"

namespace lumo {
namespace {

// A page's picture is someone else's: one of more than four times the
// thumbnail's side each way (23 million pixels, 66 MiB decoded) is refused
// before decoding.
constexpr ImageLimits kThumbLimits{1200, 1200, 950000, 4800 * 4800};
// What the network takes as a card's thumbnail (app.bsky.embed.external):
// a blob of any picture type, of at most this many bytes. A post holding any
// other thumbnail is refused whole.
constexpr uint64_t kThumbMaxBlobBytes = 1'000'000;

// Every block the parser holds during one parse, so that a parse stopped at
// its deadline can give them all back: the parser has no way to stop, and
// deeply nested markup makes it slow (tens of seconds for 40,000 nested
// elements). The deadline is checked on each allocation, which the parser
// makes for every tag it reads.
class ParseArena {
 public:
  explicit ParseArena(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {
    options_.allocator = &Allocate;
    options_.deallocator = &Deallocate;
    options_.userdata = this;
  }
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    for (void* block : blocks_) std::free(block);
  }

  const GumboOptions* options() const { return &options_; }
  // Where a parse past its deadline returns to (with 1).
  std::jmp_buf stop;

 private:
  static void* Allocate(void* self, size_t size) {
    auto* arena = static_cast<ParseArena*>(self);
    if (std::chrono::steady_clock::now() > arena->deadline_) std::longjmp(arena->stop, 1);
    void* block = std::malloc(size);
    if (block == nullptr) std::abort();
    arena->blocks_.insert(block);
    return block;
  }
  static void Deallocate(void* self, void* block) {
    if (block == nullptr) return;
    static_cast<ParseArena*>(self)->blocks_.erase(block);
    std::free(block);
  }

  GumboOptions options_ = kGumboDefaultOptions;
  std::chrono::steady_clock::time_point deadline_;
  std::unordered_set<void*> blocks_;
};

const GumboVector* ChildrenOf(const GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

bool IsElement(const GumboNode* node, GumboTag tag) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag == tag;
}

// The meta element's key (its last property or name attribute) and content
// (its last content attribute), both empty when absent.
void ReadMeta(const GumboElement& meta, PageMetadata& found) {
  std::string key;
  std::string content;
  for (unsigned i = 0; i < meta.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(meta.attributes.data[i]);
    const std::string name = attribute->name;
    if (name == "property" || name == "name") key = attribute->value;
    if (name == "content") content = attribute->value;
  }
  if (key == "og:image") found.picture = content;
  if (key == "og:title") found.title = content;
  if (key == "og:description") found.description = content;
}

void ReadTitle(const GumboElement& title, PageMetadata& found) {
  if (!found.title.empty() || title.children.length == 0) return;
  const auto* first = static_cast<const GumboNode*>(title.children.data[0]);
  if (first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE ||
      first->type == GUMBO_NODE_CDATA) {
    found.title = first->v.text.text;
  }
}

void Visit(const GumboNode* node, PageMetadata& found) {
  if (IsElement(node, GUMBO_TAG_META)) ReadMeta(node->v.element, found);
  if (IsElement(node, GUMBO_TAG_TITLE)) ReadTitle(node->v.element, found);
}

// Each element before its children, children in document order; an explicit
// stack, so that deeply nested pages cannot exhaust ours.
void WalkTree(const GumboNode* root, PageMetadata& found) {
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    Visit(node, found);
    if (const GumboVector* children = ChildrenOf(node)) {
      for (unsigned i = children->length; i > 0; --i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
      }
    }
  }
}

char Lower(char c) { return static_cast<char>(g_ascii_tolower(c)); }

size_t FindCaseless(std::string_view text, std::string_view word, size_t from = 0) {
  auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                           word.begin(), word.end(), [](char a, char b) { return Lower(a) == Lower(b); });
  return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

// The charset named after "charset=" in `text`, lower-cased; "" when none.
std::string CharsetIn(std::string_view text) {
  const size_t found = FindCaseless(text, "charset=");
  if (found == std::string_view::npos) return {};
  size_t at = found + 8;
  while (at < text.size() && (text[at] == '"' || text[at] == '\'' || text[at] == ' ')) ++at;
  std::string name;
  while (at < text.size() && (g_ascii_isalnum(text[at]) || text[at] == '-' || text[at] == '_' ||
                              text[at] == '.' || text[at] == ':')) {
    name += Lower(text[at++]);
  }
  return name;
}

// Every fetch of a page or its picture, with the same user agent: some sites
// refuse requests without one.
HttpRequest LinkGet(const std::string& url, long timeoutMs) {
  HttpRequest request{"GET", url, {}, {}};
  request.timeoutMs = timeoutMs;
  request.maxBodyBytes = kLinkFetchMaxBytes;
  request.userAgent = kLinkCardUserAgent;
  request.followRedirects = true;
  return request;
}

// Steps shared by both operations once the page has answered 200. A relative
// picture is resolved against the address that answered, after redirects.
Result<PageMetadata> MetadataOf(const std::string& url, const HttpResponse& page) {
  auto found = ReadPageMetadata(PageText(page.body, page.contentType));
  if (!found.ok()) return found.error();
  if (found->title.empty()) found->title = url;
  found->picture = ResolvePictureAddress(found->picture, page.finalUrl.empty() ? url : page.finalUrl);
  return found;
}

bool IsPictureType(const std::string& mediaType) { return mediaType.starts_with("image/"); }

// Judged by the blob as the account server labelled it: that label, not
// ours, is what the post's record is checked against.
bool AcceptedAsThumbnail(const Json& blob) {
  const auto size = blob.find("size");
  return IsPictureType(blob.value("mimeType", "")) && size != blob.end() && size->is_number_unsigned() &&
         size->get<uint64_t>() <= kThumbMaxBlobBytes;
}

// The page's picture, fetched and prepared as a thumbnail. A WebP, GIF or
// AVIF stays as it is; content that is no picture at all (text, a web page)
// is refused.
Result<PreparedImage> FetchThumbnail(HttpTransport& transport, const std::string& pictureUrl,
                                     long timeoutMs) {
  auto response = transport.Send(LinkGet(pictureUrl, timeoutMs));
  if (!response.ok()) return response.error();
  if (response->status != 200) return Error{"failed to fetch the picture"};
  std::istringstream input(std::move(response->body));
  auto prepared = ProcessAndCompressImage(input, kThumbLimits);
  if (!prepared.ok()) return prepared.error();
  if (!IsPictureType(prepared->mimeType)) return Error{"the picture's content is " + prepared->mimeType};
  return prepared;
}

// The prepared picture uploaded as the card's thumbnail, when the network
// takes it as one; any failure on the way is only a missing thumbnail.
void AttachThumbnail(const AtpClient& client, Result<PreparedImage> picture, Json& external) {
  if (!picture.ok()) return;
  auto blob = UploadBlobBytes(client, std::move(picture->bytes), picture->mimeType);
  if (blob.ok() && AcceptedAsThumbnail(*blob)) external["thumb"] = std::move(*blob);
}

// A picture the composer showed, as FetchLinkCard gave it: a data URL whose
// content, judged by its bytes, is a picture the network can take.
Result<PreparedImage> ShownThumbnail(const std::string& dataUrl) {
  auto content = DecodeDataUrl(dataUrl, kThumbMaxBlobBytes);
  if (!content.ok()) return content.error();
  std::string mimeType = MediaTypeOfContent(content->bytes);
  if (!IsPictureType(mimeType)) return Error{"the picture's content is " + mimeType};
  return PreparedImage{std::move(content->bytes), std::move(mimeType), false};
}

Json ExternalEmbed(Json external) {
  return Json{{"$type", "app.bsky.embed.external"}, {"external", std::move(external)}};
}

}  // namespace

Result<PageMetadata> ReadPageMetadata(std::string_view html) {
  html = html.substr(0, kPageReadBytes);
  // The tree's blocks go back with the arena.
  ParseArena arena(std::chrono::steady_clock::now() + kPageReadTime);
  if (setjmp(arena.stop) != 0) {
    return Error{"the page could not be read within " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kPageReadTime).count()) + " s"};
  }
  GumboOutput* tree = gumbo_parse_with_options(arena.options(), html.data(), html.size());
  if (tree == nullptr || tree->document == nullptr) return Error{"cannot parse the page as HTML"};
  PageMetadata found;
  WalkTree(tree->document, found);
  return found;
}

std::string PageText(std::string_view body, const std::string& contentType) {
  body = body.substr(0, kPageReadBytes);
  std::string charset = CharsetIn(contentType);
  if (charset.empty()) charset = CharsetIn(body.substr(0, 1024));
  if (charset.empty() || charset == "utf-8" || charset == "utf8") return std::string(body);
  // As browsers do: pages labelled Latin-1 or ASCII are read as windows-1252.
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii") {
    charset = "windows-1252";
  }
  gsize read = 0;
  gsize written = 0;
  GError* error = nullptr;
  gchar* converted = g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8", charset.c_str(),
                               &read, &written, &error);
  if (converted == nullptr && error != nullptr && error->code == G_CONVERT_ERROR_PARTIAL_INPUT) {
    // The first MiB ended inside a character: convert up to it.
    g_clear_error(&error);
    converted = g_convert(body.data(), static_cast<gssize>(read), "UTF-8", charset.c_str(), nullptr,
                          &written, &error);
  }
  g_clear_error(&error);
  if (converted == nullptr) return std::string(body);
  std::string text(converted, written);
  g_free(converted);
  return text;
}

std::string ResolvePictureAddress(const std::string& picture, const std::string& pageUrl) {
  if (picture.empty() || picture.starts_with("http")) return picture;
  GError* error = nullptr;
  gchar* resolved = g_uri_resolve_relative(pageUrl.c_str(), picture.c_str(), G_URI_FLAGS_NONE, &error);
  if (resolved == nullptr) {
    g_clear_error(&error);
    return picture;
  }
  std::string result = resolved;
  g_free(resolved);
  return result;
}

Result<ExternalEmbedDTO> FetchLinkCard(HttpTransport& transport, const std::string& url) {
  const auto started = std::chrono::steady_clock::now();
  auto response = transport.Send(LinkGet(url, kLinkCardTimeoutMs));
  if (!response.ok()) return response.error();
  if (response->status != 200) {
    return Error{"failed to fetch link metadata: HTTP " + std::to_string(response->status)};
  }
  auto found = MetadataOf(url, *response);
  if (!found.ok()) return found.error();
  // The picture has what is left of the card's time.
  const long leftMs = kLinkCardTimeoutMs - static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now() - started)
                                                                 .count());
  std::string thumb;
  if (!found->picture.empty() && leftMs > 0) {
    if (auto picture = FetchThumbnail(transport, found->picture, leftMs); picture.ok()) {
      thumb = DataUrlOf(picture->mimeType, picture->bytes);
    }
  }
  return ExternalEmbedDTO{url, std::move(found->title), std::move(found->description), std::move(thumb)};
}

Result<Json> GenerateLinkPreview(HttpTransport& transport, const AtpClient& client,
                                 const std::string& url) {
  auto response = transport.Send(LinkGet(url, kLinkPreviewTimeoutMs));
  if (!response.ok()) return response.error();
  if (response->status != 200) return Error{"failed to fetch link"};
  auto found = MetadataOf(url, *response);
  if (!found.ok()) return found.error();

  Json external{{"uri", url}, {"title", found->title}, {"description", found->description}};
  if (!found->picture.empty()) {
    AttachThumbnail(client, FetchThumbnail(transport, found->picture, kLinkPreviewTimeoutMs), external);
  }
  return ExternalEmbed(std::move(external));
}

Json ShownLinkPreview(const AtpClient& client, const ExternalEmbedDTO& shown) {
  Json external{{"uri", shown.uri}, {"title", shown.title}, {"description", shown.description}};
  if (!shown.thumb.empty()) {
    AttachThumbnail(client, ShownThumbnail(shown.thumb), external);
  }
  return ExternalEmbed(std::move(external));
}

}  // namespace lumo
