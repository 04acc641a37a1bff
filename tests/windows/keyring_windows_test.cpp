// The Credential Manager as Morvane's keyring, and the launcher waiting for its server, on
// Windows (under Wine in the tests).
#include <gtest/gtest.h>

#include <windows.h>
#include <wincred.h>

#include "keyring_session.h"
#include "support.h"

namespace {

using testing_support::KeyringSession;
using testing_support::run_morvane;
using testing_support::TempHome;

TEST(CredentialManager, KeepsEachSecretUnderMorvanesTargetNameWithItsNameAsTheUser) {
  TempHome home;
  KeyringSession keyring;
  auto set = run_morvane({"call", "set_secret", R"({"name": "github", "value": "ghp_in the vault"})"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(CredReadW(L"Morvane/github", CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize),
            "ghp_in the vault");
  EXPECT_EQ(std::wstring(credential->UserName), L"github");
  CredFree(credential);
}

TEST(Launcher, WaitsForTheServerAndEndsWithItsExitCode) {
  TempHome home;
  KeyringSession keyring;
  ASSERT_EQ(run_morvane({"call", "set_secret", R"({"name": "token", "value": "v"})"}).exit_code, 0);
  auto ran = run_morvane({"run", "--secret", "TOKEN=token", "--", "cmd.exe", "/c", "exit 7"});
  EXPECT_EQ(ran.exit_code, 7) << ran.err;
  EXPECT_EQ(ran.err, "");
}

}  // namespace
