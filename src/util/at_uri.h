// AT URIs: "at://" authority [ "/" collection [ "/" record key ] ].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

struct AtUri {
  std::string authority;   // a DID or a handle
  std::string collection;  // "" when the URI names a whole repository
  std::string rkey;        // "" when it names no record

  bool NamesRecord() const { return !collection.empty() && !rkey.empty(); }
};

// The parts of an AT URI; nullopt when the text is not one (another scheme,
// no authority). A query or fragment ends the last part.
inline std::optional<AtUri> ParseAtUri(std::string_view uri) {
  constexpr std::string_view kScheme = "at://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  uri = uri.substr(0, uri.find_first_of("?#"));
  const auto next = [&uri]() {
    const size_t slash = uri.find('/');
    std::string part(uri.substr(0, slash));
    uri = slash == std::string_view::npos ? std::string_view() : uri.substr(slash + 1);
    return part;
  };
  AtUri parts;
  parts.authority = next();
  if (parts.authority.empty()) return std::nullopt;
  parts.collection = next();
  parts.rkey = next();
  return parts;
}

}  // namespace lumo
