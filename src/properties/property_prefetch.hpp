#pragma once
// Reads the properties of the next files of a folder on worker threads while the walk is
// still at an earlier one. The walk asks for one file after another in the order the folder
// lists them; when a file is asked for, the files after it in that order are handed to the
// workers, a bounded number at a time, and their values wait until asked for. A file asked
// for out of that order is read at once. The values are the same either way; only the time
// they take differs.
#include <functional>
#include <string>

#include "properties/property_values.hpp"

namespace qor::properties {

class TPropertyPrefetch {
 public:
  // Reads a file's values (on any thread); pWanted tells the files it reads anything of.
  using TRead = std::function<TPropertyValues(const std::string& pPath)>;
  using TWanted = std::function<bool(const std::string& pName)>;

  // The values of pPath: read ahead, or read now by pRead.
  static TPropertyValues Values(const std::string& pPath, const TRead& pRead,
                                const TWanted& pWanted);
  // Lets the reads in progress finish and starts no more (before the process ends, so no
  // worker is inside a library being unloaded). Idempotent.
  static void Stop();
  // Files read ahead of the walk at most.
  static constexpr std::size_t kWindow = 16;
};

}  // namespace qor::properties
