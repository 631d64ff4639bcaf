/* A bare WebKitGTK window loading an empty page: the floor Lumo's start-up
 * time and memory are compared with. LUMO_QUIT_WHEN_LOADED ends it once the
 * page has loaded, as it does Lumo. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) gtk_main_quit();
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  if (getenv("LUMO_QUIT_WHEN_LOADED") != NULL) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, "<!DOCTYPE html><title></title>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
