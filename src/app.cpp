#include "app.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>

namespace lumo {

std::string DataDirectory() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && *configHome != '\0') return std::string(configHome) + "/lumo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/lumo";
  return "./lumo";
}

Result<std::unique_ptr<App>> App::Create(MediaFrom media) {
  std::unique_ptr<App> app(new App());
  app->dataDir_ = DataDirectory();
  auto endpoints = Endpoints::FromEnvironment();
  if (!endpoints.ok()) return endpoints.error();
  app->endpoints_ = std::move(*endpoints);
  auto pollPeriod = PollPeriodFromEnvironment();
  if (!pollPeriod.ok()) return pollPeriod.error();
  // A directory that cannot be made shows up as the store failing to open.
  // It holds the session and the page's storage: the user's alone, also when
  // an earlier version made it open to others.
  g_mkdir_with_parents(app->dataDir_.c_str(), 0700);
  g_chmod(app->dataDir_.c_str(), 0700);

  auto db = DB::InitDB(app->dataDir_ + "/lumo_data.sqlite",
                       std::make_unique<TokenSealer>(app->dataDir_));
  if (!db.ok()) return Wrap("Failed to initialize database", db.error());
  app->db_ = std::move(*db);

  app->bskyClient_ = std::make_unique<BSkyClient>(*app->db_, app->endpoints_.accountServer,
                                                  std::make_shared<CurlTransport>());
  app->auth_ = std::make_unique<AuthService>(*app->bskyClient_);
  app->feed_ = std::make_unique<FeedService>(*app->bskyClient_);
  app->postBuilder_ = std::make_unique<PostBuilderService>(
      *app->bskyClient_, VideoService{app->endpoints_.videoService, app->endpoints_.videoServiceDid},
      std::make_shared<CurlTransport>(app->endpoints_.linkPagesOnLoopback ? Destinations::kPublicAndLoopback
                                                                          : Destinations::kPublic),
      media);
  app->notifications_ = std::make_unique<NotificationsService>(*app->bskyClient_);
  app->social_ = std::make_unique<SocialService>(*app->bskyClient_, media);
  app->moderation_ = std::make_unique<ModerationService>(*app->bskyClient_);
  app->search_ = std::make_unique<SearchService>(*app->bskyClient_);
  app->chat_ = std::make_unique<ChatService>(*app->bskyClient_, app->endpoints_.chatServiceDid);
  app->sync_ = std::make_unique<SyncService>(*app->feed_, *app->notifications_, *pollPeriod,
                                             [chat = app->chat_.get()] { return chat->GetUnreadCount(); });
  return app;
}

void App::Startup(ShellContext& ctx) {
  ctx.ShowWindow();
  // Failures are the page's to discover through its own restore call.
  (void)auth_->CheckSession();
  sync_->Start(ctx);
}

void App::Shutdown() {
  // The poller stops first, without waiting for a check under way: on a hung
  // server that would hold the closing program for the whole stall limit. A
  // refreshed session such a check still saves finds the store closed; the
  // stored one stays as it was.
  sync_->StopNow();
  if (db_) (void)db_->Close();
}

}  // namespace lumo
