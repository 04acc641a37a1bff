#pragma once
// Signing in to a remote server for a test, as MCP's authorization flow describes it: find the
// server's protected-resource metadata and its authorization server's metadata, register (or
// name) the client, let the user sign in in the browser with PKCE, and trade the code for an
// access token. The token lives in memory for the test only: nothing is written or logged.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/auth_challenge.h"

namespace probe {

// Opens the sign-in address in the browser.
using SignInOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

struct SignInRequest {
  std::string server_url{};
  std::optional<BearerChallenge> challenge{};  // of the refusal that asked for the sign-in
  SignInOpener open{};
  // For automated tests: the address is fetched, following its redirects back, instead of opened
  // in a browser. The fetch is over when sign_in returns.
  bool fetch = false;
  std::function<void(const std::string&)> tell_user{};  // the sign-in address, for the command line
  std::chrono::milliseconds request_limit{25000};
  std::chrono::milliseconds wait_limit{std::chrono::minutes(2)};
  // Credentials registered beforehand with the sign-in server; without them Morvane registers.
  std::optional<std::string> client_id{};
  std::optional<std::string> client_secret{};
  // The scopes an earlier sign-in of the same test asked for: a step-up asks for them again.
  std::vector<std::string> earlier_scopes{};
};

// What a sign-in gave: the token and the scopes it asked for.
struct SignedIn {
  std::string token;
  std::vector<std::string> scopes;
};

// The access token, or why signing in failed (a sentence for the user). Every address the
// sign-in talks to is https (or on this computer); the server's metadata must name the server
// itself as its resource, and the sign-in server's metadata and redirect its own issuer, so a
// token is only ever asked for, and handed to, the server it is for.
std::expected<SignedIn, std::string> sign_in(const SignInRequest& request);

// Whether a token for `resource` may be sent to the server at `server_url`: same origin, and the
// server's path is the resource's or below it.
bool resource_covers(std::string_view resource, std::string_view server_url);

// Whether an address may be used in a sign-in: https, or http to this computer.
bool is_secure_or_local(std::string_view url);

// Where the protected-resource metadata may be, in the order it is looked for: the challenge's
// address, then path-based, then at the root.
std::vector<std::string> protected_resource_metadata_urls(std::string_view server_url,
                                                          const std::optional<BearerChallenge>& challenge);

// Where an authorization server's metadata may be: RFC 8414, then OpenID Connect discovery.
std::vector<std::string> authorization_server_metadata_urls(std::string_view issuer);

// Whether any protected-resource metadata is published for the server.
bool publishes_resource_metadata(std::string_view server_url, std::chrono::milliseconds limit);

}  // namespace probe
