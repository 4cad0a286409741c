/*
 * Wires a WebKit context's automation sessions to the host: each started session is given the
 * application info and a handler that fetches the main view through the delegate, while a view's
 * close signal is honoured only under automation.
 */
#include "shell/gtk/automation.h"

#include <cstdio>

#include "shell/gtk/web_view_host.h"

namespace orvane::shell::gtk {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebContext*>(data)->delegate().main_view_for_automation();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<WebContext*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->config().product_name.c_str());
  guint64 major = 0, minor = 0, micro = 0;
  // Parts that do not parse keep their zero, so "2.5" gives 2, 5 and 0.
  std::sscanf(host->config().version.c_str(), "%lu.%lu.%lu", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), host);
}

gboolean on_view_close(WebKitWebView* view, gpointer automation) {
  // Only an automation session may close the window this way; the page may not.
  if (!GPOINTER_TO_INT(automation)) return TRUE;
  // Destroying the window directly emits no delete-event, so a close guard's page call is not made
  // here. A view outside any window yields a non-window toplevel, hence the type check.
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
  return TRUE;
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebContext& host) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), &host);
}

void connect_automation_close(WebKitWebView* view, bool automation) {
  // The flag travels inside the pointer itself, so there is nothing to free.
  g_signal_connect(view, "close", G_CALLBACK(&on_view_close), GINT_TO_POINTER(automation ? 1 : 0));
}

}  // namespace orvane::shell::gtk
