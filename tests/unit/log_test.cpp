#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(LogLevel, OnlyDebugAsksForTheDebugLines) {
  struct Case {
    const char* setting;
    bool debug;
  };
  const Case cases[] = {
      {nullptr, false}, {"", false}, {"info", false}, {"1", false}, {"debugging", false},
      {"debug", true},  {"DEBUG", true}, {"Debug", true},
  };
  for (const auto& [setting, debug] : cases) EXPECT_EQ(AsksForDebugLines(setting), debug) << (setting ? setting : "unset");
}

// What the two levels write to standard error for the same calls.
TEST(LogLevel, DebugLinesAreWrittenOnlyWhenAskedFor) {
  const bool before = DebugLogging();
  for (const bool debug : {false, true}) {
    SetDebugLogging(debug);
    ::testing::internal::CaptureStderr();
    LogLine("Video service route failed; uploading the video as a plain blob");
    LogDebug("[DEBUG Bookmarks] Calling FeedGetPosts for 1 URIs: [at://did:plc:abc/app.bsky.feed.post/3k\x1b]");
    const std::string written = ::testing::internal::GetCapturedStderr();
    const std::string expected =
        "Video service route failed; uploading the video as a plain blob\n" +
        std::string(debug ? "[DEBUG Bookmarks] Calling FeedGetPosts for 1 URIs: [at://did:plc:abc/app.bsky.feed.post/3k\\x1b]\n"
                          : "");
    EXPECT_EQ(written, expected) << (debug ? "debug" : "default");
  }
  SetDebugLogging(before);
}

}  // namespace
}  // namespace lumo
