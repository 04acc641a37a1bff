#pragma once
// Whether Claude Desktop connected to each server since a moment, read from its logs.
#include <boost/json/array.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace system_services {

// The moment as "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC; empty past the year 9999.
std::string utc_reference(std::uint64_t since_ms);

// The reason of a failed line cut to 400 bytes at a character boundary. It is shown whole but for
// its secrets, which the page masks by the rules every view uses.
std::string shortened_detail(std::string_view text);

// [{name, state, detail}] per name, in order; never fails for a log.
boost::json::array claude_connection_status(const std::vector<std::string>& names, std::uint64_t since_ms);

}  // namespace system_services
