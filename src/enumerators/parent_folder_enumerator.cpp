/*
 * Gives a listing's root folder a row of its own: a one-item level whose name, type and path come
 * from the path itself, and whose child is the root's real enumerator. Every other value, such as
 * dates, attributes or any other column, is asked of a metadata supplier that is found through
 * that child and then kept. Text values are formatted by their kind and then stripped of leading
 * and trailing direction marks.
 */
#include "enumerators/parent_folder_enumerator.hpp"

#include <cstdio>

#include "enumerators/base_variant_meta_data_provider.hpp"
#include "columns/view_type.hpp"
#include "platform/files.hpp"

namespace qor::enumerators {

using metadata::IsViewType;
using metadata::TViewType;
using metadata::ViewType;

namespace {

// U+202A to U+202D (embedding and override marks) in UTF-8.
bool is_direction_mark_at(const std::string& pText, std::size_t pPos) {
  return pPos + 3 <= pText.size() && static_cast<unsigned char>(pText[pPos]) == 0xE2 &&
         static_cast<unsigned char>(pText[pPos + 1]) == 0x80 &&
         static_cast<unsigned char>(pText[pPos + 2]) >= 0xAA &&
         static_cast<unsigned char>(pText[pPos + 2]) <= 0xAD;
}

// Strips marks only at the very start and end of the text, one three-byte mark at a time; marks
// inside the text stay. The size check guards the trailing scan, which looks at the last three
// bytes.
std::string without_direction_marks(std::string pText) {
  while (is_direction_mark_at(pText, 0)) pText.erase(0, 3);
  while (pText.size() >= 3 && is_direction_mark_at(pText, pText.size() - 3))
    pText.erase(pText.size() - 3);
  return pText;
}

// Doubles print with up to 15 significant digits and dates in the default file-time format. Arrays
// print as their elements' texts joined by ", ", and nested arrays recurse. Every other kind uses
// its own text.
std::string value_text(const TMetaDataValue& pValue) {
  using TKind = TMetaDataValue::TKind;
  switch (pValue.Kind()) {
    case TKind::mvDouble: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.15g", pValue.AsDouble());
      return buffer;
    }
    case TKind::mvDate:
      return FormatFileTimeDefault(pValue.AsDate());
    case TKind::mvArray: {
      std::string text;
      for (const auto& element : pValue.AsArray()) {
        if (!text.empty()) text += ", ";
        text += value_text(element);
      }
      return text;
    }
    default:
      return pValue.ToText();
  }
}

}  // namespace

TParentFolderEnumerator::TParentFolderEnumerator(std::string pPath,
                                                 IHierarchicalEnumeratorPtr pChildEnumerator)
    : fChildEnumerator(std::move(pChildEnumerator)), fPath(std::move(pPath)) {}

std::shared_ptr<TParentFolderEnumerator> TParentFolderEnumerator::Create(
    std::string pPath, IHierarchicalEnumeratorPtr pChildEnumerator) {
  return std::make_shared<TParentFolderEnumerator>(std::move(pPath), std::move(pChildEnumerator));
}

// Returns the stored flag and clears it, so a second call gives false until Reset sets the flag
// again.
bool TParentFolderEnumerator::Next() {
  const bool result = fHasNext;
  fHasNext = false;
  return result;
}

void TParentFolderEnumerator::Reset(THierarchicalEnumeratorFlags) { fHasNext = true; }

std::shared_ptr<IHierarchicalEnumerator> TParentFolderEnumerator::GetChildHierarchicalEnumerator() {
  return fChildEnumerator;
}

// For "/data/x" the name is "x". For "/data/" the part after the last delimiter is empty, so the
// whole path is returned, as it is when the path has no delimiter at all.
std::string TParentFolderEnumerator::GetObjectName() {
  const std::size_t delimiter = fPath.rfind(platform::kPathDelimiter);
  std::string name = delimiter == std::string::npos ? fPath : fPath.substr(delimiter + 1);
  return name.empty() ? fPath : name;
}

std::string TParentFolderEnumerator::GetFullPath() { return fPath; }
TAttributes TParentFolderEnumerator::GetAttributes() { return kFileAttributeDirectory; }
bool TParentFolderEnumerator::IsFolder() { return true; }
std::int64_t TParentFolderEnumerator::GetSize() { return 0; }
std::int64_t TParentFolderEnumerator::GetAllocated() { return 0; }

// Both dates go through GetPlainValue, so each is the supplier's number read as a file time.
// Without a supplier, kNullValue is cast as it stands.
TQorFileTime TParentFolderEnumerator::GetLastAccessDate() {
  return TQorFileTime{
      static_cast<std::uint64_t>(GetPlainValue(metadata::FromViewType(TViewType::vt_LastAccess)))};
}

TQorFileTime TParentFolderEnumerator::GetLastChangeDate() {
  return TQorFileTime{
      static_cast<std::uint64_t>(GetPlainValue(metadata::FromViewType(TViewType::vt_LastChange)))};
}

TMetaDataArray TParentFolderEnumerator::GetAdditionalColumns() { return {}; }

std::shared_ptr<IMetaDataSupplier> TParentFolderEnumerator::MetaDataSupplier() {
  if (fMetaDataSupplier) return fMetaDataSupplier;
  // The child's storage service is tried before the child itself, so a child that is both a
  // provider and a supplier answers through its service.
  if (auto provider = std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(fChildEnumerator))
    fMetaDataSupplier =
        std::dynamic_pointer_cast<IMetaDataSupplier>(provider->GetRemoteStorageService());
  if (!fMetaDataSupplier)
    fMetaDataSupplier = std::dynamic_pointer_cast<IMetaDataSupplier>(fChildEnumerator);
  return fMetaDataSupplier;
}

std::string TParentFolderEnumerator::GetFormattedString(const TShellColumnId& pViewType) {
  // Name, type, full path and protocol prefix are answered without the supplier. The prefix is
  // passed on to the child, and is empty when there is no child.
  if (IsViewType(pViewType)) {
    switch (ViewType(pViewType)) {
      case TViewType::vt_Name:
        return GetObjectName();
      case TViewType::vt_FileType:
        return "Folder";
      case TViewType::vt_FullPath:
        return fPath;
      case TViewType::vt_ProtocolPrefix:
        return fChildEnumerator ? fChildEnumerator->GetFormattedString(pViewType) : std::string();
      default:
        break;
    }
  }
  auto supplier = MetaDataSupplier();
  if (!supplier) return {};
  bool cacheable = false;
  const TMetaDataValue value = supplier->GetValue(*this, pViewType, cacheable);
  // Attributes come back as a value and are turned into their letter form, not the generic text.
  if (IsViewType(pViewType) && ViewType(pViewType) == TViewType::vt_Attributes)
    return AttributesToLetters(VariantToAttributes(value));
  return without_direction_marks(value_text(value));
}

std::int64_t TParentFolderEnumerator::GetPlainValue(const TShellColumnId& pViewType) {
  auto supplier = MetaDataSupplier();
  if (!supplier) return kNullValue;
  bool cacheable = false;
  return supplier->GetValue(*this, pViewType, cacheable).ToInt64(0);
}

}  // namespace qor::enumerators
