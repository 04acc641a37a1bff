#pragma once
// The pins: per server, the tool set first seen (or last trusted) and the one the last test saw,
// kept in pins.json in Morvane's data folder. The same server in several apps shares one pin,
// found by the identity the overview uses.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pins {

inline constexpr std::string_view pins_label = "The pins file";

std::filesystem::path pins_path(const std::filesystem::path& data_dir);

// A tested server: its pin's key, the name it has where it was tested, and that app's key.
struct ServerRef {
  std::string key;
  std::string name;
  std::string client;
  std::string entry_fingerprint;  // of the entry tested, to tell when the entry changed since
};

// The fingerprint of an entry as tested (see ServerRef).
std::string entry_fingerprint(const boost::json::value& entry);

// A server where an app lists it, with its entry in the common shape.
struct PlacedEntry {
  std::string client;
  std::string name;
  boost::json::value entry;
};

// The package or address the overview groups servers by; else "name:{name}"; else the command line.
std::string pin_key(std::string_view name, const boost::json::value& entry);

// What a recorded test found: how it compares with the pin, and the scan.
struct Recorded {
  boost::json::object pins;  // {state: new|same|changed, key, first_seen, trusted_at, pinned_version,
                             //  version, version_changed, differences, damaged}
  boost::json::object scan;
};

// Scans the details given the tool names of the app's other servers (see description_scan.h).
using Scanner = std::function<boost::json::object(const std::vector<std::string>& other_tools)>;

// Records what the test saw (details and server version) against the server's pin, with the
// number of the scan's warnings. Fails when the pins file can't be read or written; a damaged
// file is set aside, said in `damaged`, and begun anew.
std::expected<Recorded, std::string> record_test(const std::filesystem::path& data_dir, const ServerRef& server,
                                                 const boost::json::object& details, const boost::json::value& version,
                                                 const Scanner& scan);

// The set the last test saw becomes the pin, trusted now.
std::expected<void, std::string> trust_pin(const std::filesystem::path& data_dir, std::string_view key);

// The server's pin and its last seen set are forgotten: its next test records it as new.
std::expected<void, std::string> forget_pin(const std::filesystem::path& data_dir, std::string_view key);

// For each server, the tools its last test saw: {key, seen_at, older_than_entry, warnings, tools: [definitions]},
// or null when it was never tested. older_than_entry: the app's entry changed since that test.
std::expected<boost::json::array, std::string> last_tool_lists(const std::filesystem::path& data_dir,
                                                               const std::vector<PlacedEntry>& servers);

// {servers: {key: {name, clients: {client: {name, entry}}, first_seen, trusted_at, pinned, seen}}, damaged: sentence or null}.
std::expected<boost::json::object, std::string> read_pins(const std::filesystem::path& data_dir);

}  // namespace pins
