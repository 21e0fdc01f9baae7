#pragma once
// The property values a reader took from one file, keyed by property key.
#include <string_view>
#include <utility>
#include <vector>

#include "columns/meta_data_value.hpp"
#include "columns/shell_column_id.hpp"

namespace qor::properties {

using enumerators::TMetaDataValue;
using metadata::TShellColumnId;

class TPropertyValues {
 public:
  // The first value set for a key stays.
  void Set(const TShellColumnId& pKey, TMetaDataValue pValue);
  // Looks the key up by its canonical name (a name the catalogue must know).
  void Set(std::string_view pCanonicalName, TMetaDataValue pValue);
  // The values of pOther whose keys are not set here.
  void Add(const TPropertyValues& pOther);
  // Null when the reader found no value.
  TMetaDataValue Get(const TShellColumnId& pKey) const;
  bool Empty() const { return fValues.empty(); }

 private:
  std::vector<std::pair<TShellColumnId, TMetaDataValue>> fValues;
};

// pText without the blanks and control characters around it.
std::string_view TrimText(std::string_view pText);
// The trimmed text; null when nothing is left.
TMetaDataValue TextValue(std::string_view pText);
// A clock time that carries no zone (Exif, zone-less XML and PDF dates): the camera's or
// author's local time, so it is taken in the process's zone and shows as stored. Null when
// out of range.
TMetaDataValue LocalDateValue(int pYear, int pMonth, int pDay, int pHour, int pMinute, int pSecond);
// "a; b;c" -> ["a", "b", "c"]: authors and keywords are lists. Null when empty.
TMetaDataValue ListValue(std::string_view pText);

}  // namespace qor::properties
