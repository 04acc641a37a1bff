#include "platform/keyring.h"

#include <windows.h>
#include <wincred.h>

#include <algorithm>

#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr std::wstring_view target_prefix = L"Morvane/";

std::wstring target_of(std::string_view name) { return std::wstring(target_prefix) + windows::to_wide(name); }

std::string failure(std::string_view doing) {
  return "The Credential Manager could not " + std::string(doing) + " (error " + std::to_string(GetLastError()) + ").";
}

}  // namespace

std::expected<KeyringSecrets, std::string> list_keyring_secrets() {
  DWORD count = 0;
  PCREDENTIALW* credentials = nullptr;
  KeyringSecrets secrets;
  const std::wstring filter = std::wstring(target_prefix) + L"*";
  if (!CredEnumerateW(filter.c_str(), 0, &count, &credentials)) {
    if (GetLastError() == ERROR_NOT_FOUND) return secrets;
    return std::unexpected(failure("list its credentials"));
  }
  for (DWORD i = 0; i < count; ++i) {
    std::wstring_view target = credentials[i]->TargetName;
    if (credentials[i]->Type != CRED_TYPE_GENERIC || !target.starts_with(target_prefix)) continue;
    secrets.names.push_back(windows::to_utf8(target.substr(target_prefix.size())));
  }
  CredFree(credentials);
  std::ranges::sort(secrets.names);
  return secrets;
}

std::expected<std::optional<std::string>, std::string> read_keyring_secret(std::string_view name) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target_of(name).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(failure("read the secret"));
  }
  std::string value(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  CredFree(credential);
  return std::optional<std::string>(std::move(value));
}

std::expected<void, std::string> write_keyring_secret(std::string_view name, std::string_view value) {
  std::wstring target = target_of(name);
  std::wstring user = windows::to_wide(name);
  std::wstring comment = L"Morvane: " + user;
  std::string blob(value);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = comment.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) return std::unexpected(failure("store the secret"));
  return {};
}

std::expected<bool, std::string> delete_keyring_secret(std::string_view name) {
  if (CredDeleteW(target_of(name).c_str(), CRED_TYPE_GENERIC, 0)) return true;
  if (GetLastError() == ERROR_NOT_FOUND) return false;
  return std::unexpected(failure("delete the secret"));
}

}  // namespace platform
