#include "shell/gtk/close_guard.h"

namespace orvane::shell::gtk {
namespace {

constexpr const char* kBeforeClose =
    "const f = window.__orvaneBeforeClose; if (typeof f === 'function') await f(); return true;";

// Shared by the window and the page call: freed when both have let go of it.
struct CloseGuard {
  GtkWindow* window;
  WebKitWebView* view;
  unsigned timeout_ms;
  bool closing_allowed = false;
  bool waiting = false;
  guint timeout_id = 0;
  GCancellable* cancellable = nullptr;
  int refs = 1;  // the window's
};

void release(CloseGuard* guard) {
  if (--guard->refs > 0) return;
  if (guard->cancellable) g_object_unref(guard->cancellable);
  delete guard;
}

// Whichever comes first, the page's answer or the time limit, closes the window.
void close_now(CloseGuard* guard) {
  if (guard->closing_allowed) return;
  guard->closing_allowed = true;
  if (guard->timeout_id) g_source_remove(guard->timeout_id);
  guard->timeout_id = 0;
  g_cancellable_cancel(guard->cancellable);
  gtk_widget_destroy(GTK_WIDGET(guard->window));
}

void on_page_answered(GObject* view, GAsyncResult* result, gpointer data) {
  auto* guard = static_cast<CloseGuard*>(data);
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  // A page that failed, or is gone, must not keep the window open.
  if (error) g_error_free(error);
  close_now(guard);
  release(guard);
}

gboolean on_time_limit(gpointer data) {
  auto* guard = static_cast<CloseGuard*>(data);
  guard->timeout_id = 0;
  close_now(guard);
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* guard = static_cast<CloseGuard*>(data);
  if (guard->closing_allowed) return FALSE;
  if (guard->waiting) return TRUE;
  guard->waiting = true;
  guard->cancellable = g_cancellable_new();
  ++guard->refs;
  webkit_web_view_call_async_javascript_function(guard->view, kBeforeClose, -1, nullptr, nullptr, nullptr,
                                                 guard->cancellable, &on_page_answered, guard);
  guard->timeout_id = g_timeout_add(guard->timeout_ms, &on_time_limit, guard);
  return TRUE;
}

}  // namespace

void install_close_guard(GtkWindow* window, WebKitWebView* view, unsigned timeout_ms) {
  auto* guard = new CloseGuard{window, view, timeout_ms};
  g_signal_connect(window, "delete-event", G_CALLBACK(&on_delete), guard);
  g_object_set_data_full(G_OBJECT(window), "orvane-close-guard", guard, [](gpointer data) {
    auto* g = static_cast<CloseGuard*>(data);
    // The window is going: a pending limit must not fire on it.
    if (g->timeout_id) g_source_remove(g->timeout_id);
    g->timeout_id = 0;
    g->closing_allowed = true;
    release(g);
  });
}

}  // namespace orvane::shell::gtk
