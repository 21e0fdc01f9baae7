#pragma once
// The writer's database target: a PostgreSQL table when the SQLiteTarget value is a
// connection string (a "postgresql://" or "postgres://" URI in any letter case, or libpq's
// "keyword=value" pairs), else an SQLite file at that path.
#include <memory>
#include <string>

#include "listing/row_target.hpp"

namespace qor::listing {

// The open target of a run: one connection (one SQLite handle) serves each root as long as
// the database, the columns and the list separator stay the same, so that many small roots
// cost no more than one large one.
class TDatabaseTargets {
 public:
  // Rows are split at the process-wide list separator; storing runs on a worker thread beside
  // the walk, opening (and its errors) on the caller's.
  std::shared_ptr<IRowTarget> Open(const std::string& pPath,
                                   const metadata::TMetaDataArray& pColumns);
  // Stores and commits every row and closes the target; raises when that fails.
  void Close();

 private:
  std::shared_ptr<IRowTarget> fTarget;
  std::string fPath;
  metadata::TMetaDataArray fColumns;
  char fSeparator = 0;
};

// A factory over pTargets; a released target set commits what Close has not.
TRowTargetFactory DatabaseTargetFactory(
    std::shared_ptr<TDatabaseTargets> pTargets = std::make_shared<TDatabaseTargets>());

}  // namespace qor::listing
