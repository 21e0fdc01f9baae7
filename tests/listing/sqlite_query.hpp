#pragma once
// Reads a database back on a connection of its own, as another program would.
#include <string>
#include <vector>

#include "listing/sqlite_database.hpp"

namespace travanel_test {

// The rows of pSQL on the database at pPath, columns joined by "|".
inline std::vector<std::string> QueryDatabase(const std::string& pPath, const std::string& pSQL) {
  using qor::listing::TQORSQLiteDatabase;
  auto connection = TQORSQLiteDatabase::ConnectToDatabase(pPath, false, true);
  auto statement = TQORSQLiteDatabase::Prepare(pSQL, connection);
  std::vector<std::string> rows;
  while (statement.Step()) {
    std::string row;
    for (int i = 0; i < statement.ColumnCount(); ++i)
      row += (i ? "|" : "") + statement.ColumnText(i);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace travanel_test
