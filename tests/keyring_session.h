#pragma once
// A keyring of the test's own. Linux: a real Secret Service (GNOME Keyring, its login keyring
// unlocked with a password) on a private session bus in a temporary home; the test's process and
// every process it starts use that bus. Windows: the Credential Manager of the tests' own Wine
// prefix, from which Morvane's secrets are deleted when the test ends.
#include <memory>

namespace testing_support {

class KeyringSession {
 public:
  KeyringSession();
  ~KeyringSession();
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
