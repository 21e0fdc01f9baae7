/*
 * The base supplier: hash columns get the text "calculating..." as a placeholder, the image index
 * comes from GetSystemImageIndex, and every other column gives Null.
 */
#include "metadata/dsm_intermediate_value_supplier.hpp"

namespace qor::metadata {

TMetaDataValue TDSMIntermediateValueSupplier::GetValue(IMetaDataFormatter& pObject,
                                                       const TShellColumnId& pColumn,
                                                       bool& pCacheable) {
  if (!IsViewType(pColumn)) return TMetaDataValue::Null();
  switch (ViewType(pColumn)) {
    case TViewType::vt_ImageIndex:
      return GetSystemImageIndex(pObject);
    case TViewType::vt_MD5:
    case TViewType::vt_SHA256:
      // A placeholder only; no hash is computed here.
      return TMetaDataValue::FromString("calculating...");
    default:
      return TMetaDataValue::Null();
  }
}

TMetaDataValue TDSMIntermediateValueSupplier::GetSystemImageIndex(IMetaDataFormatter&) {
  return TMetaDataValue::Null();
}

}  // namespace qor::metadata
