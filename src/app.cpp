#include "app.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "util/json_writer.h"

namespace lumo {

Result<std::string> DataDirectory() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && *configHome != '\0') return std::string(configHome) + "/lumo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/lumo";
  // As GLib's user configuration folder does: the home folder of the
  // user's account entry.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::string(found->pw_dir) + "/.config/lumo";
  }
  return Error{"no folder for the data: XDG_CONFIG_HOME and HOME are unset and the account has no home folder"};
}

std::filesystem::path DefaultSoundPack() {
  std::error_code failed;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  const auto folder = program.parent_path();
  if (std::filesystem::is_directory(folder / "sounds", failed)) return folder / "sounds";
  return folder.parent_path() / "share" / "lumo" / "sounds";
}

namespace {

// The data folder holds the session and the page's storage: the user's
// alone, also when an earlier version made it open to others; one that
// belongs to someone else is not used.
Status PrepareDataFolder(const std::string& dir) {
  const auto failed = [&](const char* what) {
    return Error{std::string(what) + " " + dir + ": " + g_strerror(errno)};
  };
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return failed("cannot make the data folder");
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) return failed("cannot read the data folder");
  if (info.st_uid != getuid()) return Error{"the data folder " + dir + " belongs to another user"};
  if (g_chmod(dir.c_str(), 0700) != 0) return failed("cannot make private the data folder");
  return {};
}

}  // namespace

Result<std::unique_ptr<App>> App::Create(MediaFrom media) {
  std::unique_ptr<App> app(new App());
  auto dataDir = DataDirectory();
  if (!dataDir.ok()) return dataDir.error();
  app->dataDir_ = std::move(*dataDir);
  auto endpoints = Endpoints::FromEnvironment();
  if (!endpoints.ok()) return endpoints.error();
  app->endpoints_ = std::move(*endpoints);
  auto pollPeriod = PollPeriodFromEnvironment();
  if (!pollPeriod.ok()) return pollPeriod.error();
  if (auto ready = PrepareDataFolder(app->dataDir_); !ready.ok()) return ready.error();

  auto db = DB::InitDB(app->dataDir_ + "/lumo_data.sqlite",
                       std::make_unique<TokenSealer>(app->dataDir_));
  if (!db.ok()) return Wrap("Failed to initialize database", db.error());
  app->db_ = std::move(*db);

  app->bskyClient_ = std::make_unique<BSkyClient>(*app->db_, app->endpoints_.accountServer,
                                                  std::make_shared<CurlTransport>());
  app->auth_ = std::make_unique<AuthService>(*app->bskyClient_);
  app->feed_ = std::make_unique<FeedService>(*app->bskyClient_);
  // What posts name (link pages, their pictures, the pictures whose text is
  // read) is fetched from public addresses only, and from loopback for the
  // test network.
  const auto namedByPosts = std::make_shared<CurlTransport>(
      app->endpoints_.linkPagesOnLoopback ? Destinations::kPublicAndLoopback : Destinations::kPublic);
  app->postBuilder_ = std::make_unique<PostBuilderService>(
      *app->bskyClient_, VideoService{app->endpoints_.videoService, app->endpoints_.videoServiceDid}, namedByPosts,
      media);
  app->drafts_ = std::make_unique<DraftService>(*app->bskyClient_, *app->db_);
  app->notifications_ = std::make_unique<NotificationsService>(*app->bskyClient_);
  app->social_ = std::make_unique<SocialService>(*app->bskyClient_, media);
  app->moderation_ = std::make_unique<ModerationService>(*app->bskyClient_);
  app->search_ = std::make_unique<SearchService>(*app->bskyClient_);
  app->chat_ = std::make_unique<ChatService>(*app->bskyClient_, app->endpoints_.chatServiceDid);
  app->soundCues_ = std::make_unique<SoundCues>(DefaultSoundPack(), app->dataDir_ + "/sounds");
  app->sounds_ = std::make_unique<SoundService>(*app->db_, *app->soundCues_);
  app->sounds_->ApplySaved();
  app->readingPositions_ = std::make_unique<ReadingPositionService>(*app->bskyClient_, *app->db_);
  app->imageText_ = std::make_unique<ImageTextService>(namedByPosts);
  app->chatSettings_ = std::make_unique<ChatSettingsService>(*app->db_);
  const auto unreadChat = [chat = app->chat_.get(), settings = app->chatSettings_.get()] {
    return HeardUnreadChat(*settings, [chat] { return chat->GetUnreadCount(); },
                           [chat] { return chat->GetUnreadRequestsCount(); });
  };
  app->accounts_ = std::make_unique<AccountsService>(
      *app->bskyClient_, [notifications = app->notifications_.get()] { return notifications->GetUnreadCount(); },
      unreadChat);
  app->sync_ = std::make_unique<SyncService>(*app->bskyClient_, *app->feed_, *app->notifications_, *pollPeriod,
                                             unreadChat);
  return app;
}

void App::Startup(ShellContext& ctx) {
  // A session the account server stops renewing: the active account's sends
  // the page back to the login form (or on to the next account); another's
  // is only said.
  bskyClient_->OnSessionEnded([&ctx](const std::string& handle, bool wasActive) {
    ctx.EmitEvent(wasActive ? "session_ended" : "account_session_ended", ToJsonText(handle));
  });
  ctx.ShowWindow();
  // Failures are the page's to discover through its own restore call.
  (void)auth_->CheckSession();
  sync_->Start(ctx);
}

Status App::ActAs(const std::string& handle) {
  const std::string wanted = handle.starts_with("@") ? handle.substr(1) : handle;
  for (const SignedInAccount& account : bskyClient_->Accounts()) {
    if (g_ascii_strcasecmp(account.handle.c_str(), wanted.c_str()) == 0) {
      return bskyClient_->SwitchTo(account.did, /*remember=*/false);
    }
  }
  return Error{"nenhuma conta conectada tem o handle @" + wanted};
}

void App::Shutdown() {
  // The poller stops first, without waiting for a check under way: on a hung
  // server that would hold the closing program for the whole stall limit. A
  // refreshed session such a check still saves finds the store closed; the
  // stored one stays as it was.
  sync_->StopNow();
  // A recognition under way ends at its next line instead of holding the
  // closing program for up to its time limit.
  (void)imageText_->StopReading();
  bskyClient_->OnSessionEnded(nullptr);
  if (db_) (void)db_->Close();
}

}  // namespace lumo
