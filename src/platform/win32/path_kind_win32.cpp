/*
 * Classifies a path as missing, folder or file from its attributes; an empty path or a failed
 * lookup counts as missing.
 */
#include "platform/path_kind.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {

TPathKind path_kind(const std::string& pPath) {
  if (pPath.empty()) return TPathKind::pkMissing;
  DWORD attributes = GetFileAttributesW(win32::long_path(pPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::pkMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TPathKind::pkFolder : TPathKind::pkFile;
}

}  // namespace qor::platform
