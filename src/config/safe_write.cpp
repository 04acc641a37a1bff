/*
 * Loads JSON files and replaces them without losing what another program wrote in between. Loading
 * yields the document and a snapshot of the bytes it came from: stamp, hash and last byte. Writing
 * compares the new text with that snapshot, makes the folder, takes Claude Code's lock if it is
 * that program's file, backs up the old file, and swaps in a finished temporary file only if the
 * target still matches the snapshot. Links are resolved for each access, while the snapshot keeps
 * the path as it was given.
 */
#include "config/safe_write.h"

#include <chrono>
#include <functional>
#include <thread>

#include "config/backups.h"
#include "config/documents.h"
#include "config/json_writer.h"
#include "config/registry.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Shared by the message built in replace_with and the test in is_changed_meanwhile, which knows
// this failure by its opening words alone.
constexpr std::string_view changed_meanwhile_prefix = "Another program kept changing ";
constexpr auto claude_lock_wait = std::chrono::seconds(3);

// std::hash may give other values in another run of the program, so compare these within one
// process and don't store them.
std::size_t hash_of(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The file a path finally names, following symbolic links, so a linked configuration
// file is replaced where it lives and the link stays a link.
fs::path resolve_links(fs::path path) {
  std::error_code ec;
  // The limit of 40 hops ends a loop of links. A link to a missing file resolves to that missing
  // path, so a write creates the file there.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    // A relative target counts from the link's own folder: /a/link pointing to ../b/f becomes
    // /a/../b/f.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// A bare file name lives in the current folder.
fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// For mcp.json in process 42 this is ".mcp.json.tmp-42"; the process id keeps two running copies
// of the program from sharing a temporary file.
std::string temporary_name(const fs::path& target) {
  std::string name = platform::path_is_valid_unicode(target.filename()) ? platform::path_to_utf8(target.filename())
                                                                        : std::string("config.json");
  return "." + name + ".tmp-" + std::to_string(platform::process_id());
}

std::string text_to_write(const FileSnapshot& read, const json::object& document) {
  std::string text = to_pretty_json(document);
  // An existing file keeps its ending, with or without a newline, and an empty one counts as
  // having none. A new file has no stamp and gets the newline.
  bool keep_no_newline = read.stamp && (!read.last_byte || *read.last_byte != '\n');
  if (!keep_no_newline) text.push_back('\n');
  return text;
}

// A missing file has no stamp and so is never unchanged, which lets a first write create it.
bool unchanged(const FileSnapshot& read, std::string_view text) {
  return read.stamp && read.stamp->size == text.size() && read.content_hash == hash_of(text);
}

// The file still holds what the command read: same stamp, and (stamps can be coarse) same content.
bool still_as_read(const FileSnapshot& read, const fs::path& real_path) {
  auto stamp = platform::file_stamp(real_path);
  // A file that has appeared or vanished since the read counts as changed, and so does one whose
  // stamp can't be read.
  if (!stamp || stamp->has_value() != read.stamp.has_value()) return false;
  if (!read.stamp) return true;
  if (!(**stamp == *read.stamp)) return false;
  auto bytes = platform::read_file(real_path);
  return bytes && bytes->has_value() && hash_of((*bytes)->view()) == read.content_hash;
}

// Claude Code guards its own writes of its settings file with a lock folder beside it; while
// we write that file we take the same lock, waiting a little for Claude Code to let go of it.
class ClaudeCodeLock {
 public:
  explicit ClaudeCodeLock(const fs::path& real_path) {
    // For other files the lock stays unowned and the destructor does nothing. Both sides of the
    // comparison have their links resolved.
    if (real_path != resolve_links(claude_code_settings_path())) return;
    lock_ = real_path;
    lock_ += ".lock";
    auto deadline = std::chrono::steady_clock::now() + claude_lock_wait;
    std::error_code ec;
    // create_directory returns true only for the caller that made the folder, so one call both
    // tests and takes the lock. When the time runs out, the constructor returns with owned_ false
    // and reports no error.
    while (!(owned_ = fs::create_directory(lock_, ec)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A copy would remove the lock folder while the first object still relied on it.
  ClaudeCodeLock(const ClaudeCodeLock&) = delete;
  ClaudeCodeLock& operator=(const ClaudeCodeLock&) = delete;
  ~ClaudeCodeLock() {
    std::error_code ec;
    // Removes only a folder this object made; a lock held by Claude Code stays.
    if (owned_) fs::remove(lock_, ec);
  }

 private:
  fs::path lock_;
  bool owned_ = false;
};

std::expected<void, std::string> replace_with(const FileSnapshot& read, const fs::path& real_path,
                                              std::string_view text) {
  // Placed in the target's own folder so that the swap stays on one volume.
  const fs::path temporary = folder_of(real_path) / platform::path_from_utf8(temporary_name(real_path));
  // Failures after this point go through here, so that no temporary file is left behind.
  auto fail = [&](const std::string& message) -> std::expected<void, std::string> {
    std::error_code ec;
    fs::remove(temporary, ec);
    return std::unexpected(message);
  };
  auto write_failure = [&](const std::string& reason) {
    return fail("Could not write " + platform::path_to_utf8(read.path) + ": " + reason);
  };
  std::optional<std::uint32_t> permissions;
  if (read.stamp && read.stamp->permissions != 0) permissions = read.stamp->permissions;
  if (auto written = platform::write_file_durably(temporary, text, permissions); !written) {
    return write_failure(written.error());
  }
  // Checked after the slow write and just before the swap, to keep the time in which another
  // change could slip in short.
  if (!still_as_read(read, real_path)) {
    return fail(std::string(changed_meanwhile_prefix) + platform::path_to_utf8(read.path) +
                " while it was being saved; nothing was changed. Try again.");
  }
  if (auto replaced = platform::replace_file(temporary, real_path); !replaced) return write_failure(replaced.error());
  return {};
}

}  // namespace

FileSnapshot snapshot_of(const fs::path& path, const std::optional<platform::FileBytes>& bytes) {
  FileSnapshot snapshot{path, std::nullopt, 0, std::nullopt};
  if (!bytes) return snapshot;
  std::string_view view = bytes->view();
  snapshot.stamp = bytes->stamp();
  // The size comes from the bytes the hash covers, because unchanged compares both with the new
  // text.
  snapshot.stamp->size = view.size();
  snapshot.content_hash = hash_of(view);
  if (!view.empty()) snapshot.last_byte = view.back();
  return snapshot;
}

std::expected<LoadedDocument, std::string> load_document(const fs::path& path, std::string_view label) {
  auto bytes = platform::read_file(resolve_links(path));
  if (!bytes) return std::unexpected(std::string(label) + " could not be read: " + bytes.error());
  // A missing file reaches the parser as no text, not as a read error.
  auto document = parse_config_text(bytes->has_value() ? std::optional((*bytes)->view()) : std::nullopt, label);
  if (!document) return std::unexpected(document.error());
  return LoadedDocument{std::move(*document), snapshot_of(path, *bytes)};
}

std::expected<void, std::string> backup_file(const fs::path& path, const fs::path& folder) {
  const fs::path source = resolve_links(path);
  auto stamp = platform::file_stamp(source);
  // A file that doesn't exist yet has nothing to back up, so its first write can go on.
  if (!stamp || !stamp->has_value()) return {};
  if (auto created = platform::create_private_folders(folder); !created) {
    return std::unexpected("Cannot create backup folder: " + created.error());
  }
  const fs::path copy = folder / platform::path_from_utf8(backup_name(path, std::chrono::system_clock::now()));
  if (auto copied = platform::copy_file_privately(source, copy); !copied) {
    return std::unexpected("Backup failed, nothing was changed: " + copied.error());
  }
  // Comes after the copy has succeeded, so a failed backup doesn't cost an older one.
  prune_backups(folder);
  return {};
}

std::expected<void, std::string> write_json_atomically(const FileSnapshot& read, const json::object& document,
                                                       const fs::path* backups_dir) {
  const fs::path real_path = resolve_links(read.path);
  if (!real_path.has_filename()) return std::unexpected(std::string("Config path has no parent folder"));
  const std::string text = text_to_write(read, document);
  // Leaves before the folder, lock and backup steps, so saving the same text again adds no backup.
  if (unchanged(read, text)) return {};
  if (auto created = platform::create_private_folders(folder_of(real_path)); !created) {
    return std::unexpected("Cannot create folder " + platform::path_to_utf8(real_path.parent_path()) + ": " +
                           created.error());
  }
  // The lock folder is made beside the file, so the file's folder must exist by now. It is held
  // through the backup and the swap, until this function returns.
  ClaudeCodeLock lock(real_path);
  if (backups_dir) {
    if (auto backed_up = backup_file(read.path, *backups_dir); !backed_up) return backed_up;
  }
  return replace_with(read, real_path, text);
}

// The message must arrive as it was built: with other text put in front, it is no longer
// recognised.
bool is_changed_meanwhile(const std::string& message) { return message.starts_with(changed_meanwhile_prefix); }

}  // namespace config
