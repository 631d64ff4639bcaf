// Reading the network's JSON answers without trusting their shape.
// A JsonDocument owns a parsed answer; a JsonView is a cheap handle on one
// of its values (or on nothing, when a member is absent). Reads never fail:
// a missing member, a value of the wrong kind or a view of nothing gives the
// empty result.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lumo {

// How deep an answer may nest before it is refused unread: reading and
// writing JSON trees recurse on their depth, and a hostile answer may nest
// hundreds of thousands of levels in a few hundred kilobytes.
inline constexpr size_t kMaxJsonDepth = 512;

// Whether the JSON text nests arrays and objects deeper than `limit`
// (brackets inside strings do not count). Linear, no recursion.
bool NestedDeeperThan(std::string_view text, size_t limit);

// The text with every element of its outermost arrays that nests deeper than
// `limit` levels replaced by null, so that one hostile item of a list costs
// that item and not the list. Fails when the text nests too deep outside any
// array. Linear, no recursion; the text is scanned, not validated.
Result<std::string> CutOverDeepItems(std::string_view text, size_t limit);

class JsonView {
 public:
  JsonView() = default;
  explicit JsonView(simdjson::dom::element element) : element_(element), present_(true) {}

  bool IsObject() const { return present_ && element_.is_object(); }
  bool IsArray() const { return present_ && element_.is_array(); }
  bool IsString() const { return present_ && element_.is_string(); }
  bool IsTrue() const { return present_ && element_.is_bool() && element_.get_bool().value_unsafe(); }
  // Absent, or null in the answer.
  bool IsNull() const { return !present_ || element_.is_null(); }

  // The member, or nothing when absent or when this is not an object.
  JsonView operator[](std::string_view key) const;
  // The text, or "" when this is not text.
  std::string_view TextView() const;
  // The integer, or 0 when this is not an integer that fits.
  int64_t Int64() const;
  // The value written back as JSON text ("null" for nothing).
  std::string Serialize() const;

  class Iterator;
  // The elements when this is an array; else an empty range.
  Iterator begin() const;
  Iterator end() const;

 private:
  simdjson::dom::element element_;
  bool present_ = false;
};

class JsonView::Iterator {
 public:
  Iterator() = default;
  explicit Iterator(simdjson::dom::array::iterator at) : at_(at) {}
  JsonView operator*() const { return JsonView(*at_); }
  Iterator& operator++() {
    ++at_;
    return *this;
  }
  bool operator!=(const Iterator& other) const { return at_ != other.at_; }
  bool operator==(const Iterator& other) const { return !(*this != other); }

 private:
  simdjson::dom::array::iterator at_;
};

// One parsed answer. Views into it live as long as the document.
class JsonDocument {
 public:
  // Fails with the parser's reason when the text is not valid JSON. An
  // element of a list nested deeper than the parser reads becomes null.
  static Result<JsonDocument> Parse(std::string_view text);
  // A document holding nothing, for answers without a body.
  JsonDocument() = default;
  // Defined out of line: inlined into callers, GCC 12 warns falsely
  // (free-nonheap-object) where a Result holding a document is destroyed.
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonView Root() const { return root_; }

 private:
  // The parser owns the parsed values; kept on the heap so that views stay
  // valid when the document moves, and handed back to a shared pool when the
  // document ends.
  std::unique_ptr<simdjson::dom::parser> parser_;
  JsonView root_;
};

namespace json_read {
JsonView Member(JsonView object, const char* key);
JsonView Path(JsonView object, std::initializer_list<const char*> keys);
std::string Text(JsonView object, const char* key);
// An integer member, or 0.
int64_t Count(JsonView object, const char* key);
// The member's elements when it is an array, else an empty range.
JsonView Items(JsonView object, const char* key);
bool IsType(JsonView object, const char* type);
}  // namespace json_read

}  // namespace lumo
