#include "sysutils/connection_uri.hpp"

#include <algorithm>

#include "sysutils/command_line.hpp"

namespace qor::sysutils {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// libpq's connection keywords.
// clang-format off
constexpr std::string_view kKeywords[] = {
    "host", "hostaddr", "port", "dbname", "user", "password", "passfile", "channel_binding",
    "connect_timeout", "client_encoding", "options", "application_name",
    "fallback_application_name", "keepalives", "keepalives_idle", "keepalives_interval",
    "keepalives_count", "tcp_user_timeout", "replication", "sslmode", "sslcompression", "sslcert",
    "sslkey", "sslpassword", "sslrootcert", "sslcrl", "sslcrldir", "sslsni", "requirepeer",
    "ssl_min_protocol_version", "ssl_max_protocol_version", "gssencmode", "krbsrvname", "gsslib",
    "service", "target_session_attrs", "load_balance_hosts", "require_auth"};
// clang-format on

bool is_blank(char pChar) {
  return pChar == ' ' || pChar == '\t' || pChar == '\n' || pChar == '\r' || pChar == '\f' ||
         pChar == '\v';
}

std::size_t scheme_length(std::string_view pText) {
  for (auto scheme : kSchemes)
    if (pText.size() >= scheme.size() && SameText(pText.substr(0, scheme.size()), scheme))
      return scheme.size();
  return 0;
}

int hex_value(char pChar) {
  if (pChar >= '0' && pChar <= '9') return pChar - '0';
  if (pChar >= 'a' && pChar <= 'f') return pChar - 'a' + 10;
  if (pChar >= 'A' && pChar <= 'F') return pChar - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view pText) {
  std::string out;
  for (std::size_t i = 0; i < pText.size(); ++i) {
    int high = -1, low = -1;
    if (pText[i] == '%' && i + 2 < pText.size()) {
      high = hex_value(pText[i + 1]);
      low = hex_value(pText[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += pText[i];
    }
  }
  return out;
}

// The end of a URI's authority: the first "/", "?", "#" or blank from pFrom.
std::size_t authority_end(std::string_view pURL, std::size_t pFrom) {
  std::size_t end = pFrom;
  while (end < pURL.size() && pURL[end] != '/' && pURL[end] != '?' && pURL[end] != '#' &&
         !is_blank(pURL[end]))
    ++end;
  return end;
}

// The values of a key/value connection string's "password" keyword, as libpq reads them:
// unquoted up to a blank, or in single quotes; a backslash takes the next character as is.
void key_value_passwords(std::string_view pText, std::vector<std::string>& pOut) {
  std::size_t pos = 0;
  while (pos < pText.size()) {
    while (pos < pText.size() && is_blank(pText[pos])) ++pos;
    const std::size_t key_start = pos;
    while (pos < pText.size() && pText[pos] != '=' && !is_blank(pText[pos])) ++pos;
    const std::string_view key = pText.substr(key_start, pos - key_start);
    while (pos < pText.size() && is_blank(pText[pos])) ++pos;
    if (pos >= pText.size() || pText[pos] != '=') return;
    ++pos;
    while (pos < pText.size() && is_blank(pText[pos])) ++pos;
    std::string value;
    const bool quoted = pos < pText.size() && pText[pos] == '\'';
    if (quoted) ++pos;
    while (pos < pText.size() && (quoted ? pText[pos] != '\'' : !is_blank(pText[pos]))) {
      if (pText[pos] == '\\' && pos + 1 < pText.size()) ++pos;
      value += pText[pos++];
    }
    if (quoted && pos < pText.size()) ++pos;
    if (key == "password") pOut.push_back(std::move(value));
  }
}

}  // namespace

bool IsConnectionURI(std::string_view pText) { return scheme_length(pText) != 0; }

bool IsConnectionString(std::string_view pText) {
  if (IsConnectionURI(pText)) return true;
  std::size_t pos = 0;
  while (pos < pText.size() && is_blank(pText[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < pText.size() && ((pText[pos] >= 'a' && pText[pos] <= 'z') || pText[pos] == '_'))
    ++pos;
  const std::string_view keyword = pText.substr(start, pos - start);
  while (pos < pText.size() && is_blank(pText[pos])) ++pos;
  return pos < pText.size() && pText[pos] == '=' &&
         std::find(std::begin(kKeywords), std::end(kKeywords), keyword) != std::end(kKeywords);
}

std::string NormalizedConnectionString(std::string_view pText) {
  std::string text(pText);
  const std::size_t length = scheme_length(pText);
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  return text;
}

bool URLPasswordRange(std::string_view pURL, std::size_t pSchemeEnd, std::size_t& pBegin,
                      std::size_t& pEnd) {
  const std::size_t end = authority_end(pURL, pSchemeEnd);
  const std::size_t at = pURL.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < pSchemeEnd) return false;
  const std::size_t colon = pURL.substr(0, at).find(':', pSchemeEnd);
  if (colon == std::string_view::npos || colon + 1 >= at) return false;
  pBegin = colon + 1;
  pEnd = at;
  return true;
}

bool HasUnencodedAt(std::string_view pURI) {
  const std::size_t start = scheme_length(pURI);
  if (start == 0) return false;
  const std::string_view authority = pURI.substr(start, authority_end(pURI, start) - start);
  return std::count(authority.begin(), authority.end(), '@') > 1;
}

std::vector<std::string> ConnectionSecrets(std::string_view pText) {
  std::vector<std::string> secrets;
  auto add = [&secrets](std::string_view pSecret, bool pDecode) {
    for (std::string text : {std::string(pSecret), pDecode ? percent_decoded(pSecret) : ""})
      if (!text.empty() && std::find(secrets.begin(), secrets.end(), text) == secrets.end())
        secrets.push_back(std::move(text));
  };
  for (std::size_t url = pText.find("://"); url != std::string_view::npos;
       url = pText.find("://", url + 3)) {
    std::size_t begin = 0, end = 0;
    if (URLPasswordRange(pText, url + 3, begin, end)) add(pText.substr(begin, end - begin), true);
  }
  if (const std::size_t start = scheme_length(pText); start != 0) {
    const std::size_t query = pText.find('?', start);
    for (std::size_t pos = query; pos != std::string_view::npos && pos < pText.size();) {
      const std::size_t from = pos + 1;
      const std::size_t next = std::min(pText.find('&', from), pText.size());
      const std::string_view pair = pText.substr(from, next - from);
      const std::size_t equals = pair.find('=');
      if (equals != std::string_view::npos && percent_decoded(pair.substr(0, equals)) == "password")
        add(pair.substr(equals + 1), true);
      pos = next;
    }
  } else if (IsConnectionString(pText)) {
    std::vector<std::string> values;
    key_value_passwords(pText, values);
    for (const auto& value : values) add(value, false);
  }
  return secrets;
}

}  // namespace qor::sysutils
