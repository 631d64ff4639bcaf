// The application object: the data directory, the session store, the client
// manager and the services, and the two lifecycle hooks the shell calls.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "database/db.h"
#include "services/chat/chat.h"
#include "services/chat/chat_settings.h"
#include "services/feed/feed.h"
#include "services/feed/search.h"
#include "services/image_text/image_text.h"
#include "services/notifications/notifications.h"
#include "services/post/drafts.h"
#include "services/post/post_builder.h"
#include "services/reading/reading_positions.h"
#include "services/session/accounts.h"
#include "services/session/auth.h"
#include "services/session/bsky_client.h"
#include "services/session/endpoints.h"
#include "services/social/moderation.h"
#include "services/social/social.h"
#include "services/sounds/sound_cues.h"
#include "services/sounds/sound_service.h"
#include "services/sync/sync.h"
#include "util/result.h"

namespace lumo {

// What the running shell offers the services: the window, and the page's
// events.
class ShellContext : public EventSink {
 public:
  virtual void ShowWindow() = 0;
};

// Where the default sound pack is: `sounds` beside the program (the build
// folder), else `share/lumo/sounds` beside the program's folder (installed).
std::filesystem::path DefaultSoundPack();

// `lumo` in the user's configuration directory ($XDG_CONFIG_HOME, else
// $HOME/.config, else .config in the home folder of the user's account).
Result<std::string> DataDirectory();

class App {
 public:
  // Error: a setting's refusal, or "Failed to initialize database: " and the
  // store's own text.
  // media: where posts' pictures and videos may come from (the window's page
  // sends data URLs only).
  static Result<std::unique_ptr<App>> Create(MediaFrom media = MediaFrom::kDataUrlsOnly);

  // Shows the window, signs in the remembered accounts (refreshing the
  // active one's session if needed), then starts the poller. Runs on a task
  // of its own.
  void Startup(ShellContext& ctx);
  // For this run only, makes the signed-in account of that handle (with or
  // without its "@") the active one; the stored choice stays.
  Status ActAs(const std::string& handle);
  // Stops the poller and the readings of pictures' text, then closes the
  // store.
  void Shutdown();

  const std::string& dataDir() const { return dataDir_; }
  const Endpoints& endpoints() const { return endpoints_; }
  // The network's web app (LUMO_WEB_APP), which the page's copied post
  // addresses begin with. Bound as AppService.GetWebAppBase.
  Result<std::string> GetWebAppBase() { return endpoints_.webApp; }
  AuthService& auth() { return *auth_; }
  AccountsService& accounts() { return *accounts_; }
  FeedService& feed() { return *feed_; }
  PostBuilderService& postBuilder() { return *postBuilder_; }
  DraftService& drafts() { return *drafts_; }
  NotificationsService& notifications() { return *notifications_; }
  SocialService& social() { return *social_; }
  ModerationService& moderation() { return *moderation_; }
  SearchService& search() { return *search_; }
  ChatService& chat() { return *chat_; }
  SyncService& sync() { return *sync_; }
  SoundCues& soundCues() { return *soundCues_; }
  SoundService& sounds() { return *sounds_; }
  ChatSettingsService& chatSettings() { return *chatSettings_; }
  ReadingPositionService& readingPositions() { return *readingPositions_; }
  ImageTextService& imageText() { return *imageText_; }

 private:
  App() = default;

  std::string dataDir_;
  Endpoints endpoints_;
  std::unique_ptr<DB> db_;
  std::unique_ptr<BSkyClient> bskyClient_;
  std::unique_ptr<AuthService> auth_;
  std::unique_ptr<AccountsService> accounts_;
  std::unique_ptr<FeedService> feed_;
  std::unique_ptr<PostBuilderService> postBuilder_;
  std::unique_ptr<DraftService> drafts_;
  std::unique_ptr<NotificationsService> notifications_;
  std::unique_ptr<SocialService> social_;
  std::unique_ptr<ModerationService> moderation_;
  std::unique_ptr<SearchService> search_;
  std::unique_ptr<ChatService> chat_;
  std::unique_ptr<SyncService> sync_;
  std::unique_ptr<SoundCues> soundCues_;
  std::unique_ptr<SoundService> sounds_;
  std::unique_ptr<ChatSettingsService> chatSettings_;
  std::unique_ptr<ReadingPositionService> readingPositions_;
  std::unique_ptr<ImageTextService> imageText_;
};

}  // namespace lumo
