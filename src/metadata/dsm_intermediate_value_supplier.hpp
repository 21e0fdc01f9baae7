#pragma once
// The root of the supplier chain: the value shown while a slow value (a hash) is still being
// computed elsewhere. The listing never uses it directly; the suppliers derive from it.
#include <cstdint>

#include "enumerators/enumerator_interfaces.hpp"

namespace qor::metadata {

using enumerators::IMetaDataFormatter;
using enumerators::IMetaDataSupplier;
using enumerators::TMetaDataValue;

class TDSMIntermediateValueSupplier : public IMetaDataSupplier {
 public:
  ~TDSMIntermediateValueSupplier() override = default;
  // Explicit release of what the supplier holds; nothing here.
  virtual void Dispose() {}
  // vt_MD5 and vt_SHA256 give "calculating...", vt_ImageIndex the image index, else Null.
  TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                          bool& pCacheable) override;
  // The index of the object's icon in the small system image list; the console program keeps
  // no image list, so there is none (Null).
  static TMetaDataValue GetSystemImageIndex(IMetaDataFormatter& pObject);
};

}  // namespace qor::metadata
