// Rich-text facets of a post's text: links, mentions and tags, with byte
// offsets into the UTF-8 text, as the network expects them.
#pragma once

#include <string>

#include "xrpc/atp_client.h"

namespace lumo {

// All link facets in text order, then mentions, then tags. Links, handles
// and tags end before the sentence's punctuation. Mentions are resolved
// through the account server one after another; a handle that does not
// resolve only loses its facet. Never fails.
Json ParseFacets(const AtpClient& client, const std::string& text);

}  // namespace lumo
