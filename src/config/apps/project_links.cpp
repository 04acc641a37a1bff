#include "config/apps/project_links.h"

#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;

bool is_inside(const fs::path& path, const fs::path& folder) {
  auto relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

std::string shown(const fs::path& path) { return platform::path_to_utf8(path); }

}  // namespace

std::expected<void, std::string> refuse_links_out_of(const fs::path& project, const fs::path& file) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(project, ec);
  fs::path walked = project;
  for (const auto& part : file.lexically_relative(project)) {
    walked /= part;
    if (!fs::is_symlink(fs::symlink_status(walked, ec))) continue;
    const fs::path named = fs::read_symlink(walked, ec);
    const fs::path leads_to = (named.is_absolute() ? named : walked.parent_path() / named).lexically_normal();
    if (!fs::exists(leads_to, ec)) {
      return std::unexpected(shown(walked) + " is a link to " + shown(leads_to) + ", which doesn't exist; Morvane won't change it.");
    }
    if (!is_inside(fs::weakly_canonical(leads_to, ec), root)) {
      return std::unexpected(shown(walked) + " is a link to " + shown(leads_to) + ", outside the project; Morvane won't change it.");
    }
  }
  return {};
}

}  // namespace config
