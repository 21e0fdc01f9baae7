#pragma once
// Secrets never leave the program in the clear: every text that echoes the command line, a
// root or a library's message about a connection (messages, log lines, the listing's title)
// passes through MaskSecrets.
#include <string>
#include <string_view>
#include <vector>

namespace qor::sysutils {

// Shown in place of a secret.
inline constexpr const char* kSecretMask = "********";

// pText with, wherever they stand, the password of each URL with a user part
// ("scheme://user:password@host", an unencoded "@" in the password included), the value of
// each "password=" (a URI parameter or a connection-string keyword) and each registered
// secret replaced by kSecretMask. A registered secret shorter than kShortSecret is replaced
// only where it stands whole in double quotes, as libraries quote what they refuse.
std::string MaskSecrets(std::string_view pText);

inline constexpr std::size_t kShortSecret = 4;

// Registers texts for MaskSecrets to mask (empty ones are ignored). Thread-safe.
void AddSecrets(const std::vector<std::string>& pSecrets);

}  // namespace qor::sysutils
