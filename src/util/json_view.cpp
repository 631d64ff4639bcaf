#include "util/json_view.h"

#include <mutex>
#include <vector>

namespace lumo {

namespace {

// Follows a JSON text character by character through its strings.
class StringTracker {
 public:
  // Whether `c` stands outside every string (quotes belong to their string).
  bool Outside(char c) {
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      return false;
    }
    if (c == '"') inString_ = true;
    return !inString_;
  }

 private:
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace

bool NestedDeeperThan(std::string_view text, size_t limit) {
  size_t depth = 0;
  StringTracker strings;
  for (const char c : text) {
    if (!strings.Outside(c)) continue;
    if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<std::string> CutOverDeepItems(std::string_view text, size_t limit) {
  std::string kept;
  size_t keptUpTo = 0;      // text before this offset is in `kept`
  size_t depth = 0;
  size_t outerArrayDepth = 0;  // depth inside the outermost open array; 0: none
  size_t itemStart = 0;     // where the outermost array's current element starts
  bool cutting = false;     // skipping the rest of an over-deep element
  StringTracker strings;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (!strings.Outside(c)) continue;
    if (c == '[' || c == '{') {
      ++depth;
      if (c == '[' && outerArrayDepth == 0 && depth <= limit) {
        outerArrayDepth = depth;
        itemStart = at + 1;
      }
      if (depth > limit && !cutting) {
        if (outerArrayDepth == 0) return Error{"nests deeper than " + std::to_string(limit) + " levels"};
        cutting = true;
      }
    } else if (depth == outerArrayDepth && (c == ',' || c == ']')) {
      if (cutting) {
        kept.append(text.substr(keptUpTo, itemStart - keptUpTo)).append("null");
        keptUpTo = at;
        cutting = false;
      }
      itemStart = at + 1;
    }
    if ((c == ']' || c == '}') && depth > 0) {
      if (depth == outerArrayDepth) outerArrayDepth = 0;
      --depth;
    }
  }
  if (cutting) return Error{"nests deeper than " + std::to_string(limit) + " levels"};
  kept.append(text.substr(keptUpTo));
  return kept;
}

namespace {

// Idle parsers. A parser keeps the buffers it grew for its largest answer,
// so reusing one spares every answer a few megabytes of fresh pages.
class ParserPool {
 public:
  static ParserPool& Shared() {
    static auto* pool = new ParserPool();  // never destroyed: documents may outlive static teardown
    return *pool;
  }

  std::unique_ptr<simdjson::dom::parser> Take() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return std::make_unique<simdjson::dom::parser>();
    auto parser = std::move(idle_.back());
    idle_.pop_back();
    return parser;
  }

  void Give(std::unique_ptr<simdjson::dom::parser> parser) {
    // A parser grown for an exceptionally large answer is not kept.
    if (parser->capacity() > kLargestKeptCapacity) return;
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMostIdle) idle_.push_back(std::move(parser));
  }

 private:
  // A parser holds about fourteen bytes per byte of capacity (tape, indexes,
  // strings): a kept parser of 512 KiB costs about 7 MiB, and answers of the
  // network's usual pages (100 posts: 120 KiB) fit well within it.
  static constexpr size_t kMostIdle = 4;
  static constexpr size_t kLargestKeptCapacity = 512 << 10;

  std::mutex mutex_;
  std::vector<std::unique_ptr<simdjson::dom::parser>> idle_;
};

}  // namespace

JsonView JsonView::operator[](std::string_view key) const {
  if (!IsObject()) return {};
  simdjson::dom::element member;
  if (element_.get_object().value_unsafe().at_key(key).get(member) != simdjson::SUCCESS) return {};
  return JsonView(member);
}

std::string_view JsonView::TextView() const {
  if (!IsString()) return {};
  return element_.get_string().value_unsafe();
}

int64_t JsonView::Int64() const {
  int64_t value = 0;
  if (!present_ || element_.get_int64().get(value) != simdjson::SUCCESS) return 0;
  return value;
}

std::string JsonView::Serialize() const {
  return present_ ? simdjson::to_string(element_) : "null";
}

JsonView::Iterator JsonView::begin() const {
  return IsArray() ? Iterator(element_.get_array().value_unsafe().begin()) : Iterator();
}

JsonView::Iterator JsonView::end() const {
  return IsArray() ? Iterator(element_.get_array().value_unsafe().end()) : Iterator();
}

JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    if (parser_) ParserPool::Shared().Give(std::move(parser_));
    parser_ = std::move(other.parser_);
    root_ = other.root_;
  }
  return *this;
}

JsonDocument::~JsonDocument() {
  if (parser_) ParserPool::Shared().Give(std::move(parser_));
}

Result<JsonDocument> JsonDocument::Parse(std::string_view text) {
  JsonDocument document;
  document.parser_ = ParserPool::Shared().Take();
  simdjson::dom::element root;
  // The parser copies the text when it lacks the padding it reads past the end.
  auto error = document.parser_->parse(text.data(), text.size()).get(root);
  if (error == simdjson::DEPTH_ERROR) {
    auto cut = CutOverDeepItems(text, kMaxJsonDepth);
    if (!cut.ok()) return cut.error();
    error = document.parser_->parse(*cut).get(root);
  }
  if (error != simdjson::SUCCESS) return Error{simdjson::error_message(error)};
  document.root_ = JsonView(root);
  return document;
}

namespace json_read {

JsonView Member(JsonView object, const char* key) { return object[key]; }

JsonView Path(JsonView object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) object = object[key];
  return object;
}

std::string Text(JsonView object, const char* key) { return std::string(object[key].TextView()); }

int64_t Count(JsonView object, const char* key) { return object[key].Int64(); }

JsonView Items(JsonView object, const char* key) { return object[key]; }

bool IsType(JsonView object, const char* type) { return object["$type"].TextView() == type; }

}  // namespace json_read

}  // namespace lumo
