#pragma once
// Search patterns: an include or exclude filter matched against one text of an item.
#include <memory>
#include <string>
#include <string_view>

#include "filters/pattern_target.hpp"
#include "columns/shell_column_id.hpp"

namespace qor::filters {

enum TPatternType : std::uint8_t { ptyInclude, ptyExclude };
enum TPatternClass : std::uint8_t { pcWildcard, pcRegEx, pcExact };

// The current item of a walk, as far as a pattern needs it. An enumerator is adapted with
// TPatternSubjectOf (below) so that this folder needs nothing of the enumerators.
class IPatternSubject {
 public:
  virtual ~IPatternSubject() = default;
  // The display text of a column for the item (vt_Name, vt_FullPath, ...).
  virtual std::string GetFormattedString(const metadata::TShellColumnId& pColumn) const = 0;
  virtual bool IsFolder() const = 0;
};

// Adapts anything with GetFormattedString(TShellColumnId) and IsFolder() (an enumerator,
// held by reference for the duration of one match).
template <class TEnumerator>
class TPatternSubjectOf final : public IPatternSubject {
 public:
  explicit TPatternSubjectOf(TEnumerator& pEnumerator) : fEnumerator(pEnumerator) {}
  std::string GetFormattedString(const metadata::TShellColumnId& pColumn) const override {
    return fEnumerator.GetFormattedString(pColumn);
  }
  bool IsFolder() const override { return fEnumerator.IsFolder(); }

 private:
  TEnumerator& fEnumerator;
};

class IPattern;
using IPatternPtr = std::shared_ptr<IPattern>;

class IPattern {
 public:
  virtual ~IPattern() = default;
  // Same class, same text (ignoring case), type and target; and active flag when asked.
  virtual bool Equals(const IPatternPtr& pPattern, bool pConsiderActive) const = 0;
  // Matches a bare path: its last component for the name targets, the whole path for the
  // full-path target. With pConsiderPatternType the result is inverted for ptyExclude.
  virtual bool Matches(std::string_view pPath, bool pConsiderPatternType) const = 0;
  // Matches the item's target text.
  virtual bool Matches(const IPatternSubject& pItem, bool pConsiderPatternType) const = 0;
  // True when every item matches (inactive, or an include pattern "*").
  virtual bool MatchesAll() const = 0;
  // The effective pattern after conversion.
  virtual std::string GetPattern() const = 0;
  // The text as given.
  virtual const std::string& GetPatternText() const = 0;
  virtual const metadata::TShellColumnId& GetTarget() const = 0;
  virtual TPatternType GetPatternType() const = 0;
  virtual TPatternClass PatternClass() const = 0;
  virtual bool GetActive() const = 0;
  // Display form of the pattern.
  virtual std::string ToString() const = 0;
  // Raises EInvalidArgumentValue for an empty text. Target and type stay.
  virtual void SetPattern(const std::string& pPattern) = 0;
  virtual void SetTarget(const metadata::TShellColumnId& pTarget) = 0;
  virtual void SetPatternType(TPatternType pPatternType) = 0;
  virtual void SetActive(bool pActive) = 0;
};

}  // namespace qor::filters
