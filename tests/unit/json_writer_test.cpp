// The record writer's text escaping: every control character is escaped,
// wherever it falls in the text, so the result is always valid JSON.
#include <gtest/gtest.h>

#include <string>

#include "util/json_writer.h"

namespace lumo {
namespace {

std::string Written(const std::string& text) {
  JsonWriter out;
  out.String(text);
  return out.Text();
}

TEST(JsonWriter, EscapesEveryControlCharacterAtEveryOffset) {
  // Long texts, with each control character at every offset of a block of
  // sixteen, so that the scan meets it both before and inside aligned blocks.
  for (int control = 0; control < 0x20; ++control) {
    for (size_t offset = 0; offset < 48; ++offset) {
      std::string text(64, 'a');
      text[offset] = static_cast<char>(control);
      const std::string json = Written(text);
      for (char c : json) {
        ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "control 0x" << std::hex << control << " at " << std::dec << offset;
      }
    }
  }
}

TEST(JsonWriter, WritesTheUsualEscapes) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"linha 1\nlinha 2\r\n\ttab", R"("linha 1\nlinha 2\r\n\ttab")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x07\x1a\x1b\x1f", R"("\u0007\u001A\u001B\u001F")"},
      {"\"aspas\" \\ </script>", R"("\"aspas\" \\ </script>")"},
      {"\xE2\x80\xA8\xE2\x80\xA9 \xE2\x80\xAE", "\"\xE2\x80\xA8\xE2\x80\xA9 \xE2\x80\xAE\""},
  };
  for (const auto& each : cases) EXPECT_EQ(Written(each.text), each.json);
}

}  // namespace
}  // namespace lumo
