#pragma once
// Loads a property module (property_module.hpp) from beside the executable on first use and
// collects the values it reports.
#include <string>

#include "properties/property_values.hpp"

namespace qor::properties {

class TPropertyModule {
 public:
  // pName: the module's file name without its suffix ("travanel_pdf": travanel_pdf.so,
  // travanel_pdf.dll on Windows); pPurpose: what it is needed for, for the error when it
  // cannot be loaded.
  TPropertyModule(std::string pName, std::string pPurpose);
  // The file's values; none when the module reports the file unreadable. Raises
  // platform::EDynamicLibraryError when the module or its library cannot be loaded.
  TPropertyValues Read(const std::string& pPath);

 private:
  std::string fFileName;
  std::string fPurpose;
};

}  // namespace qor::properties
