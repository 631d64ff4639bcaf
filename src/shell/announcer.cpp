#include "shell/announcer.h"

namespace lumo {

Announcer::Announcer() : label_(gtk_label_new("")) {
  atk_object_set_role(gtk_widget_get_accessible(label_), ATK_ROLE_NOTIFICATION);
  // Present for the accessibility bus, invisible on screen: the page shows
  // its own text.
  gtk_widget_set_opacity(label_, 0.0);
  gtk_widget_set_halign(label_, GTK_ALIGN_START);
  gtk_widget_set_valign(label_, GTK_ALIGN_END);
  gtk_widget_set_can_focus(label_, FALSE);
  gtk_widget_set_no_show_all(label_, TRUE);
}

void Announcer::Speak(const std::string& text) {
  if (text.empty()) return;
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  // Hidden then shown: that is what makes the screen reader speak it, even
  // when the text is the same as the last one.
  gtk_widget_hide(label_);
  gtk_widget_show(label_);
}

}  // namespace lumo
