/*
 * Shows dialogs, launches URIs, reveals files and answers window queries on the GTK main loop.
 * Dialogs and launches return before there is an answer: the `done` callback moves into a heap
 * object that travels as user data, and the handler takes it back, frees it and reports. Revealing
 * asks the file manager over the session bus while a timer runs, and a shared state lets just one
 * of the two decide between success and opening the folder. Window queries are answered at once
 * from GTK and GDK.
 */
#include "shell/gtk/gtk_desktop.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "shell/facilities.h"

namespace orvane::shell::gtk {
namespace {

// How long the file manager may take to answer before the folder is opened instead.
constexpr guint kRevealTimeoutMs = 3000;

// Takes ownership of `error` and frees it, so callers must not touch it afterwards. With the
// message "denied", "open" becomes "io_error: open: denied"; a null error leaves out the last
// part.
std::string error_text(const char* what, GError* error) {
  std::string text = std::string("io_error: ") + what + (error && error->message ? std::string(": ") + error->message : "");
  if (error) g_error_free(error);
  return text;
}

// A pattern that matches the extension in any letter case ("*.[oO][vV][pP]").
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  // The characters are taken as unsigned because isalpha and its kin are undefined for a negative
  // char, which a UTF-8 byte can be. "mp3" gives "*.[mM][pP]3".
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Inside brackets a wildcard character stands for itself, so "a?b" becomes "*.[aA][?][bB]"
      // and matches only a real question mark.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// Follows symbolic links, so a link to a folder counts; a path that stat fails on is taken as no
// folder.
bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One per open file dialog. The "response" handler holds it as a raw pointer, and
// on_dialog_response frees it after the final answer.
struct DialogState {
  GtkFileChooserNative* chooser;
  DesktopServices::FileDialogDone done;
  // A save dialog's one extension, which a name typed without it gets; else empty.
  std::string extension;
};

bool has_extension(const std::string& path, const std::string& extension) {
  const std::string dotted = "." + extension;
  // A path no longer than the dotted extension counts as lacking it. For "/m/a.OVP" and "ovp" the
  // comparison starts at 8 - 4 = 4, and ".OVP" matches ".ovp" because ASCII letter case is
  // ignored.
  if (path.size() <= dotted.size()) return false;
  return g_ascii_strcasecmp(path.c_str() + path.size() - dotted.size(), dotted.c_str()) == 0;
}

// Uses lstat rather than stat, so a symbolic link whose target is gone still counts as a taken
// name.
bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogState> state(static_cast<DialogState*>(data));
  std::vector<std::string> picked;
  // Any other response leaves `picked` empty, which is how `done` learns that nothing was chosen.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = names; it; it = it->next) {
      picked.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(names);
  }
  // With the extension "ovp", "take" becomes "take.ovp" while "take.OVP" stays as typed.
  if (!state->extension.empty() && picked.size() == 1 && !has_extension(picked[0], state->extension)) {
    const std::string named = picked[0] + "." + state->extension;
    if (exists(named)) {
      // The dialog confirmed the name as typed, not this one: it is shown again with the
      // full name, so that its own question comes before anything is replaced.
      gchar* folder = g_path_get_dirname(named.c_str());
      gchar* name = g_path_get_basename(named.c_str());
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
      g_free(folder);
      g_free(name);
      // The handler stays connected with this same pointer, so the state must survive until the
      // next response.
      state.release();
      gtk_native_dialog_show(dialog);
      return;
    }
    picked[0] = named;
  }
  // The names are copied out by now. The unref drops the reference held since the dialog's
  // creation, and `done` runs last, once the dialog is gone.
  gtk_native_dialog_destroy(dialog);
  g_object_unref(state->chooser);
  state->done(std::move(picked), {});
}

