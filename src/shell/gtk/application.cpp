// The shell's Builder and running Application on GTK 3 + WebKitGTK 4.1.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

#include "config/grant_table.h"
#include "shell/facilities.h"
#include "shell/confined_files.h"
#include "shell/fatal.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/main_loop.h"
#include "shell/gtk/web_view_host.h"
#include "shell/handover_payload.h"
#include "shell/page_message.h"
#include "shell/pulse/pulse_sound_server.h"
#include "shell/shell.h"
#include "shell/single_instance.h"
#include "shell/thread_pool.h"
#include "shell/web_sandbox.h"

namespace orvane::shell {

struct Builder::Registrations {
  std::vector<std::string> arguments;
  StateRegistry registry;
  std::optional<SecondInstanceHandler> second_instance;
  CommandHandler command_handler;
  std::vector<Facility> facilities;
  SetupHook setup;
};

namespace {

using Clock = std::chrono::steady_clock;

// With ORVANE_STARTUP_TRACE set, start-up milestones go to the error stream for the
// start-up benchmark; nothing is printed otherwise.
class StartupTrace {
 public:
  StartupTrace() : enabled_(std::getenv("ORVANE_STARTUP_TRACE") != nullptr), start_(Clock::now()) {}
  bool enabled() const { return enabled_; }
  void mark(const char* what) const {
    if (!enabled_) return;
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    std::fprintf(stderr, "orvane-trace %s %.1f\n", what, ms);
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  Clock::time_point start_;
};

std::string current_directory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string random_tag() {
  gchar* uuid = g_uuid_string_random();
  std::string tag = uuid;
  g_free(uuid);
  return tag;
}

// The desktop's token for this launch: Wayland's, else the X11 startup notification's.
std::string launch_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* token = std::getenv(name); token && *token) return token;
  }
  return {};
}

void post(std::function<void()> task) { gtk::post_to_main_loop(std::move(task)); }

class GtkShellApplication final : public Application {
 public:
  GtkShellApplication(Builder::Registrations& registrations, config::AppContext config, SingleInstance instance,
                      bool automation, const StartupTrace& trace, SandboxCheck sandbox)
      : registrations_(registrations),
        config_(std::move(config)),
        directories_(resolve_app_directories(config_.identifier)),
        instance_(std::move(instance)),
        trace_(trace),
        desktop_([this](const std::string& label) { return web_->window_of(label); },
                 [this] { return web_->labels(); }, "main"),
        facilities_(config_, directories_, config::build_grant_table(), desktop_, current_directory()),
        page_audio_tag_(random_tag()),
        sound_server_(config_.product_name),
        audio_output_(sound_server_, page_audio_tag_) {
    for (Facility facility : registrations_.facilities) {
      facilities_.enable(facility == Facility::opener ? "opener" : facility == Facility::dialog ? "dialog" : "fs");
    }
    facilities_.serve_audio_output(audio_output_);
    audio_output_.on_change([this] { emit(kAudioOutputChangedEvent, audio_output_.describe()); });
    gtk::WebViewDelegate delegate;
    delegate.on_call = [this](const std::string& message, std::shared_ptr<Responder> responder,
                              const CallOrigin& origin) { handle_call(message, std::move(responder), origin); };
    delegate.on_file_call = [this](const FileCall& call, const CallOrigin& origin, FileReplier reply) {
      facilities_.handle_file(call, origin, std::move(reply));
    };
    delegate.on_reads = [this](const std::vector<std::string>& paths, const CallOrigin& origin, ReadsReplier reply) {
      // Each file is copied before it is handed over: off the main thread.
      spawn_task([this, paths, origin, reply = std::move(reply)] { reply(facilities_.handle_reads(paths, origin)); });
    };
    delegate.on_page_gone = [this](const std::string& label) { facilities_.abandon_writes(label); };
    delegate.on_first_call = [this] { trace_.mark("first-page-call"); };
    delegate.main_view_for_automation = [this] {
      create_start_windows();
      return web_->view_of("main");
    };
    delegate.on_window_destroyed = [this](const std::string& label) {
      facilities_.abandon_writes(label);
      // The program ends with its window "main"; nothing is asked or saved.
      if (label == "main") gtk_main_quit();
    };
    web_ = std::make_unique<gtk::WebContext>(config_, directories_, automation, page_audio_tag_, sandbox,
                                            std::move(delegate));
    // What writes cut off in an earlier run left in the program's own folders goes now, off
    // the main thread: the recent list's folder and the audio cache.
    spawn_task([data = directories_.data] {
      remove_stale_temporaries_once(data);
      remove_stale_temporaries_once(data + "/audio-cache");
    });
    // Connected before the page asks, so its first question is answered at once.
    sound_server_.start(audio_output_);
  }

  StateRegistry& state() override { return registrations_.registry; }
  const config::AppContext& config() const override { return config_; }
  const AppDirectories& directories() const override { return directories_; }

