/*
 * Checks TUser and the account lookups behind it. Credentials supplied at run time are held in
 * static state until they are replaced or cleared. A local account's full name and comment are
 * read from its GECOS text, and an unknown account falls back to its own name. The platform
 * lookups of user and group ids are checked as well.
 */
#include "metadata/user.hpp"

#include <gtest/gtest.h>

#include "metadata/lookup_fixture.hpp"
#include "platform/accounts.hpp"

using qor::metadata::TUser;

// The supplied user is static state shared by every test, so it is cleared first. A second
// SupplyUser replaces both the name and the password rather than adding a second user.
TEST(TUserTest, SuppliedCredentialsAreKeptAndReplaced) {
  TUser::ClearSuppliedUser();
  EXPECT_FALSE(TUser::HasSuppliedUser());
  TUser::SupplyUser("alice", "s3cret");
  EXPECT_TRUE(TUser::HasSuppliedUser());
  EXPECT_EQ(TUser::SuppliedUserName(), "alice");
  EXPECT_EQ(TUser::SuppliedPassword(), "s3cret");
  TUser::SupplyUser("bob", "other");
  EXPECT_EQ(TUser::SuppliedUserName(), "bob");
  EXPECT_EQ(TUser::SuppliedPassword(), "other");
  TUser::ClearSuppliedUser();
  EXPECT_FALSE(TUser::HasSuppliedUser());
  EXPECT_EQ(TUser::SuppliedPassword(), "");
}

TEST(TUserTest, FullNameAndCommentFromGecos) {
  // ensure_test_user gives a negative value when the account could not be made. The comment keeps
  // its comma-separated fields together as one text.
  ASSERT_GE(travanel_test::ensure_test_user(), 0);
  EXPECT_EQ(TUser::GetUserFullName(travanel_test::kTestUser), "Tess Tester");
  EXPECT_EQ(TUser::GetUserComment(travanel_test::kTestUser), "Room 7,555-0100");
  // A domain prefix is ignored for the lookup.
  EXPECT_EQ(TUser::GetUserFullName(std::string("HOST\\") + travanel_test::kTestUser),
            "Tess Tester");
}

TEST(TUserTest, UnknownAccountGivesItsNameAndNoComment) {
  // An unknown account gives its own name as the full name and an empty comment, with no error.
  EXPECT_EQ(TUser::GetUserFullName("no_such_user_xq"), "no_such_user_xq");
  EXPECT_EQ(TUser::GetUserComment("no_such_user_xq"), "");
  // Cached: the same answer again.
  EXPECT_EQ(TUser::GetUserFullName("no_such_user_xq"), "no_such_user_xq");
}

TEST(AccountsTest, RootAndMissingIds) {
  auto root = qor::platform::user_by_uid(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "root");
  auto root_group = qor::platform::group_by_gid(0);
  ASSERT_TRUE(root_group);
  EXPECT_EQ(root_group->name, "root");
  // uid 3999999 is taken to be unused. A missing id gives a failed Result that carries
  // kErrorNoneMapped, not a default account.
  auto missing = qor::platform::user_by_uid(3999999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), qor::platform::kErrorNoneMapped);
  EXPECT_FALSE(qor::platform::group_by_gid(3999999));
}
