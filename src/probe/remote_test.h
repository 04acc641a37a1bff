#pragma once
// Testing a remote server, signing in first when the server asks for it and the user asked to.
#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "probe/protocol.h"
#include "probe/sign_in.h"

namespace probe {

// The error kind of a result that asks the user to sign in.
inline constexpr std::string_view sign_in_required = "sign_in_required";

// The tokens of one session of the user's (a server's details open in the window), by the
// server's address: a tool run then doesn't sign in again. They live in memory only.
class TokenMemory {
 public:
  std::optional<std::string> token_for(std::string_view address) const;
  void keep(const std::string& address, std::string token);
  void forget(std::string_view address);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> tokens_;
};

struct SignInOptions {
  bool sign_in = false;
  std::string app_name;  // names the app in the sentence; empty: "Your AI app"
  SignInOpener open;
  bool fetch = false;  // see SignInRequest::fetch
  std::function<void(const std::string&)> tell_user;
  // Credentials registered beforehand with the server's sign-in server.
  std::optional<std::string> client_id{};
  std::optional<std::string> client_secret{};
  // Where the session's tokens are kept, when the caller keeps any.
  std::shared_ptr<TokenMemory> memory{};
};

TestOutcome run_remote_test(const boost::json::object& entry, std::string_view url,
                            std::chrono::milliseconds request_limit, const SignInOptions& options,
                            const std::optional<ToolCall>& call = std::nullopt);

}  // namespace probe
