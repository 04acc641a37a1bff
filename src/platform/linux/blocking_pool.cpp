#include "platform/blocking_pool.h"

#include <glib.h>

#include <memory>

namespace platform {
namespace {

// Server tests may hold a worker for up to a minute, so the pool is generous:
// quick commands must not queue behind them.
constexpr int max_workers = 64;

void run_job(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  (*job)();
}

GThreadPool* pool() {
  static GThreadPool* shared = g_thread_pool_new(run_job, nullptr, max_workers, FALSE, nullptr);
  return shared;
}

}  // namespace

void run_on_blocking_pool(std::function<void()> job) {
  g_thread_pool_push(pool(), new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace platform