  bool emit(const std::string& event, const Json& payload) override {
    if (!web_->view_of("main")) return false;
    web_->run_script_everywhere("window.__orvaneShellReceiver&&window.__orvaneShellReceiver.event(" + to_page_text(event) +
                                "," + to_page_text(to_page_text(payload)) + ")");
    return true;
  }

  bool request_focus(const std::string& label) override {
    GtkWindow* window = web_->window_of(label);
    if (!window) return false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const bool visible = gtk_widget_get_visible(GTK_WIDGET(window)) && gdk;
    const bool minimised = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
    if (visible && !minimised && !gtk_window_is_active(window)) {
      if (activation_token_.empty()) {
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
      } else {
        // Presents the window with the launch's token (and, on X11, its time stamp).
        gtk_window_set_startup_id(window, activation_token_.c_str());
      }
    }
    return true;
  }

  void post_to_main(std::function<void()> task) override { post(std::move(task)); }

  void start() {
    if (instance_.receiver_fd() >= 0) {
      g_unix_fd_add(instance_.receiver_fd(), G_IO_IN, &GtkShellApplication::on_handover, this);
    }
    // The windows are created once the loop runs, then the set-up step.
    post([this] {
      create_start_windows();
      trace_.mark("window-created");
      if (registrations_.setup) {
        if (auto error = registrations_.setup(*this)) fatal("error while running setup hook: " + *error);
      }
    });
  }

 private:
  void create_start_windows() {
    for (const auto& window : config_.windows) {
      if (window.create_at_start) web_->create_window(window);
    }
  }

  // A later launch's message is read as it comes, on the loop, and never waited for: a
  // peer that sends slowly or not at all holds neither the window nor the show.
  struct HandoverRead {
    GtkShellApplication* self;
    std::unique_ptr<SingleInstance::Peer> peer;
    guint watch = 0;
    guint deadline = 0;
  };
  static constexpr std::size_t kMaxHandoverReads = 8;

