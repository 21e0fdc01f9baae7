// Display texts of column values.
#include "metadata/format_meta_data_value.hpp"

#include <gtest/gtest.h>

#include "columns/shell_columns.hpp"

namespace travanel_test {
namespace {

using qor::enumerators::TMetaDataValue;
using qor::metadata::FormatMetaDataValue;
using qor::metadata::FromViewType;
using qor::metadata::TShellColumns;
using qor::metadata::TViewType;

TEST(FormatMetaDataValueTest, Cases) {
  auto s = [](const char* t) { return TMetaDataValue::FromString(t); };
  auto own = FromViewType(TViewType::vt_LinkTarget);
  struct {
    TMetaDataValue value;
    qor::metadata::TShellColumnId column;
    std::string expected;
  } cases[] = {
      {TMetaDataValue::Null(), own, ""},
      {TMetaDataValue::Empty(), TShellColumns::Author(), ""},
      {s("x"), own, "x"},
      {TMetaDataValue::FromInt64(INT64_MIN), FromViewType(TViewType::vt_Hardlinks),
       "-9223372036854775808"},
      {TMetaDataValue::FromInt32(7), own, "7"},
      {TMetaDataValue::FromInt64(37250000000LL),
       qor::metadata::TShellColumnId::FromString("System.Media.Duration"), "01:02:05"},
      // Own kinds join arrays with ", "; the joint stands before every element but the first
      // slot, also after a skipped empty one.
      {TMetaDataValue::FromArray({s(""), s("b"), s("c")}), own, ", b, c"},
      // A described property joins its values as the property system does.
      {TMetaDataValue::FromArray({s("Ann"), s(""), s("Bob")}), TShellColumns::Author(), "Ann; Bob"},
      {TMetaDataValue::FromInt64(1), TShellColumns::Size(), "1 KB"},
      {TMetaDataValue::FromInt64(0), TShellColumns::Size(), "0 KB"},
      {TMetaDataValue::FromInt64(1024), TShellColumns::Size(), "1 KB"},
      {TMetaDataValue::FromInt64(1025), TShellColumns::Size(), "2 KB"},
      {TMetaDataValue::FromInt64(5000000), TShellColumns::Size(), "4,883 KB"},
      // Unknown properties fall back to the plain text.
      {TMetaDataValue::FromArray({s("a"), s("b")}), qor::metadata::ReparsePointTagColumn, "a, b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMetaDataValue(c.value, c.column), c.expected);
}

}  // namespace
}  // namespace travanel_test
