#include "probe/remote_test.h"

#include "platform/text.h"
#include "probe/http_transport.h"
#include "probe/variables.h"

namespace probe {
namespace {

namespace json = boost::json;

bool is_credential_header(std::string_view name) {
  const std::string lower = platform::lower_case(name);
  return lower == "authorization" || lower.find("key") != std::string::npos || lower.find("token") != std::string::npos;
}

// An entry that sends its own credentials is refused because of them: a sign-in won't help.
bool carries_credentials(const json::object& entry) {
  const json::value* headers = entry.if_contains("headers");
  if (!headers || !headers->is_object()) return false;
  return std::ranges::any_of(headers->get_object(), [](const auto& header) { return is_credential_header(header.key()); });
}

TestOutcome sign_in_needed(const SignInOptions& options) {
  const std::string app = options.app_name.empty() ? "Your AI app" : options.app_name;
  TestOutcome outcome = failed_outcome("This server signs you in through your browser. " + app +
                                       " does that the first time it connects; you can also sign in here to test it.");
  outcome.error_kind = std::string(sign_in_required);
  return outcome;
}

// A refusal after signing in: the token didn't give what the server asks for.
TestOutcome still_refused(const Refusal& refusal, const std::optional<BearerChallenge>& challenge) {
  std::string text = "The server still refused after signing in (HTTP " + std::to_string(refusal.status) + ")";
  if (challenge && challenge->error == "insufficient_scope") {
    text += ": it asks for more access";
    if (challenge->scope) text += " (" + without_controls(*challenge->scope) + ")";
    text += " than the sign-in gave";
  }
  return failed_outcome(text + ".");
}

std::optional<BearerChallenge> challenge_of(const Refusal& refusal) { return parse_bearer_challenge(refusal.www_authenticate); }

// Credentials given for the test, else those the entry keeps for its app (Claude Code's
// "oauth": {"clientId", "clientSecret"}).
void take_client_credentials(const json::object& entry, const SignInOptions& options, SignInRequest& request) {
  request.client_id = options.client_id;
  request.client_secret = options.client_secret;
  if (request.client_id) return;
  const json::value* oauth = entry.if_contains("oauth");
  if (!oauth || !oauth->is_object()) return;
  const json::value* id = oauth->get_object().if_contains("clientId");
  const json::value* secret = oauth->get_object().if_contains("clientSecret");
  if (id && id->is_string()) request.client_id = std::string(id->get_string());
  if (request.client_id && secret && secret->is_string()) request.client_secret = std::string(secret->get_string());
}

}  // namespace

std::optional<std::string> TokenMemory::token_for(std::string_view address) const {
  std::lock_guard lock(mutex_);
  auto found = tokens_.find(address);
  if (found == tokens_.end()) return std::nullopt;
  return found->second;
}

void TokenMemory::keep(const std::string& address, std::string token) {
  std::lock_guard lock(mutex_);
  tokens_.insert_or_assign(address, std::move(token));
}

void TokenMemory::forget(std::string_view address) {
  std::lock_guard lock(mutex_);
  if (auto found = tokens_.find(address); found != tokens_.end()) tokens_.erase(found);
}

TestOutcome run_remote_test(const json::object& entry, std::string_view url, std::chrono::milliseconds request_limit,
                            const SignInOptions& options, const std::optional<ToolCall>& call) {
  const std::string address = expand_env_references(url);
  // A token the session kept goes first; one the server no longer takes is forgotten.
  if (auto kept = options.memory ? options.memory->token_for(address) : std::nullopt; kept && !carries_credentials(entry)) {
    HttpTest with_kept = run_http_test(entry, url, request_limit, {{"Authorization", "Bearer " + *kept}}, call);
    if (!with_kept.refusal) return std::move(with_kept.outcome);
    options.memory->forget(address);
  }
  HttpTest first = run_http_test(entry, url, request_limit, {}, call);
  if (!first.refusal || carries_credentials(entry)) return std::move(first.outcome);
  std::optional<BearerChallenge> challenge = challenge_of(*first.refusal);
  if (!challenge && !publishes_resource_metadata(address, request_limit)) return std::move(first.outcome);
  if (!options.sign_in) return sign_in_needed(options);
  SignInRequest request{.server_url = address,
                        .challenge = challenge,
                        .open = options.open,
                        .fetch = options.fetch,
                        .tell_user = options.tell_user,
                        .request_limit = request_limit};
  take_client_credentials(entry, options, request);
  // One more sign-in when the server asks for more access (the scopes it names, with those
  // asked before) or refuses the token because its sign-in server changed; never a loop.
  for (int sign_ins = 0; sign_ins < 2; ++sign_ins) {
    auto signed_in = sign_in(request);
    if (!signed_in) return failed_outcome(signed_in.error());
    HttpTest tried = run_http_test(entry, url, request_limit, {{"Authorization", "Bearer " + signed_in->token}}, call);
    if (!tried.refusal) {
      if (options.memory) options.memory->keep(address, signed_in->token);
      return std::move(tried.outcome);
    }
    request.challenge = challenge_of(*tried.refusal);
    request.earlier_scopes = std::move(signed_in->scopes);
    const bool step_up = tried.refusal->status == 403 && request.challenge &&
                         request.challenge->error == "insufficient_scope" && request.challenge->scope;
    const bool signed_out = tried.refusal->status == 401;
    if (signed_out) request.earlier_scopes.clear();
    if (!(step_up || signed_out) || sign_ins == 1) return still_refused(*tried.refusal, request.challenge);
  }
  return failed_outcome("The server still refused after signing in.");
}

}  // namespace probe
