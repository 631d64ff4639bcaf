// The page and the method table must agree: every method the page calls
// through `call('Service', 'Method', ...)` has a row in the table the window
// uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "bridge/method_table.h"
#include "test_support.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The patterns anchor on a `call` that is not a member (`x.call(`) nor part of
// a longer name, so every match of one starts where a match of another does.
const std::regex kNamedCall(
    R"((^|[^.\w$])call\s*\(\s*(['"])([A-Za-z_$][\w$]*)\2\s*,\s*(['"])([A-Za-z_$][\w$]*)\4)");
const std::regex kAnyCall(R"((^|[^.\w$])(function\s+)?call\s*\()");

struct PageCalls {
  // "Service.Method" → "file:line" of each call.
  std::map<std::string, std::vector<std::string>> named;
  // "file:line" of each call whose method the test cannot tell.
  std::vector<std::string> unreadable;
  size_t count = 0;
};

int LineAt(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

void ReadCalls(const std::string& where, const std::string& text, PageCalls& calls) {
  std::set<size_t> named;
  for (std::sregex_iterator it(text.begin(), text.end(), kNamedCall), end; it != end; ++it) {
    const std::smatch& match = *it;
    const size_t at = match.position(0) + match.length(1);
    named.insert(at);
    calls.named[match.str(3) + "." + match.str(5)].push_back(where + ":" +
                                                              std::to_string(LineAt(text, at)));
    ++calls.count;
  }
  for (std::sregex_iterator it(text.begin(), text.end(), kAnyCall), end; it != end; ++it) {
    const std::smatch& match = *it;
    if (match[2].matched) continue;  // the definition in the bridge
    const size_t at = match.position(0) + match.length(1);
    if (named.count(at)) continue;
    calls.unreadable.push_back(where + ":" + std::to_string(LineAt(text, at)));
  }
}

// Every script of the page, the vendored libraries aside.
PageCalls ReadPage() {
  PageCalls calls;
  const fs::path page = LUMO_PAGE_SOURCE;
  for (auto it = fs::recursive_directory_iterator(page); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename() == "vendor") {
      it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if (!it->is_regular_file() || (extension != ".js" && extension != ".mjs")) continue;
    std::ifstream file(it->path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ReadCalls(fs::relative(it->path(), page).string(), text.str(), calls);
  }
  return calls;
}

std::string Places(const std::vector<std::string>& places) {
  std::string joined;
  for (const std::string& place : places) joined += (joined.empty() ? "" : ", ") + place;
  return joined;
}

// The table as the window builds it, over an application in a fresh
// configuration directory.
class BridgeContract : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    auto app = App::Create();
    ASSERT_TRUE(app.ok()) << app.error().text;
    app_ = std::move(app).value();
    table_ = BuildMethodTable(*app_);
  }
  void TearDown() override {
    if (previousConfig_) {
      setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  TempDir dir_;
  std::optional<std::string> previousConfig_;
  std::unique_ptr<App> app_;
  MethodTable table_;
  const PageCalls page_ = ReadPage();
};

TEST_F(BridgeContract, EveryMethodThePageCallsIsBound) {
  for (const auto& [name, places] : page_.named) {
    EXPECT_TRUE(table_.Has(name)) << name << " is called from " << Places(places)
                                  << " but the method table has no row for it";
  }
}

TEST_F(BridgeContract, EveryCallThePageMakesIsSeenWithItsName) {
  // A call whose method the test cannot tell would escape the checks above.
  EXPECT_TRUE(page_.unreadable.empty())
      << "write the service and method of these calls out as text: " << Places(page_.unreadable);

  EXPECT_GE(page_.count, 40u);
  EXPECT_GE(page_.named.size(), 30u);
  for (const char* name : {"AuthService.Login", "AuthService.RestoreSession",
                           "FeedService.GetTimeline", "PostBuilderService.CreatePost"}) {
    EXPECT_TRUE(page_.named.count(name)) << name << " was not found in the page";
  }
}

// The poller belongs to the application's hooks alone.
TEST_F(BridgeContract, ThePageCannotReachThePoller) {
  for (const std::string& name : table_.Names()) {
    EXPECT_NE(name.rfind("SyncService.", 0), 0u) << name << " is bound";
  }
}

TEST(BridgeContractReader, ReadsEitherQuoteAndArgumentsAcrossLines) {
  PageCalls calls;
  ReadCalls("sample.js",
            "await call(\"FeedService\", \"GetPosts\", [uri]);\n"
            "const page = await call(\n"
            "  'FeedService',\n"
            "  'GetTimeline', cursor, 25);\n"
            "fn.call(this, 'A', 'B');\n"
            "recall('A', 'B');\n"
            "await call('SocialService', method, uri);\n",
            calls);
  EXPECT_EQ(calls.named, (std::map<std::string, std::vector<std::string>>{
                             {"FeedService.GetPosts", {"sample.js:1"}},
                             {"FeedService.GetTimeline", {"sample.js:2"}},
                         }));
  EXPECT_EQ(calls.unreadable, std::vector<std::string>{"sample.js:7"});
}

}  // namespace
}  // namespace lumo
