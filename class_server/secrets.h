// SPDX-License-Identifier: MIT
// Random tokens from the system's CSPRNG, and the hashes the database
// keeps in their place.
#pragma once

#include <cstddef>
#include <string>

namespace spredix::class_server {

inline constexpr std::size_t kTokenBytes = 16;  // 128 bits

// kTokenBytes random bytes as lowercase hex digits.
std::string random_token();
// A whole number below `bound`, uniform.
unsigned random_below(unsigned bound);
// SHA-1 of the text, as hex digits: a token's 128 random bits leave
// nothing to guess from it.
std::string token_hash(const std::string& token);
// Compares without stopping at the first difference.
bool same_text(const std::string& a, const std::string& b);

}  // namespace spredix::class_server
