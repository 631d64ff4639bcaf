// Speaks the page's announcements natively: Orca does not read ARIA live
// regions from WebKitGTK, but it does read a label with the notification
// role when the label is shown.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace lumo {

class Announcer {
 public:
  Announcer();
  // The label, to be placed in an overlay above the web view.
  GtkWidget* widget() const { return label_; }
  void Speak(const std::string& text);

 private:
  GtkWidget* label_;
};

}  // namespace lumo
