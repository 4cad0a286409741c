/*
 * Sets up one WebKit context for the whole program and gives each window a GTK toplevel with a
 * single web view inside. The private map of hosts, keyed by window label, ties label, window,
 * view and page together: create_window fills it, the destroy handler empties it, and the lookups
 * read it. Signals reach the static handlers with the WebContext as user data, which then report
 * to the delegate. A call from the page takes the same way through receive_call, which adds the
 * origin it finds in the map. The constructor has to finish configuring the context before a view
 * is made from it.
 */
#include "shell/gtk/web_view_host.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/gtk/automation.h"
#include "shell/gtk/close_guard.h"
#include "shell/gtk/file_channel_host.h"
#include "shell/gtk/folder_chooser.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/script_bridge.h"
#include "shell/gtk/test_tls_trust.h"
#include "shell/gtk/web_extension.h"
#include "shell/gtk/web_process_recovery.h"
#include "shell/window_icon.h"

namespace orvane::shell::gtk {

WebContext::WebContext(const config::AppContext& config, const AppDirectories& dirs, bool automation,
                       std::string page_audio_tag, const SandboxCheck& sandbox, WebViewDelegate delegate)
    : config_(config), automation_(automation), delegate_(std::move(delegate)) {
  g_mkdir_with_parents(dirs.web_view_data.c_str(), 0700);
  g_mkdir_with_parents(dirs.web_view_cache.c_str(), 0700);
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", dirs.web_view_data.c_str(), "base-cache-directory",
                                      dirs.web_view_cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context holds its own reference to the data manager, so ours can go at once.
  g_object_unref(data_manager);
  // A fault in a decoder reached by a hostile audio file then cannot touch the operator's
  // files: the web process sees none of them, and gets whole files only as descriptors.
  if (!sandbox.usable) {
    std::fprintf(stderr, "orvane: the web view runs without its sandbox: %s\n", sandbox.reason.c_str());
  }
  // This and the extension must be settled before a web process exists. None does yet, since views
  // are first made in create_window.
  webkit_web_context_set_sandbox_enabled(context_, sandbox.usable ? TRUE : FALSE);
  prepare_web_extension(context_, config_.page_origin(), std::move(page_audio_tag));
#ifdef ORVANE_TEST_TLS_TRUST
  trust_test_certificate(context_);
#endif
  register_page_scheme(context_, config_);
  if (automation_) allow_automation(context_, *this);
}

WebContext::~WebContext() {
  // The context is reference counted and may live on after our unref, so handlers that carry this
  // object as data must go first.
  g_signal_handlers_disconnect_by_data(context_, this);
  g_object_unref(context_);
}

GtkWindow* WebContext::create_window(const config::WindowConfig& window) {
  // One window per label: a second request gets the existing window as it is, with no reload and
  // no new size or title.
  if (auto it = hosts_.find(window.label); it != hosts_.end()) return it->second.window;

  WebKitUserContentManager* content =
      new_bridge_content_manager(window.label, std::getenv("ORVANE_STARTUP_TRACE") != nullptr, *this);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // These properties can be set only while the view is being built, hence g_object_new with all of
  // them together. The view takes its own references to the policies and the content manager, so
  // both are released just below.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                            "website-policies", policies, "is-controlled-by-automation",
                                            automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&WebContext::on_decide_policy), this);
  connect_automation_close(view, automation_);
  connect_file_channel(view, *this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&WebContext::on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebContext::on_process_terminated), this);
  connect_folder_chooser(view);

  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(top), window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(top), window.width, window.height);
  gtk_window_set_resizable(GTK_WINDOW(top), window.resizable);
  // The pixbuf points at the icon's bytes without copying them, so that table must outlive it. A
  // row is four bytes per pixel with no padding: an icon 64 pixels wide would have rows of 256
  // bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                             kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(top), icon);
  g_object_unref(icon);
  GdkGeometry geometry{};
  geometry.min_width = window.min_width;
  geometry.min_height = window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_widget_set_size_request(GTK_WIDGET(view), window.min_width, window.min_height);
  gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(view));
  // The destroy handler gets only the widget, so the label travels with it. It is a copy that GLib
  // frees together with the window.
  g_object_set_data_full(G_OBJECT(top), "orvane-label", g_strdup(window.label.c_str()), g_free);
  g_signal_connect(top, "destroy", G_CALLBACK(&WebContext::on_window_destroy), this);
  // The page may still be writing the operator's last edit; it gets up to 3 s to finish.
  install_close_guard(GTK_WINDOW(top), view, 3000);

  const std::string page = config_.page_origin() + window.page;
  // The entry has to be there before the load starts, or the handlers could not match the view to
  // a window. The page part must begin with a slash, because the policy handler passes only
  // addresses that start with the origin and a slash.
  hosts_[window.label] = Host{window.label, GTK_WINDOW(top), view, page, std::nullopt};
  webkit_web_view_load_uri(view, page.c_str());
  gtk_widget_show_all(top);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return GTK_WINDOW(top);
}

