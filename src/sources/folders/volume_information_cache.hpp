#pragma once
// The process-wide cache of volume information objects, keyed by the path the caller
// passes (with a trailing delimiter). Entries live until the process ends.
#include <memory>
#include <string>

#include "sources/folders/volume_information_base.hpp"

namespace qor::enumerators {

class TVolumeInformationCache {
 public:
  // Never null. Raises EInvalidArgumentValue for an empty or unrooted path.
  static std::shared_ptr<IVolumeInformation> GetDriveInformation(const std::string& pPath);

  class TCache;
  // Created on first use; every thread gets the same instance.
  static std::shared_ptr<TCache> GetCacheInstance();
};

}  // namespace qor::enumerators
