#pragma once
// The values a supplier computes from the listed object alone, asking it only through
// GetFormattedString and GetPlainValue: full path, parent folder, type name, hard-link
// default, depth, name length and the hashes of objects that are streams.
#include "metadata/dsm_intermediate_value_supplier.hpp"

namespace qor::metadata {

class TBaseMetaDataSupplier : public TDSMIntermediateValueSupplier {
 public:
  // Null for every column that is not one of the program's own kinds, and for own kinds
  // without a rule here.
  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;

  // vt_FileType from attributes: a reparse point is "Mount Point / Symbolic Link", a folder
  // "Folder", anything else the type name of pExtension.
  static std::string FileTypeName(enumerators::TAttributes pAttributes,
                                  const std::string& pExtension);
  // The type name of an extension with its dot as the desktop names it; "PDF File" or
  // "File" when the system knows none.
  static std::string TypeNameOfExtension(const std::string& pExtension);
  // The folder part of a path up to and including its last delimiter ("" when it has none).
  // A trailing delimiter is dropped first, so a folder's parent is its containing folder.
  static std::string ParentFolder(const std::string& pPath);
};

}  // namespace qor::metadata
