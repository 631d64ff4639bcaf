#include "shell/app_scheme.h"

#include <cstring>
#include <string>

namespace lumo {
namespace {

constexpr char kScheme[] = "lumo";
constexpr char kResourceRoot[] = "/org/lumo/app";

// Scripts and styles come from the program alone: no inline or remote script.
// Pictures and videos come from the network (http too: a local account
// server serves them so); the video player fetches its playlists and
// segments and runs its worker from a blob.
constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' http: https: data: blob:; "
    "media-src 'self' http: https: blob:; font-src 'self'; connect-src 'self' http: https:; "
    "worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

const char* ContentTypeFor(const std::string& path) {
  struct Entry {
    const char* extension;
    const char* type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html"}, {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".ico", "image/x-icon"}, {".woff2", "font/woff2"},
  };
  for (const auto& entry : kTypes) {
    const size_t length = std::strlen(entry.extension);
    if (path.size() >= length && path.compare(path.size() - length, length, entry.extension) == 0) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

void FinishNotFound(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not part of the application: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnAppSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  if (!IsAppUri(webkit_uri_scheme_request_get_uri(request))) return FinishNotFound(request);

  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  GBytes* bytes = g_resources_lookup_data((kResourceRoot + path).c_str(),
                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return FinishNotFound(request);

  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, ContentTypeFor(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers set here replace the response's own, content type included.
  soup_message_headers_set_content_type(headers, ContentTypeFor(path), nullptr);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

bool IsAppUri(const char* uri) {
  return uri != nullptr && std::strncmp(uri, kAppOrigin, sizeof(kAppOrigin) - 1) == 0;
}

void RegisterAppScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, OnAppSchemeRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace lumo
