// Per-user protection of small secrets kept in files (saved passwords): the
// value is sealed with a random key that only this user can read, kept in
// "ks2.key" under the configuration folder (ConfigFolder, mode 0600, made on
// first use). A value sealed by another user, or under a lost key, cannot be
// opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The value sealed (nonce and authenticated box) as base64 text; nullopt
// when the key cannot be made or read.
std::optional<std::string> ProtectForUser(std::string_view plain);
// The value of a sealed base64 text; nullopt when it is not one, or was
// sealed under another key. An empty text is an empty value.
std::optional<std::string> UnprotectForUser(std::string_view sealed);

}  // namespace plat
