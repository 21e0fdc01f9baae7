#include "sysutils/secret_mask.hpp"

#include <algorithm>
#include <mutex>

#include "sysutils/connection_uri.hpp"

namespace qor::sysutils {

namespace {

struct TRegistry {
  std::mutex fLock;
  std::vector<std::string> fSecrets;  // longest first
};

TRegistry& registry() {
  static TRegistry kRegistry;
  return kRegistry;
}

bool is_blank(char pChar) {
  return pChar == ' ' || pChar == '\t' || pChar == '\n' || pChar == '\r';
}

// Whether "password" at pPos is a keyword: at the start or after a separator, before "=".
bool password_keyword_at(std::string_view pText, std::size_t pPos, std::size_t& pValue) {
  constexpr std::string_view kKeyword = "password";
  if (pPos > 0) {
    const char before = pText[pPos - 1];
    if (!is_blank(before) && before != '?' && before != '&' && before != ';' && before != '"' &&
        before != '\'' && before != '(' && before != ',')
      return false;
  }
  std::size_t pos = pPos + kKeyword.size();
  while (pos < pText.size() && is_blank(pText[pos])) ++pos;
  if (pos >= pText.size() || pText[pos] != '=') return false;
  ++pos;
  while (pos < pText.size() && is_blank(pText[pos])) ++pos;
  pValue = pos;
  return true;
}

// The end of a "password=" value: a quoted one at its closing quote, else at a blank or "&".
std::size_t value_end(std::string_view pText, std::size_t pPos) {
  if (pPos < pText.size() && pText[pPos] == '\'') {
    for (std::size_t pos = pPos + 1; pos < pText.size(); ++pos) {
      if (pText[pos] == '\\')
        ++pos;
      else if (pText[pos] == '\'')
        return pos + 1;
    }
    return pText.size();
  }
  std::size_t pos = pPos;
  while (pos < pText.size() && !is_blank(pText[pos]) && pText[pos] != '&') ++pos;
  return pos;
}

// The password ranges of URLs with a user part and of "password=" values, in order.
std::string mask_structured(std::string_view pText) {
  std::string out;
  std::size_t copied = 0;
  auto mask = [&](std::size_t pBegin, std::size_t pEnd) {
    out.append(pText.substr(copied, pBegin - copied));
    out += kSecretMask;
    copied = pEnd;
  };
  std::size_t pos = 0;
  while (pos < pText.size()) {
    const std::size_t url = pText.find("://", pos);
    const std::size_t keyword = pText.find("password", pos);
    if (url == std::string_view::npos && keyword == std::string_view::npos) break;
    std::size_t begin = 0, end = 0;
    if (url < keyword) {
      if (URLPasswordRange(pText, url + 3, begin, end)) {
        mask(begin, end);
        pos = end;
      } else {
        pos = url + 3;
      }
    } else if (password_keyword_at(pText, keyword, begin)) {
      end = value_end(pText, begin);
      if (end > begin) mask(begin, end);
      pos = std::max(end, keyword + 1);
    } else {
      pos = keyword + 1;
    }
  }
  out.append(pText.substr(copied));
  return out;
}

void replace_all(std::string& pText, const std::string& pFrom, const std::string& pTo) {
  for (std::size_t pos = pText.find(pFrom); pos != std::string::npos;
       pos = pText.find(pFrom, pos + pTo.size()))
    pText.replace(pos, pFrom.size(), pTo);
}

}  // namespace

std::string MaskSecrets(std::string_view pText) {
  std::string text = mask_structured(pText);
  auto& r = registry();
  std::lock_guard lock(r.fLock);
  for (const auto& secret : r.fSecrets) {
    if (secret.size() >= kShortSecret)
      replace_all(text, secret, kSecretMask);
    else
      replace_all(text, '"' + secret + '"', std::string("\"") + kSecretMask + '"');
  }
  return text;
}

void AddSecrets(const std::vector<std::string>& pSecrets) {
  auto& r = registry();
  std::lock_guard lock(r.fLock);
  for (const auto& secret : pSecrets) {
    if (secret.empty() || secret == kSecretMask ||
        std::find(r.fSecrets.begin(), r.fSecrets.end(), secret) != r.fSecrets.end())
      continue;
    r.fSecrets.push_back(secret);
  }
  // A longer secret first, so that one holding another is masked whole.
  std::stable_sort(r.fSecrets.begin(), r.fSecrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

}  // namespace qor::sysutils
