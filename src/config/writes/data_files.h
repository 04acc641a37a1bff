#pragma once
// A JSON file of Morvane's own in its data folder (beside the settings), changed through the one
// write path: taking turns with other writers, atomic, readable by the user alone.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// What reading a data file found: its object (empty when missing) and, when the file was damaged
// (not JSON, or not an object), the sentence saying so.
struct DataDocument {
  boost::json::object document;
  std::optional<std::string> damaged;
};

// Reads the file; a damaged one reads as empty with the reason. Fails only when it can't be read.
std::expected<DataDocument, std::string> read_data_document(const std::filesystem::path& file, std::string_view label);

// Reads, changes and writes the file back. A damaged file is copied aside ({name}.unreadable-{time})
// before it is replaced, and the change is told so through the document's `damaged`.
std::expected<void, std::string> change_data_document(const std::filesystem::path& file, std::string_view label,
                                                      const std::function<void(DataDocument&)>& change);

}  // namespace config
