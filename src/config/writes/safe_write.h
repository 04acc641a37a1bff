#pragma once
// The one way the program changes a file: note what was read, back the file up, write a
// temporary file beside it, flush it, check nobody changed the file meanwhile, and replace
// the file with one rename. A failure at any step leaves the old file exactly as it was.
#include <boost/json/object.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/formats/json/commented_json.h"
#include "config/formats/json/file_syntax.h"
#include "platform/files.h"

namespace config {

// Who a file the program creates is for: the user's own files hold secrets and are readable by
// the user only; a project's shared files are committed and read by teammates and tools, so
// they get the usual permissions (the process umask).
enum class Sharing { private_to_user, with_project };

// What a command read of a file, so that its write can tell whether another program
// changed the file in between.
struct FileSnapshot {
  std::filesystem::path path;
  std::optional<platform::FileStamp> stamp;  // nothing: the file did not exist
  std::uint64_t content_hash = 0;
  std::optional<char> last_byte;  // nothing: missing or empty
  // The text as read, unless blank: a write edits it instead of writing the document whole, so
  // that only the members that changed are written and everything else keeps its bytes.
  std::shared_ptr<const platform::FileBytes> source_text;
  // The file the text was read from whole (a restore edits a backup's text into another file).
  std::filesystem::path source_file;
  FileSyntax syntax = FileSyntax::strict;
  // The members the document read holds, when it holds only some (see parse_json_members): the
  // write changes only those.
  std::shared_ptr<const MemberPaths> held_members;
};

struct LoadedDocument {
  boost::json::object document;
  FileSnapshot snapshot;
};

// A file's document (as read_config_document reads it) together with its snapshot. With members,
// a JSON file's document holds only the members at those paths, and a write of it changes only them.
std::expected<LoadedDocument, std::string> load_document(const std::filesystem::path& path, std::string_view label,
                                                         FileSyntax syntax = FileSyntax::strict,
                                                         const MemberPaths* members = nullptr);

// Whether a file of this syntax holding this text is written by editing the text (it holds
// something, or is TOML) rather than whole; its snapshot then keeps the text.
bool is_edited_in_place(FileSyntax syntax, std::string_view text);

// The snapshot of the file as it is now, whatever it holds, for a write that replaces it whole.
std::expected<FileSnapshot, std::string> snapshot_file(const std::filesystem::path& path, std::string_view label);

// The snapshot of bytes just read from path (nothing: the file does not exist).
FileSnapshot snapshot_of(const std::filesystem::path& path, const std::optional<platform::FileBytes>& bytes);

// Copies the file on disk into the folder as {stem}.{local time}.json and keeps the newest 30.
// A missing file needs no backup.
std::expected<void, std::string> backup_file(const std::filesystem::path& path, const std::filesystem::path& folder);

// Writes the document to the snapshot's file: a file read with its text is edited, only the
// members that differ written (in the file's own indentation and line ends); a new or blank one
// is written whole in the house format. First backs the file up into backups_dir when one is given.
// A member put back that `place` describes goes where it stood (see write_source_text).
// Writes nothing (and makes no backup) when the text would not change. When the file is no
// longer what the snapshot saw, fails with the changed-meanwhile message and writes nothing.
// A file (and folders) it creates are shared as asked; an existing file keeps its permissions.
std::expected<void, std::string> write_json_atomically(const FileSnapshot& read, const boost::json::object& document,
                                                       const std::filesystem::path* backups_dir = nullptr,
                                                       Sharing sharing = Sharing::private_to_user,
                                                       const MemberPlace* place = nullptr);

// Whether a failure means "the file changed while we worked": the work is worth doing again.
bool is_changed_meanwhile(const std::string& message);

// Runs a read-change-write attempt again from fresh reads, up to three times in all, while it
// fails because a file changed meanwhile.
template <typename Attempt>
auto with_fresh_reads(Attempt attempt) {
  auto result = attempt();
  for (int again = 0; again < 2 && !result && is_changed_meanwhile(result.error()); ++again) result = attempt();
  return result;
}

}  // namespace config
