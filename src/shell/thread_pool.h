#pragma once
// The one way off the main thread: a few worker threads, created when the first task is
// spawned, run the update tasks, the flush of whole-file writes and the slow steps of
// start-up. Tasks are never cancelled; one whose result is awaited sets a promise.
#include <functional>

namespace orvane::shell {

/// Runs `task` on a worker thread. Any thread.
void spawn_task(std::function<void()> task);

}  // namespace orvane::shell
