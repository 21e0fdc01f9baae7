#pragma once
// The common part of the search patterns: text, target, type and active flag.
#include <string>
#include <string_view>

#include "filters/pattern.hpp"

namespace qor::filters {

class TCustomPattern : public IPattern {
 public:
  bool Equals(const IPatternPtr& pPattern, bool pConsiderActive) const override;
  bool Matches(std::string_view pPath, bool pConsiderPatternType) const override;
  bool Matches(const IPatternSubject& pItem, bool pConsiderPatternType) const override;
  bool MatchesAll() const override { return !fActive; }
  std::string GetPattern() const override { return fPattern; }
  const std::string& GetPatternText() const override { return fPattern; }
  const metadata::TShellColumnId& GetTarget() const override { return fPatternTarget; }
  TPatternType GetPatternType() const override { return fPatternType; }
  bool GetActive() const override { return fActive; }
  std::string ToString() const override;
  void SetPattern(const std::string& pPattern) override;
  void SetTarget(const metadata::TShellColumnId& pTarget) override { fPatternTarget = pTarget; }
  void SetPatternType(TPatternType pPatternType) override { fPatternType = pPatternType; }
  void SetActive(bool pActive) override { fActive = pActive; }

  // The full-path target when the text holds a path delimiter ("\\" or "/"), else the
  // "File or Folder Name" target.
  static metadata::TShellColumnId GuessTarget(std::string_view pPattern);
  // A URL, a UNC path ("\\server"), a drive ("C:"), a volume path ("Volume{GUID}") or a path from
  // "/".
  static bool IsRootedPath(std::string_view pText);
  // Whether the target is one of the path columns (kinds 1, 16, 57, 58).
  static bool IsPathTarget(const metadata::TShellColumnId& pTarget);

  // The effective pattern text matched against an item's text, without type inversion.
  virtual bool MatchesString(std::string_view pText) const = 0;

 protected:
  TCustomPattern();
  // Recomputes what depends on the text.
  virtual void UpdateMembers() = 0;
  void Reset();

  std::string fPattern;
  metadata::TShellColumnId fPatternTarget;
  TPatternType fPatternType = ptyInclude;
  bool fActive = true;

 private:
  bool MatchTarget(const IPatternSubject* pItem, std::string_view pPath) const;
};

}  // namespace qor::filters
