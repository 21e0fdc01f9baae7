// Golden tests of portable devices on a machine without any: SHOWDEVICES says so, and a
// device path is an unknown argument. Under Wine, which has no portable-device service, the
// device list ends with the reason instead.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include "cli/cli_fixture.hpp"

namespace travanel_test {
namespace {

TEST(DevicesCliTest, ShowDevicesWithoutDevice) {
  // Alone it lists nothing else (not the current folder).
  auto r = run_travanel({"/SHOWDEVICES"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\xEF\xBB\xBFNo available device found.\r\n");
  EXPECT_TRUE(messages(r.err).empty()) << r.err;
}

TEST(DevicesCliTest, PathOfNoAttachedDevice) {
  struct {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"/NOTITLE", "mtp://MyPhone/Internal storage"},
       3,
       "ERRR [] Error 3: The system cannot find the path specified: mtp://MyPhone/Internal "
       "storage"},
      {{"This PC/MyPhone", "/NOTITLE"}, 87, "ERRR [] Invalid Parameter: This PC/MyPhone"},
  };
  for (const auto& c : cases) {
    auto r = run_travanel(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    auto lines = messages(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, c.message.size()), c.message);
  }
}

// The Windows build asks the system's Windows Portable Devices, which Wine does not have: the
// device list names the reason, a device path stays an unknown argument, nothing crashes.
TEST(DevicesCliTest, MissingSystemServiceEndsShowDevicesWithAClearError) {
  if (!under_wine()) GTEST_SKIP() << "the Windows build's device service";
  auto r = run_travanel({"/SHOWDEVICES"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(strip_bom(r.out), "");
  EXPECT_NE(r.err.find("Windows Portable Devices is needed for portable devices but cannot be "
                       "used (Class not registered)"),
            std::string::npos)
      << r.err;
  auto path = run_travanel({"/NOTITLE", "MyPhone"});
  EXPECT_EQ(path.exit_code, 3) << path.err;
  EXPECT_NE(path.err.find("Error 3: The system cannot find the path specified: MyPhone"),
            std::string::npos)
      << path.err;
}

// Hides libmtp in a private mount namespace (needs the right to create one, else skipped).
TEST(DevicesCliTest, MissingLibraryEndsShowDevicesWithAClearError) {
  void* mtp = dlopen("libmtp.so.9", RTLD_LAZY);
  ASSERT_NE(mtp, nullptr);
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(mtp, RTLD_DI_LINKMAP, &map), 0);
  const std::string hide = "mount --bind /dev/null " + sh_quote(map->l_name);
  if (run_shell("unshare -m sh -c " + sh_quote(hide + " && true")).exit_code != 0)
    GTEST_SKIP() << "no private mount namespace here";
  auto run = [&](const std::string& pArgs) {
    return run_shell("unshare -m sh -c " +
                     sh_quote(hide + " && TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + " " + pArgs));
  };
  auto r = run("/SHOWDEVICES");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("is needed for portable devices but cannot be loaded"), std::string::npos)
      << r.err;
  // A device path is then an unknown argument, as without a device.
  auto path = run("/NOTITLE MyPhone");
  EXPECT_EQ(path.exit_code, 3) << path.err;
  EXPECT_NE(path.err.find("Error 3: The system cannot find the path specified: MyPhone"),
            std::string::npos)
      << path.err;
}

}  // namespace
}  // namespace travanel_test
