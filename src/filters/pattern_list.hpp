#pragma once
// An include pattern and an exclude pattern applied together (the wildcard part of a root
// path, for example "*.txt" of "/data/*.txt").
#include <memory>
#include <string>

#include "filters/pattern.hpp"

namespace qor::filters {

class TPatternList;
using TPatternListPtr = std::shared_ptr<TPatternList>;

class TPatternList {
 public:
  // Either text may be empty (no pattern of that kind).
  static TPatternListPtr CreateFor(const std::string& pIncludePattern,
                                   const std::string& pExcludePattern = "");
  TPatternList(IPatternPtr pInclude, IPatternPtr pExclude);

  // True when the item passes: it matches the include pattern (if any) and does not match
  // the exclude pattern (if any). pTraversingFullHierarchy is kept for callers that walk
  // a whole tree; folders are then tested like files.
  bool Matches(const IPatternSubject& pItem, bool pTraversingFullHierarchy = false) const;
  bool Matches(const std::string& pPath) const;

  const IPatternPtr& IncludePattern() const { return fInclude; }
  const IPatternPtr& ExcludePattern() const { return fExclude; }

 private:
  IPatternPtr fInclude;
  IPatternPtr fExclude;
};

}  // namespace qor::filters
