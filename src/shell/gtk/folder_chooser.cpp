/*
 * Takes over a web view's file-chooser signal for a multi-file input that names no type, and shows
 * a folder dialog in its place. The dialog's response starts a walk of the folder on a pool
 * thread, and the list comes back through the main loop to settle the request. Returning TRUE from
 * the signal makes this code owe the request an answer, so a reference to it travels the whole way
 * and is dropped once, after the selection or the cancellation.
 */
#include "shell/gtk/folder_chooser.h"

#include <string>
#include <vector>

#include "shell/folder_files.h"
#include "shell/gtk/main_loop.h"
#include "shell/thread_pool.h"

namespace orvane::shell::gtk {
namespace {

// The files of the picked folder become the input's pick; none cancels it. Main thread.
void hand_over_listing(WebKitFileChooserRequest* request, const std::vector<std::string>& files) {
  if (files.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    // The array borrows the strings of `files`, so it must not outlive them; the null entry marks
    // its end.
    std::vector<const gchar*> names;
    for (const auto& file : files) names.push_back(file.c_str());
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
  }
  g_object_unref(request);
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
  spawn_task([request, path = std::string(folder)] {
    // The capture itself calls files_in_folder, so the walk happens here on the pool thread and
    // only the finished list crosses to the main thread.
    post_to_main_loop([request, files = files_in_folder(path)] { hand_over_listing(request, files); });
  });
  g_free(folder);
}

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

void connect_folder_chooser(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(&run_file_chooser), nullptr);
}

}  // namespace orvane::shell::gtk
