/*
 * Assembles the shell from the launch arguments, the callbacks and the configuration, then gives
 * it the main thread. A project file named at launch goes into the same slot that
 * on_second_instance fills later, so the page collects both by one route.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "app/command_table.h"
#include "app/project_file.h"
#include "config/app_context.h"
#include "shell/fatal.h"

namespace orvane::app {
namespace {

constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;

// The configuration is built on a thread of its own with a large stack, joined at once.
config::AppContext build_config_on_large_stack() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigThreadStackBytes);
  config::AppContext result;
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attributes,
      [](void* out) -> void* {
        // At 15 characters this is the longest thread name Linux takes; a longer one is refused
        // and the thread keeps its old name.
        pthread_setname_np(pthread_self(), "gen-app-context");
        *static_cast<config::AppContext*>(out) = config::build_app_context();
        return nullptr;
      },
      &result);
  pthread_attr_destroy(&attributes);
  if (rc != 0) shell::fatal("unable to create thread with 8MiB stack");
  // The thread writes into `result` on this stack frame, so the frame must not be left, nor the
  // value read, before the join.
  pthread_join(thread, nullptr);
  return result;
}

}  // namespace

void run(std::vector<std::string> arguments) {
  auto initial = find_project_file(arguments);
  shell::Builder builder(arguments);
  builder.single_instance(&on_second_instance);
  builder.manage(PendingOpenFile{std::move(initial)});
  builder.command_handler(&dispatch_command);
  builder.facility(shell::Facility::opener);
  builder.facility(shell::Facility::dialog);
  builder.facility(shell::Facility::file_system);
  builder.setup(&setup_hook);
  builder.run(build_config_on_large_stack());
}

}  // namespace orvane::app
