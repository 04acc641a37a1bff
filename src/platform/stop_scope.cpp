#include "platform/stop_scope.h"

namespace platform {
namespace {

thread_local const std::atomic<bool>* innermost = nullptr;

}  // namespace

const std::atomic<bool>* current_stop() { return innermost; }

bool stop_requested() { return innermost && innermost->load(); }

StopScope::StopScope(const std::atomic<bool>* flag) : outer_(innermost) { innermost = flag; }

StopScope::~StopScope() { innermost = outer_; }

}  // namespace platform