// A file-manager request in flight; whichever of answer and time-out comes first decides.
struct RevealState {
  std::string path;
  DesktopServices::Done done;
  // Shared by the bus lookup and the ShowItems call, so one cancel reaches whichever is under way.
  GCancellable* cancellable = g_cancellable_new();
  // Zero when no timer is pending, since g_source_remove must not be given the id of a source that
  // has gone.
  guint timeout = 0;
  // Set once the outcome is decided; `done` is used up from then on and must not be called again.
  bool finished = false;
  ~RevealState() { g_object_unref(cancellable); }
};

void launch_uri(const std::string& uri, DesktopServices::Done done) {
  // The launch ends after this function has returned, so the callback moves to the heap; the
  // completion handler frees it on success and failure alike.
  auto* boxed = new DesktopServices::Done(std::move(done));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DesktopServices::Done> done(static_cast<DesktopServices::Done*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*done)({});
        } else {
          (*done)(error_text("no program could open the address", error));
        }
      },
      boxed);
}

// Moves `done` out of the state, so the caller may delete the state while the launch is still
// running. "/a/b.ovp" opens "/a".
void reveal_by_folder(RevealState* state) {
  gchar* folder = g_path_get_dirname(state->path.c_str());
  const std::string uri = file_uri_of(folder);
  g_free(folder);
  launch_uri(uri, std::move(state->done));
}

// The flag is set first and turns later calls into no-ops, so `done` is used once. The timer must
// be gone before a caller deletes the state, or it would fire on freed memory. Cancelling makes a
// pending bus step end early, but its handler still runs, and that is where the state is freed.
void finish_reveal(RevealState* state, bool shown) {
  if (state->finished) return;
  state->finished = true;
  if (state->timeout) g_source_remove(state->timeout);
  state->timeout = 0;
  g_cancellable_cancel(state->cancellable);
  if (shown) {
    state->done({});
  } else {
    reveal_by_folder(state);
  }
}

// Without a session bus GDBus would try to start one; there is none to ask then.
bool session_bus_reachable() {
  // A non-empty address is enough, with no attempt to connect. Otherwise a runtime folder
  // "/run/user/1000" leads to a test for a socket at "/run/user/1000/bus".
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info;
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }

Json monitor_json(GdkMonitor* monitor) {
  // A null monitor becomes JSON null, so a display without a primary monitor still gets an answer.
  if (!monitor) return nullptr;
  GdkRectangle area;
  // GDK measures in application pixels: a width of 1920 at scale factor 2 covers 3840 device
  // pixels.
  gdk_monitor_get_geometry(monitor, &area);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? model : ""},
              {"position", {{"x", area.x}, {"y", area.y}}},
              {"size", size_json(area.width, area.height)},
              {"scaleFactor", gdk_monitor_get_scale_factor(monitor)}};
}

}  // namespace

GtkDesktop::GtkDesktop(std::function<GtkWindow*(const std::string&)> window_of,
                       std::function<std::vector<std::string>()> labels, std::string main_label)
    : window_of_(std::move(window_of)), labels_(std::move(labels)), main_label_(std::move(main_label)) {}

