#include "lib/sessions.h"

#include <map>
#include <mutex>
#include <string>

namespace commands {
namespace {

struct Sessions {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<probe::TokenMemory>, std::less<>> open;
};

Sessions& sessions() {
  static Sessions all;
  return all;
}

}  // namespace

std::shared_ptr<probe::TokenMemory> session_memory(std::string_view id) {
  Sessions& all = sessions();
  std::lock_guard lock(all.mutex);
  auto found = all.open.find(id);
  if (found == all.open.end()) found = all.open.emplace(std::string(id), std::make_shared<probe::TokenMemory>()).first;
  return found->second;
}

void forget_session(std::string_view id) {
  Sessions& all = sessions();
  std::lock_guard lock(all.mutex);
  if (auto found = all.open.find(id); found != all.open.end()) all.open.erase(found);
}

}  // namespace commands
