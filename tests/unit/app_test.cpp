/*
 * Checks what App::Create makes of the environment: where the data folder and store go, which
 * modes and owners they may have, and which setting values are accepted. Most tests set variables
 * through ScopedEnv before creating the app, with a TempDir as the configuration directory so that
 * the user's own data is left alone. Bad settings come back as an error whose exact text is
 * compared. The tests of exit status run the built program through a shell instead, since a status
 * can only be seen from outside the process. One test also takes the app through Startup and
 * Shutdown with a recording shell.
 */
#include "app.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "bridge/method_table.h"
#include "recording_shell.h"
#include "test_support.h"

namespace lumo {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(AppConstruction, DataDirectoryFollowsTheConfigurationDirectory) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  auto app = App::Create();
  ASSERT_TRUE(app.ok()) << app.error().text;
  EXPECT_EQ((*app)->dataDir(), dir / "lumo");
  EXPECT_TRUE(std::filesystem::exists(dir / "lumo/lumo_data.sqlite"));
  // The mask keeps the nine owner, group and other bits, so a set-group-ID bit inherited from the
  // parent folder does not upset the comparison.
  const auto mode = [](const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
  };
  EXPECT_EQ(mode(dir / "lumo"), std::filesystem::perms(0700));
  EXPECT_EQ(mode(dir / "lumo/lumo_data.sqlite"), std::filesystem::perms(0600));
}

// Both paths exist beforehand with wider modes, so passing takes more than choosing a mode at
// creation: Create has to tighten what it finds. The modes are set explicitly because those given
// at creation depend on the umask.
TEST(AppConstruction, ADataDirectoryAndStoreOpenToOthersAreClosed) {
  TempDir dir;
  std::filesystem::create_directory(dir / "lumo");
  std::filesystem::permissions(dir / "lumo", std::filesystem::perms(0755));
  std::ofstream(dir / "lumo/lumo_data.sqlite").close();
  std::filesystem::permissions(dir / "lumo/lumo_data.sqlite", std::filesystem::perms(0644));
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  auto app = App::Create();
  ASSERT_TRUE(app.ok()) << app.error().text;
  EXPECT_EQ(std::filesystem::status(dir / "lumo").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(dir / "lumo/lumo_data.sqlite").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
}

TEST(AppConstruction, ADataFolderOfAnotherUserIsRefused) {
  // Root can write in a folder whoever owns it, so the refusal below can't come from a failed
  // write, only from a look at the owner.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  TempDir dir;
  std::filesystem::create_directory(dir / "lumo");
  ASSERT_EQ(chown((dir / "lumo").c_str(), 65534, 65534), 0);
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  auto app = App::Create();
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error().text, "the data folder " + (dir / "lumo") + " belongs to another user");
  // The refusal has to come before the store is opened, or a file would be left in the other
  // user's folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "lumo/lumo_data.sqlite"));
}

// Never ./lumo, wherever the program was started from.
TEST(AppConstruction, WithoutAnyConfigurationDirectoryTheAccountsHomeFolderIsUsed) {
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  // With HOME unset too, the expected path comes from the password database entry of the real user
  // id.
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  auto dir = DataDirectory();
  ASSERT_TRUE(dir.ok()) << dir.error().text;
  EXPECT_EQ(*dir, std::string(account->pw_dir) + "/.config/lumo");
}

TEST(AppSettings, TheWebAppBaseReachesThePageFromItsSetting) {
  TempDir dir;
  for (const auto& [setting, expected] :
       std::initializer_list<std::pair<std::optional<std::string>, std::string>>{
           {"http://localhost:9999", R"("http://localhost:9999")"}, {std::nullopt, R"("https://bsky.app")"}}) {
    // Both passes share one folder, so the second app opens the store the first one left.
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    ScopedEnv webApp("LUMO_WEB_APP", setting);
    auto app = App::Create();
    ASSERT_TRUE(app.ok()) << app.error().text;
    // The call goes through the method table, whose result is JSON text; that is why the expected
    // values carry their own quotes.
    const CallOutcome outcome = BuildMethodTable(**app).Call("AppService.GetWebAppBase", Json::array());
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::kDone);
    EXPECT_EQ(outcome.json, expected);
  }
}

TEST(AppSettings, ThePollPeriodIsAWholeNumberOfSecondsFromOneToADay) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  // 86400 is 24 × 60 × 60, the upper bound itself; 86401 below is the first value past it, as 0 is
  // just under the lower bound 1.
  for (const char* accepted : {"1", "60", "86400", ""}) {
    ScopedEnv period("LUMO_POLL_SECONDS", accepted);
    auto app = App::Create();
    EXPECT_TRUE(app.ok()) << accepted << ": " << app.error().text;
  }
  // A lenient parser such as strtol would take "+5" and " 60", and read "60s" as 60 and "1.5" as
  // 1. The last value is 2^64, one more than an unsigned 64-bit integer holds.
  for (const char* refused : {"0", "-5", "+5", "1.5", " 60", "60s", "abc", "86401", "18446744073709551616"}) {
    ScopedEnv period("LUMO_POLL_SECONDS", refused);
    auto app = App::Create();
    ASSERT_FALSE(app.ok()) << refused;
    EXPECT_EQ(app.error().text,
              std::string("LUMO_POLL_SECONDS must be a whole number of seconds from 1 to 86400, not \"") +
                  refused + "\"");
  }
}

