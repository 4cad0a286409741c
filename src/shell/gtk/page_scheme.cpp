/*
 * Answers requests for the application's own URI scheme from embedded assets. register_page_scheme
 * marks the scheme and installs serve_page, which checks the host, looks up the path and passes
 * either the asset or a 404 to finish, where the response is built and sent. Bodies travel as
 * reference-counted GBytes: the stream holds its own reference, so serve_page drops its own as
 * soon as finish returns.
 */
#include "shell/gtk/page_scheme.h"

#include <string>
#include <utility>
#include <vector>

#include "shell/asset_store.h"

namespace orvane::shell::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* mime_type, GBytes* bytes,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime_type);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  // The response takes over the header list, so only the response and the stream are released
  // below.
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

GBytes* bytes_of(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

// The page and its assets, from the embedded files.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& config = *static_cast<const config::AppContext*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A URI that does not parse gives null and is treated like a foreign host. The host string
  // belongs to the parsed URI, so it is compared before the release.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool our_host = uri && g_strcmp0(g_uri_get_host(uri), config.page_host.c_str()) == 0;
  if (uri) g_uri_unref(uri);
  auto asset = our_host ? load_asset(path ? path : "/") : std::nullopt;
  if (!asset) {
    GBytes* body = bytes_of("not found");
    finish(request, 404, "text/plain", body, {});
    g_bytes_unref(body);
    return;
  }
  // The bytes are moved, not copied, into a vector that is deleted with the last GBytes reference,
  // so the stream can still read them after this function returns.
  auto* owned = new std::vector<unsigned char>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); },
                                            owned);
  finish(request, 200, asset->mime_type.c_str(), body,
         {{"Content-Security-Policy", config.content_security_policy}, {"Cache-Control", "no-store"}});
  g_bytes_unref(body);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const config::AppContext& config) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.page_scheme.c_str());
  // GLib's user data is not const; serve_page casts it back to const and only reads it.
  webkit_web_context_register_uri_scheme(context, config.page_scheme.c_str(), &serve_page,
                                         const_cast<config::AppContext*>(&config), nullptr);
}

}  // namespace orvane::shell::gtk
