/*
 * Classifies a path as missing, a folder or a file using stat, which follows symbolic links.
 */
#include <sys/stat.h>

#include "platform/path_kind.hpp"

namespace qor::platform {

TPathKind path_kind(const std::string& pPath) {
  struct stat st {};
  if (pPath.empty() || ::stat(pPath.c_str(), &st) != 0) return TPathKind::pkMissing;
  return S_ISDIR(st.st_mode) ? TPathKind::pkFolder : TPathKind::pkFile;
}

}  // namespace qor::platform
