#include "shell/facilities.h"

#include <algorithm>
#include <filesystem>

#include "shell/canonical_path.h"
#include "shell/handover_payload.h"
#include "shell/file_operations.h"
#include "shell/thread_pool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::shell {
namespace {

constexpr const char* kShellVersion = "1.0.0";
constexpr std::size_t kMaxUrlBytes = 32 * 1024;
// Sink names are short; anything longer is no device of the sound server's.
constexpr std::size_t kMaxDeviceIdBytes = 1024;

// Every text that leaves here is UTF-8, or the reply could not be written as JSON.
CommandResult failed(const std::string& text) { return CommandResult::error(repair_utf8(text)); }

std::string facility_of(const std::string& command) { return command.substr(0, command.find(':')); }

const std::string* string_arg(const Json& args, const std::string& key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

bool bool_arg(const Json& args, const std::string& key, bool fallback = false) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

CommandResult bad_argument(const std::string& command, const std::string& key) {
  return failed("invalid args `" + key + "` for command `" + command + "`: missing or not of the expected kind");
}

CommandResult from(const FileError& error, Json value = nullptr) {
  return error.empty() ? CommandResult::ok(std::move(value)) : failed(error);
}

std::optional<config::BaseDirectory> directory_named(const std::string& name) {
  using B = config::BaseDirectory;
  static const std::map<std::string, B> names = {
      {"appConfig", B::app_config}, {"appData", B::app_data}, {"appLocalData", B::app_local_data},
      {"appCache", B::app_cache},   {"appLog", B::app_log},   {"home", B::home},
      {"resource", B::resource}};
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::string raw_directory(const AppDirectories& dirs, config::BaseDirectory base) {
  using B = config::BaseDirectory;
  switch (base) {
    case B::app_config: return dirs.config;
    case B::app_data: return dirs.data;
    case B::app_local_data: return dirs.local_data;
    case B::app_cache: return dirs.cache;
    case B::app_log: return dirs.log;
    case B::home: return dirs.home;
    case B::resource: return dirs.resource;
  }
  return {};
}

bool is_acceptable_url(const std::string& url) {
  if (url.empty() || url.size() > kMaxUrlBytes || !is_valid_utf8(url)) return false;
  // Blanks and control characters have no place in an address and could split it.
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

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

}  // namespace

FacilityHost::FacilityHost(const config::AppContext& config, const AppDirectories& directories,
                           config::GrantTable table, DesktopServices& desktop, std::string working_directory)
    : config_(config),
      directories_(directories),
      grants_(std::move(table), directories),
      desktop_(desktop),
      working_directory_(std::move(working_directory)) {}

bool FacilityHost::is_facility_command(const std::string& name) { return name.find(':') != std::string::npos; }

std::string FacilityHost::refusal(const std::string& command, const CallOrigin& origin) const {
  const std::string own_page = config_.page_origin() + "/";
  if (origin.window_label != grants_.table().window || origin.page_uri.compare(0, own_page.size(), own_page) != 0) {
    return "forbidden: " + command + " is granted only to the program's own page in the window \"" +
           grants_.table().window + "\"";
  }
  if (!grants_.grants(command)) return "forbidden: the command " + command + " is not granted to the page";
  return {};
}

FacilityHost::Resolved FacilityHost::resolve_for(const std::string& command, const Json& args,
                                                 const std::string& key) const {
  const std::string* given = string_arg(args, key);
  if (!given) return {{}, {}, "invalid args `" + key + "` for command `" + command + "`: missing or not of the expected kind"};
  GrantEnforcer::Bases bases(grants_);
  return resolve_path(command, *given, bases);
}

FacilityHost::Resolved FacilityHost::resolve_path(const std::string& command, const std::string& given,
                                                  GrantEnforcer::Bases& bases) const {
  CanonicalPath resolved = canonicalize_path(given, directories_.home, working_directory_);
  if (!resolved.path) return {{}, {}, resolved.error};
  std::string root;
  if (facility_of(command) == "fs") {
    root = grants_.file_system_root(command, *resolved.path, bases).value_or("");
  } else if (grants_.opener_admits_path(*resolved.path)) {
    root = "/";
  }
  if (root.empty()) {
    return {{}, {}, "forbidden: " + command + " may not touch " + given +
                    (given == *resolved.path ? "" : " (" + *resolved.path + ")") + ": it is outside the command's scope"};
  }
  return {*resolved.path, root, {}};
}

void FacilityHost::handle(const Call& call, const CallOrigin& origin) {
  const std::string& command = call.name;
  if (std::string refused = refusal(command, origin); !refused.empty()) {
    call.responder->respond(failed(refused));
    return;
  }
  const std::string facility = facility_of(command);
  std::optional<CommandResult> result;
  if (!enabled_.count(facility)) {
    // Granted, but this program did not register the facility.
  } else if (facility == "path") {
    result = run_path(command, call.args);
  } else if (facility == "fs") {
    result = run_file_system(command, call.args);
  } else if (facility == "app") {
    result = run_app(command);
  } else if (facility == "event") {
    result = run_event(command, call.args);
  } else if (facility == "dialog") {
    if (run_dialog(call)) return;
  } else if (facility == "opener") {
    if (run_opener(call)) return;
  } else if (facility == "audio_output") {
    if (run_audio_output(call)) return;
  } else if (facility == "window") {
    const std::string* label = string_arg(call.args, "label");
    result = desktop_.window_command(label ? *label : grants_.table().window, command.substr(command.find(':') + 1));
  }
  call.responder->respond(result ? std::move(*result) : failed(not_found_message(command)));
}

std::optional<CommandResult> FacilityHost::run_path(const std::string& command, const Json& args) {
  if (command == "path:resolve_directory") {
    const std::string* name = string_arg(args, "directory");
    auto base = name ? directory_named(*name) : std::nullopt;
    if (!base) return bad_argument(command, "directory");
    return CommandResult::ok(repair_utf8(raw_directory(directories_, *base)));
  }
  if (command == "path:join") {
    auto it = args.find("paths");
    if (it == args.end() || !it->is_array() || it->empty()) return bad_argument(command, "paths");
    std::filesystem::path joined;
    for (const auto& part : *it) {
      if (!part.is_string()) return bad_argument(command, "paths");
      joined /= part.get<std::string>();
    }
    std::string text = joined.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return CommandResult::ok(text.empty() ? std::string(".") : text);
  }
  if (command == "path:basename") {
    const std::string* path = string_arg(args, "path");
    if (!path) return bad_argument(command, "path");
    std::string text = *path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::size_t slash = text.find_last_of('/');
    return CommandResult::ok(slash == std::string::npos || text == "/" ? text : text.substr(slash + 1));
  }
  return std::nullopt;
}

std::optional<CommandResult> FacilityHost::run_file_system(const std::string& command, const Json& args) {
  if (command == "fs:read_file" || command == "fs:write_file") {
    return failed("invalid_request: " + command + " carries whole files as bytes and is not a JSON command");
  }
  static const std::set<std::string> known = {"fs:exists", "fs:mkdir", "fs:read_text_file", "fs:write_text_file",
                                              "fs:read_dir", "fs:size"};
  if (!known.count(command)) {
    // A granted write this shell does not carry out still answers a path outside its
    // scope as refused, before saying it is not here.
    const auto& writes = grants_.table().file_system_writes;
    if (std::find(writes.begin(), writes.end(), command) == writes.end()) return std::nullopt;
    for (const char* key : {"path", "fromPath", "toPath", "oldPath", "newPath"}) {
      if (!string_arg(args, key)) continue;
      if (const Resolved target = resolve_for(command, args, key); !target.error.empty()) return failed(target.error);
    }
    return std::nullopt;
  }
  const Resolved target = resolve_for(command, args);
  if (!target.error.empty()) return failed(target.error);
  const std::string& path = target.path;

  if (command == "fs:exists") {
    bool exists = false;
    FileError error = path_exists(path, exists);
    return from(error, exists);
  }
  if (command == "fs:mkdir") return from(make_directory(path, bool_arg(args, "recursive")));
  if (command == "fs:read_text_file") {
    Bytes bytes;
    if (FileError error = read_whole_file(path, bytes, target.root); !error.empty()) return failed(error);
    return CommandResult::ok(repair_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  }
  if (command == "fs:write_text_file") {
    const std::string* text = string_arg(args, "text");
    if (!text) return bad_argument(command, "text");
    if (bool_arg(args, "append")) return from(append_to_file(path, *text));
    return from(write_whole_file(path, reinterpret_cast<const std::uint8_t*>(text->data()), text->size(), target.root));
  }
  if (command == "fs:read_dir") {
    std::vector<DirectoryEntry> entries;
    if (FileError error = list_directory(path, entries); !error.empty()) return failed(error);
    Json list = Json::array();
    for (const auto& entry : entries) {
      list.push_back({{"name", repair_utf8(entry.name)},
                      {"isFile", entry.is_file},
                      {"isDirectory", entry.is_directory},
                      {"isSymlink", entry.is_symlink}});
    }
    return CommandResult::ok(std::move(list));
  }
  std::uint64_t size = 0;
  FileError error = size_of(path, size);
  return from(error, size);
}

std::vector<FileReply> FacilityHost::handle_reads(const std::vector<std::string>& paths, const CallOrigin& origin) {
  const std::string command = "fs:read_file";
  std::string refused = refusal(command, origin);
  if (refused.empty() && !enabled_.count("fs")) refused = not_found_message(command);
  std::vector<FileReply> replies(paths.size());
  // The scopes' folders are looked up on the disk once for the lot: a show's hundreds of
  // tracks looked them up again for each track.
  GrantEnforcer::Bases bases(grants_);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    FileError error = refused;
    if (error.empty()) {
      const Resolved target = resolve_path(command, paths[i], bases);
      UniqueFd file;
      error = target.error.empty() ? open_for_reading(target.root, target.path, file) : target.error;
      if (error.empty()) error = sealed_copy(file.get(), target.path, replies[i].fd);
    }
    replies[i].error = repair_utf8(error);
  }
  return replies;
}

void FacilityHost::handle_file(const FileCall& call, const CallOrigin& origin, FileReplier reply) {
  if (call.kind == FileCall::Kind::read) {
    return spawn_task([this, path = call.path, origin, reply = std::move(reply)] {
      std::vector<FileReply> replies = handle_reads({path}, origin);
      reply(std::move(replies.front()));
    });
  }
  auto fail = [&reply](const std::string& text) {
    FileReply answer;
    answer.error = repair_utf8(text);
    reply(std::move(answer));
  };
  const std::string command = "fs:write_file";
  if (std::string refused = refusal(command, origin); !refused.empty()) return fail(refused);
  if (!enabled_.count("fs")) return fail(not_found_message(command));

  if (call.kind == FileCall::Kind::write_end) {
    auto it = pending_.find(call.id);
    if (it == pending_.end() || it->second.label != origin.window_label) {
      return fail("invalid_request: no write " + std::to_string(call.id) + " is under way");
    }
    Pending pending = std::move(it->second);
    pending_.erase(it);
    if (call.failure != 0) {
      pending.write->abandon();
      return fail(file_error(call.failure, "write", pending.write->path()));
    }
    // The flush waits on the disk: never on the main thread.
    spawn_task([pending = std::move(pending), reply = std::move(reply)] {
      FileReply answer;
      answer.error = repair_utf8(pending.write->commit(pending.length));
      reply(std::move(answer));
    });
    return;
  }

  const Resolved target = resolve_for(command, Json{{"path", call.path}});
  if (!target.error.empty()) return fail(target.error);
  FileReply answer;
  if (pending_writes(origin.window_label) >= kMaxPendingWrites) {
    return fail("busy: cannot write " + target.path + ": " + std::to_string(kMaxPendingWrites) +
                " writes are already under way");
  }
  std::unique_ptr<PendingWrite> write;
  if (FileError error = PendingWrite::start(target.root, target.path, write); !error.empty()) return fail(error);
  answer.fd.reset(::dup(write->fd()));
  if (!answer.fd) return fail(file_error(errno, "write", target.path));
  answer.id = next_write_++;
  pending_[answer.id] = Pending{origin.window_label, call.length, std::move(write)};
  reply(std::move(answer));
}

void FacilityHost::abandon_writes(const std::string& label) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.label == label) {
      it->second.write->abandon();
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t FacilityHost::pending_writes(const std::string& label) const {
  return static_cast<std::size_t>(
      std::count_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.second.label == label; }));
}

std::optional<CommandResult> FacilityHost::run_app(const std::string& command) {
  if (command == "app:name") return CommandResult::ok(config_.product_name);
  if (command == "app:version") return CommandResult::ok(config_.version);
  if (command == "app:identifier") return CommandResult::ok(config_.identifier);
  if (command == "app:framework_version") return CommandResult::ok(kShellVersion);
  // An unpackaged build records no package kind.
  if (command == "app:bundle_type") return CommandResult::ok(nullptr);
  if (command == "app:supports_multiple_windows") return CommandResult::ok(false);
  return std::nullopt;
}

std::optional<CommandResult> FacilityHost::run_event(const std::string& command, const Json& args) {
  const std::string* event = string_arg(args, "event");
  const bool valid_name = event && !event->empty() && event->size() <= 256 &&
                          std::all_of(event->begin(), event->end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
                                   c == '_';
                          });
  if (command == "event:listen") {
    if (!valid_name) return bad_argument(command, "event");
    // Events reach every page whether it listens or not: the id only pairs an unlisten with its listen.
    return CommandResult::ok(next_listener_++);
  }
  if (command == "event:unlisten") {
    auto id = args.find("id");
    if (!valid_name) return bad_argument(command, "event");
    if (id == args.end() || !id->is_number_unsigned()) return bad_argument(command, "id");
    return CommandResult::ok(nullptr);
  }
  return std::nullopt;
}

