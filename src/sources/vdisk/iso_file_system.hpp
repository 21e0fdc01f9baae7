#pragma once
// Our own reader of ISO 9660 images: the primary tree with Rock Ridge (names continued in
// continuation areas, symbolic links, POSIX times, relocated folders), else the Joliet tree,
// else the plain names; the hidden flag of the directory record; files of several extents
// (over 4 GiB) as one file. Every block number and length taken from the image is checked
// against the image before it is read.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "blockio/block_device.hpp"
#include "sources/vdisk/vdisk_file_system.hpp"

namespace qor::enumerators {

class TIsoFileSystem : public IVDiskFileSystem {
 public:
  static constexpr std::uint64_t kBlockSize = 2048;

  // Reads the volume descriptors; raises EOSError 13 (the data is invalid) when the image
  // holds no ISO 9660 file system, 1117 when it cannot be read.
  explicit TIsoFileSystem(std::shared_ptr<blockio::IBlockDevice> pImage);

  TVDiskEntry Root() override;
  std::vector<TVDiskEntry> ReadFolder(const TVDiskEntry& pFolder,
                                      const std::string& pPath) override;
  std::shared_ptr<IReadStream> OpenContent(const TVDiskEntry& pFile) override;

  // The (block, length) pieces of a file's content.
  using TExtents = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

 private:
  enum class TTree { ttRockRidge, ttJoliet, ttPlain };
  struct TRecord;

  bool ReadBlocks(std::uint64_t pBlock, std::uint64_t pLength, std::vector<std::uint8_t>& pBytes);
  // The Rock Ridge fields of a record's system use area, continuation areas included.
  void ReadSystemUse(const std::uint8_t* pArea, std::size_t pLength, TRecord& pRecord);
  std::vector<TRecord> ReadRecords(std::uint64_t pBlock);

  std::shared_ptr<blockio::IBlockDevice> fImage;
  TTree fTree = TTree::ttPlain;
  std::uint64_t fRootBlock = 0;
  std::size_t fSkip = 0;  // bytes before the Rock Ridge entries of each system use area
  std::mutex fLock;
  std::map<std::uint64_t, TExtents> fExtents;  // files of several extents, by the first block
};

}  // namespace qor::enumerators
