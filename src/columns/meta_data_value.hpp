#pragma once
// A column value as it travels between enumerators, suppliers and the writer: empty, null,
// text, 32/64-bit integer, double, date (a file time), an interface or an array of these.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sysutils/file_time.hpp"

namespace qor::enumerators {

// The null value of plain (Int64) column values: "no value".
inline constexpr std::int64_t kNullValue = INT64_MIN;

struct TNullVariant {
  constexpr bool operator==(const TNullVariant&) const = default;
};

class TMetaDataValue {
 public:
  enum class TKind {
    mvEmpty,
    mvNull,
    mvString,
    mvInt32,
    mvInt64,
    mvDouble,
    mvDate,
    mvInterface,
    mvArray
  };
  using TArray = std::vector<TMetaDataValue>;
  using TStorage =
      std::variant<std::monostate, TNullVariant, std::string, std::int32_t, std::int64_t, double,
                   sysutils::TQorFileTime, std::shared_ptr<void>, TArray>;

  TMetaDataValue() = default;
  static TMetaDataValue Empty() { return TMetaDataValue(); }
  static TMetaDataValue Null() { return TMetaDataValue(TStorage(TNullVariant{})); }
  static TMetaDataValue FromString(std::string pText) {
    return TMetaDataValue(TStorage(std::move(pText)));
  }
  static TMetaDataValue FromInt32(std::int32_t pValue) { return TMetaDataValue(TStorage(pValue)); }
  static TMetaDataValue FromInt64(std::int64_t pValue) { return TMetaDataValue(TStorage(pValue)); }
  static TMetaDataValue FromDouble(double pValue) { return TMetaDataValue(TStorage(pValue)); }
  static TMetaDataValue FromDate(sysutils::TQorFileTime pTime) {
    return TMetaDataValue(TStorage(pTime));
  }
  static TMetaDataValue FromInterface(std::shared_ptr<void> pObject) {
    return TMetaDataValue(TStorage(std::move(pObject)));
  }
  static TMetaDataValue FromArray(TArray pItems) {
    return TMetaDataValue(TStorage(std::move(pItems)));
  }

  TKind Kind() const { return static_cast<TKind>(fValue.index()); }
  bool IsEmpty() const { return Kind() == TKind::mvEmpty; }
  bool IsNull() const { return Kind() == TKind::mvNull; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsNumeric() const {
    auto k = Kind();
    return k == TKind::mvInt32 || k == TKind::mvInt64 || k == TKind::mvDouble;
  }

  const TStorage& Storage() const { return fValue; }
  // Typed access; the caller checks Kind() first.
  const std::string& AsString() const { return std::get<std::string>(fValue); }
  std::int32_t AsInt32() const { return std::get<std::int32_t>(fValue); }
  std::int64_t AsInt64() const { return std::get<std::int64_t>(fValue); }
  double AsDouble() const { return std::get<double>(fValue); }
  sysutils::TQorFileTime AsDate() const { return std::get<sysutils::TQorFileTime>(fValue); }
  const std::shared_ptr<void>& AsInterface() const {
    return std::get<std::shared_ptr<void>>(fValue);
  }
  const TArray& AsArray() const { return std::get<TArray>(fValue); }

  // Empty/null -> pDefault; numbers -> their integer value (doubles rounded half to even);
  // a date -> its file time; text -> its decimal value or pDefault; anything else pDefault.
  std::int64_t ToInt64(std::int64_t pDefault = kNullValue) const;
  // A plain text form: integers in decimal, text as is; empty for empty/null and the rest.
  std::string ToText() const;

  bool operator==(const TMetaDataValue& pOther) const = default;

 private:
  explicit TMetaDataValue(TStorage pValue) : fValue(std::move(pValue)) {}
  TStorage fValue;
};

}  // namespace qor::enumerators
