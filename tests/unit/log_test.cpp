#include "util/log.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(EscapeControlCharacters, WritesControlCharactersAsHexAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"request failed: 502 BadGateway", "request failed: 502 BadGateway"},
      {"ação é café ✨", "ação é café ✨"},
      {"\x1b]0;owned\x07\x1b[2Jtitle", "\\x1b]0;owned\\x07\\x1b[2Jtitle"},
      {"one\nfake line\r", "one\\x0afake line\\x0d"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeControlCharacters(in), out) << in;
}

}  // namespace
}  // namespace lumo
