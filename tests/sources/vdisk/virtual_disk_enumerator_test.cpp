/*
 * Checks how TVirtualDiskEnumerator claims paths, that the source factory hands image files to it
 * and reports an unreadable image on the first Next, and how VDiskTimeFromFields turns date fields
 * into file times or into no time.
 */
#include "sources/vdisk/virtual_disk_enumerator.hpp"

#include <gtest/gtest.h>

#include "sources/sources.hpp"
#include "sources/vdisk/vdisk_times.hpp"
#include "support/test_support.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators::vdisk_test {
namespace {

TEST(VirtualDiskEnumeratorTest, ClaimsImageFilesByExtensionOnly) {
  travanel_test::TempDir tmp;
  tmp.write("a.iso", "x");
  tmp.mkdir("folder.vhd");
  struct {
    std::string path;
    bool claimed;
    std::string path_after;
  } cases[] = {
      {tmp / "a.iso", true, tmp / "a.iso"},
      {tmp / "a.iso/", true, tmp / "a.iso"},
      {tmp / "Disk.VHDX", true, tmp / "Disk.VHDX"},  // missing: fails at the first Next
      {tmp / "disk.Vhd", true, tmp / "disk.Vhd"},
      {tmp / "folder.vhd/", false, tmp / "folder.vhd/"},  // not claimed: left as given
      {tmp / "image.img", false, tmp / "image.img"},
      {tmp / "a.iso.txt", false, tmp / "a.iso.txt"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    // CreateForPath may rewrite the path it is given: a claimed path loses its trailing slash,
    // while an unclaimed one stays as passed. Extensions match in any letter case, and a file that
    // does not exist is still claimed.
    auto enumerator =
        TVirtualDiskEnumerator::CreateForPath(path, THierarchicalEnumeratorOptions::Empty());
    EXPECT_EQ(enumerator != nullptr, c.claimed) << c.path;
    EXPECT_EQ(path, c.path_after);
  }
}

TEST(VirtualDiskEnumeratorTest, RegistersWithTheFactoryAndReportsUnreadableImages) {
  sources::RegisterSources();
  travanel_test::TempDir tmp;
  std::string image = tmp.write("broken.iso", "no image");
  auto enumerator = THierarchicalEnumeratorFactory::CreateForPath(
      image, THierarchicalEnumeratorOptions::Empty(), true);
  auto* disk = dynamic_cast<TVirtualDiskEnumerator*>(enumerator.get());
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->ProtocolPrefix(), "vdisk:");
  try {
    // Creating the enumerator does not read the image. The failure comes only with Next, and its
    // message ends with the image path.
    enumerator->Next();
    FAIL() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open virtual disk. The data is invalid: " + image);
  }
}

TEST(VirtualDiskTimesTest, FieldsBecomeFileTimes) {
  struct {
    int year, month, day, hour, minute, second;
    std::int64_t ticks, offset;
    std::int64_t unix_seconds;  // -1: no date
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0, 0, 0},
      {2024, 3, 1, 12, 0, 1, 0, 0, 1709294401},
      {2024, 3, 1, 13, 0, 1, 0, 3600, 1709294401},  // one hour east of UTC
      {2000, 2, 29, 23, 59, 59, 0, 0, 951868799},
      {2024, 13, 1, 0, 0, 0, 0, 0, -1},
      {1600, 1, 1, 0, 0, 0, 0, 0, -1},
      {2024, 1, 1, 24, 0, 0, 0, 0, -1},
  };
  for (const auto& c : cases) {
    auto time =
        VDiskTimeFromFields(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ticks, c.offset);
    if (c.unix_seconds < 0)
      EXPECT_TRUE(time.IsEmpty()) << c.year << "-" << c.month;
    else
      EXPECT_EQ(time.ToUnixSeconds(), c.unix_seconds) << c.year << "-" << c.month;
  }
}

}  // namespace
}  // namespace qor::enumerators::vdisk_test
