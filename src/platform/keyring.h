#pragma once
// The system's keyring, where Morvane keeps the secrets its launcher puts into servers'
// environments: one item per secret under Morvane's own schema (Linux: the Secret Service, schema
// "com.morvane.Secret" with the attribute "name") or target name (Windows: the Credential
// Manager, "Morvane/NAME"), labelled "Morvane: NAME" for whoever looks in the keyring app.
// Every failure is the user's sentence; nothing is ever written elsewhere instead.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view keyring_unavailable =
    "No keyring is available: this session has no Secret Service (such as GNOME Keyring or KWallet), so Morvane "
    "can't keep secrets here.";
inline constexpr std::string_view keyring_locked =
    "The keyring is locked: unlock it in your desktop's passwords app, then try again.";

struct KeyringSecrets {
  std::vector<std::string> names;  // sorted
  bool locked = false;             // the names can be listed, but no value read or written
};

// The names of Morvane's secrets; fails when there is no keyring.
std::expected<KeyringSecrets, std::string> list_keyring_secrets();

// The secret's value, or nothing when the keyring holds no secret of that name; fails when the
// keyring is missing or locked.
std::expected<std::optional<std::string>, std::string> read_keyring_secret(std::string_view name);

// Stores the value under the name, replacing the one there; fails when the keyring is missing or locked.
std::expected<void, std::string> write_keyring_secret(std::string_view name, std::string_view value);

// Deletes the secret; false when there was none.
std::expected<bool, std::string> delete_keyring_secret(std::string_view name);

}  // namespace platform
