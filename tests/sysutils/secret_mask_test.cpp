#include "sysutils/secret_mask.hpp"

#include <gtest/gtest.h>

namespace qor::sysutils {
namespace {

TEST(SecretMaskTest, PasswordsInURLsAndConnectionStringsWhereverTheyStand) {
  struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"postgresql://inv:s3cret@db:5432/inv", "postgresql://inv:********@db:5432/inv"},
      {"Error 3: not found: https://bob:hunter2@dav.example/x/",
       "Error 3: not found: https://bob:********@dav.example/x/"},
      {"\"POSTGRESQL://inv:p@ss@[::1/inv\" refused",
       "\"POSTGRESQL://inv:********@[::1/inv\" refused"},
      {"postgresql:///db?host=/run/pg&password=a%26b&user=x",
       "postgresql:///db?host=/run/pg&password=********&user=x"},
      {"not found: host=db password=x9 dbname=inv",
       "not found: host=db password=******** dbname=inv"},
      {"host=db password = 'a b\\'c' port=1", "host=db password = ******** port=1"},
      {"postgresql://inv@h/db", "postgresql://inv@h/db"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"/tmp/mypassword=1.txt and passwords", "/tmp/mypassword=1.txt and passwords"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text), c.masked) << c.text;
}

TEST(SecretMaskTest, RegisteredSecretsAreMaskedShortOnesOnlyWhenQuotedWhole) {
  AddSecrets({"se%ZZcret", "abc", ""});
  EXPECT_EQ(MaskSecrets("invalid percent-encoded token: \"se%ZZcret\""),
            "invalid percent-encoded token: \"********\"");
  EXPECT_EQ(MaskSecrets("token \"abc\" in abcdef"), "token \"********\" in abcdef");
}

}  // namespace
}  // namespace qor::sysutils
