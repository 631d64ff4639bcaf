// The page's way into the services and the services' way back: bound-method
// calls (on a bounded pool of workers, answered on the main loop), spoken
// announcements, sounds, external links, and named events pushed to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "bridge/method_table.h"
#include "services/sounds/sound_cues.h"

namespace lumo {

class Announcer;

class PageBridge {
 public:
  PageBridge(WebKitWebView* view, WebKitUserContentManager* content, const MethodTable& table,
             Announcer& announcer, SoundCues& sounds);

  // payloadJson: the event's argument as JSON text, which the page parses.
  // Safe from any thread.
  void EmitEvent(const std::string& name, const std::string& payloadJson);

 private:
  static gboolean OnCall(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer self);
  static void OnAnnounce(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  // The message is an event's name ("like", "end-of-list", …): its sound
  // plays at once, on the main thread.
  static void OnSound(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void OnOpenExternal(WebKitUserContentManager*, WebKitJavascriptResult* message,
                             gpointer self);

  // Messages are honoured only while the window shows the application's own page.
  bool FromAppPage() const;

  WebKitWebView* view_;
  const MethodTable& table_;
  Announcer& announcer_;
  SoundCues& sounds_;
  bool soundFailureLogged_ = false;
};

// Opens an http(s) address in the user's default browser; other schemes are refused.
void OpenInDefaultBrowser(const char* uri);

}  // namespace lumo
