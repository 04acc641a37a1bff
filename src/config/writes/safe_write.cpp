#include "config/writes/safe_write.h"

#include <chrono>

#include "config/formats/documents.h"
#include "config/formats/json/commented_json.h"
#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "config/formats/toml/toml_writer.h"
#include "config/formats/yaml/yaml_writer.h"
#include "config/writes/backup_files.h"
#include "config/writes/claude_code_lock.h"
#include "config/writes/content_hash.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

std::uint64_t hash_of(std::string_view bytes) {
  ContentHash hash;
  hash.update(bytes);
  return hash.value();
}

// The file a path finally names, following symbolic links, so a linked configuration
// file is replaced where it lives and the link stays a link.
fs::path resolve_links(fs::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// A bare file name lives in the current folder.
fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

std::string temporary_name(const fs::path& target) {
  std::string name = platform::path_is_valid_unicode(target.filename()) ? platform::path_to_utf8(target.filename())
                                                                        : std::string("config.json");
  return "." + name + ".tmp-" + std::to_string(platform::process_id());
}

bool wants_final_newline(const FileSnapshot& read) {
  return !read.stamp || (read.last_byte && *read.last_byte == '\n');
}

// The file still holds what the command read: same stamp, and (stamps can be coarse) same content.
bool still_as_read(const FileSnapshot& read, const fs::path& real_path) {
  auto stamp = platform::file_stamp(real_path);
  if (!stamp || stamp->has_value() != read.stamp.has_value()) return false;
  if (!read.stamp) return true;
  if (!(**stamp == *read.stamp)) return false;
  auto bytes = platform::read_file(real_path);
  if (!bytes || !bytes->has_value()) return false;
  const std::uint64_t hash = hash_of((*bytes)->view());
  return (*bytes)->intact() && hash == read.content_hash;
}

// While we write Claude Code's settings file we hold its own lock folder beside it.
std::expected<std::unique_ptr<HeldLockFolder>, std::string> claude_code_lock_for(const fs::path& real_path) {
  if (real_path != resolve_links(claude_code_settings_path())) return nullptr;
  fs::path folder = real_path;
  folder += ".lock";
  return take_lock_folder(folder);
}

// The new text, written to a temporary file beside the target while it is serialised.
struct PreparedFile {
  fs::path temporary;
  std::optional<platform::FileWriter> writer;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;

  PreparedFile() = default;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;
  ~PreparedFile() { discard(); }

  // Removes the temporary file unless it has been renamed into place.
  void discard() {
    writer.reset();
    std::error_code ec;
    if (!temporary.empty()) fs::remove(temporary, ec);
    temporary.clear();
  }
};

std::string could_not_write(const FileSnapshot& read, const std::string& reason) {
  return "Could not write " + platform::path_to_utf8(read.path) + ": " + reason;
}

std::expected<void, std::string> prepare(PreparedFile& prepared, const FileSnapshot& read, const fs::path& real_path,
                                         const json::object& document, platform::Access access, const MemberPlace* place) {
  prepared.temporary = folder_of(real_path) / platform::path_from_utf8(temporary_name(real_path));
  std::optional<std::uint32_t> permissions;
  if (read.stamp && read.stamp->permissions != 0) permissions = read.stamp->permissions;
  auto writer = platform::FileWriter::create(prepared.temporary, permissions, access);
  if (!writer) return std::unexpected(could_not_write(read, writer.error()));
  prepared.writer.emplace(std::move(*writer));
  ContentHash hash;
  std::expected<void, std::string> written;
  // The text's own untouched parts come as views into it: when it is this file's, they may be
  // copied from the file itself, which put_in_place checks is still as read before the new file
  // replaces it.
  const std::string_view source =
      read.source_text && read.source_file == real_path ? read.source_text->view() : std::string_view();
  auto take = [&](std::string_view piece) {
    hash.update(piece);
    prepared.size += piece.size();
    if (!written) return;
    const bool from_source = !source.empty() && piece.data() >= source.data() &&
                             piece.data() + piece.size() <= source.data() + source.size();
    written = from_source ? prepared.writer->write_from(real_path, piece.data() - source.data(), piece)
                          : prepared.writer->write(piece);
  };
  std::size_t depth = 0;
  if (!is_json(read.syntax)) {
    const std::string_view text = read.source_text ? read.source_text->view() : std::string_view();
    auto edited = read.syntax == FileSyntax::toml ? write_toml_text(text, document, take)
                                                  : write_yaml_text(text, document, take);
    if (!edited) {
      return std::unexpected(could_not_write(read, edited.error() + "; nothing was changed"));
    }
  } else if (read.source_text) {
    auto edited = write_source_text(read.source_text->view(), read.syntax, document, take, place,
                                    read.held_members.get());
    if (!edited) {
      return std::unexpected(could_not_write(read, "its comments could not be kept: " + edited.error() +
                                                       "; nothing was changed"));
    }
    depth = *edited;
  } else {
    depth = write_pretty_json(document, take);
    if (wants_final_newline(read)) take("\n");
  }
  prepared.hash = hash.value();
  if (!written) return std::unexpected(could_not_write(read, written.error()));
  prepared.writer->start_flush();  // while the backup is made
  if (depth > max_json_depth) {
    return std::unexpected(could_not_write(read, "the settings would be nested deeper than " +
                                                     std::to_string(max_json_depth) +
                                                     " levels, more than can be read back; nothing was changed"));
  }
  return {};
}

std::expected<void, std::string> put_in_place(PreparedFile& prepared, const FileSnapshot& read,
                                              const fs::path& real_path) {
  if (auto finished = prepared.writer->finish(); !finished) return std::unexpected(could_not_write(read, finished.error()));
  prepared.writer.reset();
  if (!still_as_read(read, real_path)) {
    return std::unexpected(std::string(changed_meanwhile_prefix) + platform::path_to_utf8(read.path) +
                           " while it was being saved; nothing was changed. Try again.");
  }
  if (auto replaced = platform::replace_file(prepared.temporary, real_path); !replaced) {
    return std::unexpected(could_not_write(read, replaced.error()));
  }
  prepared.temporary.clear();
  return {};
}

}  // namespace