TEST(AppSettings, TheChatServiceIsNamedByADid) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  // %3A is an encoded colon, which keeps the port inside the identifier instead of starting a new
  // segment.
  for (const char* accepted : {"did:web:api.bsky.chat", "did:web:localhost%3A2590", "did:plc:abc234", ""}) {
    ScopedEnv chat("LUMO_CHAT_SERVICE_DID", accepted);
    auto app = App::Create();
    EXPECT_TRUE(app.ok()) << accepted << ": " << app.error().text;
  }
  // In order: a URL, an empty identifier, a capital in the method, an empty method, a trailing
  // colon, a percent sign without two hex digits, a fragment, a line break and a space.
  for (const char* refused : {"https://api.bsky.chat", "did:web:", "did:Web:api.bsky.chat", "did::x", "did:web:a:",
                              "did:web:a%", "did:web:api.bsky.chat#bsky_chat", "did:web:a\r\nX-Other: 1",
                              "did:web:a b"}) {
    ScopedEnv chat("LUMO_CHAT_SERVICE_DID", refused);
    auto app = App::Create();
    ASSERT_FALSE(app.ok()) << refused;
    EXPECT_EQ(app.error().text, std::string("LUMO_CHAT_SERVICE_DID must be a DID such as \"did:web:api.bsky.chat\", not \"") +
                                    refused + "\"");
  }
}

// With no remembered session the start-up check finds nothing and the
// poller starts all the same.
TEST(AppHooks, StartupShowsTheWindowAndStartsThePollerAndShutdownStopsIt) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  ScopedEnv period("LUMO_POLL_SECONDS", std::nullopt);
  auto app = App::Create();
  ASSERT_TRUE(app.ok()) << app.error().text;
  // Declared after the app, the shell is destroyed before it, so the poller must be stopped by
  // Shutdown while the shell still exists.
  testing::RecordingShell shell;
  (*app)->Startup(shell);
  // EXPECT rather than ASSERT from here on: a failure must not return before Shutdown has run.
  EXPECT_TRUE(shell.windowShown);
  EXPECT_TRUE((*app)->sync().IsRunning());
  (*app)->Shutdown();
  EXPECT_FALSE((*app)->sync().IsRunning());
  EXPECT_TRUE(shell.Events().empty());
}

// The window's page sends media as data URLs: a path from it is refused
// before anything is read or sent.
TEST(AppSettings, TheWindowsServicesRefuseMediaPathsFromThePage) {
  TempDir configHome;
  ScopedEnv config("XDG_CONFIG_HOME", configHome.path());
  auto app = App::Create();
  ASSERT_TRUE(app.ok()) << app.error().text;
  const char kRefused[] = "imagens e vídeos chegam da página como data URL, não como caminho de arquivo";
  // The file exists on any usual Unix system, so a missing file can't be the cause of the error.
  // Nobody is signed in either, and the exact text tells this refusal from a failed request.
  auto image = (*app)->postBuilder().CreatePost("x", "", "", {"/etc/passwd"}, {"alt"}, "", "", "", "", "");
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().text, kRefused);
  auto video = (*app)->postBuilder().QuotePost("x", "at://q", "c", {}, {}, "/etc/passwd", "alt", "", "");
  ASSERT_FALSE(video.ok());
  EXPECT_EQ(video.error().text, kRefused);
}

TEST(AppConstruction, AStoreThatCannotOpenEndsTheProcessWithStatusTwo) {
  TempDir dir;
  // A file where the configuration directory should be: nothing can be created under it.
  std::ofstream(dir / "not-a-directory") << "x";
  auto result = testing::RunCommand("XDG_CONFIG_HOME='" + (dir / "not-a-directory") +
                                    "' '" LUMO_BINARY "' call AuthService.RestoreSession");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "cannot make the data folder " + (dir / "not-a-directory/lumo") + ": Not a directory\n");

  // A folder that is there but where the store cannot be written.
  std::filesystem::create_directories(dir / "config/lumo/lumo_data.sqlite");
  // A directory stands at the store's own path. Unlike a read-only mode, this stops root as well.
  result = testing::RunCommand("XDG_CONFIG_HOME='" + (dir / "config") + "' '" LUMO_BINARY
                               "' call AuthService.RestoreSession");
  EXPECT_EQ(result.status, 2);
  // rfind with position 0 tests for a prefix; the reason after it is left open.
  EXPECT_EQ(result.out.rfind("Failed to initialize database: ", 0), 0u) << result.out;
}

TEST(AppConstruction, ABadPollPeriodEndsTheProcessWithStatusTwoBeforeAnythingIsMade) {
  TempDir dir;
  auto result = testing::RunCommand("XDG_CONFIG_HOME='" + dir.path() + "' LUMO_POLL_SECONDS=0 '" LUMO_BINARY
                                    "' call AuthService.RestoreSession");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "LUMO_POLL_SECONDS must be a whole number of seconds from 1 to 86400, not \"0\"\n");
  // The missing folder shows that the period is checked before the data folder is made.
  EXPECT_FALSE(std::filesystem::exists(dir / "lumo"));
}

// A number past the integer range is a malformed argument, refused before
// anything is sent, not a wrapped negative limit.
TEST(AppConstruction, ALimitOfTwoToTheSixtyFourMinusOneIsRefusedWithStatusTwo) {
  TempDir dir;
  // The server address is on the loopback interface, so a request sent by mistake would stay on
  // this machine and fail with a different message.
  auto result = testing::RunCommand("XDG_CONFIG_HOME='" + dir.path() + "' LUMO_ACCOUNT_SERVER=http://127.0.0.1:9 '"
                                    LUMO_BINARY "' call FeedService.GetTimeline '[\"\", 18446744073709551615]'");
  EXPECT_EQ(result.status, 2);
  // Arguments are counted from 1: the empty string is the first, the number the second.
  EXPECT_EQ(result.out, "argument 2 of FeedService.GetTimeline must be an integer\n");
}

}  // namespace
}  // namespace lumo
