#include "shell/announcer.h"

namespace lumo {

Announcer::Announcer()
    : status_bar_(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)),
      label_(gtk_label_new("")),
      queue_({[this](const std::string& text) { Show(text); },
              [this](std::chrono::milliseconds delay) { CallAfter(delay); }}) {
  atk_object_set_role(gtk_widget_get_accessible(label_), ATK_ROLE_NOTIFICATION);
  // Orca 43 says a notification's role ("notificação") before its text,
  // except for a notification inside a status bar, which it reads as the
  // status bar's message: the text alone.
  atk_object_set_role(gtk_widget_get_accessible(status_bar_), ATK_ROLE_STATUSBAR);
  gtk_container_add(GTK_CONTAINER(status_bar_), label_);
  // Present for the accessibility bus, invisible on screen: the page shows
  // its own text.
  gtk_widget_set_opacity(status_bar_, 0.0);
  gtk_widget_set_halign(status_bar_, GTK_ALIGN_START);
  gtk_widget_set_valign(status_bar_, GTK_ALIGN_END);
  gtk_widget_set_can_focus(label_, FALSE);
  gtk_widget_set_no_show_all(label_, TRUE);
  // The window may be destroyed before the announcer, with a text still
  // waiting: the label stays a live object until the announcer goes.
  g_object_ref(label_);
}

Announcer::~Announcer() {
  if (timer_ != 0) g_source_remove(timer_);
  g_object_unref(label_);
}

void Announcer::Speak(const std::string& text, bool assertive) {
  if (assertive) {
    queue_.Assertive(text);
  } else {
    queue_.Polite(text);
  }
}

void Announcer::Show(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
#if ATK_CHECK_VERSION(2, 50, 0)
  // Today's desktops (ATK 2.50 and later, with Orca 45 and later) have an
  // announcement event, which Orca speaks as the text alone. Orca 48 reads a
  // shown notification label with its role word before the text, and a
  // status bar around it no longer spares that word, so the label stays
  // hidden there and carries the text for the bus only.
  g_signal_emit_by_name(gtk_widget_get_accessible(label_), "notification", text.c_str(), ATK_LIVE_POLITE);
#else
  // Hidden then shown: that is what makes Orca 43 speak it, even when the
  // text is the same as the last one.
  gtk_widget_hide(label_);
  gtk_widget_show(label_);
#endif
}

void Announcer::CallAfter(std::chrono::milliseconds delay) {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(static_cast<guint>(delay.count()), OnTurnEnded, this);
}

gboolean Announcer::OnTurnEnded(gpointer data) {
  auto* self = static_cast<Announcer*>(data);
  self->timer_ = 0;
  self->queue_.TurnEnded();
  return G_SOURCE_REMOVE;
}

}  // namespace lumo
