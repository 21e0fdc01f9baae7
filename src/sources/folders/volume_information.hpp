#pragma once
// The volume information of one rooted path, asked of the system lazily, once per question.
// Only the sizes are asked again: the free space through a throttled background query.
#include <memory>
#include <string>

#include "sources/folders/volume_information_base.hpp"
#include "sysutils/update_aggregator.hpp"

namespace qor::enumerators {

class TVolumeInformation : public TVolumeInformationBase {
 public:
  // Raises EInvalidArgumentValue when pDrive is not rooted. Asks the system nothing.
  explicit TVolumeInformation(const std::string& pDrive);
  ~TVolumeInformation() override;

  std::int64_t ClusterSize() override;
  TDriveType DriveType() override;
  std::int64_t TotalSize() override;
  std::int64_t FreeSpace() override;
  bool IsReady() override;

  const std::string& Drive() const { return fDrive; }

  // A hung drive-type query gives up after this long.
  static constexpr int kDriveTypeTimeoutMs = 2000;
  static constexpr int kFreeSpaceUpdateIntervalMs = 2000;
  static constexpr int kFreeSpaceFirstWaitMs = 50;
  static constexpr std::int64_t kMaxClusterSize = 32 * 1024 * 1024;

  static bool IsRootedPath(const std::string& pPath);

 protected:
  void LoadVolumeInformation() override;

 private:
  static void QuerySizes(const std::string& pDrive, TVolumeSizes& pSizes);

  std::string fDrive;
  std::unique_ptr<sysutils::TUpdateAggregator> fFreeSpaceQuery;
};

}  // namespace qor::enumerators