FileSnapshot snapshot_of(const fs::path& path, const std::optional<platform::FileBytes>& bytes) {
  FileSnapshot snapshot;
  snapshot.path = path;
  if (!bytes) return snapshot;
  std::string_view view = bytes->view();
  snapshot.stamp = bytes->stamp();
  snapshot.stamp->size = view.size();
  snapshot.content_hash = hash_of(view);
  if (!view.empty()) snapshot.last_byte = view.back();
  return snapshot;
}

std::expected<FileSnapshot, std::string> snapshot_file(const fs::path& path, std::string_view label) {
  auto bytes = platform::read_file(resolve_links(path));
  if (!bytes) return std::unexpected(std::string(label) + " could not be read: " + bytes.error());
  FileSnapshot snapshot = snapshot_of(path, *bytes);
  if (bytes->has_value() && !(*bytes)->intact()) return std::unexpected(changed_while_read(label));
  return snapshot;
}

std::expected<LoadedDocument, std::string> load_document(const fs::path& path, std::string_view label,
                                                         FileSyntax syntax, const MemberPaths* members) {
  const fs::path real_path = resolve_links(path);
  auto bytes = platform::read_file(real_path);
  if (!bytes) return std::unexpected(std::string(label) + " could not be read: " + bytes.error());
  if (!is_json(syntax)) members = nullptr;
  const auto text = bytes->has_value() ? std::optional((*bytes)->view()) : std::nullopt;
  auto document = members ? parse_config_members(text, label, syntax, *members) : parse_config_text(text, label, syntax);
  if (!document) return std::unexpected(document.error());
  LoadedDocument loaded{std::move(*document), snapshot_of(path, *bytes)};
  if (bytes->has_value() && !(*bytes)->intact()) return std::unexpected(changed_while_read(label));
  loaded.snapshot.syntax = syntax;
  if (bytes->has_value() && is_edited_in_place(syntax, (*bytes)->view())) {
    loaded.snapshot.source_text = std::make_shared<const platform::FileBytes>(std::move(**bytes));
    loaded.snapshot.source_file = real_path;
    if (members) loaded.snapshot.held_members = std::make_shared<const MemberPaths>(*members);
  }
  return loaded;
}

bool is_edited_in_place(FileSyntax syntax, std::string_view text) {
  return !is_json(syntax) || text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

std::expected<void, std::string> backup_file(const fs::path& path, const fs::path& folder) {
  const fs::path source = resolve_links(path);
  auto stamp = platform::file_stamp(source);
  if (!stamp || !stamp->has_value()) return {};
  if (auto created = platform::create_private_folders(folder); !created) {
    return std::unexpected("Cannot create backup folder: " + created.error());
  }
  // A backup appears whole or not at all: a half-written one would head the list and restore as damage.
  const std::string name = backup_name(path, std::chrono::system_clock::now());
  const fs::path copy = folder / platform::path_from_utf8(name);
  const fs::path partial = folder / platform::path_from_utf8("." + name + ".tmp-" + std::to_string(platform::process_id()));
  auto copied = platform::copy_file_privately(source, partial);
  if (copied) copied = platform::replace_file(partial, copy);
  if (!copied) {
    std::error_code ec;
    fs::remove(partial, ec);
    return std::unexpected("Backup failed, nothing was changed: " + copied.error());
  }
  prune_backups(folder);
  return {};
}

std::expected<void, std::string> write_json_atomically(const FileSnapshot& read, const json::object& document,
                                                       const fs::path* backups_dir, Sharing sharing,
                                                       const MemberPlace* place) {
  const fs::path real_path = resolve_links(read.path);
  if (!real_path.has_filename()) return std::unexpected(std::string("Config path has no parent folder"));
  const platform::Access access =
      sharing == Sharing::with_project ? platform::Access::shared : platform::Access::private_to_user;
  if (auto created = platform::create_folders(folder_of(real_path), access); !created) {
    return std::unexpected("Cannot create folder " + platform::path_to_utf8(folder_of(real_path)) + ": " +
                           created.error());
  }
  PreparedFile prepared;
  if (auto ready = prepare(prepared, read, real_path, document, access, place); !ready) return ready;
  if (read.stamp && read.stamp->size == prepared.size && read.content_hash == prepared.hash) return {};
  auto claude_code_lock = claude_code_lock_for(real_path);
  if (!claude_code_lock) return std::unexpected(claude_code_lock.error());
  if (backups_dir) {
    if (auto backed_up = backup_file(read.path, *backups_dir); !backed_up) return backed_up;
  }
  return put_in_place(prepared, read, real_path);
}

bool is_changed_meanwhile(const std::string& message) { return message.starts_with(changed_meanwhile_prefix); }

}  // namespace config
