#pragma once
// What a client key resolves to: the files and folders one command works on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/formats/json/file_syntax.h"
#include "config/formats/json/json_object.h"
#include "config/writes/safe_write.h"

namespace config {

// The shape an app gives its entries. The page and the commands work on one common shape
// (command, args, env, cwd; url, type, headers); each app writes its own, and entries are
// converted on the way in and out (config/apps/entry_dialects.h).
enum class EntryDialect {
  as_written,  // no conversion
  claude_desktop,
  claude_code,
  cursor,
  vscode,
  gemini,
  codex,
  copilot,
  opencode,
  cline,
  windsurf,
  zed,
  typeless,  // the common shape without a transport type (Kiro, Junie, LM Studio, Trae, Amp)
  goose,
  warp,
  factory,
  crush,
};

// A member inside an entry that switches it off (Codex "enabled = false", Cline "disabled": true).
struct EntryFlag {
  std::string_view key;
  bool off_value = false;
  // The app requires the member in every entry (Goose's "enabled"): switching on writes the
  // other value rather than taking the member out.
  bool required = false;
};

// Where a client itself records which of its servers are switched off.
struct NativeDisable {
  std::filesystem::path file;         // the document that holds the list
  KeyPath key_path;                   // keys down to the list
  std::filesystem::path backups_dir;  // receives a backup of file before the list changes
  Sharing sharing = Sharing::private_to_user;
  FileSyntax syntax = FileSyntax::strict;  // of the file
};

struct ResolvedTarget {
  std::filesystem::path config_path;
  std::filesystem::path disabled_store_path;
  std::filesystem::path backups_dir;
  KeyPath servers_path;
  std::optional<NativeDisable> native_disable;
  Sharing config_sharing = Sharing::private_to_user;
  // A project's file: the project's folder, which a link out of it may not leave (empty for the
  // user's own files).
  std::filesystem::path project_folder;
  // Claude Code's own settings file holds far more than servers: a restore puts back only the MCP parts.
  bool claude_settings_file = false;
  // What the client accepts in its file.
  FileSyntax syntax = FileSyntax::strict;
  EntryDialect dialect = EntryDialect::as_written;
  std::optional<EntryFlag> entry_flag;  // the client's own off-switch inside entries
};

}  // namespace config
