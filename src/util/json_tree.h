// JSON trees the program builds and edits (records it writes, answers it
// changes and sends back), with reads that do not trust their shape, as for
// a JsonView (util/json_view.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace lumo {

using Json = nlohmann::ordered_json;

// The text at key, or "" when the value is not an object, the key is
// missing or its value is not text.
inline std::string StringField(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

namespace json_read {

// The member, or null when absent or when `object` is not an object.
inline const Json& Member(const Json& object, const char* key) {
  static const Json kNull = nullptr;
  if (!object.is_object()) return kNull;
  auto found = object.find(key);
  return found != object.end() ? *found : kNull;
}

inline const Json& Path(const Json& object, std::initializer_list<const char*> keys) {
  const Json* current = &object;
  for (const char* key : keys) current = &Member(*current, key);
  return *current;
}

inline std::string Text(const Json& object, const char* key) { return StringField(object, key); }

// An integer member, or 0.
inline int64_t Count(const Json& object, const char* key) {
  const Json& value = Member(object, key);
  return value.is_number_integer() ? value.get<int64_t>() : 0;
}

// The member when it is an array, else an empty array.
inline const Json& Items(const Json& object, const char* key) {
  static const Json kEmpty = Json::array();
  const Json& value = Member(object, key);
  return value.is_array() ? value : kEmpty;
}

inline bool IsType(const Json& object, const char* type) { return Text(object, "$type") == type; }

// The value is this text, byte for byte.
inline bool IsText(const Json& value, const std::string& text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

}  // namespace json_read
}  // namespace lumo
