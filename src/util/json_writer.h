// Writing records straight to JSON text, key by key in the order written,
// without building a tree first. A record type lists its members once
// (kJsonFields, below) and is written from that list; the overloads here
// cover text, numbers, booleans and the containers records are made of.
#pragma once

// RapidJSON's SSE2 scan for characters to escape is left off: in 1.1.0 it
// lets the control characters 0x1A to 0x1F through unescaped whenever they
// fall in an aligned block of sixteen bytes, which makes the text invalid
// JSON (and a stranger's profile or post could then break a whole page of
// records). The plain scan escapes every control character.
//
// GCC 14 takes RapidJSON's unchecked writes into the room it has just
// reserved for writes through a null pointer (-Wstringop-overflow); the
// buffer's growth is RapidJSON's to guarantee, so that warning is off for
// its headers alone.
// (Clang has no such warning.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace lumo {

class JsonWriter {
 public:
  void StartObject() { writer_.StartObject(); }
  void EndObject() { writer_.EndObject(); }
  void StartArray() { writer_.StartArray(); }
  void EndArray() { writer_.EndArray(); }
  void Key(std::string_view key) { writer_.Key(key.data(), Length(key)); }
  // A key known to hold nothing that needs escaping (the records' own keys):
  // copied as it stands, which spares the escaping scan of thousands of keys
  // per page.
  void PlainKey(std::string_view key) {
    char quoted[64];
    if (key.size() + 2 > sizeof quoted) return Key(key);
    quoted[0] = '"';
    key.copy(quoted + 1, key.size());
    quoted[key.size() + 1] = '"';
    writer_.RawValue(quoted, key.size() + 2, rapidjson::kStringType);
  }
  void Null() { writer_.Null(); }
  void Bool(bool value) { writer_.Bool(value); }
  void Int(int64_t value) { writer_.Int64(value); }
  // Text must be UTF-8 (every text the services hold is).
  void String(std::string_view value) { writer_.String(value.data(), Length(value)); }
  // One complete JSON value, written as it stands.
  void Raw(std::string_view json) { writer_.RawValue(json.data(), json.size(), rapidjson::kObjectType); }

  std::string Text() const { return {buffer_.GetString(), buffer_.GetSize()}; }

 private:
  static rapidjson::SizeType Length(std::string_view text) {
    return static_cast<rapidjson::SizeType>(text.size());
  }

  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
};

inline void WriteJson(JsonWriter& out, const std::string& value) { out.String(value); }
inline void WriteJson(JsonWriter& out, bool value) { out.Bool(value); }
inline void WriteJson(JsonWriter& out, int value) { out.Int(value); }
inline void WriteJson(JsonWriter& out, int64_t value) { out.Int(value); }

// Absent values and null pointers are written as null.
template <typename T>
void WriteJson(JsonWriter& out, const std::optional<T>& value) {
  if (value) {
    WriteJson(out, *value);
  } else {
    out.Null();
  }
}

template <typename T>
void WriteJson(JsonWriter& out, const std::shared_ptr<T>& value) {
  if (value) {
    WriteJson(out, *value);
  } else {
    out.Null();
  }
}

template <typename T>
void WriteJson(JsonWriter& out, const std::vector<T>& values) {
  out.StartArray();
  for (const T& value : values) WriteJson(out, value);
  out.EndArray();
}

// A member whose key is one of the records' own (plain ASCII, no escapes).
template <typename T>
void WriteField(JsonWriter& out, std::string_view key, const T& value) {
  out.PlainKey(key);
  WriteJson(out, value);
}

// One member of a record as it is written: its key and where the record
// holds its value; with kOmitWhenEmpty, left out while the value is its
// type's empty one ("" or 0).
template <typename Record, typename T, bool kOmitWhenEmpty = false>
struct JsonField {
  std::string_view key;
  T Record::*member;
};

template <typename Record, typename T>
constexpr JsonField<Record, T> Field(std::string_view key, T Record::*member) {
  return {key, member};
}

template <typename Record, typename T>
constexpr JsonField<Record, T, true> FieldUnlessEmpty(std::string_view key, T Record::*member) {
  return {key, member};
}

// The members a record type is written with, in order: a tuple of Field and
// FieldUnlessEmpty, specialised next to the type. A type without one is not
// a record.
template <typename Record>
inline constexpr std::nullptr_t kJsonFields = nullptr;

template <typename Record>
concept JsonRecord = !std::is_null_pointer_v<std::remove_cvref_t<decltype(kJsonFields<Record>)>>;

template <typename Record, typename T, bool kOmitWhenEmpty>
void WriteMember(JsonWriter& out, const Record& record, const JsonField<Record, T, kOmitWhenEmpty>& field) {
  const T& value = record.*field.member;
  if constexpr (kOmitWhenEmpty) {
    if (value == T{}) return;
  }
  WriteField(out, field.key, value);
}

// A record, as the object of its listed members.
template <JsonRecord Record>
void WriteJson(JsonWriter& out, const Record& record) {
  out.StartObject();
  std::apply([&](const auto&... field) { (WriteMember(out, record, field), ...); }, kJsonFields<Record>);
  out.EndObject();
}

// The value as compact JSON text.
template <typename T>
std::string ToJsonText(const T& value) {
  JsonWriter out;
  WriteJson(out, value);
  return out.Text();
}

}  // namespace lumo
