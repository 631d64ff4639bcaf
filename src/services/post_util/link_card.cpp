/*
 * Builds link cards from web pages: it fetches the page, parses the HTML and collects a title, a
 * description and a picture address. FetchLinkCard returns these for display, while
 * GenerateLinkPreview makes an embed for a post and uploads the picture as its thumbnail. Both
 * share LinkGet for requests and MetadataOf for reading the page. A page that cannot be fetched is
 * an error, but a picture that cannot be used only leaves the thumbnail out.
 */
#include "services/post_util/link_card.h"

#include <glib.h>
#include <gumbo.h>

#include <memory>
#include <sstream>
#include <vector>

#include "services/post_util/blob_upload.h"
#include "services/post_util/media.h"

namespace lumo {
namespace {

constexpr ImageLimits kThumbLimits{1200, 1200, 950000};

using GumboTree = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

// Gumbo needs the options as well as the tree to free it, and they must be the ones used for
// parsing. The wrapper gives unique_ptr a deleter with one argument.
void DestroyTree(GumboOutput* output) { gumbo_destroy_output(&kGumboDefaultOptions, output); }

// The node's data is a union, so the type decides which member may be read. Text, comments and
// other leaf nodes have no child list and give null.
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
  // The type is tested first because the tag is only meaningful in an element's part of the union.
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
  // A later tag with the same key replaces an earlier one, so of two og:image tags the last one
  // counts.
  if (key == "og:image") found.picture = content;
  if (key == "og:title") found.title = content;
  if (key == "og:description") found.description = content;
}

void ReadTitle(const GumboElement& title, PageMetadata& found) {
  // The title element only fills a gap, whereas ReadMeta overwrites. A non-empty og:title
  // therefore wins whether it comes before or after the title element.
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
      // Children are pushed last to first so that the first is popped next: a, b, c go on as c, b,
      // a. The index is unsigned, so the loop stops at 0 and reads i - 1.
      for (unsigned i = children->length; i > 0; --i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
      }
    }
  }
}

// Page and picture requests share the same size limit and follow redirects. Only the timeout and
// the user agent differ between callers.
HttpRequest LinkGet(const std::string& url, long timeoutMs, std::string userAgent) {
  HttpRequest request{"GET", url, {}, {}};
  request.timeoutMs = timeoutMs;
  request.maxBodyBytes = kLinkFetchMaxBytes;
  request.userAgent = std::move(userAgent);
  request.followRedirects = true;
  return request;
}

// Steps shared by both operations once the page has answered 200.
Result<PageMetadata> MetadataOf(const std::string& url, const std::string& body) {
  auto found = ReadPageMetadata(body);
  if (!found.ok()) return found.error();
  // A page without a title is shown under its own address.
  if (found->title.empty()) found->title = url;
  found->picture = ResolvePictureAddress(found->picture, url);
  return found;
}

// The prepared picture uploaded as a blob; any failure is only a missing thumbnail.
Result<Json> UploadThumbnail(HttpTransport& transport, const AtpClient& client,
                             const std::string& pictureUrl) {
  auto response = transport.Send(LinkGet(pictureUrl, kLinkPreviewTimeoutMs, {}));
  if (!response.ok()) return response.error();
  if (response->status != 200) return Error{"failed to fetch the picture"};
  std::istringstream input(std::move(response->body));
  auto prepared = ProcessAndCompressImage(input, kThumbLimits);
  if (!prepared.ok()) return prepared.error();
  // The type comes from the prepared picture, not from the response headers, since preparing may
  // change the format.
  return UploadBlobBytes(client, std::move(prepared->bytes), prepared->mimeType);
}

}  // namespace

Result<PageMetadata> ReadPageMetadata(const std::string& html) {
  // The tree is freed on every way out. The metadata holds its own string copies and so stays
  // valid afterwards.
  GumboTree tree(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
                 &DestroyTree);
  if (!tree || tree->document == nullptr) return Error{"cannot parse the page as HTML"};
  PageMetadata found;
  WalkTree(tree->document, found);
  return found;
}

std::string ResolvePictureAddress(const std::string& picture, const std::string& pageUrl) {
  if (picture.empty() || picture.starts_with("http")) return picture;
  GError* error = nullptr;
  gchar* resolved = g_uri_resolve_relative(pageUrl.c_str(), picture.c_str(), G_URI_FLAGS_NONE, &error);
  if (resolved == nullptr) {
    // GLib allocates an error when it fails, which has to be released. The address then comes back
    // as the page wrote it.
    g_clear_error(&error);
    return picture;
  }
  // The text is copied before g_free, because GLib's buffer belongs to the caller.
  std::string result = resolved;
  g_free(resolved);
  return result;
}

// No account client is involved, so the picture stays an address and nothing is uploaded.
Result<ExternalEmbedDTO> FetchLinkCard(HttpTransport& transport, const std::string& url) {
  auto response = transport.Send(LinkGet(url, kLinkCardTimeoutMs, kLinkCardUserAgent));
  if (!response.ok()) return response.error();
  if (response->status != 200) {
    return Error{"failed to fetch link metadata: HTTP " + std::to_string(response->status)};
  }
  auto found = MetadataOf(url, response->body);
  if (!found.ok()) return found.error();
  return ExternalEmbedDTO{url, std::move(found->title), std::move(found->description),
                          std::move(found->picture)};
}

Result<Json> GenerateLinkPreview(HttpTransport& transport, const AtpClient& client,
                                 const std::string& url) {
  auto response = transport.Send(LinkGet(url, kLinkPreviewTimeoutMs, {}));
  if (!response.ok()) return response.error();
  if (response->status != 200) return Error{"failed to fetch link"};
  auto found = MetadataOf(url, response->body);
  if (!found.ok()) return found.error();

  Json external{{"uri", url}, {"title", found->title}, {"description", found->description}};
  if (!found->picture.empty()) {
    // The thumb member is added only after a successful upload, so a failed one leaves a card with
    // text alone.
    if (auto thumb = UploadThumbnail(transport, client, found->picture); thumb.ok()) {
      external["thumb"] = std::move(*thumb);
    }
  }
  return Json{{"$type", "app.bsky.embed.external"}, {"external", std::move(external)}};
}

}  // namespace lumo
