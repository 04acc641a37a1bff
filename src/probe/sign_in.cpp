#include "probe/sign_in.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <map>
#include <thread>

#include "config/formats/json/json_writer.h"
#include "platform/loopback.h"
#include "probe/pkce.h"
#include "probe/protocol.h"
#include "probe/redirects.h"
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
  std::vector<std::string> scopes_supported;        // the server's
  std::vector<std::string> issuer_scopes;           // the authorization server's
  std::optional<std::string> issuer;                // as its metadata names it
  bool issuer_in_redirect = false;                  // RFC 9207: the redirect names the issuer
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
    if (!is_secure_or_local(url)) continue;
    auto reply = web_get(url, json_accept, limit);
    if (!reply) continue;
    if (auto document = json_object_of(*reply)) return document;
  }
  return std::nullopt;
}

// An address a server published, as it may be shown: no control characters.
std::string shown(std::string_view text) { return without_controls(text); }

// The endpoints a sign-in sends the code, the verifier and any secret to.
std::optional<std::string> insecure_endpoint(const AuthorizationSetup& setup) {
  for (const std::string* endpoint : {&setup.authorization_endpoint, &setup.token_endpoint}) {
    if (!is_secure_or_local(*endpoint)) return *endpoint;
  }
  if (setup.registration_endpoint && !is_secure_or_local(*setup.registration_endpoint)) return *setup.registration_endpoint;
  return std::nullopt;
}

void read_issuer_metadata(AuthorizationSetup& setup, const json::object& metadata) {
  setup.authorization_endpoint = text_at(metadata, "authorization_endpoint");
  setup.token_endpoint = text_at(metadata, "token_endpoint");
  if (auto registration = text_at(metadata, "registration_endpoint"); !registration.empty()) {
    setup.registration_endpoint = registration;
  }
  setup.token_auth_methods = texts_at(metadata, "token_endpoint_auth_methods_supported");
  setup.issuer_scopes = texts_at(metadata, "scopes_supported");
  if (const json::value* issuer = metadata.if_contains("issuer"); issuer && issuer->is_string()) {
    setup.issuer = std::string(issuer->get_string());
  }
  const json::value* in_redirect = metadata.if_contains("authorization_response_iss_parameter_supported");
  setup.issuer_in_redirect = in_redirect && in_redirect->is_bool() && in_redirect->get_bool();
}

enum class IssuerNamed { by_server, no };

// RFC 8414: metadata found for an issuer the server named is that issuer's own only when it names
// it exactly. Without protected-resource metadata (servers of the 2025-03-26 protocol) the issuer
// is not named: the metadata is read at the server's own origin, and the issuer it names may carry
// a path (http://host/oauth), as that protocol's clients accept; it must still be on that origin,
// the one the token goes to anyway, so no other party takes part in the sign-in.
bool issuer_is_trusted(const std::string& issuer, const std::string& expected, IssuerNamed named) {
  if (named == IssuerNamed::by_server) return issuer == expected;
  return issuer == expected || (issuer.starts_with(expected + "/") && split_url(issuer).origin == expected);
}

