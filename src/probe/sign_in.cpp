#include "probe/sign_in.h"

#include <boost/json/object.hpp>

#include <thread>

#include "config/json_writer.h"
#include "platform/loopback.h"
#include "probe/pkce.h"
#include "probe/web_requests.h"

namespace probe {
namespace {

namespace json = boost::json;

constexpr std::string_view callback_path = "/callback";
constexpr std::string_view signed_in_page =
    "<!doctype html><meta charset=utf-8><title>Morvane</title>"
    "<p style=\"font:16px system-ui;margin:3em\">You're signed in. You can close this tab and go back to Morvane.</p>";

const platform::HttpHeaders json_accept{{"Accept", "application/json"}, {"MCP-Protocol-Version", "2025-06-18"}};

// What the server and its authorization server published about signing in.
struct AuthorizationSetup {
  std::string resource;
  std::vector<std::string> scopes_supported;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::optional<std::string> registration_endpoint;
  std::vector<std::string> token_auth_methods;
};

struct Client {
  std::string id;
  std::optional<std::string> secret;
  std::string auth_method;  // client_secret_basic, client_secret_post or none
};

std::string text_at(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

std::vector<std::string> texts_at(const json::object& object, std::string_view key) {
  std::vector<std::string> texts;
  const json::value* value = object.if_contains(key);
  if (!value || !value->is_array()) return texts;
  for (const auto& item : value->get_array()) {
    if (item.is_string()) texts.emplace_back(item.get_string());
  }
  return texts;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

std::optional<json::object> first_document(const std::vector<std::string>& urls, std::chrono::milliseconds limit) {
  for (const auto& url : urls) {
    auto reply = web_get(url, json_accept, limit);
    if (!reply) continue;
    if (auto document = json_object_of(*reply)) return document;
  }
  return std::nullopt;
}

std::expected<AuthorizationSetup, std::string> discover(const SignInRequest& request) {
  AuthorizationSetup setup;
  setup.resource = request.server_url;
  auto resource = first_document(protected_resource_metadata_urls(request.server_url, request.challenge), request.request_limit);
  std::optional<json::object> metadata;
  const std::string origin = split_url(request.server_url).origin;
  if (resource) {
    if (!text_at(*resource, "resource").empty()) setup.resource = text_at(*resource, "resource");
    setup.scopes_supported = texts_at(*resource, "scopes_supported");
    auto servers = texts_at(*resource, "authorization_servers");
    if (servers.empty()) return std::unexpected(std::string("the server names no sign-in server"));
    metadata = first_document(authorization_server_metadata_urls(servers.front()), request.request_limit);
    if (!metadata) return std::unexpected("the settings of the sign-in server " + servers.front() + " couldn't be found");
  } else {
    // Servers of the 2025-03-26 protocol: their own origin is the authorization server, with its
    // metadata at the root or, failing that, the default endpoints.
    metadata = first_document({origin + "/.well-known/oauth-authorization-server"}, request.request_limit);
  }
  if (metadata) {
    setup.authorization_endpoint = text_at(*metadata, "authorization_endpoint");
    setup.token_endpoint = text_at(*metadata, "token_endpoint");
    if (auto registration = text_at(*metadata, "registration_endpoint"); !registration.empty()) {
      setup.registration_endpoint = registration;
    }
    setup.token_auth_methods = texts_at(*metadata, "token_endpoint_auth_methods_supported");
    if (setup.authorization_endpoint.empty() || setup.token_endpoint.empty()) {
      return std::unexpected(std::string("the sign-in server's settings name no sign-in or token address"));
    }
  } else {
    setup.authorization_endpoint = origin + "/authorize";
    setup.token_endpoint = origin + "/token";
    setup.registration_endpoint = origin + "/register";
  }
  return setup;
}

// The method a client with (or without) a secret uses at the token endpoint.
std::string token_method(const AuthorizationSetup& setup, bool has_secret) {
  if (!has_secret) return "none";
  if (setup.token_auth_methods.empty() || contains(setup.token_auth_methods, "client_secret_basic")) {
    return "client_secret_basic";
  }
  return "client_secret_post";
}

std::string requested_method(const AuthorizationSetup& setup) {
  const auto& supported = setup.token_auth_methods;
  if (supported.empty() || contains(supported, "none")) return "none";
  if (contains(supported, "client_secret_basic")) return "client_secret_basic";
  return "client_secret_post";
}

std::expected<Client, std::string> register_client(const AuthorizationSetup& setup, const std::string& redirect_uri,
                                                   std::chrono::milliseconds limit) {
  if (!setup.registration_endpoint) {
    return std::unexpected(std::string(
        "the sign-in server doesn't let new apps register, so this test can't sign in; the AI app signs in its own way"));
  }
  json::object metadata{{"client_name", "Morvane"},
                        {"redirect_uris", json::array{json::value(redirect_uri)}},
                        {"grant_types", json::array{"authorization_code"}},
                        {"response_types", json::array{"code"}},
                        {"token_endpoint_auth_method", requested_method(setup)}};
  auto reply = web_post(*setup.registration_endpoint, {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                        config::to_compact_json(metadata), limit);
  if (!reply) return std::unexpected(reply.error());
  auto registered = json_object_of(*reply);
  if (!registered || text_at(*registered, "client_id").empty()) {
    return std::unexpected("the sign-in server refused to register Morvane (HTTP " + std::to_string(reply->status) + ")");
  }
  Client client{text_at(*registered, "client_id"), std::nullopt, ""};
  if (auto secret = text_at(*registered, "client_secret"); !secret.empty()) client.secret = secret;
  client.auth_method = text_at(*registered, "token_endpoint_auth_method");
  if (client.auth_method.empty() || (client.auth_method != "none" && !client.secret)) {
    client.auth_method = token_method(setup, client.secret.has_value());
  }
  return client;
}

std::optional<std::string> scope_to_ask(const SignInRequest& request, const AuthorizationSetup& setup) {
  if (request.challenge && request.challenge->scope && !request.challenge->scope->empty()) return request.challenge->scope;
  if (setup.scopes_supported.empty()) return std::nullopt;
  std::string joined;
  for (const auto& scope : setup.scopes_supported) joined += (joined.empty() ? "" : " ") + scope;
  return joined;
}

struct Authorization {
  std::string code;
  std::string verifier;
};

std::expected<Authorization, std::string> authorize(const SignInRequest& request, const AuthorizationSetup& setup,
                                                    const Client& client, platform::LoopbackListener& listener,
                                                    const std::string& redirect_uri, const SignInOpener& open) {
  Authorization result{"", random_text(64)};
  const std::string state = random_text(32);
  FormFields fields{{"response_type", "code"},
                    {"client_id", client.id},
                    {"redirect_uri", redirect_uri},
                    {"code_challenge", s256_challenge(result.verifier)},
                    {"code_challenge_method", "S256"},
                    {"state", state},
                    {"resource", setup.resource}};
  if (auto scope = scope_to_ask(request, setup)) fields.emplace_back("scope", *scope);
  const std::string& endpoint = setup.authorization_endpoint;
  const std::string url = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + form_encode(fields);
  if (request.tell_user) request.tell_user("Sign in at: " + url);
  auto opened = open(url);
  if (!opened) return std::unexpected(opened.error());
  auto query = listener.wait_for(callback_path, std::chrono::steady_clock::now() + request.wait_limit, signed_in_page);
  if (!query) return std::unexpected("the sign-in wasn't finished in the browser within two minutes");
  auto answer = parse_query(*query);
  if (answer["state"] != state) return std::unexpected(std::string("the browser came back from a sign-in this test didn't start"));
  if (!answer["error"].empty()) {
    const std::string& described = answer["error_description"];
    return std::unexpected("the sign-in server said " + (described.empty() ? answer["error"] : described));
  }
  if (answer["code"].empty()) return std::unexpected(std::string("the sign-in server sent no code back"));
  result.code = answer["code"];
  return result;
}

std::expected<std::string, std::string> request_token(const SignInRequest& request, const AuthorizationSetup& setup,
                                                      const Client& client, const Authorization& authorization,
                                                      const std::string& redirect_uri) {
  FormFields fields{{"grant_type", "authorization_code"},
                    {"code", authorization.code},
                    {"redirect_uri", redirect_uri},
                    {"code_verifier", authorization.verifier},
                    {"resource", setup.resource}};
  platform::HttpHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  if (client.auth_method == "client_secret_basic" && client.secret) {
    headers.emplace_back("Authorization",
                         "Basic " + base64(percent_encode(client.id) + ":" + percent_encode(*client.secret)));
  } else {
    fields.emplace_back("client_id", client.id);
    if (client.auth_method == "client_secret_post" && client.secret) fields.emplace_back("client_secret", *client.secret);
  }
  auto reply = web_post(setup.token_endpoint, headers, form_encode(fields), request.request_limit);
  if (!reply) return std::unexpected(reply.error());
  auto token = json_object_of(*reply);
  if (!token || text_at(*token, "access_token").empty()) {
    std::string reason = token ? text_at(*token, "error") : std::string();
    return std::unexpected("the sign-in server refused to give a token (HTTP " + std::to_string(reply->status) + ")" +
                           (reason.empty() ? "" : ": " + reason));
  }
  return text_at(*token, "access_token");
}

}  // namespace

std::vector<std::string> protected_resource_metadata_urls(std::string_view server_url,
                                                          const std::optional<BearerChallenge>& challenge) {
  std::vector<std::string> urls;
  if (challenge && challenge->resource_metadata) urls.push_back(*challenge->resource_metadata);
  const UrlParts parts = split_url(server_url);
  const std::string root = parts.origin + "/.well-known/oauth-protected-resource";
  if (!parts.path.empty()) urls.push_back(root + parts.path);
  urls.push_back(root);
  return urls;
}

std::vector<std::string> authorization_server_metadata_urls(std::string_view issuer) {
  const UrlParts parts = split_url(issuer);
  if (parts.path.empty()) {
    return {parts.origin + "/.well-known/oauth-authorization-server", parts.origin + "/.well-known/openid-configuration"};
  }
  return {parts.origin + "/.well-known/oauth-authorization-server" + parts.path,
          parts.origin + "/.well-known/openid-configuration" + parts.path,
          parts.origin + parts.path + "/.well-known/openid-configuration"};
}

bool publishes_resource_metadata(std::string_view server_url, std::chrono::milliseconds limit) {
  return first_document(protected_resource_metadata_urls(server_url, std::nullopt), limit).has_value();
}

std::expected<std::string, std::string> sign_in(const SignInRequest& request) {
  auto setup = discover(request);
  if (!setup) return std::unexpected("Signing in failed: " + setup.error() + ".");
  // Declared before the listener: the listener closes first, so a fetch still waiting on it ends
  // at once, and the fetch is over before this returns.
  std::jthread fetcher;
  auto listener = platform::LoopbackListener::open();
  if (!listener) return std::unexpected("Signing in failed: no local port for the browser to come back to (" + listener.error() + ").");
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port()) + std::string(callback_path);
  auto client = register_client(*setup, redirect_uri, request.request_limit);
  if (!client) return std::unexpected("Signing in failed: " + client.error() + ".");
  const SignInOpener open = [&](const std::string& url) -> std::expected<void, std::string> {
    if (!request.fetch) return request.open(url);
    fetcher = std::jthread([url, limit = request.request_limit] { (void)web_get_following(url, limit); });
    return {};
  };
  auto authorization = authorize(request, *setup, *client, *listener, redirect_uri, open);
  if (!authorization) return std::unexpected("Signing in failed: " + authorization.error() + ".");
  auto token = request_token(request, *setup, *client, *authorization, redirect_uri);
  if (!token) return std::unexpected("Signing in failed: " + token.error() + ".");
  return token;
}

}  // namespace probe
