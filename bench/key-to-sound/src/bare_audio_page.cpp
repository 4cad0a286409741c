// The floor of the key-to-sound measurement: a bare WebKitGTK window that loads a page with
// sound allowed to start without a gesture, as the program's view does. To stdout, with
// CLOCK_MONOTONIC microseconds: "TITLE <us> <title>" at every title the page sets (it reports
// "ready:…" once its tone is decoded), and each record the page posts to its "trace" handler
// as "orvane-audio <record>", the same lines the program writes when its audio trace is on.
//   usage: bare_audio_page URI [window-title]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace {

long long mono_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  std::printf("TITLE %lld %s\n", mono_us(), title ? title : "");
}

void on_trace(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  // One record a line: a record with a line break in it is not ours.
  if (text && !g_strrstr(text, "\n")) std::printf("orvane-audio %s\n", text);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  gtk_init(&argc, &argv);
  const char* uri = argc > 1 ? argv[1] : "about:blank";
  const char* title = argc > 2 ? argv[2] : "bare_audio_page";
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::trace", G_CALLBACK(on_trace), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "trace");
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "allow-file-access-from-file-urls", TRUE, "enable-webaudio", TRUE,
               "media-playback-requires-user-gesture", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "website-policies", policies,
                                            "settings", settings, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, uri);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();
  return 0;
}
