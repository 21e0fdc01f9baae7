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

// Each row pairs a value with the column it is shown in, because the column chooses the format.
// Own columns print plain text, while described shell properties add units, separators and
// grouping.
TEST(FormatMetaDataValueTest, Cases) {
  // s wraps a C string as a string value, used both for single values and for array elements.
  auto s = [](const char* t) { return TMetaDataValue::FromString(t); };
  // own is used as the plain-text kind of column: numbers print in full decimal, INT64_MIN
  // included, and arrays are joined with ", ".
  auto own = FromViewType(TViewType::vt_LinkTarget);
  // key looks up a shell property by its canonical name, so each unit row names exactly the
  // property it tests.
  auto key = [](const char* pName) { return qor::metadata::TShellColumnId::FromString(pName); };
  struct {
    TMetaDataValue value;
    qor::metadata::TShellColumnId column;
    // Size shows whole KB rounded up with grouping: 1025 bytes gives 2 KB, and 5000000 bytes,
    // 4882.8 KB, gives 4,883 KB. A duration of 37250000000 shows as 01:02:05, which is 3725
    // seconds, so it counts 100-nanosecond units.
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
      // Bit rates and exposure settings carry their units.
      {TMetaDataValue::FromInt64(128000), key("System.Audio.EncodingBitrate"), "128kbps"},
      {TMetaDataValue::FromInt64(1411200), key("System.Audio.EncodingBitrate"), "1411kbps"},
      {TMetaDataValue::FromInt64(5000000), key("System.Video.TotalBitrate"), "5000kbps"},
      {TMetaDataValue::FromDouble(0.008), key("System.Photo.ExposureTime"), "1/125 sec."},
      {TMetaDataValue::FromDouble(2.5), key("System.Photo.ExposureTime"), "2.5 sec."},
      {TMetaDataValue::FromDouble(2.8), key("System.Photo.FNumber"), "f/2.8"},
      {TMetaDataValue::FromDouble(50), key("System.Photo.FocalLength"), "50 mm"},
      {TMetaDataValue::FromInt64(75), key("System.Photo.FocalLengthInFilm"), "75 mm"},
      {TMetaDataValue::FromInt64(400), key("System.Photo.ISOSpeed"), "ISO-400"},
      {TMetaDataValue::FromInt64(44100), key("System.Audio.SampleRate"), "44100"},
      {TMetaDataValue::FromInt64(29970), key("System.Video.FrameRate"), "29.97 frames/second"},
      // Unknown properties fall back to the plain text.
      {TMetaDataValue::FromArray({s("a"), s("b")}), qor::metadata::ReparsePointTagColumn, "a, b"},
  };
  // An unknown column such as ReparsePointTagColumn gets the plain-text join, not a property
  // format.
  for (const auto& c : cases) EXPECT_EQ(FormatMetaDataValue(c.value, c.column), c.expected);
}

}  // namespace
}  // namespace travanel_test
