// The page's way into the services and the services' way back: bound-method
// calls (on a bounded pool of workers, answered on the main loop), spoken
// announcements, external links, and named events pushed to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "bridge/method_table.h"

namespace lumo {

class Announcer;

class PageBridge {
 public:
  PageBridge(WebKitWebView* view, WebKitUserContentManager* content, const MethodTable& table,
             Announcer& announcer);

  // payloadJson: the event's argument as JSON text, which the page parses.
  // Safe from any thread.
  void EmitEvent(const std::string& name, const std::string& payloadJson);

 private:
  static gboolean OnCall(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer self);
  static void OnAnnounce(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void OnOpenExternal(WebKitUserContentManager*, WebKitJavascriptResult* message,
                             gpointer self);

  // Messages are honoured only while the window shows the application's own page.
  bool FromAppPage() const;

  WebKitWebView* view_;
  const MethodTable& table_;
  Announcer& announcer_;
};

// Opens an http(s) address in the user's default browser; other schemes are refused.
void OpenInDefaultBrowser(const char* uri);

}  // namespace lumo