WebKitWebView* WebContext::view_of(const std::string& label) const {
  auto it = hosts_.find(label);
  return it == hosts_.end() ? nullptr : it->second.view;
}

GtkWindow* WebContext::window_of(const std::string& label) const {
  auto it = hosts_.find(label);
  return it == hosts_.end() ? nullptr : it->second.window;
}

std::vector<std::string> WebContext::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, host] : hosts_) out.push_back(label);
  return out;
}

// Finds the window by comparing view pointers. A view that has no address yet gives its label with
// an empty address; an empty label means the view was not found, which is what page_gone tests.
CallOrigin WebContext::origin_of(WebKitWebView* view) const {
  if (!view) return {};
  for (const auto& [label, host] : hosts_) {
    if (host.view == view) {
      const char* uri = webkit_web_view_get_uri(view);
      return {label, uri ? uri : ""};
    }
  }
  return {};
}

void WebContext::run_script_everywhere(const std::string& script) {
  for (auto& [label, host] : hosts_) {
    // Nothing waits for the script: with no callback, neither its result nor an exception in it
    // comes back here.
    webkit_web_view_evaluate_javascript(host.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void WebContext::receive_call(const std::string& label, const std::string& message,
                              std::shared_ptr<Responder> responder) {
  if (!first_call_seen_) {
    // Set before the delegate runs, so a call that arrives from inside it does not count as the
    // first again.
    first_call_seen_ = true;
    if (delegate_.on_first_call) delegate_.on_first_call();
  }
  // Unlike the other delegate functions used here, on_call is not tested first and must be set. If
  // the label has no window any more, the call is still delivered, with an empty origin.
  delegate_.on_call(message, std::move(responder), origin_of(view_of(label)));
}

void WebContext::page_gone(WebKitWebView* view) {
  const CallOrigin origin = origin_of(view);
  if (!origin.window_label.empty() && delegate_.on_page_gone) delegate_.on_page_gone(origin.window_label);
}

// The page never navigates away from its own origin, whatever is clicked or dropped.
gboolean WebContext::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Returning FALSE leaves other decisions, such as those on responses, to WebKit's default;
    // TRUE at the end says the decision was made here.
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* target = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  const std::string uri = webkit_uri_request_get_uri(target);
  const std::string own = self->config_.page_origin() + "/";
  // A request for a new window is refused even for the program's own pages, since only navigation
  // actions can pass.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.rfind(own, 0) == 0) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A new document, or a web process that ended, leaves the old page's writes unfinished.
void WebContext::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Only the start counts; the later events of the same load would report the page as gone again.
  // The first load of a window is reported too.
  if (event == WEBKIT_LOAD_STARTED) static_cast<WebContext*>(data)->page_gone(view);
}

void WebContext::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  // Reported before recovery, which may start a new load. That load reports the same window once
  // more, so on_page_gone must bear being called twice in a row.
  self->page_gone(view);
  auto host = std::find_if(self->hosts_.begin(), self->hosts_.end(),
                           [view](const auto& entry) { return entry.second.view == view; });
  if (host == self->hosts_.end()) return;
  // The time of the last end is passed by reference into the map's entry, so each window counts
  // its own ends.
  recover_from_web_process_end(view, host->first, host->second.page, reason, host->second.last_web_process_end);
}

void WebContext::on_window_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "orvane-label"));
  const std::string name = label ? label : "";
  // Erased before the delegate hears of it, so labels() and the lookups no longer show this window
  // while the delegate runs.
  self->hosts_.erase(name);
  if (self->delegate_.on_window_destroyed) self->delegate_.on_window_destroyed(name);
}

}  // namespace orvane::shell::gtk
