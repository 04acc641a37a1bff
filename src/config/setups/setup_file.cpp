#include "config/setups/setup_file.h"

#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace json = boost::json;

const std::string too_big = "This setup file is larger than 8 MB, more than any setup holds: Morvane does not read it.";
const std::string too_deep = "This setup file nests deeper than 32 levels, more than any setup does: Morvane does not read it.";
const std::string not_setup = "This file is not a Morvane setup file: it has no \"format\": \"morvane-setup\".";

std::expected<json::value, std::string> parse_bounded(std::string_view text) {
  if (text.size() > setup_max_bytes) return std::unexpected(too_big);
  json::parse_options options;
  options.max_depth = setup_max_depth;
  json::stream_parser parser({}, options);
  boost::system::error_code ec;
  parser.write(text.data(), text.size(), ec);
  if (!ec) parser.finish(ec);
  if (ec == json::error::too_deep) return std::unexpected(too_deep);
  if (ec) return std::unexpected("This setup file is damaged: it is not valid JSON (" + ec.message() + ").");
  return parser.release();
}

}  // namespace

std::expected<json::object, std::string> read_setup_text(std::string_view text) {
  auto parsed = parse_bounded(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected(not_setup);
  json::object& setup = parsed->get_object();
  const json::value* format = setup.if_contains("format");
  if (!format || !format->is_string() || format->get_string() != setup_format) return std::unexpected(not_setup);
  const json::value* version = setup.if_contains("version");
  if (!version || !version->is_int64() || version->get_int64() < 1) {
    return std::unexpected(std::string("This setup file is damaged: its \"version\" is not a whole number."));
  }
  if (version->get_int64() > setup_version) {
    return std::unexpected("This setup file was written by a newer Morvane (setup version " +
                           std::to_string(version->get_int64()) + "); this one reads up to version " +
                           std::to_string(setup_version) + ". Update Morvane to import it.");
  }
  const json::value* servers = setup.if_contains("servers");
  if (!servers || !servers->is_array()) {
    return std::unexpected(std::string("This setup file is damaged: it has no list of \"servers\"."));
  }
  return std::move(setup);
}

std::expected<json::object, std::string> read_setup_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > setup_max_bytes) return std::unexpected(too_big);
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected("Could not read " + platform::path_to_utf8(path) + ": " + bytes.error());
  if (!*bytes) return std::unexpected("There is no file " + platform::path_to_utf8(path) + ".");
  return read_setup_text((*bytes)->view());
}

}  // namespace config
