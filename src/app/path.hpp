#pragma once
// Canonical form of a path argument: the form every root is listed and titled with.
#include <string>
#include <string_view>

namespace qor::app {

class TPath {
 public:
  // pPath made absolute against the current folder, "." and ".." resolved textually
  // (symbolic links are not followed, so the title names what the user typed). A URL
  // keeps its scheme and host; only its "." and ".." parts go.
  static std::string MakeCanonic(std::string_view pPath);
  // The same against a given base folder; pure, for callers and tests that know it.
  static std::string MakeCanonic(std::string_view pPath, std::string_view pBaseFolder);

  static bool IsUrl(std::string_view pPath);
};

}  // namespace qor::app