std::expected<AuthorizationSetup, std::string> discover(const SignInRequest& request) {
  AuthorizationSetup setup;
  setup.resource = request.server_url;
  auto resource = first_document(protected_resource_metadata_urls(request.server_url, request.challenge), request.request_limit);
  std::optional<json::object> metadata;
  const std::string origin = split_url(request.server_url).origin;
  // The issuer whose metadata is read: the one the server names, or (servers of the 2025-03-26
  // protocol) the server's own origin.
  std::string expected_issuer = origin;
  if (resource) {
    if (const std::string named = text_at(*resource, "resource"); !named.empty()) {
      if (!resource_covers(named, request.server_url)) {
        return std::unexpected("the server at " + shown(request.server_url) + " published sign-in settings for another address (" +
                               shown(named) + "), so Morvane won't ask for a token for it");
      }
      setup.resource = named;
    }
    setup.scopes_supported = texts_at(*resource, "scopes_supported");
    auto servers = texts_at(*resource, "authorization_servers");
    if (servers.empty()) return std::unexpected(std::string("the server names no sign-in server"));
    expected_issuer = servers.front();
    if (!is_secure_or_local(expected_issuer)) {
      return std::unexpected("the sign-in server " + shown(expected_issuer) + " isn't reached over https");
    }
    metadata = first_document(authorization_server_metadata_urls(expected_issuer), request.request_limit);
    if (!metadata) return std::unexpected("the settings of the sign-in server " + shown(expected_issuer) + " couldn't be found");
  } else {
    metadata = first_document({origin + "/.well-known/oauth-authorization-server"}, request.request_limit);
  }
  if (metadata) {
    read_issuer_metadata(setup, *metadata);
    if (setup.issuer && !issuer_is_trusted(*setup.issuer, expected_issuer, resource ? IssuerNamed::by_server : IssuerNamed::no)) {
      return std::unexpected("the settings found for the sign-in server " + shown(expected_issuer) + " name another one (" +
                             shown(*setup.issuer) + "), so Morvane won't use them");
    }
    if (!setup.issuer) setup.issuer = expected_issuer;
    if (setup.authorization_endpoint.empty() || setup.token_endpoint.empty()) {
      return std::unexpected(std::string("the sign-in server's settings name no sign-in or token address"));
    }
  } else {
    setup.authorization_endpoint = origin + "/authorize";
    setup.token_endpoint = origin + "/token";
    setup.registration_endpoint = origin + "/register";
  }
  if (auto endpoint = insecure_endpoint(setup)) {
    return std::unexpected("the sign-in address " + shown(*endpoint) + " isn't https, so Morvane won't send it the sign-in");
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

// Credentials registered beforehand: the method follows the secret, as for a registered one.
Client given_client(const SignInRequest& request, const AuthorizationSetup& setup) {
  Client client{*request.client_id, request.client_secret, ""};
  client.auth_method = token_method(setup, client.secret.has_value());
  return client;
}

std::expected<Client, std::string> register_client(const AuthorizationSetup& setup, const std::string& redirect_uri,
                                                   std::chrono::milliseconds limit) {
  if (!setup.registration_endpoint) {
    return std::unexpected(std::string(
        "the sign-in server doesn't let new apps register, so this test can't sign in; the AI app signs in its own way"));
  }
  json::object metadata{{"client_name", "Morvane"},
                        {"application_type", "native"},
                        {"redirect_uris", json::array{json::value(redirect_uri)}},
                        {"grant_types", json::array{"authorization_code", "refresh_token"}},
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

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

// The challenge's scope, else what the server supports; with what an earlier sign-in asked for
// (a step-up adds to it), and offline_access where the sign-in server offers it.
std::vector<std::string> scopes_to_ask(const SignInRequest& request, const AuthorizationSetup& setup) {
  std::vector<std::string> scopes = request.earlier_scopes;
  const bool challenged = request.challenge && request.challenge->scope && !request.challenge->scope->empty();
  for (auto& scope : challenged ? words_of(*request.challenge->scope) : setup.scopes_supported) {
    if (!contains(scopes, scope)) scopes.push_back(std::move(scope));
  }
  if (!scopes.empty() && contains(setup.issuer_scopes, "offline_access") && !contains(scopes, "offline_access")) {
    scopes.emplace_back("offline_access");
  }
  return scopes;
}

std::string joined_scopes(const std::vector<std::string>& scopes) {
  std::string joined;
  for (const auto& scope : scopes) joined += (joined.empty() ? "" : " ") + scope;
  return joined;
}

struct Authorization {
  std::string code;
  std::string verifier;
  std::vector<std::string> scopes;
};

// RFC 9207: the redirect names its issuer where the sign-in server says it does, and a named
// issuer must be the one asked, compared as plain text.
bool issuer_matches(std::map<std::string, std::string>& answer, const AuthorizationSetup& setup, std::string_view query) {
  const bool named = query.find("iss=") == 0 || query.find("&iss=") != std::string_view::npos;
  if (!named) return !setup.issuer_in_redirect;
  return setup.issuer && answer["iss"] == *setup.issuer;
}

std::expected<Authorization, std::string> authorize(const SignInRequest& request, const AuthorizationSetup& setup,
                                                    const Client& client, platform::LoopbackListener& listener,
                                                    const std::string& redirect_uri, const SignInOpener& open) {
  Authorization result{"", random_text(64), scopes_to_ask(request, setup)};
  const std::string state = random_text(32);
  FormFields fields{{"response_type", "code"},
                    {"client_id", client.id},
                    {"redirect_uri", redirect_uri},
                    {"code_challenge", s256_challenge(result.verifier)},
                    {"code_challenge_method", "S256"},
                    {"state", state},
                    {"resource", setup.resource}};
  if (!result.scopes.empty()) fields.emplace_back("scope", joined_scopes(result.scopes));
  const std::string& endpoint = setup.authorization_endpoint;
  const std::string url = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + form_encode(fields);
  if (request.tell_user) request.tell_user("Sign in at: " + shown(url));
  auto opened = open(url);
  if (!opened) return std::unexpected(opened.error());
  // Only this sign-in's redirect ends the wait: another (an old tab, a forged link) is turned away.
  auto query = listener.wait_for(
      callback_path, std::chrono::steady_clock::now() + request.wait_limit,
      [&](std::string_view candidate) { return parse_query(candidate)["state"] == state; }, signed_in_page);
  if (!query) return std::unexpected("the sign-in wasn't finished in the browser within two minutes");
  auto answer = parse_query(*query);
  if (!issuer_matches(answer, setup, *query)) {
    return std::unexpected("the browser came back naming another sign-in server (" + shown(answer["iss"]) +
                           ") than the one asked, so the sign-in was stopped");
  }
  if (!answer["error"].empty()) {
    const std::string& described = answer["error_description"];
    return std::unexpected("the sign-in server said " + shown(described.empty() ? answer["error"] : described));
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
    std::string reason = token ? shown(text_at(*token, "error")) : std::string();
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

bool resource_covers(std::string_view resource, std::string_view server_url) {
  if (origin_of(resource) != origin_of(server_url)) return false;
  const std::string covered = split_url(resource).path;
  const std::string path = split_url(server_url).path;
  return path == covered || path.starts_with(covered + "/");
}

bool is_secure_or_local(std::string_view url) {
  const std::string origin = origin_of(url);
  if (origin.starts_with("https://")) return true;
  if (!origin.starts_with("http://")) return false;
  std::string_view host = std::string_view(origin).substr(7);
  if (host.starts_with('[')) return host.substr(0, host.find(']') + 1) == "[::1]";
  host = host.substr(0, host.find(':'));
  const bool numeric = std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  return host == "localhost" || (numeric && host.starts_with("127."));
}

std::expected<SignedIn, std::string> sign_in(const SignInRequest& request) {
  auto setup = discover(request);
  if (!setup) return std::unexpected("Signing in failed: " + setup.error() + ".");
  // Declared before the listener: the listener closes first, so a fetch still waiting on it ends
  // at once, and the fetch is over before this returns.
  std::jthread fetcher;
  auto listener = platform::LoopbackListener::open();
  if (!listener) return std::unexpected("Signing in failed: no local port for the browser to come back to (" + listener.error() + ").");
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port()) + std::string(callback_path);
  auto client = request.client_id ? std::expected<Client, std::string>(given_client(request, *setup))
                                  : register_client(*setup, redirect_uri, request.request_limit);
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
  return SignedIn{std::move(*token), std::move(authorization->scopes)};
}

}  // namespace probe
