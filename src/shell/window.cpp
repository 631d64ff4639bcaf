#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <memory>
#include <thread>

#include "shell/announcer.h"
#include "shell/sound_player.h"
#include "shell/app_scheme.h"
#include "shell/page_bridge.h"

namespace lumo {
namespace {

constexpr GdkRGBA kBackground = {27 / 255.0, 38 / 255.0, 54 / 255.0, 1.0};

struct Shell : ShellContext {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<Announcer> announcer;
  std::unique_ptr<SoundPlayer> sounds;
  std::unique_ptr<PageBridge> bridge;

  void ShowWindow() override {
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          gtk_widget_show_all(static_cast<GtkWidget*>(data));
          return G_SOURCE_REMOVE;
        },
        window);
  }

  void EmitEvent(const std::string& name, const std::string& payloadJson) override {
    bridge->EmitEvent(name, payloadJson);
  }
};

// Test hook bound only with --automation: pushes an event through the same
// native path the services use.
class EventProbe {
 public:
  explicit EventProbe(Shell& shell) : shell_(shell) {}
  Status EmitEvent(const std::string& name, const Json& payload) {
    // Invalid UTF-8 in what a test sends is replaced, never fatal.
    shell_.EmitEvent(name, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    return {};
  }

 private:
  Shell& shell_;
};

// Nothing navigates the window away from the application's page; a web
// address the user activated opens in the default browser instead.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsAppUri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action)) OpenInDefaultBrowser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// For the start-up benchmark: end the program once the page has loaded.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) gtk_main_quit();
}

WebKitWebView* OnCreateWebView(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Lumo");
  webkit_application_info_set_version(info, LUMO_VERSION_MAJOR, LUMO_VERSION_MINOR, LUMO_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnCreateWebView), view);
}

WebKitWebContext* NewWebContext(const std::string& dataDir) {
  const std::string storage = dataDir + "/webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", storage.c_str(), "base-cache-directory",
      (storage + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  RegisterAppScheme(context);
  return context;
}

WebKitWebView* NewWebView(WebKitWebContext* context, WebKitUserContentManager* content,
                          bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(
      settings, std::getenv("LUMO_PAGE_CONSOLE") != nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", automation, nullptr));
  g_object_unref(settings);
  webkit_web_view_set_background_color(view, &kBackground);
  return view;
}

}  // namespace

int RunWindow(App& app, MethodTable& table, const ShellOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    g_printerr("Error: cannot open the display\n");
    return 1;
  }

  Shell shell;
  EventProbe probe(shell);
  if (options.automation) table.Bind("Shell.EmitEvent", probe, &EventProbe::EmitEvent, {"name", "payload"});

  WebKitWebContext* context = NewWebContext(app.dataDir());
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  shell.view = NewWebView(context, content, options.automation);
  shell.announcer = std::make_unique<Announcer>();
  shell.sounds = std::make_unique<SoundPlayer>();
  app.soundCues().SetOutput([player = shell.sounds.get()](const std::filesystem::path& path, int volume) {
    return player->Play(path, volume);
  });
  shell.bridge = std::make_unique<PageBridge>(shell.view, content, table, *shell.announcer, app.soundCues());

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), shell.view);
  }
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  if (std::getenv("LUMO_QUIT_WHEN_LOADED") != nullptr) {
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  }

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), "Lumo");
  gtk_window_set_default_size(GTK_WINDOW(shell.window), 1024, 768);
  gtk_window_set_position(GTK_WINDOW(shell.window), GTK_WIN_POS_CENTER);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // An automation session that ends closes its view, and with it the
  // program, as a browser closes its last window (WebKitWebDriver 2.52 and
  // later wait for that before they answer).
  if (options.automation) {
    g_signal_connect_swapped(shell.view, "close", G_CALLBACK(gtk_widget_destroy), shell.window);
  }

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(shell.view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), shell.announcer->widget());
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), shell.announcer->widget(), TRUE);
  gtk_container_add(GTK_CONTAINER(shell.window), overlay);

  webkit_web_view_load_uri(shell.view, (std::string(kAppOrigin) + "index.html").c_str());

  // The start-up hook shows the window and checks the remembered session
  // while the page loads.
  std::thread([&app, &shell] { app.Startup(shell); }).detach();

  gtk_main();
  app.Shutdown();
  return 0;
}

}  // namespace lumo
