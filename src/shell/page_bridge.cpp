#include "shell/page_bridge.h"

#include <cstring>
#include <optional>

#include "shell/announcer.h"
#include "shell/app_scheme.h"
#include "util/error_json.h"
#include "util/log.h"
#include "util/worker_pool.h"

namespace lumo {
namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  CallOutcome outcome;
};

// A call's rejection carries the error's description as JSON text.
void Reject(WebKitScriptMessageReply* reply, const Error& error) {
  webkit_script_message_reply_return_error_message(reply, DescribeErrorText(error).c_str());
}

gboolean DeliverReply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->outcome.kind == CallOutcome::Kind::kDone) {
    // Handed over as text, which the page parses: building the value here
    // and copying it across processes costs far more than JSON.parse there.
    JSCValue* value = jsc_value_new_string(pending->context, pending->outcome.json.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    Reject(pending->reply, pending->outcome.error);
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

// The text of a string message, or "" for anything else.
std::string MessageText(WebKitJavascriptResult* message) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

struct Announcement {
  std::string text;
  bool assertive;
  bool dropWaiting;
};

// An announcement is {text: string, assertive: boolean}, and may say
// dropWaiting: true (the polite texts still waiting are dropped first; the
// text may then be empty). Anything else (another shape, a missing field, a
// field of another type) is nothing.
std::optional<Announcement> ReadAnnouncement(WebKitJavascriptResult* message) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return std::nullopt;
  JSCValue* text = jsc_value_object_get_property(value, "text");
  JSCValue* assertive = jsc_value_object_get_property(value, "assertive");
  JSCValue* drop = jsc_value_object_get_property(value, "dropWaiting");
  std::optional<Announcement> result;
  const bool dropKnown = jsc_value_is_undefined(drop) || jsc_value_is_boolean(drop);
  if (jsc_value_is_string(text) && jsc_value_is_boolean(assertive) && dropKnown) {
    char* chars = jsc_value_to_string(text);
    result = Announcement{chars != nullptr ? chars : "", jsc_value_to_boolean(assertive) != FALSE,
                          jsc_value_is_boolean(drop) && jsc_value_to_boolean(drop) != FALSE};
    g_free(chars);
  }
  g_object_unref(text);
  g_object_unref(assertive);
  g_object_unref(drop);
  return result;
}

// Page calls share a few workers for the life of the process: a call may
// wait minutes (a video being processed), so several run at once, and those
// beyond them wait their turn rather than each taking a thread of its own.
// The process ends without waiting for them (see main).
constexpr size_t kCallWorkers = 8;

WorkerPool& CallWorkers() {
  static WorkerPool* const pool = new WorkerPool(kCallWorkers);
  return *pool;
}

bool IsWebAddress(const char* uri) {
  return g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://");
}

}  // namespace

PageBridge::PageBridge(WebKitWebView* view, WebKitUserContentManager* content,
                       const MethodTable& table, Announcer& announcer, SoundCues& sounds)
    : view_(view), table_(table), announcer_(announcer), sounds_(sounds) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lumo", nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "announce");
  webkit_user_content_manager_register_script_message_handler(content, "openExternal");
  webkit_user_content_manager_register_script_message_handler(content, "sound");
  g_signal_connect(content, "script-message-with-reply-received::lumo", G_CALLBACK(OnCall), this);
  g_signal_connect(content, "script-message-received::announce", G_CALLBACK(OnAnnounce), this);
  g_signal_connect(content, "script-message-received::openExternal", G_CALLBACK(OnOpenExternal),
                   this);
  g_signal_connect(content, "script-message-received::sound", G_CALLBACK(OnSound), this);
}

bool PageBridge::FromAppPage() const { return IsAppUri(webkit_web_view_get_uri(view_)); }

gboolean PageBridge::OnCall(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  if (!self->FromAppPage()) {
    Reject(reply, Error{"bridge refused: the page is not the application's own"});
    return TRUE;
  }
  char* json = jsc_value_to_json(message, 0);
  const Json request = Json::parse(json != nullptr ? json : "", nullptr, false);
  g_free(json);
  if (!request.is_object() || !request.contains("service") || !request["service"].is_string() ||
      !request.contains("method") || !request["method"].is_string() || !request.contains("args")) {
    Reject(reply, Error{"bridge refused: a call needs service, method and args"});
    return TRUE;
  }
  const std::string name =
      request["service"].get<std::string>() + "." + request["method"].get<std::string>();
  auto prepared = self->table_.Prepare(name, request["args"]);
  if (!prepared.ok()) {
    Reject(reply, prepared.error());
    return TRUE;
  }

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
  CallWorkers().Submit([pending, call = std::move(*prepared)] {
    pending->outcome = call();
    g_main_context_invoke(nullptr, DeliverReply, pending);
  });
  return TRUE;
}

void PageBridge::OnAnnounce(WebKitUserContentManager*, WebKitJavascriptResult* message,
                            gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  if (!self->FromAppPage()) return;
  if (auto announcement = ReadAnnouncement(message)) {
    if (announcement->dropWaiting) self->announcer_.DropWaiting();
    self->announcer_.Speak(announcement->text, announcement->assertive);
  }
}

void PageBridge::OnOpenExternal(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  if (!self->FromAppPage()) return;
  OpenInDefaultBrowser(MessageText(message).c_str());
}

// A sound that cannot play (no sound server, a user's file the player cannot
// read) is written to the log once; the words that go with it still come.
void PageBridge::OnSound(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  if (!self->FromAppPage()) return;
  const auto event = SoundEventNamed(MessageText(message));
  if (!event) return;
  if (auto played = self->sounds_.Play(*event); !played.ok() && !self->soundFailureLogged_) {
    self->soundFailureLogged_ = true;
    LogLine("sounds are not heard: " + played.error().text);
  }
}

void PageBridge::EmitEvent(const std::string& name, const std::string& payloadJson) {
  struct PendingEvent {
    WebKitWebView* view;
    std::string name;
    std::string payload;
  };
  auto* event = new PendingEvent{view_, name, payloadJson};
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* event = static_cast<PendingEvent*>(data);
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "name", "s", event->name.c_str());
        g_variant_dict_insert(&arguments, "payload", "s", event->payload.c_str());
        // WebKit reads the arguments without taking the floating reference,
        // so a floating dictionary (and the payload in it) would never be
        // freed: hold it here and let it go after the call.
        GVariant* values = g_variant_ref_sink(g_variant_dict_end(&arguments));
        webkit_web_view_call_async_javascript_function(
            event->view,
            "if (typeof window.__lumoDispatchEvent === 'function') "
            "window.__lumoDispatchEvent(name, payload);",
            -1, values, nullptr, nullptr, nullptr, nullptr, nullptr);
        g_variant_unref(values);
        delete event;
        return G_SOURCE_REMOVE;
      },
      event);
}

void OpenInDefaultBrowser(const char* uri) {
  if (uri == nullptr || !IsWebAddress(uri)) return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    // The address may be a post's or a profile's, and GIO's message may
    // repeat it: both at the debug level only.
    LogLine("cannot open a link in the default browser");
    LogDebug(std::string("cannot open ") + uri + " in the default browser: " + error->message);
    g_error_free(error);
  }
}

}  // namespace lumo
