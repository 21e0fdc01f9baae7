#pragma once
// PostgreSQL connection URIs ("postgresql://user:secret@host:5432/db?sslmode=require", the
// syntax of libpq) as the value of the database-target switch: recognising one, and keeping
// its password out of every message and log line.
#include <string>
#include <string_view>
#include <vector>

namespace qor::sysutils {

// True for a text that starts with "postgresql://" or "postgres://" (case as libpq has it).
bool IsConnectionURI(std::string_view pText);

// The password of a connection URI, from its user part and from a "password" parameter,
// each as written and percent-decoded (distinct, non-empty texts only).
std::vector<std::string> ConnectionURISecrets(std::string_view pURI);

// The URI with each password replaced by pMask, for messages.
std::string MaskConnectionURI(std::string_view pURI, std::string_view pMask);

}  // namespace qor::sysutils
