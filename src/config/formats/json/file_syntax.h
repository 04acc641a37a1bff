#pragma once
// The syntax of a client's file.

namespace config {

// What a client accepts: VS Code reads its files as JSON with comments and trailing commas,
// Gemini CLI, opencode and Zed allow comments but not trailing commas, Codex writes TOML; every
// other file is strict JSON.
enum class FileSyntax { strict, comments, comments_and_trailing_commas, toml };

}  // namespace config
