/*
 * Converts a TMetaDataValue to a 64-bit integer or to plain text by switching on its kind, with a
 * file-local helper that parses decimal text strictly.
 */
#include "columns/meta_data_value.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qor::enumerators {
namespace {

// Accepts only a whole decimal number after trimming spaces at both ends: " 42 " gives 42 and "-7"
// gives -7, while "", "   ", "4 2", "42x" or a value beyond the int64 range (strtoll sets ERANGE)
// gives false and leaves pValue unchanged.
bool parse_int64(const std::string& pText, std::int64_t& pValue) {
  std::size_t b = 0, e = pText.size();
  while (b < e && pText[b] == ' ') ++b;
  while (e > b && pText[e - 1] == ' ') --e;
  if (b == e) return false;
  std::string t = pText.substr(b, e - b);
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end != t.c_str() + t.size()) return false;
  pValue = v;
  return true;
}

}  // namespace

std::int64_t TMetaDataValue::ToInt64(std::int64_t pDefault) const {
  switch (Kind()) {
    case TKind::mvInt32:
      return AsInt32();
    case TKind::mvInt64:
      return AsInt64();
    case TKind::mvDouble: {
      double d = AsDouble();
      // 9.2233720368547758e18 is 2^63, so 2^63 itself is rejected while -2^63 fits and is kept;
      // NaN and infinities also fall back to pDefault.
      if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return pDefault;
      return static_cast<std::int64_t>(std::nearbyint(d));
    }
    case TKind::mvDate:
      return static_cast<std::int64_t>(AsDate().fValue);
    case TKind::mvString: {
      std::int64_t v = 0;
      return parse_int64(AsString(), v) ? v : pDefault;
    }
    default:
      return pDefault;
  }
}

std::string TMetaDataValue::ToText() const {
  switch (Kind()) {
    case TKind::mvString:
      return AsString();
    case TKind::mvInt32:
      return std::to_string(AsInt32());
    case TKind::mvInt64:
      return std::to_string(AsInt64());
    default:
      return {};
  }
}

}  // namespace qor::enumerators
