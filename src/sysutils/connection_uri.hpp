#pragma once
// PostgreSQL connection strings as the value of the database-target switch, in both of
// libpq's forms: a URI ("postgresql://user:secret@host:5432/db?sslmode=require") or
// keyword=value pairs ("host=db dbname=inv password=secret"). Recognising one, handing it to
// libpq as libpq reads it, and finding its passwords for the masking of secret_mask.hpp.
#include <string>
#include <string_view>
#include <vector>

namespace qor::sysutils {

// True for a text that starts with "postgresql://" or "postgres://", in any letter case.
bool IsConnectionURI(std::string_view pText);

// True for a connection URI, or for a text that starts with one of libpq's keywords followed
// by "=" ("host=db ...", "dbname = inv").
bool IsConnectionString(std::string_view pText);

// The connection string as libpq takes it: a URI's scheme in lower case (libpq knows no
// other spelling and would take the whole text for a database name).
std::string NormalizedConnectionString(std::string_view pText);

// The user part of a URI as far as it may hold a password, read so that an unencoded "@"
// in it still counts: "scheme://" then up to the last "@" before the first "/", "?" or "#".
// [pBegin, pEnd) byte offsets of the password (after the first ":"); false when none.
bool URLPasswordRange(std::string_view pURL, std::size_t pSchemeEnd, std::size_t& pBegin,
                      std::size_t& pEnd);

// True when the user part of a connection URI holds more than one "@": libpq would end it at
// the first and read the rest of the password as the host.
bool HasUnencodedAt(std::string_view pURI);

// The passwords a text carries: of each URL's user part, of a connection URI's "password"
// parameter, of a key/value connection string's "password" keyword; each as written and,
// from a URL, percent-decoded (distinct, non-empty texts only).
std::vector<std::string> ConnectionSecrets(std::string_view pText);

}  // namespace qor::sysutils
