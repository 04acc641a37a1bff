#pragma once
// The pool of worker threads on which every command's file, process and network work runs,
// so the thread that drives the window never waits for a disk or a child process.
#include <functional>

namespace platform {

// Runs the job on a pool thread and returns at once. The job must not throw.
void run_on_blocking_pool(std::function<void()> job);

}  // namespace platform
