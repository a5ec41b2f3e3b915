// Users' passwords as stored in `market.PASSWD`: libsodium's password hash string
// (crypto_pwhash_str, Argon2id with a random salt and the interactive limits), never the
// password itself.  The string is plain ASCII of at most 127 characters, so it fits the
// column's text 128 unchanged in code page 874.
//
// Passwords are taken as the bytes the caller gives (the login window passes the typed text
// as UTF-8); no call logs, keeps or returns a password.  Thread-safe.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sdb::app {

// A fresh hash string of `password`.  Raises std::runtime_error when libsodium cannot start or
// the hash cannot be made (out of memory).
std::string HashPassword(std::string_view password);

// Whether `password` is the one `stored_hash` was made from.  False for anything that is not a
// hash string (an empty or plain-text PASSWD matches no password).
bool VerifyPassword(std::string_view stored_hash, std::string_view password);

// Whether `stored_hash` should be made again after a successful login: it was made with other
// limits or algorithm, or it is not a hash string at all.
bool PasswordNeedsRehash(std::string_view stored_hash);

}  // namespace sdb::app