void GtkDesktop::file_dialog(const FileDialogRequest& request, FileDialogDone done) {
  // `save` wins when `directory` is set as well.
  const GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = !request.title.empty() ? request.title : request.save ? "Salvar" : "Abrir";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), window_of_(main_label_), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(files, TRUE);
  gtk_file_chooser_set_select_multiple(files, request.multiple);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  for (const auto& filter : request.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& extension : filter.extensions) gtk_file_filter_add_pattern(f, any_case_pattern(extension).c_str());
    // The chooser takes over the filter's floating reference, so nothing here releases it.
    gtk_file_chooser_add_filter(files, f);
  }
  const std::string& start = request.default_path;
  // An existing folder is opened as it is. A bare name such as "take.ovp" only fills a save
  // dialog's name field and is ignored when opening. A path such as "/m/take.ovp" is split into
  // "/m" and "take.ovp".
  if (!start.empty()) {
    if (is_directory(start)) {
      gtk_file_chooser_set_current_folder(files, start.c_str());
    } else if (start.find('/') == std::string::npos) {
      if (request.save) gtk_file_chooser_set_current_name(files, start.c_str());
    } else {
      gchar* folder = g_path_get_dirname(start.c_str());
      gchar* name = g_path_get_basename(start.c_str());
      if (is_directory(folder)) gtk_file_chooser_set_current_folder(files, folder);
      // A file to be saved need not exist yet, so its name is set as text, even when its folder
      // was not found; an open dialog selects the file itself.
      if (request.save) {
        gtk_file_chooser_set_current_name(files, name);
      } else {
        gtk_file_chooser_set_filename(files, start.c_str());
      }
      g_free(folder);
      g_free(name);
    }
  }
  auto* state = new DialogState{chooser, std::move(done), {}};
  // Only a single possible extension leaves no doubt about which one to append; with "wav" and
  // "mp3" on offer, the name stays as typed.
  if (request.save && request.filters.size() == 1 && request.filters[0].extensions.size() == 1) {
    state->extension = request.filters[0].extensions[0];
  }
  g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkDesktop::message_dialog(const std::string& title, const std::string& message, const std::string& kind,
                                Done done) {
  // A kind other than "error" and "warning" is shown as information.
  const GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // The message goes through "%s", so a percent sign in it is plain text and not a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(window_of_(main_label_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* boxed = new Done(std::move(done));
  // The response value is not looked at: closing the box without pressing OK also completes the
  // call.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
                     std::unique_ptr<Done> done(static_cast<Done*>(data));
                     gtk_widget_destroy(GTK_WIDGET(self));
                     (*done)({});
                   }),
                   boxed);
  gtk_widget_show(dialog);
}

void GtkDesktop::open_uri(const std::string& uri, Done done) { launch_uri(uri, std::move(done)); }

void GtkDesktop::reveal(const std::string& path, Done done) {
  auto* state = new RevealState{path, std::move(done)};
  // The state can be deleted at once here, because no timer or bus call has been given its
  // pointer.
  if (!session_bus_reachable()) {
    reveal_by_folder(state);
    delete state;
    return;
  }
  // The state lives until both the time-out and the bus's answer have let go of it.
  state->timeout = g_timeout_add(kRevealTimeoutMs, [](gpointer data) -> gboolean {
    auto* s = static_cast<RevealState*>(data);
    // The source removes itself through its return value, so the id is cleared first to keep
    // finish_reveal from removing it too. The state is not deleted here, because the bus callback
    // still holds it.
    s->timeout = 0;
    finish_reveal(s, false);
    return G_SOURCE_REMOVE;
  }, state);
  g_bus_get(G_BUS_TYPE_SESSION, state->cancellable, [](GObject*, GAsyncResult* result, gpointer data) {
    auto* s = static_cast<RevealState*>(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    // A cancelled lookup ends here too, after the time-out has decided; finish_reveal then returns
    // at once and only the deletion is left.
    if (!bus) {
      if (error) g_error_free(error);
      finish_reveal(s, false);
      delete s;
      return;
    }
    // The lookup can succeed although the timer has already chosen the folder; asking the file
    // manager as well would answer one request twice.
    if (s->finished) {
      g_object_unref(bus);
      delete s;
      return;
    }
    const std::string uri = file_uri_of(s->path);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    // g_variant_new takes in the array and ends the builder, so the builder needs no clearing. The
    // state's ownership passes to the reply handler with this call.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kRevealTimeoutMs), s->cancellable,
                           [](GObject* source, GAsyncResult* res, gpointer data2) {
                             auto* s2 = static_cast<RevealState*>(data2);
                             GError* call_error = nullptr;
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &call_error);
                             if (reply) g_variant_unref(reply);
                             if (call_error) g_error_free(call_error);
                             // Only the arrival of a reply matters, not its content, so the
                             // released pointer is merely compared with null.
                             finish_reveal(s2, reply != nullptr);
                             delete s2;
                           },
                           s);
    // The pending call keeps its own reference to the connection.
    g_object_unref(bus);
  }, state);
}

