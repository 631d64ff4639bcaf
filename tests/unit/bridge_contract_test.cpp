// The page and the method table must agree: the page's api.js is the table
// written out (each method with its parameters' names), the page reaches the
// services only through it, and every method the page calls through it
// (`Service.Method(...)`) has a row in the table the window uses.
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

// A use of api.js: `FeedService.GetPosts(`, not part of a longer name.
const std::regex kApiCall(R"((^|[^.\w$])([A-Z][\w$]*Service)\s*\.\s*([A-Za-z_$][\w$]*)\s*\()");
// A call to the bridge itself, anchored as above (`x.call(` is no such call).
const std::regex kBridgeCall(R"((^|[^.\w$])(function\s+)?call\s*\()");

const fs::path kPage = LUMO_PAGE_SOURCE;
// The modules allowed to call the bridge: its definition and api.js.
const std::set<std::string> kBridgeModules = {"core/bridge.js", "core/api.js"};

struct PageCalls {
  // "Service.Method" → "file:line" of each use.
  std::map<std::string, std::vector<std::string>> named;
  // "file:line" of each call to the bridge outside api.js.
  std::vector<std::string> direct;
};

int LineAt(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

void ReadCalls(const std::string& where, const std::string& text, PageCalls& calls) {
  for (std::sregex_iterator it(text.begin(), text.end(), kApiCall), end; it != end; ++it) {
    const std::smatch& match = *it;
    const size_t at = match.position(0) + match.length(1);
    calls.named[match.str(2) + "." + match.str(3)].push_back(where + ":" + std::to_string(LineAt(text, at)));
  }
  if (kBridgeModules.count(where)) return;
  for (std::sregex_iterator it(text.begin(), text.end(), kBridgeCall), end; it != end; ++it) {
    const std::smatch& match = *it;
    calls.direct.push_back(where + ":" + std::to_string(LineAt(text, match.position(0) + match.length(1))));
  }
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every script of the page but api.js, the vendored libraries aside.
PageCalls ReadPage() {
  PageCalls calls;
  for (auto it = fs::recursive_directory_iterator(kPage); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == "vendor") {
      it.disable_recursion_pending();
      continue;
    }
    const std::string where = fs::relative(it->path(), kPage).string();
    if (!it->is_regular_file() || it->path().extension() != ".js" || where == "core/api.js") continue;
    ReadCalls(where, ReadText(it->path()), calls);
  }
  return calls;
}

// A method of more than this many parameters takes them as one object.
constexpr size_t kMostPositional = 3;

// api.js as the table writes it.
std::string PageApi(const MethodTable& table) {
  std::string text =
      "// Written from the table of bound methods (src/bridge/bindings.cpp): one function\n"
      "// per method, under its parameters' names; a method of more than three takes them\n"
      "// as one object. The bridge contract unit test checks that this file is the table's;\n"
      "// after a change of the table, run it with LUMO_WRITE_PAGE_API=1 to write it anew.\n"
      "import { call } from './bridge.js';\n";
  std::string service;
  for (const std::string& name : table.Names()) {
    const size_t dot = name.find('.');
    if (name.substr(0, dot) != service) {
      if (!service.empty()) text += "};\n";
      service = name.substr(0, dot);
      text += "\nexport const " + service + " = {\n";
    }
    const std::string method = name.substr(dot + 1);
    const std::vector<Parameter>& parameters = table.ParametersOf(name);
    std::string names;
    std::string types;
    for (const Parameter& parameter : parameters) {
      names += (names.empty() ? "" : ", ") + parameter.name;
      types += (types.empty() ? "" : ", ") + parameter.name + ": " + parameter.pageType;
    }
    const std::string forwarded = "call('" + service + "', '" + method + "'" + (names.empty() ? "" : ", " + names) + ")";
    if (parameters.size() > kMostPositional) {
      text += "  /** @param {{" + types + "}} arguments */\n";
      text += "  " + method + ": ({ " + names + " }) => " + forwarded + ",\n";
    } else {
      if (!parameters.empty()) {
        text += "  /**";
        for (const Parameter& parameter : parameters) text += " @param {" + parameter.pageType + "} " + parameter.name;
        text += " */\n";
      }
      text += "  " + method + ": (" + names + ") => " + forwarded + ",\n";
    }
  }
  return text + "};\n";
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

TEST_F(BridgeContract, ThePagesApiIsTheTableWrittenOut) {
  const std::string written = PageApi(table_);
  const fs::path api = kPage / "core" / "api.js";
  if (std::getenv("LUMO_WRITE_PAGE_API") != nullptr && ReadText(api) != written) {
    std::ofstream(api, std::ios::binary) << written;
  }
  EXPECT_EQ(ReadText(api), written)
      << "frontend/page/core/api.js is not the method table's: run the unit tests with LUMO_WRITE_PAGE_API=1";
}

TEST_F(BridgeContract, EveryParameterIsNamed) {
  for (const std::string& name : table_.Names()) {
    for (const Parameter& parameter : table_.ParametersOf(name)) {
      EXPECT_FALSE(parameter.name.empty()) << name << " has a parameter without a name";
    }
  }
}

TEST_F(BridgeContract, ThePageCallsOnlyBoundMethodsAndOnlyThroughItsApi) {
  EXPECT_TRUE(page_.direct.empty()) << "call the services through core/api.js: " << Places(page_.direct);
  for (const auto& [name, places] : page_.named) {
    EXPECT_TRUE(table_.Has(name)) << name << " is called from " << Places(places)
                                  << " but the method table has no row for it";
  }
  EXPECT_GE(page_.named.size(), 30u);
  for (const char* name : {"AuthService.Login", "AuthService.RestoreSession", "FeedService.GetTimeline",
                           "PostBuilderService.CreatePost"}) {
    EXPECT_TRUE(page_.named.count(name)) << name << " was not found in the page";
  }
}

// The poller belongs to the application's hooks alone.
TEST_F(BridgeContract, ThePageCannotReachThePoller) {
  for (const std::string& name : table_.Names()) {
    EXPECT_NE(name.rfind("SyncService.", 0), 0u) << name << " is bound";
  }
}

TEST(BridgeContractReader, ReadsApiUsesAndFindsCallsAroundIt) {
  PageCalls calls;
  ReadCalls("tabs/sample.js",
            "await FeedService.GetPosts([uri]);\n"
            "const page = await FeedService\n"
            "  .GetTimeline(cursor, 25);\n"
            "myFeedService.GetPosts(x);\n"
            "fn.call(this, 'A', 'B');\n"
            "recall('A', 'B');\n"
            "await call('SocialService', 'GetProfile', uri);\n",
            calls);
  EXPECT_EQ(calls.named, (std::map<std::string, std::vector<std::string>>{
                             {"FeedService.GetPosts", {"tabs/sample.js:1"}},
                             {"FeedService.GetTimeline", {"tabs/sample.js:2"}},
                         }));
  EXPECT_EQ(calls.direct, std::vector<std::string>{"tabs/sample.js:7"});

  PageCalls bridge;
  ReadCalls("core/api.js", "Login: (a) => call('AuthService', 'Login', a),\n", bridge);
  EXPECT_TRUE(bridge.direct.empty());
}

}  // namespace
}  // namespace lumo
