#pragma once
// References to variables in an entry copied to another app. Each app fills in its own forms
// only: Claude Code alone knows a default (`${NAME:-default}`), VS Code alone asks for an input
// (`${input:id}`), Codex passes a variable through to a server only as itself (`NAME =
// "${NAME}"`) or as a whole header, and never in an argument or the address. A copy converts what
// the target has a form for and leaves out, with a warning, what it would only write as text the
// target never fills in; where that can't be left out, the copy to that target is refused.
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"

namespace config {

struct CopiedEntry {
  boost::json::value entry;  // in the common shape, ready for the target's conversion
  std::vector<std::string> warnings;
  std::vector<std::string> input_ids;  // the VS Code inputs the entry still asks for
  // Why the entry can't go to this target as it is: a reference in an argument or the address
  // that the target can't resolve and the copy can't leave out.
  std::optional<std::string> refusal;
};

// The entry (in the common shape) as the target app can resolve it; app_name names the target in the warnings.
CopiedEntry resolvable_for(EntryDialect target, std::string_view app_name, const boost::json::value& entry);

}  // namespace config
