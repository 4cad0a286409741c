// The dialog facility: message boxes and the system's file choosers. What the operator
// picks in a chooser may be read and written for the rest of the run.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "shell/canonical_path.h"
#include "shell/facilities/facility.h"
#include "shell/file_operations.h"
#include "shell/handover_payload.h"

namespace orvane::shell::facility {
namespace {

// Letters and digits only: the dialog adds the extension to the typed name, so a slash
// or a dot in it would steer the file that the operator's answer grants.
bool is_plain_extension(const std::string& extension) {
  constexpr std::size_t kMaxExtensionLength = 10;
  return !extension.empty() && extension.size() <= kMaxExtensionLength &&
         std::all_of(extension.begin(), extension.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// The dialog's filters, or the error that refuses the request for one of them.
std::string read_filters(const std::string& command, const Json& args, std::vector<FileFilter>& filters) {
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return {};
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    FileFilter filter;
    if (const std::string* name = string_arg(entry, "name")) filter.name = *name;
    if (auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array()) {
      for (const auto& e : *ext) {
        if (!e.is_string() || e.get_ref<const std::string&>().empty()) continue;
        const std::string& extension = e.get_ref<const std::string&>();
        if (!is_plain_extension(extension)) {
          return "invalid args `filters` for command `" + command + "`: \"" + extension +
                 "\" is not a file extension (letters and digits only, at most 10)";
        }
        filter.extensions.push_back(extension);
      }
    }
    if (!filter.extensions.empty()) filters.push_back(std::move(filter));
  }
  return {};
}

// A dialog answers only with what exists: the file or folder opened, or, for a save, a
// name in a folder that is there. Anything else did not come from the operator's pick.
std::string picked_path_error(const std::string& path, const FileDialogRequest& request) {
  struct stat info;
  const std::string checked = request.save ? parent_folder(path) : path;
  if (::stat(checked.c_str(), &info) != 0) return file_error(errno, "open", checked);
  const bool folder_wanted = request.save || request.directory;
  if (folder_wanted != S_ISDIR(info.st_mode)) {
    return "invalid_path: the dialog answered " + path + ", which is not the " +
           (request.save ? "name of a file in a folder" : request.directory ? "folder" : "file") + " it asked for";
  }
  return {};
}

void message(Context& context, const Call& call) {
  const std::string* text = string_arg(call.args, "message");
  if (!text) return answer(call, bad_argument(call.name, "message"));
  const std::string* title = string_arg(call.args, "title");
  const std::string* kind = string_arg(call.args, "kind");
  context.desktop.message_dialog(title ? *title : context.config.product_name, *text, kind ? *kind : "info",
                                 [call](std::string error) { answer_done(call, error); });
}

// The paths the operator picked, each admitted for the rest of the run; answered as one
// path, a list of them (`multiple`), or null when nothing was picked.
void answer_picked(Context& context, const Call& call, const FileDialogRequest& request,
                   const std::vector<std::string>& picked) {
  Json answer_paths = Json::array();
  for (const auto& path : picked) {
    if (!is_valid_utf8(path)) return answer(call, failed("invalid_path: the chosen path is not UTF-8 text"));
    CanonicalPath resolved = canonicalize_path(path, context.directories.home, context.working_directory);
    if (!resolved.path) return answer(call, failed(resolved.error));
    if (std::string error = picked_path_error(*resolved.path, request); !error.empty()) return answer(call, failed(error));
    // What the operator picked may be read and written for the rest of the run.
    context.grants.allow_picked(*resolved.path, request.directory);
    answer_paths.push_back(path);
  }
  if (answer_paths.empty()) {
    answer(call, CommandResult::ok(nullptr));
  } else if (request.multiple) {
    answer(call, CommandResult::ok(std::move(answer_paths)));
  } else {
    answer(call, CommandResult::ok(answer_paths.front()));
  }
}

void file_chooser(Context& context, const Call& call) {
  FileDialogRequest request;
  request.save = call.name == "dialog:save";
  if (const std::string* title = string_arg(call.args, "title")) request.title = *title;
  if (const std::string* path = string_arg(call.args, "defaultPath")) request.default_path = *path;
  if (std::string refused = read_filters(call.name, call.args, request.filters); !refused.empty()) {
    return answer(call, failed(refused));
  }
  request.multiple = !request.save && bool_arg(call.args, "multiple");
  request.directory = !request.save && bool_arg(call.args, "directory");
  context.desktop.file_dialog(request, [&context, call, request](std::vector<std::string> picked, std::string error) {
    if (!error.empty()) return answer(call, failed(error));
    answer_picked(context, call, request, picked);
  });
}

}  // namespace

const Table& dialog_table() {
  static const Table table{"dialog",
                           {{"dialog:message", &message}, {"dialog:open", &file_chooser}, {"dialog:save", &file_chooser}}};
  return table;
}

}  // namespace orvane::shell::facility
