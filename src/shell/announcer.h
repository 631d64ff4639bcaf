// Speaks the page's announcements natively: Orca does not read ARIA live
// regions from WebKitGTK, but Orca 43 reads a label with the notification
// role when the label is shown, and newer ones an ATK notification signal
// (announcer.cpp). Texts are spoken one after another (see
// announcement_queue.h).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/announcement_queue.h"

namespace lumo {

class Announcer {
 public:
  Announcer();
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // What to place in an overlay above the web view: the label inside a box
  // that the accessibility bus shows as a status bar.
  GtkWidget* widget() const { return status_bar_; }

  // Polite texts wait their turn; an assertive one goes at once and drops
  // the polite ones still waiting.
  void Speak(const std::string& text, bool assertive);

  // Drops the polite texts still waiting their turn.
  void DropWaiting() { queue_.DropWaiting(); }

 private:
  void Show(const std::string& text);
  void CallAfter(std::chrono::milliseconds delay);
  static gboolean OnTurnEnded(gpointer self);

  GtkWidget* status_bar_;
  GtkWidget* label_;
  AnnouncementQueue queue_;
  guint timer_ = 0;
};

}  // namespace lumo
