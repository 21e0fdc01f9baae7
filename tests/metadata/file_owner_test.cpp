/*
 * Tests the owner lookups of qor::metadata against real files. Temporary files are chowned to
 * root, to the account from ensure_test_user and to a uid with no account, and each file's owner
 * text, owner name and SID text are then checked. Further cases cover a missing file, SID to logon
 * name lookup and its text formats, SID parsing, and many threads calling GetLogonName at once.
 * The chown calls and the account setup need root.
 */
#include "metadata/file_owner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "sysutils/exceptions.hpp"
#include "metadata/lookup_fixture.hpp"
#include "support/test_support.hpp"

using namespace qor::metadata;
using travanel_test::TempDir;

TEST(FileOwnerTest, OwnerNamesAndSids) {
  // The user cases need this uid to build their expected SID, so a result of -1 stops the test
  // here.
  long test_uid = travanel_test::ensure_test_user();
  ASSERT_GE(test_uid, 0);
  TempDir tmp;
  std::string by_root = tmp.write("root.txt", "x");
  std::string by_user = tmp.write("user.txt", "x");
  std::string by_ghost = tmp.write("ghost.txt", "x");
  ASSERT_EQ(chown(by_root.c_str(), 0, 0), 0);
  ASSERT_EQ(chown(by_user.c_str(), static_cast<uid_t>(test_uid), 0), 0);
  // The expected rows show that a uid without an account name comes back as its decimal text in
  // both name functions. Its SID is built the same way as for known uids.
  ASSERT_EQ(chown(by_ghost.c_str(), 3999999, 0), 0);
  struct {
    std::string path;
    std::string owner;
    std::string sid;
  } cases[] = {
      {by_root, "root", "S-1-22-1-0"},
      {by_user, travanel_test::kTestUser, "S-1-22-1-" + std::to_string(test_uid)},
      {by_ghost, "3999999", "S-1-22-1-3999999"},
  };
  // GetOwnerText and GetOwnerName agree on success. The SID text is S-1-22-1- followed by the uid,
  // so uid 0 gives S-1-22-1-0.
  for (const auto& c : cases) {
    EXPECT_EQ(GetOwnerText(c.path), c.owner);
    EXPECT_EQ(GetOwnerName(c.path), c.owner);
    EXPECT_EQ(GetOwnerSidText(c.path), c.sid);
  }
}

TEST(FileOwnerTest, MissingFile) {
  TempDir tmp;
  std::string missing = tmp / "missing";
  // On a missing file the three functions fail in different ways. GetOwnerText returns the error
  // as text after "Error: ", GetOwnerSidText returns "", and only GetOwnerName throws.
  EXPECT_EQ(GetOwnerText(missing), "Error: The system cannot find the file specified.");
  EXPECT_EQ(GetOwnerSidText(missing), "");
  try {
    GetOwnerName(missing);
    // This is reached only when GetOwnerName returns instead of throwing.
    FAIL();
  } catch (const qor::EOSError& e) {
    EXPECT_EQ(e.error_code(), 2u);
    // The thrown message appends ": " and the path to the same error text that GetOwnerText shows.
    EXPECT_EQ(e.message(), "The system cannot find the file specified: " + missing);
  }
}

TEST(FileOwnerTest, LogonNames) {
  ASSERT_GE(travanel_test::ensure_test_user(), 0);
  // The S-1-22-2- prefix names a group by gid, so gid 0 resolves to root with IsGroup set. The
  // S-1-22-1- form used elsewhere names a user.
  auto group = TSID2Username::GetLogonName("S-1-22-2-0");
  EXPECT_EQ(group.Name, "root");
  EXPECT_TRUE(group.IsGroup);
  EXPECT_EQ(TSID2Username::GetLogonName("S-1-22-2-3999999").Name, "3999999");
  EXPECT_EQ(TSID2Username::GetLogonName(kEveryoneSid).Name, "Everyone");
  // A SID outside these prefixes that is not kEveryoneSid comes back unchanged as its own name,
  // while an empty SID is an argument error.
  EXPECT_EQ(TSID2Username::GetLogonName("S-1-5-21-1-2-3-500").Name, "S-1-5-21-1-2-3-500");
  EXPECT_THROW(TSID2Username::GetLogonName(""), qor::EInvalidArgumentValue);

  // user has a real account and no domain, so its full name comes from the first comma-separated
  // field of the account's GECOS text. plain has a domain but no account.
  TLogonName user{travanel_test::kTestUser, "", false};
  TLogonName plain{"nobody_has_this", "DOM", false};
  struct {
    TLogonName name;
    TUsernameFormat format;
    std::string text;
  } cases[] = {
      {user, TUsernameFormat::unfUsernameOnly, "travanel_lookup"},
      {user, TUsernameFormat::unfUserAndDomainName, "travanel_lookup"},
      {user, TUsernameFormat::unfFullName, "Tess Tester"},
      {user, TUsernameFormat::unfUserAndFullName, "travanel_lookup (Tess Tester)"},
      {plain, TUsernameFormat::unfUserAndDomainName, "DOM\\nobody_has_this"},
      {plain, TUsernameFormat::unfFullName, "DOM\\nobody_has_this"},
      {plain, TUsernameFormat::unfUserAndFullName, "nobody_has_this"},
  };
  // Without a domain, the domain form equals the bare name; with one it becomes DOM\name. When no
  // full name is found, unfFullName falls back to the domain form and unfUserAndFullName drops the
  // part in brackets.
  for (const auto& c : cases)
    EXPECT_EQ(LogonNameToText(c.name, c.format), c.text) << static_cast<int>(c.format);
}

// SidFromString upper-cases the leading s and returns "" for anything it rejects. That covers too
// few parts, a trailing or doubled dash, a wrong first letter, empty input and 4294967296, one
// past the 32-bit range.
TEST(FileOwnerTest, SidFromString) {
  struct {
    const char* text;
    const char* sid;
  } cases[] = {
      {"S-1-5-32-544", "S-1-5-32-544"},
      {"s-1-22-1-0", "S-1-22-1-0"},
      {"S-1-1-0", "S-1-1-0"},
      {"S-1", ""},
      {"S-1-5-", ""},
      {"X-1-5-32", ""},
      {"S-1-5-32-4294967296", ""},
      {"", ""},
      {"S-1-5--1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SidFromString(c.text), c.sid) << c.text;
}

// Eight threads each run 200 lookups. Each thread writes only its own slot of names, so the only
// shared state exercised is whatever GetLogonName keeps between calls.
TEST(FileOwnerTest, ConcurrentLookupsShareOneCache) {
  std::vector<std::thread> threads;
  std::vector<std::string> names(8);
  for (std::size_t i = 0; i < names.size(); ++i)
    threads.emplace_back([&names, i] {
      for (int n = 0; n < 200; ++n)
        names[i] = TSID2Username::GetLogonName(i % 2 ? "S-1-22-1-0" : "S-1-22-2-0").Name;
    });
  for (auto& t : threads) t.join();
  for (const auto& name : names) EXPECT_EQ(name, "root");
}
