#pragma once
// The plain web requests of a sign-in: JSON documents fetched, forms and JSON posted, and the
// encodings of addresses and forms.
#include <boost/json/object.hpp>

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace probe {

struct WebReply {
  long status = 0;
  platform::HttpHeaders headers;
  std::string body;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

std::expected<WebReply, std::string> web_get(const std::string& url, platform::HttpHeaders headers,
                                             std::chrono::milliseconds limit);
std::expected<WebReply, std::string> web_post(const std::string& url, platform::HttpHeaders headers, std::string body,
                                              std::chrono::milliseconds limit);

// A GET that follows redirects wherever they lead (for the test opener that stands in for a
// browser), up to ten of them.
std::expected<WebReply, std::string> web_get_following(std::string url, std::chrono::milliseconds limit);

// The body as a JSON object when the reply is a success and holds one.
std::optional<boost::json::object> json_object_of(const WebReply& reply);

std::string percent_encode(std::string_view text);
std::string form_encode(const FormFields& fields);
// Name to value; "+" is a space and %XX a byte.
std::map<std::string, std::string> parse_query(std::string_view query);

// "https://host:port" as written, and the path after it without query, fragment or final "/".
struct UrlParts {
  std::string origin;
  std::string path;
};
UrlParts split_url(std::string_view url);

}  // namespace probe
