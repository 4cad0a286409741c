#include "shell/gtk/web_view_host.h"

#include <gio/gunixfdlist.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/asset_store.h"
#include "shell/audio_output.h"
#include "shell/folder_files.h"
#include "shell/handover_payload.h"
#include "shell/gtk/close_guard.h"
#include "shell/gtk/main_loop.h"
#include "shell/page_message.h"
#include "shell/fatal.h"
#include "shell/web_sandbox.h"
#include "shell/window_icon.h"

namespace orvane::shell::gtk {
namespace {

#ifdef ORVANE_TEST_TLS_TRUST
// Test builds only (CMake option ORVANE_TEST_TLS_TRUST, off by default): the certificate in
// the file that ORVANE_TEST_TLS_CERT_FILE names is accepted for the loopback address, so an
// end-to-end test can run its own HTTPS service. A release build holds none of this code.
void trust_test_certificate(WebKitWebContext* context) {
  const char* path = g_getenv("ORVANE_TEST_TLS_CERT_FILE");
  if (path == nullptr || *path == '\0') return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(path, &error);
  if (certificate == nullptr) {
    std::fprintf(stderr, "orvane: test certificate %s: %s\n", path, error->message);
    g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");
  g_object_unref(certificate);
}
#endif


// Answers a script message exactly once, on the main thread, as the JSON text
// {"ok": value} or {"err": code} that the page's half of the bridge unwraps.
class ScriptReplyResponder final : public Responder {
 public:
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~ScriptReplyResponder() override {
    // A call that nobody answered still gets its one answer.
    if (!answered_) answer(to_page_text(Json{{"err", "no_answer"}}));
  }

  void respond(CommandResult result) override {
    if (answered_.exchange(true)) return;
    answer(to_page_text(result.is_ok() ? Json{{"ok", result.value()}} : Json{{"err", result.code()}}));
  }

 private:
  void answer(std::string text) {
    answered_ = true;
    auto* reply = reply_;
    auto* context = context_;
    reply_ = nullptr;
    context_ = nullptr;
    auto deliver = [reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    run_on_main_loop(std::move(deliver));
  }

  std::atomic<bool> answered_{false};
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

void finish(WebKitURISchemeRequest* request, int status, const char* mime_type, GBytes* bytes,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime_type);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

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

GBytes* bytes_of(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

// The folder of the web process extension: beside the executable in a build, in the
// package's library folder once installed.
std::string extension_directory() {
  const std::string beside = executable_directory() + "/webext";
  const std::string installed = executable_directory() + "/../lib/orvane/webext";
  struct stat info;
  if (::stat((beside + "/liborvane_webext.so").c_str(), &info) == 0) return beside;
  if (::stat((installed + "/liborvane_webext.so").c_str(), &info) == 0) return installed;
  return {};
}

// The extension's messages, parsed; false when the message is none of them or malformed.
bool parse_file_call(WebKitUserMessage* message, FileCall& call) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!name || !parameters) return false;
  if (g_str_equal(name, "orvane-fs:write-begin") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(st)"))) {
    const char* path = nullptr;
    guint64 length = 0;
    g_variant_get(parameters, "(&st)", &path, &length);
    call.kind = FileCall::Kind::write_begin;
    call.path = path;
    call.length = length;
    return true;
  }
  if (g_str_equal(name, "orvane-fs:write-end") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ti)"))) {
    guint64 id = 0;
    gint32 failure = 0;
    g_variant_get(parameters, "(ti)", &id, &failure);
    call.kind = FileCall::Kind::write_end;
    call.id = id;
    call.failure = failure;
    return true;
  }
  return false;
}

// Sends the one answer of a file call, with its descriptor when one came. Main thread.
void send_file_reply(WebKitUserMessage* message, FileCall::Kind kind, FileReply reply) {
  const char* name = webkit_user_message_get_name(message);
  // A message's texts must be UTF-8; an error may name a path in another encoding.
  const std::string error = repair_utf8(reply.error);
  GVariant* parameters = kind == FileCall::Kind::write_begin
                             ? g_variant_new("(ts)", static_cast<guint64>(reply.id), error.c_str())
                             : g_variant_new("(s)", error.c_str());
  WebKitUserMessage* answer = nullptr;
  if (error.empty() && reply.fd) {
    const int fd = reply.fd.release();
    // The list takes the descriptor over and closes it once it is sent.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);
    answer = webkit_user_message_new_with_fd_list(name, parameters, fds);
    g_object_unref(fds);
  } else {
    answer = webkit_user_message_new(name, parameters);
  }
  webkit_user_message_send_reply(message, answer);
}

// Reads the extension asks for in one message: many small files (a show's cached tracks)
// then cost one round trip, not one each. Bounded, since each open file travels with the answer.
constexpr gsize kMaxReadsPerMessage = 32;

// The paths of a read message, in order; false when the message is not one or is malformed.
bool parse_reads(WebKitUserMessage* message, std::vector<std::string>& paths) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!name || !g_str_equal(name, "orvane-fs:read") || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(as)"))) {
    return false;
  }
  GVariantIter* iter = nullptr;
  const char* path = nullptr;
  g_variant_get(parameters, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &path)) paths.emplace_back(path);
  g_variant_iter_free(iter);
  return true;
}

