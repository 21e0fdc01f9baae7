#include "sysutils/system.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/system.hpp"
#include "support/test_support.hpp"
#include "sysutils/main_thread.hpp"

namespace qor::sysutils {
namespace {

// Sets or removes an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* pName, std::optional<std::string> pValue) : fName(pName) {
    if (const char* old = getenv(pName)) fOld = old;
    if (pValue)
      setenv(pName, pValue->c_str(), 1);
    else
      unsetenv(pName);
  }
  ~ScopedEnv() {
    if (fOld)
      setenv(fName, fOld->c_str(), 1);
    else
      unsetenv(fName);
  }

 private:
  const char* fName;
  std::optional<std::string> fOld;
};

bool is_date(const std::string& s) {
  return s.size() == 10 && s[4] == '-' && s[7] == '-' && isdigit(s[0]) && isdigit(s[5]) &&
         isdigit(s[9]);
}

std::string local_date_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

TEST(SystemExpandEnvironmentStrings, VariablesAndPlaceholders) {
  ScopedEnv temp("TRAVANEL_T_TEMP", "/tmp/x");
  ScopedEnv empty("TRAVANEL_T_EMPTY", "");
  ScopedEnv missing("TRAVANEL_T_MISSING", std::nullopt);
  const struct {
    const char* fInput;
    const char* fExpected;
  } cases[] = {
      {"", ""},
      {"no percent signs here", "no percent signs here"},
      {"%TRAVANEL_T_TEMP%/a", "/tmp/x/a"},
      {"a%TRAVANEL_T_EMPTY%b", "ab"},
      {"%TRAVANEL_T_MISSING%", "%TRAVANEL_T_MISSING%"},
      {"%TRAVANEL_T_MISSING%TRAVANEL_T_TEMP%", "%TRAVANEL_T_MISSING/tmp/x"},
      {"100% sure", "100% sure"},
      {"%%", "%%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TSystem::ExpandEnvironmentStrings(c.fInput), c.fExpected) << c.fInput;
}

TEST(SystemExpandEnvironmentStrings, DateTimeAndDocuments) {
  ScopedEnv temp("TRAVANEL_T_TEMP", "/tmp/x");
  ScopedEnv date("DATE", std::nullopt);
  ScopedEnv time("TIME", std::nullopt);
  ScopedEnv docs("XDG_DOCUMENTS_DIR", "/home/u/Docs");

  std::string expanded = TSystem::ExpandEnvironmentStrings("%TRAVANEL_T_TEMP%/%date%");
  ASSERT_EQ(expanded.substr(0, 7), "/tmp/x/");
  EXPECT_TRUE(is_date(expanded.substr(7))) << expanded;
  // Around midnight the day may change between the two readings.
  std::string before = local_date_now();
  std::string d = TSystem::ExpandEnvironmentStrings("%DATE%");
  EXPECT_TRUE(d == before || d == local_date_now()) << d;

  std::string t = TSystem::ExpandEnvironmentStrings("%Time%");
  ASSERT_EQ(t.size(), 8u) << t;
  EXPECT_EQ(t[2], '-');
  EXPECT_EQ(t[5], '-');
  EXPECT_LE(std::stoi(t.substr(0, 2)), 23);

  EXPECT_EQ(TSystem::ExpandEnvironmentStrings("%MyDocuments%/a;%MYDOCUMENTS%"),
            "/home/u/Docs/a;/home/u/Docs");
}

TEST(SystemExpandEnvironmentStrings, EnvironmentVariableWinsOverPlaceholder) {
  ScopedEnv date("DATE", "today");
  EXPECT_EQ(TSystem::ExpandEnvironmentStrings("%DATE%"), "today");
}

TEST(SystemDocumentsFolder, FallsBackToUserDirsThenHome) {
  travanel_test::TempDir home;
  ScopedEnv xdg("XDG_DOCUMENTS_DIR", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv h("HOME", home.path());
  EXPECT_EQ(platform::my_documents_folder(), home.path() + "/Documents");

  home.write(".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(platform::my_documents_folder(), home.path() + "/Dokumente");

  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(TSystem::ExpandEnvironmentStrings("[%MYDOCUMENTS%]"), "[]");
}

TEST(SystemAccessDenied, CodeSet) {
  const struct {
    platform::ErrorCode fCode;
    bool fDenied;
  } cases[] = {{5, true},    {53, true}, {64, true}, {65, true},  {1326, true},
               {1920, true}, {0, false}, {2, false}, {32, false}, {1921, false}};
  for (const auto& c : cases)
    EXPECT_EQ(TSystem::IsAccessDeniedError(c.fCode), c.fDenied) << c.fCode;
}

TEST(SystemVersion, MinimumKernelIsOneWithStatx) {
  const struct {
    int fMajor, fMinor;
    bool fSupported;
  } cases[] = {{3, 19, false}, {4, 10, false}, {4, 11, true},
               {4, 19, true},  {5, 0, true},   {6, 8, true}};
  for (const auto& c : cases) {
    platform::TOSVersion v;
    v.fMajor = c.fMajor;
    v.fMinor = c.fMinor;
    EXPECT_EQ(platform::os_version_supported(v), c.fSupported) << c.fMajor << "." << c.fMinor;
  }
  // Whatever runs these tests has statx.
  EXPECT_EQ(TSystem::UnsupportedOSNotice(), "");
  EXPECT_FALSE(TSystem::IsWindowsServer());
  EXPECT_FALSE(platform::os_version().fDisplayName.empty());
}

TEST(SystemVersion, UnsupportedMessage) {
  EXPECT_EQ(TSystem::UnsupportedOSMessage("Travanel", "Linux 4.9.0"),
            "This version of Travanel does not support Linux 4.9.0. Please use an older "
            "version.\r\n\r\nFor more information, please visit the Travanel product pages");
}

TEST(SystemExecutable, PathAndFolder) {
  std::string file = TSystem::GetExecutingFile();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front(), '/');
  EXPECT_NE(file.find("tests_sysutils"), std::string::npos);
  std::string dir = TSystem::GetExecutingDir();
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(file.substr(0, dir.size()), dir);
}

TEST(SystemTickCount, MovesForward) {
  std::uint64_t a = TSystem::TickCount();
  TSystem::Delay(20);
  EXPECT_GE(TSystem::TickCount(), a + 20);
  // A zero delay returns at once.
  TSystem::Delay(0, TSystem::TProcessMessages::pmNoMessages);
}

TEST(SystemDelay, RunsCallsPostedByOtherThreads) {
  MarkMainThread();
  std::atomic<bool> ran{false};
  std::thread worker([&] { PostToMainThread([&] { ran = true; }); });
  worker.join();
  EXPECT_FALSE(ran);
  TSystem::Delay(10);
  EXPECT_TRUE(ran);
}

TEST(SystemOpenFileLimit, SoftLimitReachesHardLimit) {
  ASSERT_TRUE(TSystem::RaiseOpenFileLimit());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
  }
}

TEST(SystemThreadWaits, ASleepCountsAsAWaitOfThisThreadOnly) {
  // The read-ahead tells a device that makes readers wait by this count.
  std::optional<std::uint64_t> other_before, other_after;
  std::atomic<bool> slept{false};
  std::thread other([&] {
    other_before = platform::ThreadWaitCount();
    while (!slept.load()) {
    }
    other_after = platform::ThreadWaitCount();
  });
  const auto before = platform::ThreadWaitCount();
  if (!before) {
    slept = true;
    other.join();
    GTEST_SKIP() << "this system keeps no count of a thread's waits";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto after = platform::ThreadWaitCount();
  slept = true;
  other.join();
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(*after, *before);
  // The spinning thread was never put to sleep (preemption is not a wait).
  ASSERT_TRUE(other_before && other_after);
  EXPECT_EQ(*other_after, *other_before);
}

}  // namespace
}  // namespace qor::sysutils
