#include "util/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace lumo {
namespace {

TEST(CurrentLocalTime, WholeSecondsAndTheLocalOffsetOrZ) {
  const struct {
    const char* tz;
    const char* pattern;
  } cases[] = {
      {"UTC0", R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"},
      {"<-03>3", R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}-03:00)"},
      {"<+0530>-5:30", R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\+05:30)"},
  };
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  for (const auto& each : cases) {
    setenv("TZ", each.tz, 1);
    const std::string now = CurrentLocalTime();
    EXPECT_TRUE(std::regex_match(now, std::regex(each.pattern))) << each.tz << ": " << now;
  }
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
}  // namespace lumo