// The answers of a read message: one error text per path (empty where it was opened) and
// the opened files, in the order of their paths. Main thread.
void send_read_replies(WebKitUserMessage* message, std::vector<FileReply>& replies) {
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("as"));
  GUnixFDList* fds = g_unix_fd_list_new();
  for (FileReply& reply : replies) {
    std::string error = repair_utf8(reply.error);
    if (error.empty() && reply.fd) {
      const int fd = reply.fd.release();
      GError* failure = nullptr;
      // The list keeps a copy; ours is closed either way.
      if (g_unix_fd_list_append(fds, fd, &failure) < 0) {
        error = std::string("io_error: cannot hand the file over: ") + (failure ? failure->message : "");
        if (failure) g_error_free(failure);
      }
      ::close(fd);
    } else if (error.empty()) {
      error = "io_error: no file was opened";
    }
    g_variant_builder_add(&errors, "s", error.c_str());
  }
  GVariant* parameters = g_variant_new("(as)", &errors);
  WebKitUserMessage* answer = webkit_user_message_new_with_fd_list("orvane-fs:read", parameters, fds);
  g_object_unref(fds);
  webkit_user_message_send_reply(message, answer);
}

// A folder picked for the page's folder input, listed off the main thread, then handed over.
struct FolderListing {
  WebKitFileChooserRequest* request;
  std::vector<std::string> files;
};

gboolean hand_over_listing(gpointer data) {
  std::unique_ptr<FolderListing> listing(static_cast<FolderListing*>(data));
  if (listing->files.empty()) {
    webkit_file_chooser_request_cancel(listing->request);
  } else {
    std::vector<const gchar*> names;
    for (const auto& file : listing->files) names.push_back(file.c_str());
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(listing->request, names.data());
  }
  g_object_unref(listing->request);
  return G_SOURCE_REMOVE;
}

void on_folder_picked(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  gchar* folder = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  if (!folder) {
    webkit_file_chooser_request_cancel(request);
    g_object_unref(request);
    return;
  }
  // A large tree must not hold the window still while it is walked.
  std::thread([request, path = std::string(folder)] {
    g_idle_add(&hand_over_listing, new FolderListing{request, files_in_folder(path)});
  }).detach();
  g_free(folder);
}

// The web view's own chooser offers a folder input ("webkitdirectory") as a pick of files.
// The page's only input that takes many files and names no type is the library's folder
// import, so that one gets a folder chooser, and the folder's files, at any depth, as the
// pick; every other input keeps the web view's chooser.
gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  if (!webkit_file_chooser_request_get_select_multiple(request) || (types && types[0])) return FALSE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Abrir", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // Recent files hold no folders to pick; the home folder does.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  g_signal_connect(chooser, "response", G_CALLBACK(on_folder_picked), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

}  // namespace

