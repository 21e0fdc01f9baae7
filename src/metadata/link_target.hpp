#pragma once
// Reparse tags and link targets of listed items: symbolic links (as stored, and resolved
// to a full path) and shell links (.lnk files).
#include <cstdint>
#include <string>

#include "platform/errors.hpp"

namespace qor::metadata {

inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
// "The file or directory is not a reparse point."
inline constexpr platform::ErrorCode kErrorNotAReparsePoint = 4390;

struct TLinkResolutionResult {
  std::string Destination;  // "" when there is none
  platform::ErrorCode ErrorCode = platform::kErrorSuccess;
};

// kReparseTagSymlink for a symbolic link, else 0 (also when the item cannot be read). The
// link itself is examined, never its target.
std::uint32_t GetReparseTag(const std::string& pPath);

// The target of a symbolic link as stored, or with pFollowShortcuts the target path of a
// shell link file (".lnk"). With pUseCache the answer is kept for the process and asked
// first. ErrorCode tells why there is no destination (kErrorNotAReparsePoint for an
// ordinary item).
TLinkResolutionResult ResolveLinkTarget(const std::string& pPath, bool pFollowShortcuts,
                                        bool pUseCache);

// The link-target cell: ResolveLinkTarget with shortcuts followed, without the cache.
std::string GetLinkTarget(const std::string& pPath);

// The full path an item leads to: a symbolic link's target made absolute against the link's
// folder (textually: "." and ".." resolved, further links not followed), a shell link's
// target, or otherwise pPath itself.
std::string GetEffectiveFullPath(const std::string& pPath);

}  // namespace qor::metadata
