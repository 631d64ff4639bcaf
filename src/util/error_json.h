// An error as the page receives it: {"kind": "local", "transport" or
// "protocol", "status", "name", "message", "text"}, so that the page can
// say in its own words what went wrong instead of repeating the text.
#pragma once

#include "util/json_tree.h"
#include "util/result.h"

namespace lumo {

inline const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kLocal: return "local";
    case ErrorKind::kTransport: return "transport";
    case ErrorKind::kProtocol: return "protocol";
  }
  return "local";
}

inline Json DescribeError(const Error& error) {
  return Json{{"kind", ErrorKindName(error.kind)},
              {"status", error.status},
              {"name", error.name},
              {"message", error.message},
              {"text", error.text}};
}

// The description as JSON text; bytes that are not UTF-8 (a file name, say)
// are replaced, never refused.
inline std::string DescribeErrorText(const Error& error) {
  return DescribeError(error).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lumo
