#pragma once
// The writer's database target: a PostgreSQL table when the SQLiteTarget value is a
// connection URI ("postgresql://..." or "postgres://..."), else an SQLite file at that path.
#include "listing/row_target.hpp"

namespace qor::listing {

// Rows are split at the process-wide list separator; storing runs on a worker thread beside
// the walk, opening (and its errors) on the caller's.
TRowTargetFactory DatabaseTargetFactory();

}  // namespace qor::listing
