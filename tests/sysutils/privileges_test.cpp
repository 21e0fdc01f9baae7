#include "sysutils/privileges.hpp"

#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace qor::sysutils {
namespace {

bool permitted(cap_value_t pCap) {
  cap_t caps = cap_get_proc();
  cap_flag_value_t v = CAP_CLEAR;
  cap_get_flag(caps, pCap, CAP_PERMITTED, &v);
  cap_free(caps);
  return v == CAP_SET;
}

bool effective(cap_value_t pCap) {
  cap_t caps = cap_get_proc();
  cap_flag_value_t v = CAP_CLEAR;
  cap_get_flag(caps, pCap, CAP_EFFECTIVE, &v);
  cap_free(caps);
  return v == CAP_SET;
}

TEST(Privilege, NamesMapToCapabilities) {
  const struct {
    const char* fName;
    cap_value_t fCap;
  } cases[] = {{"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
               {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
               {"SeTakeOwnershipPrivilege", CAP_FOWNER},
               {"SeSecurityPrivilege", CAP_SYS_ADMIN}};
  for (const auto& c : cases) {
    EXPECT_EQ(TPrivilege::GetPrivilege(c.fName), permitted(c.fCap)) << c.fName;
    if (permitted(c.fCap)) {
      EXPECT_TRUE(effective(c.fCap)) << c.fName;
    }
  }
  if (geteuid() == 0 && permitted(CAP_DAC_READ_SEARCH)) {
    EXPECT_TRUE(TPrivilege::GetPrivilege("SeBackupPrivilege"));
  }
}

TEST(Privilege, UnknownNameFails) {
  for (const char* name : {"", "SeNoSuchPrivilege", "sebackupprivilege"})
    EXPECT_FALSE(TPrivilege::GetPrivilege(name)) << name;
}

TEST(Privilege, AccountWithoutTheCapabilityIsRefused) {
  // Drop every capability in a child so the test process keeps its own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cap_t none = cap_init();
    int rc = cap_set_proc(none);
    cap_free(none);
    _exit(rc != 0 ? 2 : (TPrivilege::GetPrivilege("SeBackupPrivilege") ? 1 : 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PrivilegeThrottle, AtMostOneRequestPerInterval) {
  std::uint64_t now = 1000;
  int requests = 0;
  TPrivilegeThrottle throttle([&] { return now; },
                              [&] {
                                ++requests;
                                return true;
                              });
  const struct {
    std::uint64_t fNow;
    bool fAnswer;
    int fRequests;
  } steps[] = {
      {1000, true, 1},   // first request
      {1000, false, 1},  // same tick: skipped, counts as failed
      {1499, false, 1},  // within 500 ms
      {1500, false, 1},  // exactly at the next-attempt time: still before it is passed
      {1501, true, 2},   // past it
      {1700, false, 2}, {5000, true, 3},
  };
  for (const auto& s : steps) {
    now = s.fNow;
    EXPECT_EQ(throttle.TryRequest(), s.fAnswer) << s.fNow;
    EXPECT_EQ(requests, s.fRequests) << s.fNow;
  }
}

TEST(PrivilegeThrottle, RequestAnswerIsPassedOn) {
  std::uint64_t now = 1000;
  TPrivilegeThrottle throttle([&] { return now; }, [] { return false; });
  EXPECT_FALSE(throttle.TryRequest());
}

}  // namespace
}  // namespace qor::sysutils
