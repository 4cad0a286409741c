#include "shell/gtk/web_extension.h"

#include <sys/stat.h>

#include <cstdio>

#include "shell/audio_output.h"
#include "shell/file_channel_protocol.h"
#include "shell/paths.h"

namespace orvane::shell::gtk {
namespace {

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

struct ExtensionData {
  std::string page_origin;
  std::string page_audio_tag;
};

void on_initialize_extensions(WebKitWebContext* context, gpointer data) {
  const auto& extension = *static_cast<const ExtensionData*>(data);
  const std::string folder = extension_directory();
  if (folder.empty()) {
    std::fprintf(stderr, "orvane: the web process extension is missing; whole files cannot be read or written\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(file_channel::kExtensionData, extension.page_origin.c_str(), kPageStreamProperty,
                             extension.page_audio_tag.c_str()));
}

}  // namespace

void prepare_web_extension(WebKitWebContext* context, std::string page_origin, std::string page_audio_tag) {
  // The sandbox must let the web process load the extension (descriptors pass all the
  // same); its paths are fixed once the first helper process has started.
  if (const std::string folder = extension_directory(); !folder.empty()) {
    webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  }
  g_signal_connect_data(context, "initialize-web-extensions", G_CALLBACK(&on_initialize_extensions),
                        new ExtensionData{std::move(page_origin), std::move(page_audio_tag)},
                        [](gpointer data, GClosure*) { delete static_cast<ExtensionData*>(data); }, GConnectFlags(0));
}

}  // namespace orvane::shell::gtk
