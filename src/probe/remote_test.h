#pragma once
// Testing a remote server, signing in first when the server asks for it and the user asked to.
#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "probe/protocol.h"
#include "probe/sign_in.h"

namespace probe {

// The error kind of a result that asks the user to sign in.
inline constexpr std::string_view sign_in_required = "sign_in_required";

struct SignInOptions {
  bool sign_in = false;
  std::string app_name;  // names the app in the sentence; empty: "Your AI app"
  SignInOpener open;
  bool fetch = false;  // see SignInRequest::fetch
  std::function<void(const std::string&)> tell_user;
  // Credentials registered beforehand with the server's sign-in server.
  std::optional<std::string> client_id{};
  std::optional<std::string> client_secret{};
};

TestOutcome run_remote_test(const boost::json::object& entry, std::string_view url,
                            std::chrono::milliseconds request_limit, const SignInOptions& options,
                            const std::optional<ToolCall>& call = std::nullopt);

}  // namespace probe
