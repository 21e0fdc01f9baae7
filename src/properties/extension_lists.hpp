#pragma once
// The file kinds that have a file version (executables and their kin), document properties
// (Office and similar documents) and an author, as wildcard lists over the whole path.
#include <string>

namespace qor::properties {

class TExtensionLists {
 public:
  static bool IsExecutable(const std::string& pPath);
  static bool IsDocument(const std::string& pPath);
  // The documents, mails, installers and executables.
  static bool HasAuthor(const std::string& pPath);
};

}  // namespace qor::properties
