#pragma once
// Helpers of the golden tests: fixture trees with fixed times, and output normalised so that
// whole outputs can be compared (byte-order mark, temp path, line ends).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"

namespace travanel_test {

inline const std::string kBom = "\xEF\xBB\xBF";

// Seconds since 1970 of a UTC date-time.
inline std::time_t utc(int pYear, int pMonth, int pDay, int pHour = 0, int pMinute = 0,
                       int pSecond = 0) {
  std::tm tm{};
  tm.tm_year = pYear - 1900;
  tm.tm_mon = pMonth - 1;
  tm.tm_mday = pDay;
  tm.tm_hour = pHour;
  tm.tm_min = pMinute;
  tm.tm_sec = pSecond;
  return timegm(&tm);
}

// Sets last change and last access of a path (the link itself for a symbolic link).
inline void set_times(const std::string& pPath, std::time_t pChange, std::time_t pAccess) {
  timespec times[2] = {{pAccess, 0}, {pChange, 0}};
  if (utimensat(AT_FDCWD, pPath.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) std::abort();
}

inline std::string strip_bom(std::string pText) {
  if (pText.compare(0, kBom.size(), kBom) == 0) pText.erase(0, kBom.size());
  return pText;
}

inline std::string replace_all(std::string pText, const std::string& pFrom,
                               const std::string& pTo) {
  if (pFrom.empty()) return pText;
  for (size_t pos = pText.find(pFrom); pos != std::string::npos;
       pos = pText.find(pFrom, pos + pTo.size()))
    pText.replace(pos, pFrom.size(), pTo);
  return pText;
}

// Lines of a CR LF text (the line ends are checked: a bare LF stays inside its line).
inline std::vector<std::string> crlf_lines(const std::string& pText) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t pos = pText.find("\r\n"); pos != std::string::npos; pos = pText.find("\r\n", start)) {
    lines.push_back(pText.substr(start, pos - start));
    start = pos + 2;
  }
  if (start < pText.size()) lines.push_back(pText.substr(start) + "<no line end>");
  return lines;
}

// The output's lines after the first pHeaderLines, sorted: the walk order is the file
// system's.
inline std::vector<std::string> sorted_rows(const std::string& pText, size_t pHeaderLines) {
  auto lines = crlf_lines(pText);
  std::vector<std::string> rows(lines.begin() + std::min(pHeaderLines, lines.size()), lines.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

inline std::string join(const std::vector<std::string>& pLines) {
  std::string out;
  for (const auto& line : pLines) out += line + "\n";
  return out;
}

// The message lines of standard error without their time stamps: "ERRR [] text".
inline std::vector<std::string> messages(const std::string& pErr) {
  std::vector<std::string> out;
  std::string text = strip_bom(pErr);
  // A message may span lines (the date messages hold CR LF): split at the time stamps.
  const std::string marker = " -- ";
  size_t pos = text.find(marker);
  while (pos != std::string::npos) {
    size_t next = text.find(marker, pos + marker.size());
    // Back up from the next marker to the start of its time stamp (the line start).
    size_t end = text.size();
    if (next != std::string::npos) {
      size_t line_start = text.rfind('\n', next);
      end = line_start == std::string::npos ? next : line_start + 1;
    }
    std::string message = text.substr(pos + marker.size(), end - pos - marker.size());
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    out.push_back(message);
    pos = next;
  }
  return out;
}

// The real path of a folder (the temp folder may sit below a symbolic link).
inline std::string real_path(const std::string& pPath) {
  char buffer[4096];
  return realpath(pPath.c_str(), buffer) ? std::string(buffer) : pPath;
}

// A text the Windows build wrote into a file (a log), its Wine drive paths (Z:\tmp\x) turned
// back into the Linux paths the tests compare with, as the wrapper does for the output: up to
// a quote, a separator, a line end or the " at path " of a message. Unchanged on Linux.
inline std::string linux_paths(std::string pText) {
  if (!under_wine()) return pText;
  // A path ends at a quote, a separator, a line end, the " at path " of a message, or a blank
  // before the next switch or drive path (an echoed command line).
  auto ends_here = [&](std::size_t pPos) {
    return std::string_view("\",;\r\n").find(pText[pPos]) != std::string_view::npos ||
           pText.compare(pPos, 9, " at path ") == 0 || pText.compare(pPos, 2, " /") == 0 ||
           pText.compare(pPos, 4, " Z:\\") == 0;
  };
  std::string out;
  for (std::size_t pos = 0; pos < pText.size();) {
    if (pText.compare(pos, 3, "Z:\\") != 0) {
      out += pText[pos++];
      continue;
    }
    for (pos += 2; pos < pText.size() && !ends_here(pos); ++pos)
      out += pText[pos] == '\\' ? '/' : pText[pos];
  }
  return out;
}

// The desktop folder of the Wine user in the Wine prefix the Windows stage runs in.
inline std::string wine_desktop() {
  const char* prefix = std::getenv("WINEPREFIX");
  const passwd* user = getpwuid(geteuid());
  return std::string(prefix ? prefix : "") + "/drive_c/users/" + (user ? user->pw_name : "") +
         "/Desktop";
}

// Runs a command line in a folder, with the fixed zone and locale.
inline RunResult run_in(const std::string& pFolder, const std::vector<std::string>& pArgs,
                        const std::string& pRedirects = "") {
  std::string cmd = "cd " + sh_quote(pFolder) + " && TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE);
  for (const auto& a : pArgs) cmd += " " + sh_quote(a);
  return run_shell(cmd + pRedirects);
}

}  // namespace travanel_test
