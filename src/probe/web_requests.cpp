#include "probe/web_requests.h"

#include <cctype>

#include "config/formats/json/json_reader.h"
#include "probe/redirects.h"

namespace probe {
namespace {

namespace json = boost::json;

constexpr std::size_t most_body_bytes = 1024 * 1024;

std::expected<WebReply, std::string> send(platform::HttpRequest request) {
  WebReply reply;
  auto on_head = [&](const platform::HttpReplyHead& head) {
    reply.status = head.status;
    reply.headers = head.headers;
    return platform::KeepReading::yes;
  };
  auto on_body = [&](std::string_view piece) {
    if (reply.body.size() + piece.size() > most_body_bytes) return platform::KeepReading::no;
    reply.body.append(piece);
    return platform::KeepReading::yes;
  };
  const std::string url = request.url;
  if (auto sent = platform::http_send(request, on_head, on_body); !sent) {
    return std::unexpected("Couldn't reach " + url + ": " + sent.error());
  }
  return reply;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::expected<WebReply, std::string> web_get(const std::string& url, platform::HttpHeaders headers,
                                             std::chrono::milliseconds limit) {
  return send(platform::HttpRequest{url, std::move(headers), "", limit, platform::HttpMethod::get});
}

std::expected<WebReply, std::string> web_post(const std::string& url, platform::HttpHeaders headers, std::string body,
                                              std::chrono::milliseconds limit) {
  return send(platform::HttpRequest{url, std::move(headers), std::move(body), limit, platform::HttpMethod::post});
}

std::expected<WebReply, std::string> web_get_following(std::string url, std::chrono::milliseconds limit) {
  for (int hops = 0; hops <= 10; ++hops) {
    auto reply = web_get(url, {}, limit);
    if (!reply || !is_redirect_status(reply->status)) return reply;
    const std::string* location = platform::find_header(reply->headers, "Location");
    if (!location) return reply;
    url = resolve_location(url, *location);
  }
  return std::unexpected("Couldn't reach " + url + ": more than 10 redirects");
}

std::optional<json::object> json_object_of(const WebReply& reply) {
  if (reply.status < 200 || reply.status >= 300) return std::nullopt;
  auto parsed = config::parse_json(reply.body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(parsed->get_object());
}

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
  return out;
}

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += percent_encode(name) + "=" + percent_encode(value);
  }
  return out;
}

std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> fields;
  while (!query.empty()) {
    auto end = query.find('&');
    std::string_view pair = query.substr(0, end);
    auto equals = pair.find('=');
    fields[percent_decode(pair.substr(0, equals))] =
        equals == std::string_view::npos ? std::string() : percent_decode(pair.substr(equals + 1));
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return fields;
}

UrlParts split_url(std::string_view url) {
  auto scheme_end = url.find("://");
  std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  std::size_t path_start = url.find_first_of("/?#", host_start);
  if (path_start == std::string_view::npos) return {std::string(url), ""};
  std::string_view path = url.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  while (path.ends_with('/')) path.remove_suffix(1);
  return {std::string(url.substr(0, path_start)), std::string(path)};
}

}  // namespace probe
