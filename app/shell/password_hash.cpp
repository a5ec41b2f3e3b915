/*
 * Makes and checks password hash strings through libsodium, with the same two limits for making a
 * hash and for judging an old one. Each entry point starts the library first; a stored string is
 * then copied into a bounded, NUL-terminated buffer before libsodium reads it.
 */
#include "app/shell/password_hash.h"

#include <sodium.h>

#include <string>

namespace sdb::app {

namespace {

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void Start() {
  // Repeated calls are fine: sodium_init answers 1 when the library is already started, and only a
  // negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The stored text as libsodium wants it: NUL-terminated and shorter than the string size.
bool AsHashString(std::string_view stored, char (&out)[crypto_pwhash_STRBYTES]) {
  if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  if (stored.find('\0') != std::string_view::npos) return false;
  stored.copy(out, stored.size());
  out[stored.size()] = '\0';
  return true;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  Start();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
    throw std::runtime_error("the password hash could not be made (out of memory)");
  return std::string(out);
}

bool VerifyPassword(std::string_view stored_hash, std::string_view password) {
  Start();
  char hash[crypto_pwhash_STRBYTES];
  if (!AsHashString(stored_hash, hash)) return false;
  return crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0;
}

bool PasswordNeedsRehash(std::string_view stored_hash) {
  Start();
  char hash[crypto_pwhash_STRBYTES];
  if (!AsHashString(stored_hash, hash)) return true;
  // libsodium answers -1 for a string it cannot read as a hash and 1 for other limits, so both
  // count as needing a new hash.
  return crypto_pwhash_str_needs_rehash(hash, kOpsLimit, kMemLimit) != 0;
}

}  // namespace sdb::app
