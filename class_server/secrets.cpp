// SPDX-License-Identifier: MIT
#include "class_server/secrets.h"

#include <sys/random.h>

#include <array>
#include <boost/uuid/detail/sha1.hpp>
#include <cstdint>
#include <stdexcept>

namespace spredix::class_server {

namespace {

// Makes hex tokens and bounded numbers from the kernel's random source, and hashes and compares
// texts. The randomness comes through fill_random, which loops because getrandom may give fewer
// bytes than asked or be interrupted by a signal, and throws on other errors, so that no caller
// goes on with a half-filled buffer. Two digits per byte make a token 32 characters long and a
// hash 40.
void fill_random(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random numbers from the system");
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string random_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  fill_random(bytes.data(), bytes.size());
  return hex(bytes.data(), bytes.size());
}

// The bound must not be 0, as it divides. With bound 10 the limit is 4294967290, and the six
// values from there up are drawn again.
unsigned random_below(unsigned bound) {
  // Values from the top partial range are drawn again, so that each
  // number is as likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  std::uint32_t value = 0;
  do {
    fill_random(&value, sizeof value);
  } while (value >= limit);
  return value % bound;
}

std::string token_hash(const std::string& token) {
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(token.data(), token.size());
  boost::uuids::detail::sha1::digest_type digest{};
  sha.get_digest(digest);
  std::array<unsigned char, sizeof digest> bytes{};
  // Each 32-bit word is written highest byte first, whatever the machine's byte order: 0x01020304
  // gives 01 02 03 04.
  for (std::size_t i = 0; i < 5; ++i) {
    for (std::size_t b = 0; b < 4; ++b)
      bytes[i * 4 + b] = static_cast<unsigned char>(digest[i] >> (24 - 8 * b));
  }
  return hex(bytes.data(), bytes.size());
}

bool same_text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Every position is read wherever the texts differ; only unequal lengths return early.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace spredix::class_server
