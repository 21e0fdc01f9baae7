#pragma once
// Operations on column identifiers: parsing a user-given column name, the canonical
// (machine) name and the display title of an identifier.
#include <string>
#include <string_view>

#include "columns/column_info.hpp"
#include "columns/pattern_target.hpp"
#include "columns/shell_column_id.hpp"
#include "columns/shell_columns.hpp"
#include "columns/view_type.hpp"

namespace qor::metadata {

class TMetaDataHelper {
 public:
  static constexpr bool IsViewType(const TShellColumnId& pId) { return metadata::IsViewType(pId); }
  static constexpr TViewType ViewType(const TShellColumnId& pId) { return metadata::ViewType(pId); }
  static constexpr TShellColumnId FromViewType(TViewType pKind) {
    return metadata::FromViewType(pKind);
  }
  // A view-type id whose kind is in pKinds.
  static bool InViewTypes(const TShellColumnId& pId, const TViewTypes& pKinds);

  // The equivalent Windows key of a view-type id (invalid when it has none); other ids
  // are returned unchanged.
  static TShellColumnId ToShellColumnId(const TShellColumnId& pId);

  // Resolves a column name: own kinds (enumerator names and titles), pattern-target
  // titles, the special counters, then canonical property names. Never throws for an
  // unknown name; pId is unspecified when false is returned.
  static bool TryParse(std::string_view pName, TShellColumnId& pId);

  // Machine name: the kind's enumerator name without "vt_", "Qor.ChildCount", ..., or
  // the property's canonical name ("" when unknown).
  static std::string CanonicalName(const TShellColumnId& pId);
  // Header title.
  static std::string DisplayName(const TShellColumnId& pId);
  static TColumnInfo GetColumnInfo(const TShellColumnId& pId);

  static bool ContainedIn(const TShellColumnId& pId, const TMetaDataArray& pColumns);

  // Equality comparer for unordered containers keyed by column id.
  using TComparer = TShellColumnIdHash;
  static TComparer GetComparer() { return {}; }

  // The title of a kind, short or long form; EUnknownEnumException outside 0..65.
  static std::string ViewTypeTitle(TViewType pKind, bool pLong = false);
  // "vt_Name", ...; EUnknownEnumException outside 0..65.
  static std::string_view ViewTypeName(TViewType pKind);
  // EUnknownEnumException outside the enum's range.
  static std::string PatternTargetTitle(TPatternTarget pTarget);
};

}  // namespace qor::metadata
