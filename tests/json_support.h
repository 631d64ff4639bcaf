// Records and network JSON in the forms tests compare and build.
#pragma once

#include "services/models.h"
#include "util/json_view.h"

namespace lumo::testing {

// A record as the page receives it, read back into a tree to compare.
template <typename T>
Json AsJson(const T& record) {
  return Json::parse(ToJsonText(record));
}

// A fixture written as a tree, parsed as the services parse the network's answers.
inline JsonDocument AsDocument(const Json& fixture) {
  auto document = JsonDocument::Parse(fixture.dump());
  return document.ok() ? std::move(*document) : JsonDocument();
}

}  // namespace lumo::testing
