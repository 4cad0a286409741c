#pragma once
// GTK/WebKitGTK backend: the web context and the windows with their web views. It ties
// together the page's scheme, the script bridge, the file channel, the folder chooser, the
// web process's recovery and the automation switch, each in a file of its own. Only files
// in this folder include toolkit headers.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "shell/command.h"
#include "shell/facilities.h"
#include "shell/paths.h"
#include "shell/web_sandbox.h"

namespace orvane::shell::gtk {

/// What the web views need from the application.
struct WebViewDelegate {
  /// A JSON call from the page: {"cmd": name, "args": {...}}; answer through `responder`.
  std::function<void(const std::string& message, std::shared_ptr<Responder> responder, const CallOrigin& origin)>
      on_call;
  /// A whole-file call from the web process extension; answered through `reply`.
  std::function<void(const FileCall& call, const CallOrigin& origin, FileReplier reply)> on_file_call;
  /// Whole-file reads the extension asks for together; one answer per path, in order,
  /// through `reply` (from any thread).
  std::function<void(const std::vector<std::string>& paths, const CallOrigin& origin, ReadsReplier reply)> on_reads;
  /// The page of a window went away (a new document, or its web process ended).
  std::function<void(const std::string& label)> on_page_gone;
  /// The first message of the page reached the shell (start-up tracing).
  std::function<void()> on_first_call;
  /// The automation session asks for the window "main" (created on demand).
  std::function<WebKitWebView*()> main_view_for_automation;
  /// A window was destroyed.
  std::function<void(const std::string& label)> on_window_destroyed;
};

class WebContext {
 public:
  /// `page_audio_tag`: the mark the web processes put on their sound server streams;
  /// `sandbox`: whether they can run in their sandbox here.
  WebContext(const config::AppContext& config, const AppDirectories& dirs, bool automation, std::string page_audio_tag,
             const SandboxCheck& sandbox, WebViewDelegate delegate);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  /// Creates the window of `window` with its web view and loads its page. Main thread.
  GtkWindow* create_window(const config::WindowConfig& window);
  WebKitWebView* view_of(const std::string& label) const;
  GtkWindow* window_of(const std::string& label) const;
  std::vector<std::string> labels() const;
  /// The window of `view` and the page it shows; empty when it is none of ours.
  CallOrigin origin_of(WebKitWebView* view) const;

  /// Runs a short script in every web view (events and channel messages). Main thread.
  void run_script_everywhere(const std::string& script);

  /// A call of the page in the window `label`, as the script bridge received it: handed to
  /// the delegate with the window and page it came from. Main thread.
  void receive_call(const std::string& label, const std::string& message, std::shared_ptr<Responder> responder);

  const config::AppContext& config() const { return config_; }
  bool automation() const { return automation_; }
  WebViewDelegate& delegate() { return delegate_; }

 private:
  struct Host {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string page;  // the page's URL as first loaded
    std::optional<std::chrono::steady_clock::time_point> last_web_process_end;
  };
  void page_gone(WebKitWebView* view);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_window_destroy(GtkWidget* widget, gpointer self);

  const config::AppContext& config_;
  bool automation_;
  WebViewDelegate delegate_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, Host> hosts_;
  bool first_call_seen_ = false;
};

}  // namespace orvane::shell::gtk
