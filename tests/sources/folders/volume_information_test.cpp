/*
 * Tests the parsing of the mount table, the mapping of file system types to drive types, and the
 * volume information classes, cache and drive helpers built on them. The parsing and lookup tests
 * run on a fixed mountinfo text, so their results do not depend on the host. The later tests ask
 * the running system about /, a temporary folder and /dev/shm, and compare against statvfs; they
 * skip where no tmpfs is mounted. Free space is answered directly off the main thread and in the
 * background on it, so one test marks the main thread and another asks from a second thread.
 */
#include "sources/folders/volume_information.hpp"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <thread>

#include "sysutils/exceptions.hpp"
#include "sources/folders/drive.hpp"
#include "sources/folders/volume_information_cache.hpp"
#include "platform/volumes.hpp"
#include "support/test_support.hpp"
#include "sysutils/main_thread.hpp"

namespace qor::enumerators {
namespace {

using platform::MountInfo;

// Each line holds ids, the device as major:minor, a root, the mount point and options, then
// optional fields up to a lone dash, then the type, source and super options. A space is escaped
// as \040, /mnt/data/share is mounted twice, and one line is malformed.
constexpr const char* kSampleMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
    "25 23 0:23 / /dev/shm rw,relatime shared:5 - tmpfs tmpfs rw,size=24683572k\n"
    "40 27 8:17 / /mnt/data rw master:1 propagation_from:2 - xfs /dev/sdb1 rw\n"
    "41 40 0:50 / /mnt/data/share rw - nfs4 srv:/export rw\n"
    "42 27 8:33 / /mnt/my\\040disk rw - vfat /dev/sdc1 rw\n"
    "43 40 0:51 / /mnt/data/share rw - cifs //srv/share rw\n"
    "garbage line\n"
    "44 27 7:0 / /media/cd ro - iso9660 /dev/loop0 ro\n";

TEST(MountInfoTest, ParsesFieldsAndEscapes) {
  auto mounts = platform::parse_mountinfo(kSampleMountInfo);
  // Eight entries from nine lines: the garbage line is dropped, and both share mounts are kept in
  // file order.
  ASSERT_EQ(mounts.size(), 8u);
  EXPECT_EQ(mounts[2].mount_point, "/dev/shm");
  EXPECT_EQ(mounts[2].fs_type, "tmpfs");
  EXPECT_EQ(mounts[3].fs_type, "xfs");  // optional fields before the dash are skipped
  EXPECT_EQ(mounts[3].source, "/dev/sdb1");
  // The device field 8:17 splits into major 8 and minor 17.
  EXPECT_EQ(mounts[3].dev_major, 8u);
  EXPECT_EQ(mounts[3].dev_minor, 17u);
  // The \040 escape in the mount point is decoded to a space.
  EXPECT_EQ(mounts[5].mount_point, "/mnt/my disk");
}

TEST(MountInfoTest, LongestMountPointPrefixWins) {
  auto mounts = platform::parse_mountinfo(kSampleMountInfo);
  struct {
    const char* path;
    const char* mount_point;
    const char* fs_type;
  } cases[] = {
      {"/", "/", "ext4"},
      {"/home/user/file", "/", "ext4"},
      {"/dev/shm", "/dev/shm", "tmpfs"},
      {"/dev/shm/", "/dev/shm", "tmpfs"},
      {"/dev/shmem/x", "/", "ext4"},  // prefixes only count on component boundaries
      {"/mnt/data/x/y", "/mnt/data", "xfs"},
      {"/mnt/data/share/doc", "/mnt/data/share", "cifs"},  // the mount on top
      {"/mnt/my disk/a", "/mnt/my disk", "vfat"},
      {"/media/cd", "/media/cd", "iso9660"},
  };
  // For each path, the mount whose point is the longest component-wise prefix is chosen. Of the
  // two mounts on /mnt/data/share, the later line, cifs, wins.
  for (const auto& c : cases) {
    auto mount = platform::find_mount(mounts, c.path);
    ASSERT_TRUE(mount.has_value()) << c.path;
    EXPECT_EQ(mount->mount_point, c.mount_point) << c.path;
    EXPECT_EQ(mount->fs_type, c.fs_type) << c.path;
  }
  // A relative path matches no mount rather than falling back to /, and an empty table matches
  // nothing.
  EXPECT_FALSE(platform::find_mount(mounts, "relative/path").has_value());
  EXPECT_FALSE(platform::find_mount({}, "/x").has_value());
}

TEST(DriveTypeTest, FileSystemTypesMapToDriveTypes) {
  struct {
    const char* fs_type;
    bool on_block_device;
    bool removable;
    std::uint32_t expected;
  } cases[] = {
      {"nfs", false, false, platform::kDriveRemote},
      {"nfs4", false, false, platform::kDriveRemote},
      {"cifs", false, false, platform::kDriveRemote},
      {"smb3", false, false, platform::kDriveRemote},
      {"9p", false, false, platform::kDriveRemote},
      {"fuse.sshfs", false, false, platform::kDriveRemote},
      {"davfs", false, false, platform::kDriveRemote},
      {"ceph", false, false, platform::kDriveRemote},
      {"afs", false, false, platform::kDriveRemote},
      {"glusterfs", false, false, platform::kDriveRemote},
      {"iso9660", true, true, platform::kDriveCdRom},
      {"udf", true, false, platform::kDriveCdRom},
      {"tmpfs", false, false, platform::kDriveRamDisk},
      {"ramfs", false, false, platform::kDriveRamDisk},
      {"vfat", true, true, platform::kDriveRemovable},
      {"ext4", true, false, platform::kDriveFixed},
      {"btrfs", true, false, platform::kDriveFixed},
      {"overlay", false, false, platform::kDriveUnknown},
      {"proc", false, false, platform::kDriveUnknown},
  };
  // The result depends on the type name, whether a block device backs it, and the removable flag.
  // vfat on a removable device gives removable, ext4 on a fixed one gives fixed, and udf gives
  // CD-ROM even when not removable.
  for (const auto& c : cases)
    EXPECT_EQ(platform::drive_type_for(c.fs_type, c.on_block_device, c.removable), c.expected)
        << c.fs_type;
  EXPECT_EQ(DriveTypeFromOrdinal(platform::kDriveRamDisk), TDriveType::dtRamDisk);
  // An ordinal that maps to no drive type, such as 99, becomes dtUnknown.
  EXPECT_EQ(DriveTypeFromOrdinal(99), TDriveType::dtUnknown);
}

TEST(VolumeInformationBaseTest, PresetsAndDefaults) {
  TVolumeInformationBase preset(100, 50, "NTFS", "Data", 4096);
  EXPECT_EQ(preset.TotalSize(), 100);
  EXPECT_EQ(preset.FreeSpace(), 50);
  EXPECT_EQ(preset.FileSystem(), "NTFS");
  EXPECT_EQ(preset.VolumeName(), "Data");
  EXPECT_EQ(preset.ClusterSize(), 4096);
  // The preset constructor sets no drive type, yet the volume counts as ready.
  EXPECT_EQ(preset.DriveType(), TDriveType::dtUnknown);
  EXPECT_TRUE(preset.IsReady());

  // A default-constructed volume reports zeros and empty strings, and folders occupy no space.
  TVolumeInformationBase empty;
  EXPECT_EQ(empty.TotalSize(), 0);
  EXPECT_EQ(empty.FreeSpace(), 0);
  EXPECT_EQ(empty.FileSystem(), "");
  EXPECT_EQ(empty.VolumeSerialNumber(), 0u);
  EXPECT_FALSE(empty.FoldersOccupySpace());
  EXPECT_EQ(TVolumeInformationBase(0, 0, "", "", 512).ClusterSize(), 512);
  // A given cluster size is kept, but kVolumeNullValue is replaced by 4096.
  EXPECT_EQ(TVolumeInformationBase(0, 0, "", "", kVolumeNullValue).ClusterSize(), 4096);
}

TEST(VolumeInformationTest, RootVolumeAnswersFromTheSystem) {
  auto mount = platform::mount_of_path("/");
  ASSERT_TRUE(mount.ok());
  struct statvfs st {};
  ASSERT_EQ(::statvfs("/", &st), 0);

  TVolumeInformation info("/");
  EXPECT_EQ(info.FileSystem(), mount->fs_type);
  // The serial number is statvfs's f_fsid cut to 32 bits.
  EXPECT_EQ(info.VolumeSerialNumber(), static_cast<std::uint32_t>(st.f_fsid));
  std::int64_t expected_cluster = static_cast<std::int64_t>(st.f_frsize);
  // Mirrors the rule for cluster sizes: f_frsize is used unless it is zero or less or above
  // kMaxClusterSize, in which case 4096 is used.
  if (expected_cluster <= 0 || expected_cluster > TVolumeInformation::kMaxClusterSize)
    expected_cluster = 4096;
  EXPECT_EQ(info.ClusterSize(), expected_cluster);
  EXPECT_GT(info.TotalSize(), 0);
  EXPECT_EQ(info.DriveType(), DriveTypeFromOrdinal(platform::get_drive_type("/")));
  EXPECT_TRUE(info.IsReady());

  // Off the main thread the free space is asked at once.
  std::int64_t free_space = kVolumeNullValue;
  // The thread is joined at once, so free_space is read only after the thread has written it.
  std::thread([&] { free_space = info.FreeSpace(); }).join();
  EXPECT_GE(free_space, 0);
  EXPECT_LE(free_space, info.TotalSize());
}

TEST(VolumeInformationTest, MissingFolderFallsBackToItsVolume) {
  travanel_test::TempDir tmp;
  // A missing folder reports the same file system and serial number as an existing folder of the
  // same volume.
  TVolumeInformation missing(tmp / "no/such/folder/");
  TVolumeInformation existing(tmp.path() + "/");
  EXPECT_EQ(missing.FileSystem(), existing.FileSystem());
  EXPECT_EQ(missing.VolumeSerialNumber(), existing.VolumeSerialNumber());
}

TEST(VolumeInformationTest, TmpfsFolderIsARamDisk) {
  auto mount = platform::mount_of_path("/dev/shm");
  // Skips unless tmpfs is mounted exactly on /dev/shm.
  if (!mount.ok() || mount->fs_type != "tmpfs" || mount->mount_point != "/dev/shm")
    GTEST_SKIP() << "no tmpfs mounted on /dev/shm";
  TVolumeInformation info("/dev/shm/");
  EXPECT_EQ(info.FileSystem(), "tmpfs");
  EXPECT_EQ(info.DriveType(), TDriveType::dtRamDisk);
  // On tmpfs, folders occupy no space and the volume has no name.
  EXPECT_FALSE(info.FoldersOccupySpace());
  EXPECT_EQ(info.VolumeName(), "");
  EXPECT_GT(info.ClusterSize(), 0);
  EXPECT_EQ(TDrive::DriveTypeOf("/dev/shm"), TDriveType::dtRamDisk);
  EXPECT_TRUE(TDrive::IsLocalDrive("/dev/shm", true));
}

TEST(VolumeInformationTest, FreeSpaceOnTheMainThreadComesFromTheBackground) {
  // Marking this thread as the main one sends FreeSpace to the background.
  sysutils::MarkMainThread();
  TVolumeInformation info("/");
  std::int64_t first = info.FreeSpace();  // the null value or an answer within 50 ms
  EXPECT_TRUE(first == kVolumeNullValue || first >= 0);
  std::int64_t later = kVolumeNullValue;
  // Polls at most 200 more times until the background answer arrives, so a lost answer fails the
  // test instead of hanging it.
  for (int i = 0; i < 200 && later == kVolumeNullValue; ++i) later = info.FreeSpace();
  EXPECT_GE(later, 0);
}

TEST(VolumeInformationTest, UnrootedPathRaises) {
  try {
    TVolumeInformation info("Data/");
    FAIL() << "no exception";
  } catch (const EInvalidArgumentValue& e) {
    EXPECT_STREQ(e.what(),
                 "The parameter pDrive of TVolumeInformation.Create must be an absolute path, but "
                 "was: Data/");
  }
  // Slash-rooted, URL and UNC forms count as rooted; a relative path does not.
  EXPECT_TRUE(TVolumeInformation::IsRootedPath("/x"));
  EXPECT_TRUE(TVolumeInformation::IsRootedPath("https://host/dav/"));
  EXPECT_TRUE(TVolumeInformation::IsRootedPath("\\\\server\\share\\"));
  EXPECT_FALSE(TVolumeInformation::IsRootedPath("x/y"));
}

TEST(VolumeInformationCacheTest, SameObjectWithAndWithoutTrailingDelimiter) {
  travanel_test::TempDir tmp;
  // The cache treats a path with and without a trailing delimiter as one key and returns the same
  // object.
  auto a = TVolumeInformationCache::GetDriveInformation(tmp.path());
  auto b = TVolumeInformationCache::GetDriveInformation(tmp.path() + "/");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Linux names are case-sensitive: another spelling is another folder.
  auto upper = TVolumeInformationCache::GetDriveInformation(tmp.path() + "/UPPER");
  auto lower = TVolumeInformationCache::GetDriveInformation(tmp.path() + "/upper");
  EXPECT_NE(upper, lower);
  // Every call to GetCacheInstance returns the same cache object.
  EXPECT_EQ(TVolumeInformationCache::GetCacheInstance(),
            TVolumeInformationCache::GetCacheInstance());
}

TEST(VolumeInformationCacheTest, ConcurrentFirstUseGivesOneCache) {
  std::vector<std::shared_ptr<TVolumeInformationCache::TCache>> seen(8);
  std::vector<std::thread> threads;
  // Eight threads ask for the cache at once; all must receive the same object.
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = TVolumeInformationCache::GetCacheInstance(); });
  for (auto& t : threads) t.join();
  for (const auto& cache : seen) EXPECT_EQ(cache, seen.front());
}

