#include "sysutils/system.hpp"

#include <algorithm>
#include <cctype>

#include "sysutils/exceptions.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/main_thread.hpp"

namespace qor::sysutils {

namespace {

constexpr std::string_view kProductName = "Travanel";
// Where the unsupported-system message sends the reader; no web address is promised.
constexpr std::string_view kSupportPages = "the Travanel product pages";

std::string replace_all_ignore_case(std::string pText, std::string_view pPattern,
                                    const std::string& pReplacement) {
  auto upper = [](unsigned char c) { return static_cast<char>(std::toupper(c)); };
  std::string haystack(pText.size(), '\0');
  std::transform(pText.begin(), pText.end(), haystack.begin(), upper);
  std::string needle(pPattern.size(), '\0');
  std::transform(pPattern.begin(), pPattern.end(), needle.begin(), upper);

  std::string result;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = haystack.find(needle, pos)) != std::string::npos;
       pos = hit + needle.size()) {
    result.append(pText, pos, hit - pos);
    result += pReplacement;
  }
  result.append(pText, pos, std::string::npos);
  return result;
}

bool contains_ignore_case(const std::string& pText, std::string_view pPattern) {
  auto it = std::search(
      pText.begin(), pText.end(), pPattern.begin(), pPattern.end(),
      [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
  return it != pText.end();
}

std::string now_text(const char* pFormat) {
  return TDateUtils::FormatDateTime(pFormat, FileTimeToLocalDateTime(FileTimeNow()));
}

}  // namespace

std::string TSystem::UnsupportedOSNotice() {
  if (platform::os_version_supported(platform::os_version())) return {};
  return UnsupportedOSMessage(std::string(kProductName), platform::os_version().fDisplayName);
}

bool TSystem::IsWindowsServer() { return platform::os_version().fIsServer; }

std::string TSystem::UnsupportedOSMessage(const std::string& pProductName,
                                          const std::string& pOSName) {
  return "This version of " + pProductName + " does not support " + pOSName +
         ". Please use an older version.\r\n\r\nFor more information, please visit " +
         std::string(kSupportPages);
}

std::uint64_t TSystem::TickCount() { return platform::tick_count(); }

bool TSystem::IsAccessDeniedError(platform::ErrorCode pErrorCode) {
  switch (pErrorCode) {
    case 5:     // ERROR_ACCESS_DENIED
    case 53:    // ERROR_BAD_NETPATH
    case 64:    // ERROR_NETNAME_DELETED
    case 65:    // ERROR_NETWORK_ACCESS_DENIED
    case 1326:  // ERROR_LOGON_FAILURE
    case 1920:  // ERROR_CANT_ACCESS_FILE
      return true;
    default:
      return false;
  }
}

std::string TSystem::ExpandEnvironmentStrings(std::string_view pString) {
  // Environment variables first: a variable named DATE or TIME wins over the placeholder.
  std::string text = platform::expand_environment_variables(pString);
  text = replace_all_ignore_case(std::move(text), "%DATE%", now_text("yyyy-mm-dd"));
  text = replace_all_ignore_case(std::move(text), "%TIME%", now_text("hh-nn-ss"));
  if (contains_ignore_case(text, "%MYDOCUMENTS%"))
    text =
        replace_all_ignore_case(std::move(text), "%MYDOCUMENTS%", platform::my_documents_folder());
  return text;
}

void TSystem::Delay(std::uint32_t pMilliseconds, TProcessMessages pProcessMessages) {
  const std::uint64_t end = TickCount() + pMilliseconds;
  while (TickCount() < end) {
    platform::sleep_ms(5);
    if (IsMainThread()) DrainMainThreadQueue();
  }
}

std::string TSystem::GetExecutingFile() { return platform::executable_path(); }

std::string TSystem::GetExecutingDir() {
  std::string file = GetExecutingFile();
  std::size_t slash = file.rfind(platform::path_delimiter());
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool TSystem::RaiseOpenFileLimit() { return platform::RaiseOpenFileLimit().ok(); }

}  // namespace qor::sysutils
