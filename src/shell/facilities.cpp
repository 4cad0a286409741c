/*
 * Decides whether a call from the page may run and passes it to its facility's handler, or serves
 * whole-file reads and writes itself through descriptors. Every route asks refusal() first, then
 * whether the facility is enabled, and only then touches a path. A read is answered once, with a
 * sealed copy in memory. A write takes two calls: the first opens a temporary file and parks it in
 * pending_ under a new id, the second commits or abandons it by that id.
 */
#include "shell/facilities.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/facilities/facility.h"
#include "shell/fatal.h"
#include "shell/file_operations.h"
#include "shell/handover_payload.h"
#include "shell/thread_pool.h"

namespace orvane::shell {
namespace {

using facility::failed;
using facility::Resolved;

// A handler table that disagrees with the grants is a fault of the program, found before
// the page can call anything.
config::GrantTable checked(config::GrantTable table) {
  if (const std::vector<std::string> wrong = facility::table_mismatches(table); !wrong.empty()) {
    std::string text = "the facilities disagree with the grant table:";
    for (const std::string& line : wrong) text += "\n  " + line;
    fatal(text);
  }
  return table;
}

}  // namespace

FacilityHost::FacilityHost(const config::AppContext& config, const AppDirectories& directories,
                           config::GrantTable table, DesktopServices& desktop, std::string working_directory)
    : context_(std::make_unique<facility::Context>(config, directories, checked(std::move(table)), desktop,
                                                   std::move(working_directory))) {}

FacilityHost::~FacilityHost() = default;

// Until this runs, audio_output commands are answered as not found even when granted. Only the
// address is kept, so the output must outlive its use here.
void FacilityHost::serve_audio_output(AudioOutput& output) {
  context_->audio_output = &output;
  enabled_.insert("audio_output");
}

bool FacilityHost::is_facility_command(const std::string& name) { return name.find(':') != std::string::npos; }

std::string FacilityHost::refusal(const std::string& command, const CallOrigin& origin) const {
  // The closing slash ends the origin: without it, a page whose origin merely begins with the same
  // text, such as a longer host name, would match too.
  const std::string own_page = context_->config.page_origin() + "/";
  const config::GrantTable& table = context_->grants.table();
  if (origin.window_label != table.window || origin.page_uri.compare(0, own_page.size(), own_page) != 0) {
    return "forbidden: " + command + " is granted only to the program's own page in the window \"" + table.window +
           "\"";
  }
  if (!context_->grants.grants(command)) return "forbidden: the command " + command + " is not granted to the page";
  return {};
}

void FacilityHost::handle(const Call& call, const CallOrigin& origin) {
  if (std::string refused = refusal(call.name, origin); !refused.empty()) {
    call.responder->respond(failed(refused));
    return;
  }
  const std::string name = facility::facility_of(call.name);
  // Granted, but this program did not register the facility.
  const facility::Table* table = enabled_.count(name) ? facility::find_table(name) : nullptr;
  if (!table) {
    call.responder->respond(failed(not_found_message(call.name)));
    return;
  }
  // A handler for the exact name wins; the table's catch-all sees only names without one.
  if (auto handler = table->handlers.find(call.name); handler != table->handlers.end()) {
    handler->second(*context_, call);
  } else if (table->unhandled) {
    table->unhandled(*context_, call);
  } else {
    call.responder->respond(failed(not_found_message(call.name)));
  }
}

std::vector<FileReply> FacilityHost::handle_reads(const std::vector<std::string>& paths, const CallOrigin& origin) {
  const std::string command = "fs:read_file";
  std::string refused = refusal(command, origin);
  if (refused.empty() && !enabled_.count("fs")) refused = not_found_message(command);
  // One reply per path, in the order given. A refusal of the command fills every reply, while a
  // path that fails leaves the others to be read.
  std::vector<FileReply> replies(paths.size());
  // The scopes' folders are looked up on the disk once for the lot: a show's hundreds of
  // tracks looked them up again for each track.
  GrantEnforcer::Bases bases(context_->grants);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    FileError error = refused;
    if (error.empty()) {
      const Resolved target = context_->resolve_path(command, paths[i], bases);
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
    // The task holds a bare pointer to this host, which must therefore outlive it.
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
    // An id belongs to the window that began the write; from another window it looks the same as
    // an unknown one.
    if (it == pending_.end() || it->second.label != origin.window_label) {
      return fail("invalid_request: no write " + std::to_string(call.id) + " is under way");
    }
    // Taken out of the map before the outcome is known, so an id ends once: a second end finds
    // nothing, abandon_writes() no longer reaches it, and its place under the limit is free at
    // once.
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

  const Resolved target = context_->resolve_for(command, Json{{"path", call.path}});
  if (!target.error.empty()) return fail(target.error);
  FileReply answer;
  // Counted per window and before start(), so a refused write leaves no temporary file behind.
  // Writes already handed to a commit task no longer count.
  if (pending_writes(origin.window_label) >= kMaxPendingWrites) {
    return fail("busy: cannot write " + target.path + ": " + std::to_string(kMaxPendingWrites) +
                " writes are already under way");
  }
  std::unique_ptr<PendingWrite> write;
  if (FileError error = PendingWrite::start(target.root, target.path, write); !error.empty()) return fail(error);
  // The caller gets a duplicate for the same open file, while the pending write keeps its own
  // descriptor, which commit() needs to check the length, flush and name the file. If duplicating
  // fails, `write` goes out of scope and abandons the temporary file.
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
      // erase() gives the next entry, so only the other branch steps forward.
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

}  // namespace orvane::shell
