#include "sysutils/connection_uri.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::sysutils {
namespace {

TEST(ConnectionURITest, RecognisesLibpqConnectionStrings) {
  struct {
    const char* text;
    bool uri;
    bool connection_string;
  } cases[] = {
      {"postgresql://host/db", true, true},
      {"postgres://u@h/db", true, true},
      {"PostgreSQL://host/db", true, true},
      {"POSTGRES://host/db", true, true},
      {"postgresql:/x", false, false},
      {"/data/list.db", false, false},
      {"", false, false},
      {"host=/run/pg dbname=inv password=x", false, true},
      {"  dbname = inv", false, true},
      {"/data/host=x.db", false, false},
      {"colour=red.db", false, false},
      {"Host=db", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsConnectionURI(c.text), c.uri) << c.text;
    EXPECT_EQ(IsConnectionString(c.text), c.connection_string) << c.text;
  }
  EXPECT_EQ(NormalizedConnectionString("POSTGRESQL://U:P@Host/DB"), "postgresql://U:P@Host/DB");
  EXPECT_EQ(NormalizedConnectionString("host=A"), "host=A");
}

TEST(ConnectionURITest, PasswordsAreFound) {
  struct {
    const char* text;
    std::vector<std::string> secrets;
  } cases[] = {
      {"postgresql://inv:s3cret@db.example:5432/inv", {"s3cret"}},
      {"postgres://inv:p%40ss@h/db?sslmode=require", {"p%40ss", "p@ss"}},
      {"postgresql:///db?host=/run/pg&password=a%26b&user=x", {"a%26b", "a&b"}},
      {"postgresql://inv@h/db", {}},
      {"postgresql://inv:@h/db", {}},
      {"postgresql://h/d@b:x", {}},
      // An unencoded "@" belongs to the password: the user part ends at the last one.
      {"postgresql://inv:p@ss@h/db", {"p@ss"}},
      {"postgresql://inv:se%ZZcret@h/db", {"se%ZZcret"}},
      {"POSTGRESQL://inv:pw9@[::1/inventory", {"pw9"}},
      {"host=db password=se\\ cret dbname=x", {"se cret"}},
      {"host=db password = 'a b\\'c'", {"a b'c"}},
      {"https://bob:hunter2@dav.example/x", {"hunter2"}},
      {"/plain/path:with@signs", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionSecrets(c.text), c.secrets) << c.text;
  EXPECT_TRUE(HasUnencodedAt("postgresql://inv:p@ss@h/db"));
  EXPECT_FALSE(HasUnencodedAt("postgresql://inv:p%40ss@h/d@b"));
}

}  // namespace
}  // namespace qor::sysutils
