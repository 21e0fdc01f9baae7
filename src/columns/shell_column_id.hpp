#pragma once
// Column identifiers: a Windows property key (format GUID + property id). The program's own
// columns live under the view-type format id with the column kind as property id.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "columns/view_type.hpp"

namespace qor::metadata {

struct TGuid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  constexpr bool is_null() const {
    if (Data1 || Data2 || Data3) return false;
    for (auto b : Data4)
      if (b) return false;
    return true;
  }
  constexpr bool operator==(const TGuid&) const = default;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  std::string to_string() const;
  // Parses the braced or bare form; false on malformed text.
  static bool try_parse(const std::string& pText, TGuid& pGuid);
};

struct TShellColumnId {
  TGuid fmtid;
  std::uint32_t pid = 0;

  constexpr bool IsValid() const { return !fmtid.is_null(); }
  constexpr bool operator==(const TShellColumnId&) const = default;

  // Canonical name from the property catalogue; "" for an unknown key.
  std::string ToString() const;
  // Key of a canonical name (case ignored), or the invalid id when unknown.
  static TShellColumnId FromString(const std::string& pCanonicalName);
  // 0 string, 1 number, 2 Boolean, 3 date and time, 4 enumerated; 255 when unknown.
  std::uint8_t GetDisplayType() const;
};

// {DE632DE0-4253-4BAB-85C4-CA3BE18AA0F6}
inline constexpr TGuid kViewTypeFmtId{0xDE632DE0, 0x4253, 0x4BAB,
                                      {0x85, 0xC4, 0xCA, 0x3B, 0xE1, 0x8A, 0xA0, 0xF6}};

// The columns of a listing, in print order.
using TMetaDataArray = std::vector<TShellColumnId>;

constexpr TShellColumnId FromViewType(TViewType pKind) {
  return TShellColumnId{kViewTypeFmtId, static_cast<std::uint32_t>(pKind)};
}
constexpr bool IsViewType(const TShellColumnId& pId) { return pId.fmtid == kViewTypeFmtId; }
// Meaningful only when IsViewType.
constexpr TViewType ViewType(const TShellColumnId& pId) {
  return static_cast<TViewType>(pId.pid & 0xFF);
}

struct TShellColumnIdHash {
  std::size_t operator()(const TShellColumnId& pId) const noexcept {
    std::size_t h = pId.fmtid.Data1;
    h = h * 1000003u ^ pId.fmtid.Data2;
    h = h * 1000003u ^ pId.fmtid.Data3;
    for (auto b : pId.fmtid.Data4) h = h * 131u ^ b;
    return h * 1000003u ^ pId.pid;
  }
};

}  // namespace qor::metadata