  static gboolean on_handover(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<GtkShellApplication*>(data);
    std::unique_ptr<SingleInstance::Peer> peer = self->instance_.accept_peer();
    // Beyond a few at once, a peer is let go unread.
    if (!peer || self->handover_reads_ >= kMaxHandoverReads) return G_SOURCE_CONTINUE;
    ++self->handover_reads_;
    auto* read = new HandoverRead{self, std::move(peer)};
    read->watch = g_unix_fd_add(read->peer->fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                &GtkShellApplication::on_handover_data, read);
    read->deadline = g_timeout_add(SingleInstance::kPeerDeadlineMs, &GtkShellApplication::on_handover_deadline, read);
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_handover_data(gint, GIOCondition, gpointer data) {
    auto* read = static_cast<HandoverRead*>(data);
    const SingleInstance::Peer::Progress progress = read->peer->read_available();
    if (progress == SingleInstance::Peer::Progress::more) return G_SOURCE_CONTINUE;
    g_source_remove(read->deadline);
    if (progress == SingleInstance::Peer::Progress::complete) {
      read->self->hand_over(read->peer->handover());
      read->peer->acknowledge();
    } else {
      std::fprintf(stderr, "orvane: a later launch's hand-over was dropped: it was broken or too large\n");
    }
    finish_handover_read(read);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_handover_deadline(gpointer data) {
    auto* read = static_cast<HandoverRead*>(data);
    g_source_remove(read->watch);
    std::fprintf(stderr, "orvane: a later launch's hand-over was dropped: it was not sent within %d ms\n",
                 SingleInstance::kPeerDeadlineMs);
    finish_handover_read(read);
    return G_SOURCE_REMOVE;
  }

  static void finish_handover_read(HandoverRead* read) {
    --read->self->handover_reads_;
    delete read;
  }

  void hand_over(const Handover& handover) {
    // The token of the launch lets the window come to the front as far as the desktop allows.
    activation_token_ = handover.activation_token;
    try {
      if (registrations_.second_instance) (*registrations_.second_instance)(*this, handover.arguments, handover.working_directory);
    } catch (const Json::exception& error) {
      std::fprintf(stderr, "orvane: a later launch's hand-over was dropped: %s\n", error.what());
    }
    activation_token_.clear();
  }

  void handle_call(const std::string& message, std::shared_ptr<Responder> responder, const CallOrigin& origin) {
    // No fault of a command's handling of odd input may cross the GLib callback and end
    // the program; the call gets an error instead.
    try {
      dispatch_call(message, responder, origin);
    } catch (const Json::exception& error) {
      responder->respond(CommandResult::error(std::string("invalid_request: ") + error.what()));
    }
  }

  void dispatch_call(const std::string& message, const std::shared_ptr<Responder>& responder, const CallOrigin& origin) {
    PageMessage parsed = parse_page_message(message);
    if (!parsed.error.empty()) {
      responder->respond(CommandResult::error(parsed.error));
      return;
    }
    Call call;
    call.name = std::move(parsed.name);
    call.args = std::move(parsed.args);
    call.responder = responder;
    call.channel_sender = [this](std::uint64_t id, const Json& payload) {
      const std::string script = "window.__orvaneShellReceiver&&window.__orvaneShellReceiver.channel(" +
                                 std::to_string(id) + "," + to_page_text(to_page_text(payload)) + ")";
      post([this, script] { web_->run_script_everywhere(script); });
    };
    if (FacilityHost::is_facility_command(call.name)) {
      facilities_.handle(call, origin);
      return;
    }
    if (trace_.enabled() && call.name == "trace_mark") {
      trace_page_mark(call);
      return;
    }
    if (audio_trace_ && call.name == "trace_audio") {
      trace_audio_record(call);
      return;
    }
    const bool handled = registrations_.command_handler && registrations_.command_handler(*this, call);
    if (!handled) responder->respond(CommandResult::error(not_found_message(call.name)));
  }

  // A milestone the page reports during the start-up benchmark; only plain names are printed.
  void trace_page_mark(const Call& call) {
    const auto found = call.args.find("mark");
    const std::string mark = found != call.args.end() && found->is_string() ? found->get<std::string>() : std::string();
    const bool plain = !mark.empty() && mark.size() <= 40 &&
                       std::all_of(mark.begin(), mark.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
    if (plain) trace_.mark(("page-" + mark).c_str());
    call.responder->respond(plain ? CommandResult::ok(nullptr) : CommandResult::error("invalid_mark"));
  }

  // One record of the page's audio trace for the key-to-sound benchmark, a line on the error stream.
  void trace_audio_record(const Call& call) {
    const auto found = call.args.find("record");
    if (found == call.args.end() || !found->is_object()) {
      call.responder->respond(CommandResult::error("invalid_record"));
      return;
    }
    const std::string line = "orvane-audio " + found->dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    call.responder->respond(CommandResult::ok(nullptr));
  }

  Builder::Registrations& registrations_;
  // Only the key-to-sound benchmark starts the program with its audio trace on.
  const bool audio_trace_ = std::getenv("ORVANE_AUDIO_TRACE") != nullptr;
  config::AppContext config_;
  AppDirectories directories_;
  SingleInstance instance_;
  const StartupTrace& trace_;
  gtk::GtkDesktop desktop_;
  FacilityHost facilities_;
  std::string page_audio_tag_;
  pulse::PulseSoundServer sound_server_;
  AudioOutput audio_output_;
  std::unique_ptr<gtk::WebContext> web_;
  std::string activation_token_;  // while a hand-over is served
  std::size_t handover_reads_ = 0;  // later launches whose messages are still arriving
};

}  // namespace

Builder::Builder(std::vector<std::string> arguments) : registrations_(std::make_unique<Registrations>()) {
  registrations_->arguments = std::move(arguments);
}

Builder::~Builder() = default;

StateRegistry& Builder::registry() { return registrations_->registry; }

void Builder::single_instance(SecondInstanceHandler handler) { registrations_->second_instance = std::move(handler); }

void Builder::command_handler(CommandHandler handler) { registrations_->command_handler = std::move(handler); }

void Builder::facility(Facility facility) { registrations_->facilities.push_back(facility); }

void Builder::setup(SetupHook hook) { registrations_->setup = std::move(hook); }

void Builder::run(config::AppContext config) {
  static const StartupTrace trace;
  const auto& arguments = registrations_->arguments;
  bool automation = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) automation = automation || arguments[i] == "--automation";

  // The single-instance facility acts first, before the toolkit or any window exists.
  std::optional<SingleInstance> instance;
  if (registrations_->second_instance) {
    const std::string here = current_directory();
    Handover handover{here, launch_activation_token(), absolute_arguments(here, arguments)};
    instance.emplace(SingleInstance::acquire(config.identifier, encode_handover(handover)));
    if (instance->role() == SingleInstance::Role::handed_over) std::exit(0);
  }

  // Asked while the toolkit starts: starting bubblewrap takes a moment, paid once per boot.
  auto checked = std::make_shared<std::promise<SandboxCheck>>();
  std::future<SandboxCheck> sandbox = checked->get_future();
  spawn_task([checked, identifier = config.identifier] {
    const std::string runtime = SingleInstance::runtime_directory();
    checked->set_value(
        check_web_sandbox_once_per_boot(runtime.empty() ? std::string() : runtime + "/" + identifier + "-web-sandbox"));
  });
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("error while building the application: cannot open the display");
  }
  // Scroll bars that stay, as on the platforms the program comes from. An overlay bar fades
  // in and out for seconds after each scroll or pointer move, and the web view repaints the
  // whole window for every step of the fade: a GO that scrolled the cue list kept the display
  // busy through the next presses.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  registrations_->registry.seal();
  static GtkShellApplication* app = new GtkShellApplication(
      *registrations_, std::move(config), instance ? std::move(*instance) : SingleInstance::none(), automation,
      trace, sandbox.get());
  app->start();
  gtk_main();
  std::exit(0);
}

}  // namespace orvane::shell