bool FacilityHost::run_dialog(const Call& call) {
  const std::string& command = call.name;
  auto responder = call.responder;
  if (command == "dialog:message") {
    const std::string* message = string_arg(call.args, "message");
    if (!message) {
      responder->respond(bad_argument(command, "message"));
      return true;
    }
    const std::string* title = string_arg(call.args, "title");
    const std::string* kind = string_arg(call.args, "kind");
    desktop_.message_dialog(title ? *title : config_.product_name, *message, kind ? *kind : "info",
                            [responder](std::string error) {
                              responder->respond(error.empty() ? CommandResult::ok(nullptr) : failed(error));
                            });
    return true;
  }
  if (command != "dialog:open" && command != "dialog:save") return false;
  FileDialogRequest request;
  request.save = command == "dialog:save";
  if (const std::string* title = string_arg(call.args, "title")) request.title = *title;
  if (const std::string* path = string_arg(call.args, "defaultPath")) request.default_path = *path;
  if (std::string refused = read_filters(command, call.args, request.filters); !refused.empty()) {
    responder->respond(failed(refused));
    return true;
  }
  request.multiple = !request.save && bool_arg(call.args, "multiple");
  request.directory = !request.save && bool_arg(call.args, "directory");
  desktop_.file_dialog(request, [this, request, responder](std::vector<std::string> picked, std::string error) {
    if (!error.empty()) {
      responder->respond(failed(error));
      return;
    }
    Json answer = Json::array();
    for (const auto& path : picked) {
      if (!is_valid_utf8(path)) {
        responder->respond(failed("invalid_path: the chosen path is not UTF-8 text"));
        return;
      }
      CanonicalPath resolved = canonicalize_path(path, directories_.home, working_directory_);
      if (!resolved.path) {
        responder->respond(failed(resolved.error));
        return;
      }
      if (std::string error = picked_path_error(*resolved.path, request); !error.empty()) {
        responder->respond(failed(error));
        return;
      }
      // What the operator picked may be read and written for the rest of the run.
      grants_.allow_picked(*resolved.path, request.directory);
      answer.push_back(path);
    }
    if (answer.empty()) {
      responder->respond(CommandResult::ok(nullptr));
    } else if (request.multiple) {
      responder->respond(CommandResult::ok(std::move(answer)));
    } else {
      responder->respond(CommandResult::ok(answer.front()));
    }
  });
  return true;
}

