// Standard base64 (RFC 4648, "=" padded): the one encoding of bytes as text
// here, for sealed tokens, their key and data URLs.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace lumo {

// The bytes as padded base64 text.
std::string EncodeBase64(std::string_view bytes);

// The bytes of padded base64 text, in which the characters of `ignored`
// (line breaks, say) may stand anywhere. Any other character, or text that
// does not end on a whole group, fails with "illegal base64 data at input
// byte N".
Result<std::string> DecodeBase64(std::string_view text, std::string_view ignored = {});

}  // namespace lumo
