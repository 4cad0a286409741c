// Baseline for the start-up benchmark: a bare WebKitGTK window whose empty page posts
// one message from its first script. Prints the same trace line as the program does.
// With --painted the message waits until the page's first frame is on screen: the frame
// callback after it (the first callback runs before that frame is drawn), then a task, as
// the program times its start screen.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

static const auto start = std::chrono::steady_clock::now();

static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer) {
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "orvane-trace first-page-call %.1f\n", ms);
  std::fflush(stderr);
  webkit_script_message_reply_return_error_message(reply, "done");
  gtk_main_quit();
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool painted = argc > 1 && std::string_view(argv[1]) == "--painted";
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  const char* post = "window.webkit.messageHandlers.bench.postMessage('x')";
  const std::string page = std::string("<!doctype html><body>Orvane<script>") +
                           (painted ? std::string("requestAnimationFrame(()=>requestAnimationFrame(()=>setTimeout(()=>") + post + ",0)))" : post) +
                           "</script>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
