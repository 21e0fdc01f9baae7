#include "sysutils/connection_uri.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::sysutils {
namespace {

TEST(ConnectionURITest, RecognisesLibpqSchemesOnly) {
  struct {
    const char* text;
    bool uri;
  } cases[] = {
      {"postgresql://host/db", true}, {"postgres://u@h/db", true},     {"postgresql:/x", false},
      {"/data/list.db", false},       {"PostgreSQL://host/db", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsConnectionURI(c.text), c.uri) << c.text;
}

TEST(ConnectionURITest, PasswordsAreFoundAndMasked) {
  struct {
    const char* uri;
    std::vector<std::string> secrets;
    const char* masked;
  } cases[] = {
      {"postgresql://inv:s3cret@db.example:5432/inv",
       {"s3cret"},
       "postgresql://inv:***@db.example:5432/inv"},
      {"postgres://inv:p%40ss@h/db?sslmode=require",
       {"p%40ss", "p@ss"},
       "postgres://inv:***@h/db?sslmode=require"},
      {"postgresql:///db?host=/run/pg&password=a%26b&user=x",
       {"a%26b", "a&b"},
       "postgresql:///db?host=/run/pg&password=***&user=x"},
      {"postgresql://inv@h/db", {}, "postgresql://inv@h/db"},
      // The user part ends at the first "@" before the path.
      {"postgresql://inv:@h/db", {}, "postgresql://inv:@h/db"},
      {"postgresql://h/d@b:x", {}, "postgresql://h/d@b:x"},
      {"/plain/path:with@signs", {}, "/plain/path:with@signs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectionURISecrets(c.uri), c.secrets) << c.uri;
    EXPECT_EQ(MaskConnectionURI(c.uri, "***"), c.masked) << c.uri;
  }
}

}  // namespace
}  // namespace qor::sysutils
