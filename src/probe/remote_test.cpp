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
    if (challenge->scope) text += " (" + *challenge->scope + ")";
    text += " than the sign-in gave";
  }
  return failed_outcome(text + ".");
}

std::optional<BearerChallenge> challenge_of(const Refusal& refusal) { return parse_bearer_challenge(refusal.www_authenticate); }

}  // namespace

TestOutcome run_remote_test(const json::object& entry, std::string_view url, std::chrono::milliseconds request_limit,
                            const SignInOptions& options, const std::optional<ToolCall>& call) {
  HttpTest first = run_http_test(entry, url, request_limit, {}, call);
  if (!first.refusal || carries_credentials(entry)) return std::move(first.outcome);
  const std::string address = expand_env_references(url);
  std::optional<BearerChallenge> challenge = challenge_of(*first.refusal);
  if (!challenge && !publishes_resource_metadata(address, request_limit)) return std::move(first.outcome);
  if (!options.sign_in) return sign_in_needed(options);
  SignInRequest request{address, challenge, options.open, options.fetch, options.tell_user, request_limit};
  // A server that asks for more access once signed in gets one more sign-in with the scope it names, never a loop.
  for (int sign_ins = 0; sign_ins < 2; ++sign_ins) {
    auto token = sign_in(request);
    if (!token) return failed_outcome(token.error());
    HttpTest signed_in = run_http_test(entry, url, request_limit, {{"Authorization", "Bearer " + *token}}, call);
    if (!signed_in.refusal) return std::move(signed_in.outcome);
    request.challenge = challenge_of(*signed_in.refusal);
    const bool step_up = signed_in.refusal->status == 403 && request.challenge &&
                         request.challenge->error == "insufficient_scope" && request.challenge->scope;
    if (!step_up || sign_ins == 1) return still_refused(*signed_in.refusal, request.challenge);
  }
  return failed_outcome("The server still refused after signing in.");
}

}  // namespace probe
