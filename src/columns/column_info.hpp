#pragma once
// What the program knows about a column for display. The listing reads only fTitle.
#include <cstdint>
#include <string>

#include "columns/shell_column_id.hpp"

namespace qor::metadata {

enum class TColumnAlignment : std::uint8_t { caLeft, caRight, caCenter };

struct TColumnInfo {
  int fShellIndex = -1;
  TShellColumnId fShellColumn;
  int fWidth = 0;
  TColumnAlignment fAlignment = TColumnAlignment::caLeft;
  bool fVisibleByDefault = false;
  std::string fTitle;
  std::uint32_t fFlags = 0;
  std::uint8_t fDisplayType = 255;  // as TShellColumnId::GetDisplayType
};

}  // namespace qor::metadata