struct SchemeHandlers {
  // The page and its assets, from the embedded files.
  static void page(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    const bool our_host = uri && g_strcmp0(g_uri_get_host(uri), self->config_.page_host.c_str()) == 0;
    if (uri) g_uri_unref(uri);
    auto asset = our_host ? load_asset(path ? path : "/") : std::nullopt;
    if (!asset) {
      GBytes* body = bytes_of("not found");
      finish(request, 404, "text/plain", body, {});
      g_bytes_unref(body);
      return;
    }
    auto* owned = new std::vector<unsigned char>(std::move(asset->bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); },
                                              owned);
    finish(request, 200, asset->mime_type.c_str(), body,
           {{"Content-Security-Policy", self->config_.content_security_policy}, {"Cache-Control", "no-store"}});
    g_bytes_unref(body);
  }

  // Whole-file calls of the web process extension, checked and opened by the facilities.
  static gboolean user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    if (std::vector<std::string> paths; parse_reads(message, paths)) {
      read_files(self, view, message, paths);
      return TRUE;
    }
    FileCall call;
    if (!parse_file_call(message, call)) return FALSE;
    if (!self->delegate_.on_file_call) {
      FileReply refused;
      refused.error = "command fs:write_file not found";
      send_file_reply(message, call.kind, std::move(refused));
      return TRUE;
    }
    g_object_ref(message);
    const FileCall::Kind kind = call.kind;
    self->delegate_.on_file_call(call, self->origin_of(view), [message, kind](FileReply reply) {
      auto shared = std::make_shared<FileReply>(std::move(reply));
      run_on_main_loop([message, kind, shared] {
        send_file_reply(message, kind, std::move(*shared));
        g_object_unref(message);
      });
    });
    return TRUE;
  }

  // Each path is checked and opened as a read of its own; the answers go back together.
  static void read_files(WebContext* self, WebKitWebView* view, WebKitUserMessage* message,
                         const std::vector<std::string>& paths) {
    std::vector<FileReply> replies;
    if (self->delegate_.on_reads && paths.size() <= kMaxReadsPerMessage) {
      g_object_ref(message);
      self->delegate_.on_reads(paths, self->origin_of(view), [message](std::vector<FileReply> answers) {
        auto shared = std::make_shared<std::vector<FileReply>>(std::move(answers));
        run_on_main_loop([message, shared] {
          send_read_replies(message, *shared);
          g_object_unref(message);
        });
      });
      return;
    } else {
      replies.resize(paths.size());
      for (FileReply& reply : replies) {
        reply.error = self->delegate_.on_reads ? "invalid_request: at most " + std::to_string(kMaxReadsPerMessage) +
                                                     " files are read at once"
                                               : "command fs:read_file not found";
      }
    }
    send_read_replies(message, replies);
  }

  // A new document, or a web process that ended, leaves the old page's writes unfinished.
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<WebContext*>(data)->page_gone(view);
  }
  static void process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    self->page_gone(view);
    self->web_process_ended(view, reason);
  }

  static gboolean script_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    if (!self->first_call_seen_) {
      self->first_call_seen_ = true;
      if (self->delegate_.on_first_call) self->delegate_.on_first_call();
    }
    auto responder = std::make_shared<ScriptReplyResponder>(reply, jsc_value_get_context(value));
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // Each window has a content manager of its own, which names the window.
    CallOrigin origin;
    if (auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(content), "orvane-label"))) {
      origin = self->origin_of(self->view_of(label));
    }
    self->delegate_.on_call(text ? text : "", responder, origin);
    g_free(text);
    return TRUE;
  }

  // The page never navigates away from its own origin, whatever is clicked or dropped.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* target = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
    const std::string uri = webkit_uri_request_get_uri(target);
    const std::string own = self->config_.page_origin() + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.rfind(own, 0) == 0) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static gboolean view_close(WebKitWebView* view, gpointer data) {
    auto* self = static_cast<WebContext*>(data);
    // Only an automation session may close the window this way; the page may not.
    if (!self->automation_) return TRUE;
    if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
    return TRUE;
  }
};

WebContext::WebContext(const config::AppContext& config, const AppDirectories& dirs, bool automation,
                       std::string page_audio_tag, const SandboxCheck& sandbox, WebViewDelegate delegate)
    : config_(config), automation_(automation), page_audio_tag_(std::move(page_audio_tag)), delegate_(std::move(delegate)) {
  g_mkdir_with_parents(dirs.web_view_data.c_str(), 0700);
  g_mkdir_with_parents(dirs.web_view_cache.c_str(), 0700);
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", dirs.web_view_data.c_str(), "base-cache-directory",
                                      dirs.web_view_cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // A fault in a decoder reached by a hostile audio file then cannot touch the operator's
  // files: the web process sees none of them, and gets whole files only as descriptors.
  if (!sandbox.usable) {
    std::fprintf(stderr, "orvane: the web view runs without its sandbox: %s\n", sandbox.reason.c_str());
  }
  webkit_web_context_set_sandbox_enabled(context_, sandbox.usable ? TRUE : FALSE);
  // The sandbox must let the web process load the extension (descriptors pass all the
  // same); its paths are fixed once the first helper process has started.
  if (const std::string folder = extension_directory(); !folder.empty()) {
    webkit_web_context_add_path_to_sandbox(context_, folder.c_str(), TRUE);
  }
#ifdef ORVANE_TEST_TLS_TRUST
  trust_test_certificate(context_);
#endif

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, config_.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.page_scheme.c_str());
  webkit_web_context_register_uri_scheme(context_, config_.page_scheme.c_str(), &SchemeHandlers::page, this, nullptr);
  g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(&WebContext::on_initialize_extensions), this);

  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&WebContext::on_automation_started), this);
  }
}

WebContext::~WebContext() {
  g_signal_handlers_disconnect_by_data(context_, this);
  g_object_unref(context_);
}