bool FacilityHost::run_opener(const Call& call) {
  const std::string& command = call.name;
  auto responder = call.responder;
  auto answer = [responder](std::string error) {
    responder->respond(error.empty() ? CommandResult::ok(nullptr) : failed(error));
  };
  if (command == "opener:open_url") {
    const std::string* url = string_arg(call.args, "url");
    if (!url) {
      responder->respond(bad_argument(command, "url"));
    } else if (!is_acceptable_url(*url) || !grants_.opener_admits_url(*url)) {
      responder->respond(failed("forbidden: " + command + " may not open " + *url +
                                ": only http, https, mailto and tel addresses are allowed"));
    } else {
      desktop_.open_uri(*url, answer);
    }
    return true;
  }
  if (command != "opener:open_path" && command != "opener:reveal_item_in_dir") return false;
  std::string path;
  if (command == "opener:open_path") {
    const Resolved target = resolve_for(command, call.args);
    if (!target.error.empty()) {
      responder->respond(failed(target.error));
      return true;
    }
    path = target.path;
  } else {
    // Granted without a scope; the path is still resolved before the file manager sees it.
    const std::string* given = string_arg(call.args, "path");
    if (!given) {
      responder->respond(bad_argument(command, "path"));
      return true;
    }
    CanonicalPath resolved = canonicalize_path(*given, directories_.home, working_directory_);
    if (!resolved.path) {
      responder->respond(failed(resolved.error));
      return true;
    }
    path = *resolved.path;
  }
  bool exists = false;
  if (FileError error = path_exists(path, exists); !error.empty() || !exists) {
    responder->respond(failed(error.empty() ? "not_found: " + path + " does not exist" : error));
    return true;
  }
  if (command == "opener:open_path") {
    // Folders only: a file the page wrote in the data folder (a program, a launcher)
    // would be run by its default handler.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      responder->respond(failed("forbidden: " + command + " opens folders only, and " + path + " is not one"));
      return true;
    }
    desktop_.open_uri(file_uri_of(path), answer);
  } else {
    desktop_.reveal(path, answer);
  }
  return true;
}

bool FacilityHost::run_audio_output(const Call& call) {
  auto responder = call.responder;
  AudioOutput* output = audio_output_;
  if (call.name == "audio_output:list") {
    // At start-up the page may ask before the first connection has settled.
    output->when_settled([output, responder] { responder->respond(CommandResult::ok(output->describe())); });
    return true;
  }
  if (call.name != "audio_output:select") return false;
  const std::string* id = string_arg(call.args, "deviceId");
  if (!id || id->size() > kMaxDeviceIdBytes || !is_valid_utf8(*id)) {
    responder->respond(bad_argument(call.name, "deviceId"));
    return true;
  }
  output->choose(*id, [responder](std::string error) {
    responder->respond(error.empty() ? CommandResult::ok(nullptr) : failed(error));
  });
  return true;
}

std::string file_uri_of(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace orvane::shell
