/*
 * Builds each column identifier by pairing a property-set GUID with a numeric property id, and
 * everything is constexpr so the ids work in constant expressions. The fixed-text columns share
 * one set and differ only by their running number, so IsFixColumnId needs to look at the set
 * alone. TShellColumns hands out the Windows property keys as static functions, and its comparison
 * delegates to TShellColumnId's operator==. Two ids are the same column only when both the set and
 * the pid match.
 */
#pragma once
// Predefined column identifiers: the Windows property keys the listing uses, the special
// counter columns and the fixed-text column family.
#include <cstdint>

#include "columns/shell_column_id.hpp"

namespace qor::metadata {

namespace guids {
// {B725F130-47EF-101A-A5F1-02608C9EEBAC}: the storage property set.
inline constexpr TGuid kStorage{
    0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
// {28636AA6-953D-11D2-B5D6-00C04FD918D0}
inline constexpr TGuid kShellDetails{
    0x28636AA6, 0x953D, 0x11D2, {0xB5, 0xD6, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
// {E3E0584C-B788-4A5A-BB20-7F5A44C9ACDD}
inline constexpr TGuid kItemFolder{
    0xE3E0584C, 0xB788, 0x4A5A, {0xBB, 0x20, 0x7F, 0x5A, 0x44, 0xC9, 0xAC, 0xDD}};
// {E4F10A3C-49E6-405D-8288-A23BD4EEAA6C}
inline constexpr TGuid kFileExtension{
    0xE4F10A3C, 0x49E6, 0x405D, {0x82, 0x88, 0xA2, 0x3B, 0xD4, 0xEE, 0xAA, 0x6C}};
// {0CEF7D53-FA64-11D1-A203-0000F81FEDEE}: version resource fields.
inline constexpr TGuid kVersion{
    0x0CEF7D53, 0xFA64, 0x11D1, {0xA2, 0x03, 0x00, 0x00, 0xF8, 0x1F, 0xED, 0xEE}};
// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}: summary information of documents.
inline constexpr TGuid kSummary{
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
// {B9B4B3FC-2B51-4A42-B5D8-324146AFCF25}
inline constexpr TGuid kLink{
    0xB9B4B3FC, 0x2B51, 0x4A42, {0xB5, 0xD8, 0x32, 0x41, 0x46, 0xAF, 0xCF, 0x25}};
// {14B81DA1-0135-4D31-96D9-6CBFC9671A99}
inline constexpr TGuid kPhoto{
    0x14B81DA1, 0x0135, 0x4D31, {0x96, 0xD9, 0x6C, 0xBF, 0xC9, 0x67, 0x1A, 0x99}};
// {E77E90DF-6271-4F5B-834F-2DD1F245DDA4}
inline constexpr TGuid kStorageProvider{
    0xE77E90DF, 0x6271, 0x4F5B, {0x83, 0x4F, 0x2D, 0xD1, 0xF2, 0x45, 0xDD, 0xA4}};
// {9B174B33-40FF-11D2-A27E-00C04FC30871}
inline constexpr TGuid kFileOwner{
    0x9B174B33, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
// {F074E564-364D-42FA-B848-3BA8DCB31D0E}: the program's special columns.
inline constexpr TGuid kSpecialColumns{
    0xF074E564, 0x364D, 0x42FA, {0xB8, 0x48, 0x3B, 0xA8, 0xDC, 0xB3, 0x1D, 0x0E}};
// {00000002-0000-0000-C000-000000000046}: fixed-text columns, pid = running number.
inline constexpr TGuid kFixColumn{
    0x00000002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}  // namespace guids

// The special columns' pids are not consecutive: 200, 206, then 208 to 212. They share
// kSpecialColumns, so only the pid tells them apart and each must stay distinct within that set.
inline constexpr TShellColumnId ChildCountColumn{guids::kSpecialColumns, 200};
inline constexpr TShellColumnId ItemCountColumn{guids::kSpecialColumns, 206};
inline constexpr TShellColumnId PermissionAddedColumn{guids::kSpecialColumns, 208};
inline constexpr TShellColumnId PermissionRemovedColumn{guids::kSpecialColumns, 209};
inline constexpr TShellColumnId InheritanceColumn{guids::kSpecialColumns, 210};
inline constexpr TShellColumnId UserGroupColumn{guids::kSpecialColumns, 211};
inline constexpr TShellColumnId ReparsePointTagColumn{guids::kSpecialColumns, 212};

// The fixed-text column with running number pNumber (1, 2, ...).
constexpr TShellColumnId FixColumnId(std::uint32_t pNumber) {
  // The number is stored unchecked, so FixColumnId(0) also gives an id that IsFixColumnId accepts.
  // FixColumnId(3) yields {kFixColumn, 3}.
  return TShellColumnId{guids::kFixColumn, pNumber};
}
// Only fmtid is compared, so any pid under kFixColumn counts, including ids not built by
// FixColumnId.
constexpr bool IsFixColumnId(const TShellColumnId& pId) { return pId.fmtid == guids::kFixColumn; }

// The accessors are static constexpr functions, so each call builds a fresh id that is usable in
// constant expressions and switch-free comparisons.
class TShellColumns {
 public:
  // The storage columns from Name to AllocationSize all share kStorage and are told apart only by
  // their pid (10 to 18).
  static constexpr TShellColumnId Name() { return {guids::kStorage, 10}; }
  static constexpr TShellColumnId Size() { return {guids::kStorage, 12}; }
  static constexpr TShellColumnId Attributes() { return {guids::kStorage, 13}; }
  static constexpr TShellColumnId WriteTime() { return {guids::kStorage, 14}; }
  static constexpr TShellColumnId CreateTime() { return {guids::kStorage, 15}; }
  static constexpr TShellColumnId AccessTime() { return {guids::kStorage, 16}; }
  // Size on disk; the equivalent of vt_Allocated.
  static constexpr TShellColumnId AllocationSize() { return {guids::kStorage, 18}; }
  // A pid means something only within its set: FileCount is {kShellDetails, 12} and Size is
  // {kStorage, 12}, and the two compare unequal.
  static constexpr TShellColumnId Path() { return {guids::kShellDetails, 30}; }
  static constexpr TShellColumnId ElementType() { return {guids::kShellDetails, 11}; }
  // System.FileCount; the equivalent of vt_Files.
  static constexpr TShellColumnId FileCount() { return {guids::kShellDetails, 12}; }
  static constexpr TShellColumnId ParentFolder() { return {guids::kItemFolder, 6}; }
  static constexpr TShellColumnId FileExtension() { return {guids::kFileExtension, 100}; }
  static constexpr TShellColumnId FileDescription() { return {guids::kVersion, 3}; }
  static constexpr TShellColumnId FileVersion() { return {guids::kVersion, 4}; }
  // The summary columns share kSummary with pids 2 to 13; a new one needs a pid not yet taken in
  // that set.
  static constexpr TShellColumnId Title() { return {guids::kSummary, 2}; }
  static constexpr TShellColumnId Author() { return {guids::kSummary, 4}; }
  static constexpr TShellColumnId Keywords() { return {guids::kSummary, 5}; }
  static constexpr TShellColumnId Comment() { return {guids::kSummary, 6}; }
  static constexpr TShellColumnId LastPrinted() { return {guids::kSummary, 11}; }
  static constexpr TShellColumnId ContentCreated() { return {guids::kSummary, 12}; }
  static constexpr TShellColumnId SaveTime() { return {guids::kSummary, 13}; }
  static constexpr TShellColumnId ShortcutTarget() { return {guids::kLink, 2}; }
  static constexpr TShellColumnId Photo_DateTaken() { return {guids::kPhoto, 36867}; }
  static constexpr TShellColumnId StorageProviderUIStatus() { return {guids::kStorageProvider, 2}; }
  static constexpr TShellColumnId StorageProviderState() { return {guids::kStorageProvider, 3}; }
  static constexpr TShellColumnId Owner() { return {guids::kFileOwner, 4}; }
  // Returns a default-constructed TShellColumnId, so an id equals Invalid() only when both its
  // members match that default.
  static constexpr TShellColumnId Invalid() { return {}; }

  // A thin wrapper over TShellColumnId's operator==, so fmtid and pid must both match: {kStorage,
  // 10} equals Name(), but {kShellDetails, 10} does not.
  static constexpr bool IsEqualShellColumnId(const TShellColumnId& pShellColumnId1,
                                             const TShellColumnId& pShellColumnId2) {
    return pShellColumnId1 == pShellColumnId2;
  }
};

}  // namespace qor::metadata
