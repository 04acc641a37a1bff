#pragma once
// The sessions the page holds open (a server's details on screen), by the id the page gave each:
// the sign-in tokens its runs got, kept in memory until the page forgets the session.
#include <memory>
#include <string_view>

#include "probe/remote_test.h"

namespace commands {

// The session's tokens, made on first use.
std::shared_ptr<probe::TokenMemory> session_memory(std::string_view id);

void forget_session(std::string_view id);

}  // namespace commands
