#pragma once
// The asynchronous run-time of the update tasks: a few worker threads, created when the
// first task is spawned. Tasks are never awaited or cancelled.
#include <functional>

namespace orvane::shell {

/// Runs `task` on a worker thread. Any thread.
void spawn_task(std::function<void()> task);

}  // namespace orvane::shell
