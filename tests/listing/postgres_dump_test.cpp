#include "listing/postgres_dump.hpp"

#include <gtest/gtest.h>

#include <string>

#include "columns/meta_data_helper.hpp"

namespace qor::listing {
namespace {

// Valid UTF-8 paths stay as they are; any other path becomes "%" and its text with "%" and
// the bytes of invalid sequences percent-encoded, so that no two paths share a key.
TEST(PostgresDumpTest, KeysAreValidTextAndUnique) {
  struct {
    std::string path;
    std::string key;
  } cases[] = {
      {"/srv/a b.txt", "/srv/a b.txt"},
      {"/srv/r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80",
       "/srv/r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80"},
      {"/srv/100% sure", "/srv/100% sure"},
      {"/srv/bad\xff", "%/srv/bad%FF"},
      {"/srv/50%\xfe", "%/srv/50%25%FE"},
      {"%/srv/bad%FF", "%%25/srv/bad%25FF"},
      {"/srv/cut\xc3", "%/srv/cut%C3"},
      {"/srv/overlong\xc0\xaf", "%/srv/overlong%C0%AF"},
      {"/srv/surrogate\xed\xa0\x80", "%/srv/surrogate%ED%A0%80"},
      {"/srv/too big\xf4\x90\x80\x80", "%/srv/too big%F4%90%80%80"},
      {"/srv/mixed\xc3\xa9\xff", "%/srv/mixed\xc3\xa9%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(TPostgresDump::EncodeKey(c.path), c.key) << c.path;
}

TEST(PostgresDumpTest, ColumnTypesFollowTheSQLiteTypes) {
  using metadata::TViewType;
  struct {
    TViewType kind;
    const char* type;
  } cases[] = {
      {TViewType::vt_Size, "bigint"},
      {TViewType::vt_LastChange, "double precision"},
      {TViewType::vt_Name, "text"},
      {TViewType::vt_DirLevel, "text"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(TPostgresDump::ColumnTypeName(metadata::FromViewType(c.kind)), c.type);
}

}  // namespace
}  // namespace qor::listing
