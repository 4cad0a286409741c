#include "shell/gtk/web_process_recovery.h"

#include <cstdio>

namespace orvane::shell::gtk {
namespace {

// The page learns from its address that it comes back after its web process ended.
constexpr const char* kRestartedQuery = "?restarted=1";
constexpr auto kWebProcessRetryWindow = std::chrono::minutes(1);

// A plain page for a web process that keeps ending: no script, one button that loads the
// program's page again. In the language of the desktop, as the page itself picks it.
std::string web_process_error_page(const std::string& page_url) {
  const char* const* languages = g_get_language_names();
  const bool portuguese = languages && languages[0] && g_str_has_prefix(languages[0], "pt");
  const char* title = portuguese ? "A tela parou" : "The screen stopped";
  const char* text = portuguese ? "A tela do programa parou duas vezes em um minuto. O trabalho está guardado até o último salvamento automático."
                                : "The program's screen stopped twice within a minute. Your work is kept up to its last autosave.";
  const char* button = portuguese ? "Tentar de novo" : "Try again";
  gchar* href = g_markup_escape_text(page_url.c_str(), -1);
  std::string html = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + title +
                     "</title><style>body{font:16px sans-serif;background:#1b1d22;color:#e8e8e8;display:flex;"
                     "flex-direction:column;align-items:center;justify-content:center;height:90vh;margin:0}"
                     "a{margin-top:24px;padding:10px 22px;border-radius:6px;background:#3d7cf0;color:#fff;"
                     "text-decoration:none}</style></head><body><h1>" +
                     title + "</h1><p>" + text + "</p><a class=\"try-again\" href=\"" + href + "\">" + button +
                     "</a></body></html>";
  g_free(href);
  return html;
}

}  // namespace

void recover_from_web_process_end(WebKitWebView* view, const std::string& label, const std::string& page,
                                  WebKitWebProcessTerminationReason reason,
                                  std::optional<std::chrono::steady_clock::time_point>& last_end) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                  ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended by the program";
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    std::fprintf(stderr, "orvane: the web process of window %s %s\n", label.c_str(), why);
    return;
  }
  // Once is a fault to get over: the page reopens the project from its autosave. Twice in
  // a minute is a fault that would come back at once: reloading again would only loop.
  const auto now = std::chrono::steady_clock::now();
  const bool again = last_end && now - *last_end < kWebProcessRetryWindow;
  last_end = now;
  std::fprintf(stderr, "orvane: the web process of window %s %s; %s\n", label.c_str(), why,
               again ? "it ended twice within a minute, so the window shows an error page" : "reloading the page");
  if (again) {
    const std::string html = web_process_error_page(page + kRestartedQuery);
    webkit_web_view_load_alternate_html(view, html.c_str(), (page + kRestartedQuery).c_str(), nullptr);
  } else {
    webkit_web_view_load_uri(view, (page + kRestartedQuery).c_str());
  }
}

}  // namespace orvane::shell::gtk
