#pragma once
// Where the rows of a listing go instead of standard output: the database target receives
// each row with the item's full path as key. The writer finishes it at the end of each root;
// it may serve the next roots of the run too, and is closed at the end of the run.
#include <functional>
#include <memory>
#include <string>

#include "columns/shell_column_id.hpp"

namespace qor::listing {

class IRowTarget {
 public:
  virtual ~IRowTarget() = default;
  // pKey: the item's full path, not encoded; pRow: the cells joined by the list separator.
  virtual void AddRow(const std::string& pKey, const std::string& pRow) = 0;
  // The end of a root: raises a failure met so far. The rows may stay in an open group that
  // is committed once due, as within a root, or by Close.
  virtual void Finish() {}
  // The end of the run: stores and commits every row; raises on failure.
  virtual void Close() { Finish(); }
};

// Opens (or creates) the target for a database path and the listing's columns.
using TRowTargetFactory = std::function<std::shared_ptr<IRowTarget>(
    const std::string& pPath, const metadata::TMetaDataArray& pColumns)>;

}  // namespace qor::listing
