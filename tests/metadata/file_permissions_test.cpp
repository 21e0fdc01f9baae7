/*
 * Tests TFileSecurity's text form of a file's access rights. RightsText is checked on raw allowed
 * and denied masks, and GetPermissions on files whose mode bits and POSIX ACL entries are set by
 * shell commands. Entries are joined with " | " unless another separator is passed, and a missing
 * file raises EOSError.
 */
#include "metadata/file_permissions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sysutils/exceptions.hpp"
#include "metadata/lookup_fixture.hpp"
#include "support/test_support.hpp"

using namespace qor::metadata;
using travanel_test::sh_quote;
using travanel_test::TempDir;

TEST(FilePermissionsTest, RightsText) {
  struct {
    std::uint32_t allowed, denied;
    const char* text;
  } cases[] = {
      {kFileAllAccess, 0, "full"},
      {kGenericAll, 0, "full"},
      {kFileReadData | kFileExecute, 0, "+r+x"},
      {kFileReadData | kFileWriteData | kFileExecute, kFileWriteData, "-w+r+x"},
      {kFileAllAccess, kFileWriteData, "-w+r+x"},
      {0, 0, ""},
  };
  // All access, or the generic-all bit, prints as "full". Otherwise denied bits come first with -
  // and the remaining allowed bits follow with +, so read|write|execute with write denied gives
  // -w+r+x.
  for (const auto& c : cases) EXPECT_EQ(TFileSecurity::RightsText(c.allowed, c.denied), c.text);
}

TEST(FilePermissionsTest, ModeBitsAndAcls) {
  ASSERT_GE(travanel_test::ensure_test_user(), 0);
  TempDir tmp;
  struct {
    const char* name;
    const char* setup;  // shell commands on "$f"
    const char* text;
  } cases[] = {
      {"a", "chown 0:0 \"$f\" && chmod 755 \"$f\"", "Everyone: +r+x | root: full | root: +r+x"},
      {"b", "chown travanel_lookup:0 \"$f\" && chmod 640 \"$f\"",
       "root: +r | travanel_lookup: +r+w"},
      {"c", "chown 0:0 \"$f\" && chmod 600 \"$f\" && setfacl -m u:travanel_lookup:rw- \"$f\"",
       "root: +r+w | travanel_lookup: +r+w"},
      // The mask limits named entries and the owning group.
      {"d",
       "chown 0:0 \"$f\" && chmod 600 \"$f\" && setfacl -m u:travanel_lookup:rwx,m::r-x \"$f\"",
       "root: +r+w | travanel_lookup: +r+x"},
      {"e", "chown 0:0 \"$f\" && chmod 700 \"$f\" && setfacl -m g:3999999:rwx \"$f\"",
       "3999999: full | root: full"},
      {"f", "chown 0:0 \"$f\" && chmod 000 \"$f\"", ""},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh file named after it, so chmod and setfacl changes from earlier rows
    // cannot carry over.
    std::string f = tmp.write(c.name, "x");
    // The setup reads the path from the shell variable f, and sh_quote keeps any path intact
    // inside the command.
    auto r = travanel_test::run_shell("f=" + sh_quote(f) + "; " + c.setup);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Owner, group and other bits become entries for the owning user, the owning group and
    // Everyone, ordered by name, and entries without rights are left out. For example, 755 on
    // root:root gives root: full, root: +r+x and Everyone: +r+x, while mode 000 gives "".
    EXPECT_EQ(TFileSecurity::GetPermissions(f), c.text) << c.name;
  }
}

TEST(FilePermissionsTest, SeparatorAndInheritance) {
  TempDir tmp;
  std::string f = tmp.write("f", "x");
  ASSERT_EQ(chown(f.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(f.c_str(), 0754), 0);
  // Mode bits yield only non-inherited entries, so aiAll and aiNonInheritedOnly agree and
  // aiInheritedOnly is empty. The 4 of 0754 gives Everyone: +r.
  EXPECT_EQ(TFileSecurity::GetPermissions(f, TAclInheritance::aiAll, "; "),
            "Everyone: +r; root: full; root: +r+x");
  EXPECT_EQ(TFileSecurity::GetPermissions(f, TAclInheritance::aiNonInheritedOnly),
            "Everyone: +r | root: full | root: +r+x");
  EXPECT_EQ(TFileSecurity::GetPermissions(f, TAclInheritance::aiInheritedOnly), "");
}

TEST(FilePermissionsTest, MissingFileRaises) {
  TempDir tmp;
  try {
    TFileSecurity::GetPermissions(tmp / "missing");
    FAIL();
  } catch (const qor::EOSError& e) {
    // A missing path makes GetPermissions throw with code 2 rather than return an empty text.
    EXPECT_EQ(e.error_code(), 2u);
  }
}
