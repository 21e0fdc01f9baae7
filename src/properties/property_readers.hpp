#pragma once
// The values of Windows property keys read from the files themselves: one reader per kind of
// file (Office Open XML, OpenDocument, executables; PDF, images and audio through loadable
// modules), chosen by the file's extension. A key no reader of the file's kind fills, a missing file or a
// damaged one gives Null.
#include <string>

#include "properties/property_values.hpp"

namespace qor::properties {

class TPropertyReaders {
 public:
  static TMetaDataValue GetValue(const std::string& pPath, const TShellColumnId& pKey);
  // Every value the reader of the file's kind finds, for the tests.
  static TPropertyValues ReadAll(const std::string& pPath);
};

}  // namespace qor::properties
