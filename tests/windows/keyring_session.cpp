#include "keyring_session.h"

#include "platform/keyring.h"

namespace testing_support {

namespace {

void delete_morvanes_secrets() {
  if (auto secrets = platform::list_keyring_secrets()) {
    for (const auto& name : secrets->names) (void)platform::delete_keyring_secret(name);
  }
}

}  // namespace

struct KeyringSession::State {};

KeyringSession::KeyringSession() : state_(std::make_unique<State>()) { delete_morvanes_secrets(); }

KeyringSession::~KeyringSession() { delete_morvanes_secrets(); }

}  // namespace testing_support