std::optional<CommandResult> GtkDesktop::window_command(const std::string& label, const std::string& command) {
  // Answered before the lookup, so it works even with a label that names no window.
  if (command == "get_all_windows") return CommandResult::ok(labels_());
  GtkWindow* window = window_of_(label);
  if (!window) return CommandResult::error("window_not_found: there is no window \"" + label + "\"");
  GtkWidget* widget = GTK_WIDGET(window);
  // Null until the window is realized. The state flags then read as unset, outer size and
  // positions as 0, and the current monitor as null.
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  GdkDisplay* display = gtk_widget_get_display(widget);
  auto flag = [](bool value) { return std::optional<CommandResult>(CommandResult::ok(value)); };

  if (command == "title") return CommandResult::ok(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
  if (command == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return CommandResult::ok(size_json(width, height));
  }
  // Frame extents include the window manager's title bar and borders, which the inner size and
  // position leave out.
  if (command == "outer_size" || command == "outer_position") {
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    return CommandResult::ok(command == "outer_size" ? size_json(frame.width, frame.height)
                                                     : Json{{"x", frame.x}, {"y", frame.y}});
  }
  if (command == "inner_position") {
    int x = 0, y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return CommandResult::ok(Json{{"x", x}, {"y", y}});
  }
  if (command == "scale_factor") return CommandResult::ok(gtk_widget_get_scale_factor(widget));
  if (command == "theme") {
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    // Either sign is enough: "Adwaita-dark" reads as dark even with the preference off. The theme
    // name comes back as a new string that must be freed.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    const bool is_dark = dark || (theme && g_str_has_suffix(theme, "-dark"));
    g_free(theme);
    return CommandResult::ok(is_dark ? "dark" : "light");
  }
  if (command == "is_always_on_top") return flag(state & GDK_WINDOW_STATE_ABOVE);
  if (command == "is_closable") return flag(gtk_window_get_deletable(window));
  if (command == "is_decorated") return flag(gtk_window_get_decorated(window));
  if (command == "is_enabled") return flag(gtk_widget_get_sensitive(widget));
  if (command == "is_focused") return flag(gtk_window_is_active(window));
  if (command == "is_fullscreen") return flag(state & GDK_WINDOW_STATE_FULLSCREEN);
  if (command == "is_maximizable") return flag(gtk_window_get_resizable(window));
  if (command == "is_maximized") return flag(gtk_window_is_maximized(window));
  if (command == "is_minimizable") return flag(true);
  if (command == "is_minimized") return flag(state & GDK_WINDOW_STATE_ICONIFIED);
  if (command == "is_resizable") return flag(gtk_window_get_resizable(window));
  // This is the flag that show and hide set, so a minimized window still counts as visible.
  if (command == "is_visible") return flag(gtk_widget_get_visible(widget));
  if (command == "current_monitor") {
    return CommandResult::ok(gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr));
  }
  if (command == "primary_monitor") return CommandResult::ok(monitor_json(gdk_display_get_primary_monitor(display)));
  if (command == "available_monitors") {
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return CommandResult::ok(std::move(list));
  }
  if (command == "cursor_position") {
    int x = 0, y = 0;
    // Without a seat the position stays at 0, 0.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    }
    return CommandResult::ok(Json{{"x", x}, {"y", y}});
  }
  if (command == "internal_toggle_maximize") {
    // A window of fixed size is left alone, in line with is_maximizable, and the command still
    // succeeds.
    if (gtk_window_get_resizable(window)) {
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
    }
    return CommandResult::ok(nullptr);
  }
  // No value means that the command is not one of these, which differs from the error for an
  // unknown window.
  return std::nullopt;
}

}  // namespace orvane::shell::gtk
