#pragma once
// A project's files are the repository's, and a repository can ship a link that leads anywhere
// (.cursor/mcp.json -> ../../somewhere): such a link is not written through. Links that stay in
// the project are followed, as the user's own files' links always are.
#include <expected>
#include <filesystem>
#include <string>

namespace config {

// Nothing when `file` and every folder between `project` and it are either no link or a link
// that leads to something inside the project; else the refusal, naming the link and where it
// leads ("… is a link to …, outside the project; Morvane won't change it.").
std::expected<void, std::string> refuse_links_out_of(const std::filesystem::path& project, const std::filesystem::path& file);

}  // namespace config
