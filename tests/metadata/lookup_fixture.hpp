#pragma once
// A local test account with a known GECOS field, created once when missing (tests run as root).
#include <pwd.h>

#include <cstdlib>
#include <string>

namespace travanel_test {

inline constexpr const char* kTestUser = "travanel_lookup";
inline constexpr const char* kTestUserGecos = "Tess Tester,Room 7,555-0100";

// The uid of the test account, or -1 when it cannot be created.
inline long ensure_test_user() {
  if (passwd* pw = getpwnam(kTestUser)) return pw->pw_uid;
  std::string cmd = std::string("useradd -M -N -s /usr/sbin/nologin -c '") + kTestUserGecos + "' " +
                    kTestUser + " >/dev/null 2>&1";
  // Another test binary may create it at the same time: look again whatever useradd says.
  (void)std::system(cmd.c_str());
  passwd* pw = getpwnam(kTestUser);
  return pw ? static_cast<long>(pw->pw_uid) : -1;
}

}  // namespace travanel_test
