#pragma once
// The enumerator contract: a forward cursor over the items of one container that answers
// questions about its current item and hands out child enumerators for folder items.
// Interfaces are abstract classes held by std::shared_ptr; "supports X" is a
// dynamic_pointer_cast. Interfaces derive virtually so that one object can implement several.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "columns/meta_data_value.hpp"
#include "columns/shell_column_id.hpp"
#include "sysutils/file_time.hpp"

namespace qor::enumerators {

using metadata::TMetaDataArray;
using metadata::TShellColumnId;
using sysutils::TQorFileTime;

// ---------------------------------------------------------------------------------------------
// Attributes: the 32-bit Windows attribute word.
using TAttributes = std::uint32_t;

inline constexpr TAttributes kFileAttributeReadOnly = 0x1;
inline constexpr TAttributes kFileAttributeHidden = 0x2;
inline constexpr TAttributes kFileAttributeSystem = 0x4;
inline constexpr TAttributes kFileAttributeDirectory = 0x10;
inline constexpr TAttributes kFileAttributeArchive = 0x20;
inline constexpr TAttributes kFileAttributeDevice = 0x40;
inline constexpr TAttributes kFileAttributeNormal = 0x80;
inline constexpr TAttributes kFileAttributeTemporary = 0x100;
inline constexpr TAttributes kFileAttributeSparseFile = 0x200;
inline constexpr TAttributes kFileAttributeReparsePoint = 0x400;
inline constexpr TAttributes kFileAttributeCompressed = 0x800;
inline constexpr TAttributes kFileAttributeOffline = 0x1000;
inline constexpr TAttributes kFileAttributeNotContentIndexed = 0x2000;
inline constexpr TAttributes kFileAttributeEncrypted = 0x4000;
// Bit 15 marks an item with alternate streams (extended attributes) or several hard links.
inline constexpr TAttributes kFileAttributeHasADS = 0x8000;
inline constexpr TAttributes kFileAttributePinned = 0x80000;
inline constexpr TAttributes kFileAttributeUnpinned = 0x100000;
inline constexpr TAttributes kFileAttributeRecallOnDataAccess = 0x400000;
// The set that stands for INVALID_FILE_ATTRIBUTES (0xFFFFFFFF) and for the number -1.
inline constexpr TAttributes kInvalidAttributes = 0x80000000;
// What "*" means as an attribute filter.
inline constexpr TAttributes kAllFilterAttributes = 0xDF37;

inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// -1 and 0xFFFFFFFF become kInvalidAttributes; other numbers their low 32 bits.
constexpr TAttributes AttributesFromNumber(std::int64_t pValue) {
  if (pValue == -1 || pValue == 0xFFFFFFFFLL) return kInvalidAttributes;
  return static_cast<TAttributes>(pValue);
}
// "R", "H", "S", "D", "A", "C", "Q", "T", "O", "U", "P", "L", "E", "Z", "I", "M" in this order.
std::string AttributesToLetters(TAttributes pAttributes);
// Inverse for attribute filters; "" is the empty set, "*" kAllFilterAttributes. Raises
// EConvertError for an unknown letter or a letter given twice.
TAttributes LettersToAttributes(const std::string& pText);
// Text -> LettersToAttributes; numbers -> AttributesFromNumber; anything else kInvalidAttributes.
TAttributes VariantToAttributes(const TMetaDataValue& pValue);

// ---------------------------------------------------------------------------------------------
// Behaviour flags handed to every enumerator.
enum THierarchicalEnumeratorFlag : std::uint16_t {
  heoFollowLinks = 0x0001,
  heoTrackHardLinksAndADS = 0x0002,
  heoNoCaching = 0x0004,
  heoIgnoreItemAttributes = 0x0008,
  heoUseBackupPrivilege = 0x0010,
  heoLegacy = 0x0020,
  heoNoRecursive = 0x0040,
  heoIncludeADStructure = 0x0080,
  heoForceUserImpersonation = 0x0100,
  heoDebugLogging = 0x0200,
  heoDefault = 0x0400,
  heoTrackSharepointFileVersions = 0x0800,
  heoDontFollowLinksIfParentIsLink = 0x1000,
  heoDontFollowLinksIfAllSiblingsAreLinks = 0x2000,
  heoKeepLastAccessDate = 0x4000,
};

class THierarchicalEnumeratorFlags {
 public:
  constexpr THierarchicalEnumeratorFlags() = default;
  constexpr THierarchicalEnumeratorFlags(THierarchicalEnumeratorFlag pFlag)  // NOLINT
      : fBits(pFlag) {}
  constexpr THierarchicalEnumeratorFlags(
      std::initializer_list<THierarchicalEnumeratorFlag> pFlags) {
    for (auto f : pFlags) fBits |= f;
  }
  static constexpr THierarchicalEnumeratorFlags FromBits(std::uint16_t pBits) {
    THierarchicalEnumeratorFlags r;
    r.fBits = pBits;
    return r;
  }
  constexpr bool contains(THierarchicalEnumeratorFlag pFlag) const { return (fBits & pFlag) != 0; }
  constexpr void include(THierarchicalEnumeratorFlag pFlag) { fBits |= pFlag; }
  constexpr void exclude(THierarchicalEnumeratorFlag pFlag) {
    fBits = static_cast<std::uint16_t>(fBits & ~pFlag);
  }
  constexpr bool empty() const { return fBits == 0; }
  constexpr std::uint16_t bits() const { return fBits; }
  constexpr bool operator==(const THierarchicalEnumeratorFlags&) const = default;
  constexpr THierarchicalEnumeratorFlags operator|(THierarchicalEnumeratorFlags pOther) const {
    return FromBits(static_cast<std::uint16_t>(fBits | pOther.fBits));
  }

