#pragma once
// The syntax of a client's file.

namespace config {

// What a client accepts: VS Code reads its files as JSON with comments and trailing commas,
// Gemini CLI, opencode and Zed allow comments but not trailing commas, Codex writes TOML, Goose
// YAML; every other file is strict JSON.
enum class FileSyntax { strict, comments, comments_and_trailing_commas, toml, yaml };

// Whether the file is JSON of one kind or another.
constexpr bool is_json(FileSyntax syntax) { return syntax != FileSyntax::toml && syntax != FileSyntax::yaml; }

}  // namespace config
