#include "app/path.hpp"

#include <vector>

#include "platform/current_folder.hpp"

namespace qor::app {
namespace {

// Splits at "/" and resolves "." and "..": a ".." at the top stays at the top, as "/.." is "/".
std::string resolve_dots(std::string_view pRest) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= pRest.size()) {
    size_t end = pRest.find('/', start);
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
    out += '/';
    out += part;
  }
  return out;
}

bool ends_with_delimiter(std::string_view pPath) { return !pPath.empty() && pPath.back() == '/'; }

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