 private:
  std::uint16_t fBits = 0;
};

constexpr THierarchicalEnumeratorFlags operator|(THierarchicalEnumeratorFlag a,
                                                 THierarchicalEnumeratorFlag b) {
  return THierarchicalEnumeratorFlags{a, b};
}

class IHierarchicalEnumerator;

// Handed to every enumerator constructor and copied into it. RootEnumerator is null for the
// root of a walk; every child gets its parent's options with RootEnumerator set to the root,
// so the root lives as long as any enumerator of the walk (the root never holds itself).
struct THierarchicalEnumeratorOptions {
  THierarchicalEnumeratorFlags Flags;
  std::shared_ptr<IHierarchicalEnumerator> RootEnumerator;

  static THierarchicalEnumeratorOptions Create(
      THierarchicalEnumeratorFlags pFlags, std::shared_ptr<IHierarchicalEnumerator> pRoot = {}) {
    return THierarchicalEnumeratorOptions{pFlags, std::move(pRoot)};
  }
  static THierarchicalEnumeratorOptions Empty() { return {}; }
};

// ---------------------------------------------------------------------------------------------
// Interfaces. Each derives from the one before it.

class IMetaDataFormatter {
 public:
  virtual ~IMetaDataFormatter() = default;
  // The display text of the column for the current item.
  virtual std::string GetFormattedString(const TShellColumnId& pViewType) = 0;
  // The same text appended to pText: an enumerator that keeps the text overrides it and
  // spares the row a string per cell.
  virtual void AppendFormattedString(const TShellColumnId& pViewType, std::string& pText) {
    pText += GetFormattedString(pViewType);
  }
  // The numeric value of the column, or kNullValue.
  virtual std::int64_t GetPlainValue(const TShellColumnId& pViewType) = 0;
};

class IHierarchicalBase : public virtual IMetaDataFormatter {
 public:
  virtual std::string GetObjectName() = 0;
  virtual std::string GetFullPath() = 0;
  virtual TAttributes GetAttributes() = 0;
  virtual TQorFileTime GetLastAccessDate() = 0;
  virtual TQorFileTime GetLastChangeDate() = 0;
  virtual std::int64_t GetSize() = 0;
  virtual std::int64_t GetAllocated() = 0;
  virtual bool IsFolder() = 0;
  virtual TMetaDataArray GetAdditionalColumns() = 0;
};

class IHierarchicalEnumerator : public virtual IHierarchicalBase {
 public:
  // Moves to the next item; false when the level is exhausted.
  virtual bool Next() = 0;
  // Rewinds to before the first item; replaces the flags unless pFlags is exactly {heoDefault}.
  virtual void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) = 0;
  // An enumerator over the current folder item's children; null when it cannot be entered.
  virtual std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() = 0;
};

// The service behind a root's remaining column values and streams; the metadata side
// implements it and adds its operations.
class IRemoteStorageService {
 public:
  virtual ~IRemoteStorageService() = default;
};

// Answers column values of an item that the enumerator does not answer itself.
class IMetaDataSupplier {
 public:
  virtual ~IMetaDataSupplier() = default;
  virtual TMetaDataValue GetValue(IMetaDataFormatter& pObject, const TShellColumnId& pColumn,
                                  bool& pCacheable) = 0;
};

class IRemoteStorageServiceProvider {
 public:
  virtual ~IRemoteStorageServiceProvider() = default;
  // Null when no service is registered for this enumerator's protocol prefix.
  virtual std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() = 0;
};

using IHierarchicalEnumeratorPtr = std::shared_ptr<IHierarchicalEnumerator>;

}  // namespace qor::enumerators
