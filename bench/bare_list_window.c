/* The floor for bench/j_to_speech: a bare WebKitGTK window, placed and sized
 * as Lumo's, that loads the HTML file given on the command line (the
 * timeline's list as Lumo rendered it, written by the benchmark) and nothing
 * else. The page's only key handling is its one keydown line: J focuses the
 * next item.
 *
 *   bare_list_window PAGE.html
 *
 * Prints "window 0xXID" once the page has loaded, so that the benchmark can
 * give it the X input focus. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("window 0x%lx\n", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
  fflush(stdout);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    fprintf(stderr, "usage: %s PAGE.html\n", argv[0]);
    return 2;
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare list");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  GFile *page = g_file_new_for_commandline_arg(argv[1]);
  char *uri = g_file_get_uri(page);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  g_object_unref(page);

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();
  return 0;
}