GtkWindow* WebContext::create_window(const config::WindowConfig& window) {
  if (auto it = hosts_.find(window.label); it != hosts_.end()) return it->second.window;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvane", nullptr);
  g_object_set_data_full(G_OBJECT(content), "orvane-label", g_strdup(window.label.c_str()), g_free);
  g_signal_connect(content, "script-message-with-reply-received::orvane", G_CALLBACK(&SchemeHandlers::script_message),
                   this);
  // The marker the page's bridge looks for; frozen so page code cannot replace it.
  // "trace" only while the start-up benchmark runs, so the page reports its milestones then;
  // "audioTrace" only while the key-to-sound benchmark runs, for the page's audio records.
  const std::string trace = std::getenv("ORVANE_STARTUP_TRACE") ? ",trace:true" : "";
  const std::string audio_trace = std::getenv("ORVANE_AUDIO_TRACE") ? ",audioTrace:true" : "";
  const std::string marker = "Object.defineProperty(window,'__ORVANE_SHELL__',{value:Object.freeze({version:1" + trace +
                             audio_trace + "})});";
  WebKitUserScript* script = webkit_user_script_new(marker.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                            "website-policies", policies, "is-controlled-by-automation",
                                            automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&SchemeHandlers::decide_policy), this);
  g_signal_connect(view, "close", G_CALLBACK(&SchemeHandlers::view_close), this);
  g_signal_connect(view, "user-message-received", G_CALLBACK(&SchemeHandlers::user_message), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&SchemeHandlers::load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&SchemeHandlers::process_terminated), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(&run_file_chooser), nullptr);

  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(top), window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(top), window.width, window.height);
  gtk_window_set_resizable(GTK_WINDOW(top), window.resizable);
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
  g_object_set_data_full(G_OBJECT(top), "orvane-label", g_strdup(window.label.c_str()), g_free);
  g_signal_connect(top, "destroy", G_CALLBACK(&WebContext::on_window_destroy), this);
  // The page may still be writing the operator's last edit; it gets up to 3 s to finish.
  install_close_guard(GTK_WINDOW(top), view, 3000);

  const std::string page = config_.page_origin() + window.page;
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
    webkit_web_view_evaluate_javascript(host.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void WebContext::on_initialize_extensions(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  const std::string folder = extension_directory();
  if (folder.empty()) {
    std::fprintf(stderr, "orvane: the web process extension is missing; whole files cannot be read or written\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(sss)", self->config_.page_origin().c_str(), kPageStreamProperty,
                             self->page_audio_tag_.c_str()));
}

void WebContext::page_gone(WebKitWebView* view) {
  const CallOrigin origin = origin_of(view);
  if (!origin.window_label.empty() && delegate_.on_page_gone) delegate_.on_page_gone(origin.window_label);
}

void WebContext::web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  auto host = std::find_if(hosts_.begin(), hosts_.end(), [view](const auto& entry) { return entry.second.view == view; });
  if (host == hosts_.end()) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                  ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended by the program";
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    std::fprintf(stderr, "orvane: the web process of window %s %s\n", host->first.c_str(), why);
    return;
  }
  // Once is a fault to get over: the page reopens the project from its autosave. Twice in
  // a minute is a fault that would come back at once: reloading again would only loop.
  const auto now = std::chrono::steady_clock::now();
  const bool again = host->second.last_web_process_end && now - *host->second.last_web_process_end < kWebProcessRetryWindow;
  host->second.last_web_process_end = now;
  std::fprintf(stderr, "orvane: the web process of window %s %s; %s\n", host->first.c_str(), why,
               again ? "it ended twice within a minute, so the window shows an error page" : "reloading the page");
  if (again) {
    const std::string html = web_process_error_page(host->second.page + kRestartedQuery);
    webkit_web_view_load_alternate_html(view, html.c_str(), (host->second.page + kRestartedQuery).c_str(), nullptr);
  } else {
    webkit_web_view_load_uri(view, (host->second.page + kRestartedQuery).c_str());
  }
}

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.product_name.c_str());
  guint64 major = 0, minor = 0, micro = 0;
  std::sscanf(self->config_.version.c_str(), "%lu.%lu.%lu", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebContext::on_automation_create_web_view), self);
}

WebKitWebView* WebContext::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebContext*>(data)->delegate_.main_view_for_automation();
}

void WebContext::on_window_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "orvane-label"));
  const std::string name = label ? label : "";
  self->hosts_.erase(name);
  if (self->delegate_.on_window_destroyed) self->delegate_.on_window_destroyed(name);
}

}  // namespace orvane::shell::gtk
