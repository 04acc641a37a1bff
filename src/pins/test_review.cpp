#include "pins/test_review.h"

#include "pins/description_scan.h"

namespace pins {

namespace json = boost::json;

void review_test(json::object& result, const std::filesystem::path& data_dir, const ServerRef& server) {
  const json::value* ok = result.if_contains("ok");
  const json::value* details = result.if_contains("details");
  if (!ok || !ok->is_bool() || !ok->get_bool() || !details || !details->is_object()) return;
  const json::value* version = result.if_contains("server_version");
  const json::object& offer = details->get_object();
  auto recorded = record_test(data_dir, server, offer, version ? *version : json::value(nullptr),
                              [&](const std::vector<std::string>& other_tools) { return scan_offer(offer, other_tools); });
  if (recorded) {
    result["pins"] = std::move(recorded->pins);
    result["scan"] = std::move(recorded->scan);
  } else {
    // The scan needs no pin file: without one it knows no other server's tools.
    result["pins"] = json::object{{"state", "unavailable"}, {"key", server.key}, {"error", recorded.error()}};
    result["scan"] = scan_offer(offer, {});
  }
}

}  // namespace pins
