#pragma once
// Message levels; a smaller value is more severe.
#include <cstdint>
#include <string_view>

namespace qor::diagnostics {

enum class TMessageLevel : std::uint8_t {
  mlSilent = 0,
  mlError,
  mlWarning,
  mlInformation,
  mlDetail,
  mlDebug,
};

// The four-letter code of the line format ("ERRR" for errors).
constexpr std::string_view MessageLevelCode(TMessageLevel pLevel) {
  switch (pLevel) {
    case TMessageLevel::mlSilent:
      return "SLNT";
    case TMessageLevel::mlError:
      return "ERRR";
    case TMessageLevel::mlWarning:
      return "WARN";
    case TMessageLevel::mlInformation:
      return "INFO";
    case TMessageLevel::mlDetail:
      return "DTAL";
    case TMessageLevel::mlDebug:
      return "DBUG";
  }
  return "";
}

}  // namespace qor::diagnostics
