/*
 * Maps a command's name to its handler and answers through the call's responder. Short commands
 * respond before dispatch_command returns; the update check and download run in a spawned task and
 * respond from there. Handlers share their pending state through the application's state store.
 */
#include "app/command_table.h"

#include "app/project_file.h"
#include "shell/thread_pool.h"
#include "updater/update_commands.h"

namespace orvane::app {

using shell::Call;
using updater::PendingUpdate;
using updater::UpdateContext;

namespace {

// Returns a copy, so a task can own its context.
UpdateContext context_of(shell::Application& app) {
  return app.state().get<UpdateContext>().with([](const UpdateContext& c) { return c; });
}

}  // namespace

// True means the name was recognised, even if its arguments were rejected; false leaves the call
// unanswered.
bool dispatch_command(shell::Application& app, Call& call) {
  const std::string& name = call.name;
  if (name == "take_pending_open_file") {
    call.responder->respond(take_pending_open_file(app.state().get<PendingOpenFile>()));
    return true;
  }
  if (name == "updates_install_support") {
    call.responder->respond(updater::updates_install_support(context_of(app)));
    return true;
  }
  if (name == "updates_install") {
    call.responder->respond(updater::updates_install(app.state().get<PendingUpdate>()));
    return true;
  }
  if (name == "updates_check") {
    auto& pending = app.state().get<PendingUpdate>();
    // pending is captured by reference and must outlive the task.
    shell::spawn_task([&pending, context = context_of(app), responder = call.responder] {
      responder->respond(updater::updates_check(pending, context));
    });
    return true;
  }
  if (name == "updates_download") {
    auto channel = call.channel("onProgress");
    if (!channel) {
      call.reject_argument("onProgress");
      return true;
    }
    auto& pending = app.state().get<PendingUpdate>();
    shell::spawn_task([&pending, responder = call.responder, channel = *channel] {
      responder->respond(updater::updates_download(pending, channel));
    });
    return true;
  }
  return false;
}

}  // namespace orvane::app
