// The file-system facility's JSON commands. Every path is resolved and admitted by the
// command's scope before anything is touched; whole files travel through the file channel.
#include <algorithm>
#include <optional>

#include "shell/facilities/facility.h"
#include "shell/file_operations.h"
#include "shell/handover_payload.h"

namespace orvane::shell::facility {
namespace {

// On an error `value` is dropped; commands with nothing to report leave it null.
CommandResult from(const FileError& error, Json value = nullptr) {
  return error.empty() ? CommandResult::ok(std::move(value)) : failed(error);
}

// The call's path, resolved and admitted by the command's scope; nothing, and the call
// answered with the refusal, when it is not.
std::optional<Resolved> target_of(Context& context, const Call& call) {
  // A refusal is answered right here, so a handler that gets nothing back must return without
  // answering: each call takes exactly one answer.
  Resolved target = context.resolve_for(call.name, call.args);
  if (target.error.empty()) return target;
  answer(call, failed(target.error));
  return std::nullopt;
}

// Having this handler in the table gives the page a reason, where the fallback would only say that
// the command is not found.
void whole_file_only(Context&, const Call& call) {
  answer(call, failed("invalid_request: " + call.name + " carries whole files as bytes and is not a JSON command"));
}

void exists(Context& context, const Call& call) {
  const auto target = target_of(context, call);
  if (!target) return;
  bool found = false;
  // Kept apart from the answer below because arguments are evaluated in no fixed order: in a
  // single expression `found` could be read before it is set.
  FileError error = path_exists(target->path, found);
  answer(call, from(error, found));
}

void mkdir(Context& context, const Call& call) {
  const auto target = target_of(context, call);
  if (!target) return;
  // Without a true `recursive`, including one that is not a boolean, the call counts as not
  // recursive.
  answer(call, from(make_directory(target->path, bool_arg(call.args, "recursive"))));
}

void read_text_file(Context& context, const Call& call) {
  const auto target = target_of(context, call);
  if (!target) return;
  Bytes bytes;
  if (FileError error = read_whole_file(target->path, bytes, target->root); !error.empty()) return answer(call, failed(error));
  // JSON carries only valid UTF-8, so other bytes are repaired and the text may then differ from
  // the file. The explicit length keeps zero bytes inside the text.
  answer(call, CommandResult::ok(repair_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))));
}

void write_text_file(Context& context, const Call& call) {
  const auto target = target_of(context, call);
  if (!target) return;
  const std::string* text = string_arg(call.args, "text");
  // The path is judged first, so a call wrong in both is refused for its path. An empty text is
  // still a text and passes, giving a write of zero bytes.
  if (!text) return answer(call, bad_argument(call.name, "text"));
  if (bool_arg(call.args, "append")) return answer(call, from(append_to_file(target->path, *text)));
  answer(call, from(write_whole_file(target->path, reinterpret_cast<const std::uint8_t*>(text->data()), text->size(),
                                     target->root)));
}

void read_dir(Context& context, const Call& call) {
  const auto target = target_of(context, call);
  if (!target) return;
  std::vector<DirectoryEntry> entries;
  if (FileError error = list_directory(target->path, entries); !error.empty()) return answer(call, failed(error));
  // Starts as an array so that an empty folder answers [] and not null.
  Json list = Json::array();
  for (const auto& entry : entries) {
    // A repaired name can differ from the one on disk, and then no longer leads back to that
    // entry.
    list.push_back({{"name", repair_utf8(entry.name)},
                    {"isFile", entry.is_file},
                    {"isDirectory", entry.is_directory},
                    {"isSymlink", entry.is_symlink}});
  }
  answer(call, CommandResult::ok(std::move(list)));
}

void size(Context& context, const Call& call) {
  const auto target = target_of(context, call);
  if (!target) return;
  std::uint64_t bytes = 0;
  // Runs before the answer is built, for the same reason as in `exists`: `bytes` must be filled
  // first.
  FileError error = size_of(target->path, bytes);
  answer(call, from(error, bytes));
}

// A granted write this shell does not carry out still answers a path outside its scope as
// refused, before saying it is not here.
void unhandled(Context& context, const Call& call) {
  const auto& writes = context.grants.table().file_system_writes;
  // Commands outside the grant table's list of writes skip the path checks and are answered as not
  // found straight away.
  if (std::find(writes.begin(), writes.end(), call.name) != writes.end()) {
    for (const char* key : {"path", "fromPath", "toPath", "oldPath", "newPath"}) {
      // Absent keys are passed over, as resolve_for would report them as invalid arguments. With
      // oldPath inside the scope and newPath outside it, the first passes and the second gets the
      // call refused.
      if (!string_arg(call.args, key)) continue;
      if (const Resolved target = context.resolve_for(call.name, call.args, key); !target.error.empty()) {
        return answer(call, failed(target.error));
      }
    }
  }
  answer(call, failed(not_found_message(call.name)));
}

}  // namespace

// The last member catches granted "fs:" commands that have no entry above, such as "fs:rename".
const Table& file_system_table() {
  static const Table table{"fs",
                           {{"fs:read_file", &whole_file_only},
                            {"fs:write_file", &whole_file_only},
                            {"fs:exists", &exists},
                            {"fs:mkdir", &mkdir},
                            {"fs:read_text_file", &read_text_file},
                            {"fs:write_text_file", &write_text_file},
                            {"fs:read_dir", &read_dir},
                            {"fs:size", &size}},
                           &unhandled};
  return table;
}

}  // namespace orvane::shell::facility
