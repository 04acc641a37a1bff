#include "platform/child_process.h"

namespace platform {

void set_variable(Environment& environment, const std::string& name, const std::string& value) {
  for (auto& [existing, old_value] : environment) {
    if (same_variable_name(existing, name)) {
      old_value = value;
      return;
    }
  }
  environment.emplace_back(name, value);
}

}  // namespace platform