TEST(VolumeInformationCacheTest, BadPathsRaiseWithTheirMessages) {
  struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"", "The path given to TVolumeInformationCache.GetDriveInformation() must not be empty"},
      {"Data",
       "The parameter pDrive of TVolumeInformation.Create must be an absolute path, but was: "
       "Data/"},
  };
  // An empty path is refused by the cache with its own message. "Data" gets a delimiter appended
  // before it reaches TVolumeInformation, whose message then shows "Data/".
  for (const auto& c : cases) {
    try {
      TVolumeInformationCache::GetDriveInformation(c.path);
      ADD_FAILURE() << "no exception for '" << c.path << "'";
    } catch (const EInvalidArgumentValue& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(DriveTest, LocalDrives) {
  travanel_test::TempDir tmp;
  // Only a volume root counts as a local drive: a plain folder, an empty path, a drive letter and
  // a UNC share do not.
  EXPECT_TRUE(TDrive::IsLocalDrive("/", false));
  EXPECT_FALSE(TDrive::IsLocalDrive(tmp.path(), false));  // a folder, not a volume root
  EXPECT_FALSE(TDrive::IsLocalDrive("", false));
  EXPECT_FALSE(TDrive::IsLocalDrive("C:", false));  // no drive letters here
  EXPECT_FALSE(TDrive::IsLocalDrive("\\\\server\\share", false));
}

TEST(DriveTest, IsReady) {
  travanel_test::TempDir tmp;
  // IsReady returns 0 for a ready path.
  EXPECT_EQ(TDrive::IsReady("/", false), 0u);
  EXPECT_EQ(TDrive::IsReady(tmp.path(), false), 0u);
  EXPECT_EQ(TDrive::IsReady("\\\\server", true), 0u);  // a server path is always ready
  // Shadow-copy paths, in both the device form and the @GMT snapshot form, give 0 for an
  // administrator and 5 otherwise.
  std::uint32_t shadow_expected = platform::user_is_admin() ? 0u : 5u;
  EXPECT_EQ(TDrive::IsReady("\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy3\\x", false),
            shadow_expected);
  EXPECT_EQ(TDrive::IsReady("/x/@GMT-2020.01.01-00.00.00", false), shadow_expected);
  try {
    // An empty path raises rather than returning a code.
    TDrive::IsReady("", false);
    FAIL() << "no exception";
  } catch (const EInvalidArgumentValue& e) {
    EXPECT_STREQ(e.what(), "The parameter pPath of TDrive.IsReady() must not be empty.");
  }
}

}  // namespace
}  // namespace qor::enumerators
