#pragma once
// Owner of a file: security identifiers and account names. Unix accounts are named by the
// SIDs "S-1-22-1-<uid>" (users) and "S-1-22-2-<gid>" (groups).
#include <cstdint>
#include <string>

#include "platform/errors.hpp"

namespace qor::metadata {

struct TLogonName {
  std::string Name;
  std::string Domain;
  bool IsGroup = false;
};

enum class TUsernameFormat {
  unfUsernameOnly,
  unfUserAndDomainName,
  unfFullName,
  unfUserAndFullName
};

// The process-wide format of account names; unfUsernameOnly unless changed.
TUsernameFormat UsernameFormat();
void SetUsernameFormat(TUsernameFormat pFormat);

// A TLogonName as text in the given format.
std::string LogonNameToText(const TLogonName& pName, TUsernameFormat pFormat);
inline std::string LogonNameToText(const TLogonName& pName) {
  return LogonNameToText(pName, UsernameFormat());
}

std::string UserSid(std::uint32_t pUid);
std::string GroupSid(std::uint32_t pGid);
inline constexpr const char* kEveryoneSid = "S-1-1-0";

// The canonical form of a SID text ("S-1-5-32-544"), or "" when the text is no SID.
std::string SidFromString(const std::string& pText);

class TSID2Username {
 public:
  // The account of a SID, cached for the process. An unknown uid or gid gives its decimal
  // number; another unresolvable SID its text. An empty SID raises EInvalidArgumentValue.
  static TLogonName GetLogonName(const std::string& pSid, const std::string& pPath = "");
};

// The owner's SID of a path, or the error code of reading it.
platform::Result<std::string> GetOwnerSid(const std::string& pPath);
// The owner's account name; raises EOSError with the path on failure.
std::string GetOwnerName(const std::string& pPath);
// The owner cell: the name, or "Error: " and the error's text.
std::string GetOwnerText(const std::string& pPath);
// The owner's SID, or "" when it cannot be read.
std::string GetOwnerSidText(const std::string& pPath);

}  // namespace qor::metadata
