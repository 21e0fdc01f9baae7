#include "app/path.hpp"

#include <vector>

#include "platform/current_folder.hpp"
#include "platform/files.hpp"

namespace qor::app {
namespace {

constexpr char kDelimiter = platform::kPathDelimiter;
// Windows takes "/" for "\\" in paths too.
constexpr std::string_view kDelimiters = kDelimiter == '/' ? "/" : "/\\";

bool is_delimiter(char c) { return kDelimiters.find(c) != std::string_view::npos; }

// Splits at the delimiters and resolves "." and "..": a ".." at the top stays at the top, as
// "/.." is "/".
std::string resolve_dots(std::string_view pRest) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= pRest.size()) {
    size_t end = pRest.find_first_of(kDelimiters, start);
    if (end == std::string_view::npos) end = pRest.size();
    std::string_view part = pRest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (auto part : parts) {
    out += kDelimiter;
    out += part;
  }
  return out;
}

bool ends_with_delimiter(std::string_view pPath) {
  return !pPath.empty() && is_delimiter(pPath.back());
}

// The root part of a Windows path: "C:" of "C:\x", "\\\\server\\share" of a UNC path; "" for a
// relative path or one that starts at the current drive's root.
std::string_view windows_root(std::string_view pPath) {
  if (pPath.size() >= 2 && pPath[1] == ':' &&
      ((pPath[0] >= 'A' && pPath[0] <= 'Z') || (pPath[0] >= 'a' && pPath[0] <= 'z')))
    return pPath.substr(0, 2);
  if (pPath.size() >= 2 && is_delimiter(pPath[0]) && is_delimiter(pPath[1])) {
    size_t server_end = pPath.find_first_of(kDelimiters, 2);
    if (server_end == std::string_view::npos) return pPath;
    size_t share_end = pPath.find_first_of(kDelimiters, server_end + 1);
    return pPath.substr(0, share_end == std::string_view::npos ? pPath.size() : share_end);
  }
  return {};
}

// Windows: the path below its drive or share, resolved like the POSIX one below "/".
std::string make_canonic_windows(std::string_view pPath, std::string_view pBaseFolder) {
  std::string_view root = windows_root(pPath);
  std::string joined;
  if (!root.empty()) {
    joined = std::string(pPath);
  } else if (!pPath.empty() && is_delimiter(pPath.front())) {
    joined = std::string(windows_root(pBaseFolder)) + std::string(pPath);
  } else {
    joined = std::string(pBaseFolder) + kDelimiter + std::string(pPath);
  }
  root = windows_root(joined);
  std::string out(root);
  for (char& c : out)
    if (c == '/') c = kDelimiter;
  std::string rest = resolve_dots(std::string_view(joined).substr(root.size()));
  out += rest.empty() ? std::string(1, kDelimiter) : rest;
  if (ends_with_delimiter(pPath) && !rest.empty()) out += kDelimiter;
  return out;
}

}  // namespace

bool TPath::IsUrl(std::string_view pPath) {
  size_t colon = pPath.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = pPath[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

std::string TPath::MakeCanonic(std::string_view pPath, std::string_view pBaseFolder) {
  if (IsUrl(pPath)) {
    size_t authority = pPath.find("://") + 3;
    size_t slash = pPath.find('/', authority);
    if (slash == std::string_view::npos) return std::string(pPath);
    std::string out(pPath.substr(0, slash));
    std::string rest = resolve_dots(pPath.substr(slash));
    out += rest.empty() ? "/" : rest;
    if (ends_with_delimiter(pPath) && !rest.empty()) out += '/';
    return out;
  }
  if (pPath.empty()) return std::string(pBaseFolder);
  if (kDelimiter != '/') return make_canonic_windows(pPath, pBaseFolder);
  std::string joined;
  if (pPath.front() == '/') {
    joined = pPath;
  } else {
    joined = pBaseFolder;
    joined += '/';
    joined += pPath;
  }
  std::string out = resolve_dots(joined);
  if (out.empty()) return "/";
  // "dir/" stays "…/dir/": the trailing delimiter is how the user said "this folder".
  if (ends_with_delimiter(pPath)) out += '/';
  return out;
}

std::string TPath::MakeCanonic(std::string_view pPath) {
  auto folder = platform::GetCurrentFolder();
  return MakeCanonic(pPath, folder ? folder.value() : std::string("/"));
}

}  // namespace qor::app
