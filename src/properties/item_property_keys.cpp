/*
 * Maps the Windows property keys that the program answers from its own data to that data.
 * ItemKeyKind maps a key to a column kind, VolumeKeyOf maps it to a volume fact, and IsMimeTypeKey
 * recognises the MIME type key. Each is a lookup by format id and property id over constant keys,
 * with no state.
 */
#include "properties/item_property_keys.hpp"

#include "columns/shell_columns.hpp"

namespace qor::properties {

namespace {

using metadata::TGuid;
using metadata::TShellColumns;
namespace g = metadata::guids;

// {9B174B35-40FF-11D2-A27E-00C04FC30871}
constexpr TGuid kVolume{
    0x9B174B35, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
// {EE078ABB-E874-41A0-8C36-0A0B1F756184}: the program's own volume columns.
constexpr TGuid kVolumeDetails{
    0xEE078ABB, 0xE874, 0x41A0, {0x8C, 0x36, 0x0A, 0x0B, 0x1F, 0x75, 0x61, 0x84}};
// {41CF5AE0-F75A-4806-BD87-59C7D9248EB9}
constexpr TGuid kFileName{
    0x41CF5AE0, 0xF75A, 0x4806, {0xBD, 0x87, 0x59, 0xC7, 0xD9, 0x24, 0x8E, 0xB9}};
// {6B8DA074-3B5C-43BC-886F-0A2CDCE00B6F}
constexpr TGuid kItemName{
    0x6B8DA074, 0x3B5C, 0x43BC, {0x88, 0x6F, 0x0A, 0x2C, 0xDC, 0xE0, 0x0B, 0x6F}};
// {9B174B34-40FF-11D2-A27E-00C04FC30871}
constexpr TGuid kFileOwner{
    0x9B174B34, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
// {0B63E350-9CCC-11D0-BCDB-00805FCCCE04}
constexpr TGuid kMime{0x0B63E350, 0x9CCC, 0x11D0, {0xBC, 0xDB, 0x00, 0x80, 0x5F, 0xCC, 0xCE, 0x04}};

// One row of the key table: a property key and the column kind that supplies its value. Several
// keys may share a kind, as the three name keys do.
struct TItemKey {
  TShellColumnId fKey;
  TViewType fKind;
};

// Each kind named here is one the file metadata reader answers itself, never through a
// property key again.
const TItemKey kItemKeys[] = {
    {TShellColumns::Name(), TViewType::vt_Name},
    {{kFileName, 100}, TViewType::vt_Name},
    {{kItemName, 100}, TViewType::vt_Name},
    {TShellColumns::Size(), TViewType::vt_Size},
    {TShellColumns::AllocationSize(), TViewType::vt_Allocated},
    {TShellColumns::Attributes(), TViewType::vt_Attributes},
    {TShellColumns::WriteTime(), TViewType::vt_LastChange},
    {TShellColumns::CreateTime(), TViewType::vt_CreationDate},
    {TShellColumns::AccessTime(), TViewType::vt_LastAccess},
    {TShellColumns::Path(), TViewType::vt_DisplayPath},
    {{g::kItemFolder, 7}, TViewType::vt_DisplayPath},  // System.ItemPathDisplay
    {TShellColumns::ParentFolder(), TViewType::vt_DisplayPathWithoutName},
    {TShellColumns::FileExtension(), TViewType::vt_Extension},
    {{kFileOwner, 4}, TViewType::vt_Owner},
    {TShellColumns::ElementType(), TViewType::vt_FileType},
    {{g::kStorage, 4}, TViewType::vt_FileType},  // System.ItemTypeText
    {TShellColumns::ShortcutTarget(), TViewType::vt_LinkTarget},
    {{g::kStorage, 21}, TViewType::vt_FRN},  // System.FileFRN
};

}  // namespace

// Searches the table in order, comparing both format id and property id. The first matching row
// wins, and a key that is not in the table gives nullopt.
std::optional<TViewType> ItemKeyKind(const TShellColumnId& pKey) {
  for (const auto& k : kItemKeys)
    if (k.fKey == pKey) return k.fKind;
  return std::nullopt;
}

TVolumeKey VolumeKeyOf(const TShellColumnId& pKey) {
  // Within this format id, property ids 2 to 5 are volume facts. Any other id of it returns vkNone
  // at once and never reaches the check below.
  if (pKey.fmtid == kVolume) {
    switch (pKey.pid) {
      case 2: return TVolumeKey::vkFreeSpace;
      case 3: return TVolumeKey::vkCapacity;
      case 4: return TVolumeKey::vkFileSystem;
      case 5: return TVolumeKey::vkPercentFull;
      default: return TVolumeKey::vkNone;
    }
  }
  // Only property id 4 of this second set is answered, as the file system; its other ids give
  // vkNone.
  if (pKey == TShellColumnId{kVolumeDetails, 4}) return TVolumeKey::vkFileSystem;
  return TVolumeKey::vkNone;
}

bool IsMimeTypeKey(const TShellColumnId& pKey) { return pKey == TShellColumnId{kMime, 5}; }

}  // namespace qor::properties
