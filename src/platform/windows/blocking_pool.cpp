#include "platform/blocking_pool.h"

#include <windows.h>

#include <memory>

namespace platform {
namespace {

void CALLBACK run_job(PTP_CALLBACK_INSTANCE instance, PVOID data) {
  // Server tests wait for minutes at most; tell the pool so it adds threads for quick commands.
  CallbackMayRunLong(instance);
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  (*job)();
}

}  // namespace

void run_on_blocking_pool(std::function<void()> job) {
  auto* owned = new std::function<void()>(std::move(job));
  if (!TrySubmitThreadpoolCallback(run_job, owned, nullptr)) {
    std::unique_ptr<std::function<void()>> failed(owned);
    (*failed)();
  }
}

}  // namespace platform
