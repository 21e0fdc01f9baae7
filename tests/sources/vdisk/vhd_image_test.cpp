#include "sources/vdisk/vhd_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "sysutils/exceptions.hpp"

namespace qor::enumerators::vdisk_test {
namespace {

class TBytes : public blockio::IBlockDevice {
 public:
  explicit TBytes(std::size_t pSize) : fBytes(pSize) {}
  bool ReadAt(std::uint64_t pOffset, std::span<std::uint8_t> pBuffer) override {
    if (pOffset > fBytes.size() || pBuffer.size() > fBytes.size() - pOffset) return false;
    std::memcpy(pBuffer.data(), fBytes.data() + pOffset, pBuffer.size());
    return true;
  }
  std::uint64_t Size() const override { return fBytes.size(); }
  void Put32(std::size_t pAt, std::uint32_t pValue) {
    for (int i = 0; i < 4; ++i) fBytes[pAt + i] = static_cast<std::uint8_t>(pValue >> (24 - 8 * i));
  }
  void Put64(std::size_t pAt, std::uint64_t pValue) {
    Put32(pAt, static_cast<std::uint32_t>(pValue >> 32));
    Put32(pAt + 4, static_cast<std::uint32_t>(pValue));
  }
  void Footer(std::size_t pAt, std::uint32_t pType, std::uint64_t pSize) {
    std::memcpy(&fBytes[pAt], "conectix", 8);
    Put64(pAt + 16, pType == 3 ? 512 : UINT64_MAX);
    Put64(pAt + 48, pSize);
    Put32(pAt + 60, pType);
  }
  std::vector<std::uint8_t> fBytes;
};

// A dynamic VHD of three 4 KiB blocks: the first allocated with its last four sectors marked
// unwritten, the second unallocated, the third pointing past the end of the file.
std::shared_ptr<TBytes> dynamic_image() {
  auto image = std::make_shared<TBytes>(2048 + 512 + 4096 + 512);
  image->Footer(0, 3, 3 * 4096);
  image->Footer(image->fBytes.size() - 512, 3, 3 * 4096);
  std::memcpy(&image->fBytes[512], "cxsparse", 8);
  image->Put64(512 + 16, 1536);
  image->Put32(512 + 28, 3);
  image->Put32(512 + 32, 4096);
  image->Put32(1536, 4);  // block 0 at sector 4: its bitmap, then its data
  image->Put32(1540, 0xFFFFFFFF);
  image->Put32(1544, 0x00FFFFFF);
  image->fBytes[2048] = 0xF0;
  std::memset(&image->fBytes[2560], 0xAB, 4096);
  return image;
}

TEST(VhdImageTest, DynamicBlocksBitmapsAndHoles) {
  TVhdImage vhd(dynamic_image());
  EXPECT_EQ(vhd.Size(), 3u * 4096);
  std::vector<std::uint8_t> bytes(2 * 4096, 0x11);
  // One read across both blocks, starting inside the written sectors.
  ASSERT_TRUE(vhd.ReadAt(0, bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], i < 2048 ? 0xAB : 0) << i;
  std::vector<std::uint8_t> piece(1000);
  ASSERT_TRUE(vhd.ReadAt(1500, piece));
  EXPECT_EQ(piece[0], 0xAB);
  EXPECT_EQ(piece[547], 0xAB);
  EXPECT_EQ(piece[548], 0);
  // The third block lies beyond the file; beyond the disk nothing is read.
  EXPECT_FALSE(vhd.ReadAt(2 * 4096, piece));
  EXPECT_FALSE(vhd.ReadAt(3 * 4096 - 10, piece));
}

TEST(VhdImageTest, FixedImagesAndOtherFiles) {
  auto fixed = std::make_shared<TBytes>(4096 + 512);
  std::memset(fixed->fBytes.data(), 0x5A, 4096);
  fixed->Footer(4096, 2, 4096);
  TVhdImage vhd(fixed);
  std::vector<std::uint8_t> bytes(4096);
  ASSERT_TRUE(vhd.ReadAt(0, bytes));
  EXPECT_EQ(bytes[4095], 0x5A);

  auto differencing = dynamic_image();
  differencing->Put32(differencing->fBytes.size() - 512 + 60, 4);
  differencing->Put32(60, 4);
  EXPECT_THROW(TVhdImage{differencing}, EOSError);
  EXPECT_THROW(TVhdImage{std::make_shared<TBytes>(100)}, EOSError);
  auto oversized = std::make_shared<TBytes>(4096 + 512);
  oversized->Footer(4096, 2, 1u << 20);  // more disk than file
  EXPECT_THROW(TVhdImage{oversized}, EOSError);
}

}  // namespace
}  // namespace qor::enumerators::vdisk_test
