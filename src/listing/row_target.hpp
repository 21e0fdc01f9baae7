#pragma once
// Where the rows of a listing go instead of standard output: the database target receives
// each row with the item's full path as key. Released at the end of the root, which
// finishes its work.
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
  // Completes the work of the root (commits); raises on failure.
  virtual void Finish() {}
};

// Opens (or creates) the target for a database path and the listing's columns.
using TRowTargetFactory = std::function<std::shared_ptr<IRowTarget>(
    const std::string& pPath, const metadata::TMetaDataArray& pColumns)>;

}  // namespace qor::listing
