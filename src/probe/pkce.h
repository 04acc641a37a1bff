#pragma once
// What a sign-in needs that is pure computation: random texts for the PKCE verifier and the
// state, the S256 challenge (SHA-256, RFC 7636) and the base64 forms of RFC 4648.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

std::vector<std::uint8_t> sha256(std::string_view data);

std::string base64(std::string_view data);

// base64url without padding.
std::string base64url(const std::vector<std::uint8_t>& data);

// A random text of unreserved characters, from the system's random source.
std::string random_text(std::size_t length);

// BASE64URL(SHA256(verifier)).
std::string s256_challenge(std::string_view verifier);

}  // namespace probe
