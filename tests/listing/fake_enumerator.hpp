/*
 * Serves a tree of TFakeItem values through the IHierarchicalEnumerator contract, so writer tests
 * can list it without a file system. ForTree wraps the given items in a nameless root folder. Each
 * TFakeEnumerator walks the children of one node by index, and GetChildHierarchicalEnumerator
 * hands out a new enumerator for the current folder that shares ownership of the whole tree.
 * Callers must get true from Next before reading any item, since every getter goes through
 * Current. Failures are set per item: one column can throw EOSError from GetFormattedString or
 * GetPlainValue, and opening a folder can throw EOSError or std::bad_alloc.
 */
#pragma once
// An in-memory tree walked through the enumerator contract, for writer tests. Items may be
// told to fail with an OS error when one column is read or when the folder is opened.
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columns/shell_column_id.hpp"
#include "enumerators/enumerator_interfaces.hpp"
#include "sysutils/exceptions.hpp"

namespace travanel_test {

using qor::enumerators::TAttributes;
using qor::metadata::TViewType;

struct TFakeItem {
  std::string Name;
  bool Folder = false;
  std::int64_t Size = 0;
  std::uint64_t LastChange = 0;
  std::uint64_t LastAccess = 0;
  std::uint64_t Creation = 0;
  TAttributes ExtraAttributes = 0;  // added to the directory / archive bit
  std::vector<TFakeItem> Children;
  // Reading this column raises EOSError(FailCode, full path).
  std::optional<TViewType> FailingColumn;
  // Opening the folder raises EOSError(FailCode, full path).
  bool FailOnOpen = false;
  // Opening the folder runs out of memory (std::bad_alloc).
  bool OutOfMemoryOnOpen = false;
  // One code serves both FailingColumn and FailOnOpen failures.
  qor::platform::ErrorCode FailCode = qor::platform::kErrorAccessDenied;

  // A file whose three times all equal pTime: File("a.txt", 10, t) gives Size 10 and LastChange =
  // LastAccess = Creation = t.
  static TFakeItem File(std::string pName, std::int64_t pSize = 0, std::uint64_t pTime = 0) {
    TFakeItem item;
    item.Name = std::move(pName);
    item.Size = pSize;
    item.LastChange = item.LastAccess = item.Creation = pTime;
    return item;
  }
  static TFakeItem Dir(std::string pName, std::vector<TFakeItem> pChildren = {}) {
    TFakeItem item;
    item.Name = std::move(pName);
    item.Folder = true;
    item.Children = std::move(pChildren);
    return item;
  }
};

class TFakeEnumerator : public qor::enumerators::IHierarchicalEnumerator {
 public:
  // pFolder: the node whose children are walked; pFolderPath ends with "/".
  TFakeEnumerator(std::shared_ptr<const TFakeItem> pFolder, std::string pFolderPath)
      : fFolder(std::move(pFolder)), fFolderPath(std::move(pFolderPath)) {}

  // The root enumerator of a tree given as the root folder's children.
  static std::shared_ptr<TFakeEnumerator> ForTree(std::string pRootPath,
                                                  std::vector<TFakeItem> pItems) {
    // The root node is a nameless folder, so the given items become its children, and those
    // children are what this enumerator walks.
    auto root = std::make_shared<TFakeItem>(TFakeItem::Dir("", std::move(pItems)));
    // Appends the separator only when it is missing: "/root" and "/root/" both give "/root/", and
    // an empty path gives "/".
    if (pRootPath.empty() || pRootPath.back() != '/') pRootPath += '/';
    return std::make_shared<TFakeEnumerator>(root, pRootPath);
  }

  // fIndex starts at kBeforeFirst, the largest size_t, so the first increment wraps to 0. Past the
  // end the index is clamped to the child count, so further calls keep returning false and never
  // wrap round to the first child again.
  bool Next() override {
    ++fIndex;
    if (fIndex < fFolder->Children.size()) return true;
    fIndex = fFolder->Children.size();
    return false;
  }
  // The flags are ignored; the next call to Next starts again at the first child.
  void Reset(qor::enumerators::THierarchicalEnumeratorFlags) override { fIndex = kBeforeFirst; }
  std::shared_ptr<qor::enumerators::IHierarchicalEnumerator> GetChildHierarchicalEnumerator()
      override {
    // Files give no child enumerator. The open failure is checked before the out-of-memory one, so
    // an item with both flags throws EOSError. The aliasing shared_ptr points at the child item
    // but shares ownership with fFolder, so a child enumerator stays valid after its parent is
    // gone. The child's folder path is this item's full path plus "/".
    const auto& item = Current();
    if (!item.Folder) return nullptr;
    if (item.FailOnOpen) throw qor::EOSError(item.FailCode, GetFullPath());
    if (item.OutOfMemoryOnOpen) throw std::bad_alloc();
    return std::make_shared<TFakeEnumerator>(std::shared_ptr<const TFakeItem>(fFolder, &item),
                                             GetFullPath() + "/");
  }

  std::string GetObjectName() override { return Current().Name; }
  // The folder path already ends in "/": "/root/" and "f.txt" give "/root/f.txt".
  std::string GetFullPath() override { return fFolderPath + Current().Name; }
  TAttributes GetAttributes() override {
    const auto& item = Current();
    // Folders report the directory bit and everything else the archive bit, each combined with
    // ExtraAttributes.
    return (item.Folder ? qor::enumerators::kFileAttributeDirectory
                        : qor::enumerators::kFileAttributeArchive) |
           item.ExtraAttributes;
  }
  qor::sysutils::TQorFileTime GetLastAccessDate() override { return {Current().LastAccess}; }
  qor::sysutils::TQorFileTime GetLastChangeDate() override { return {Current().LastChange}; }
  std::int64_t GetSize() override { return Current().Size; }
  // Rounds the size up to a whole 4096-byte block: 0 gives 0, 5 gives 4096, and 4097 gives 8192.
  std::int64_t GetAllocated() override { return (Current().Size + 4095) / 4096 * 4096; }
  bool IsFolder() override { return Current().Folder; }
  qor::metadata::TMetaDataArray GetAdditionalColumns() override { return {}; }

  std::string GetFormattedString(const qor::metadata::TShellColumnId& pColumn) override {
    // Columns outside the view types give empty text before the failure check, so FailingColumn
    // only fires for view types.
    if (!qor::metadata::IsViewType(pColumn)) return {};
    auto kind = qor::metadata::ViewType(pColumn);
    // Throws before any text is built, so the writer sees the failure on exactly this column.
    FailIfAsked(kind);
    const auto& item = Current();
    switch (kind) {
      case TViewType::vt_Name:
        return item.Name;
      case TViewType::vt_DisplayPath:
      case TViewType::vt_FullPath:
        return GetFullPath();
      case TViewType::vt_PathWithoutName:
      case TViewType::vt_DisplayPathWithoutName:
        return fFolderPath;
      case TViewType::vt_Extension: {
        // The extension keeps the dot and is taken from the last one: "a.b.txt" gives ".txt" and
        // "b" gives "".
        auto dot = item.Name.rfind('.');
        return dot == std::string::npos ? std::string() : item.Name.substr(dot);
      }
      case TViewType::vt_Attributes:
        return item.Folder ? "D" : "A";
      case TViewType::vt_Owner:
        return "owner";
      // A file counts as one file and zero folders; a folder leaves both texts empty.
      case TViewType::vt_Files:
        return item.Folder ? "" : "1";
      case TViewType::vt_Folders:
        return item.Folder ? "" : "0";
      case TViewType::vt_PathLength:
        return std::to_string(GetFullPath().size());
      default:
        return {};
    }
  }
  std::int64_t GetPlainValue(const qor::metadata::TShellColumnId& pColumn) override {
    // Columns that are not view types, and kinds not handled below, answer kNullValue.
    if (!qor::metadata::IsViewType(pColumn)) return qor::enumerators::kNullValue;
    auto kind = qor::metadata::ViewType(pColumn);
    FailIfAsked(kind);
    const auto& item = Current();
    switch (kind) {
      case TViewType::vt_Size:
        return item.Size;
      case TViewType::vt_Allocated:
        return GetAllocated();
      case TViewType::vt_LastChange:
        // The times are unsigned in TFakeItem and are reinterpreted as signed here.
        return static_cast<std::int64_t>(item.LastChange);
      case TViewType::vt_LastAccess:
        return static_cast<std::int64_t>(item.LastAccess);
      case TViewType::vt_CreationDate:
        return static_cast<std::int64_t>(item.Creation);
      default:
        return qor::enumerators::kNullValue;
    }
  }

 private:
  static constexpr std::size_t kBeforeFirst = static_cast<std::size_t>(-1);
  // at() throws std::out_of_range when Next has not yet returned true or the walk has ended.
  const TFakeItem& Current() const { return fFolder->Children.at(fIndex); }
  void FailIfAsked(TViewType pKind) {
    const auto& item = Current();
    if (item.FailingColumn && *item.FailingColumn == pKind)
      throw qor::EOSError(item.FailCode, GetFullPath());
  }

  std::shared_ptr<const TFakeItem> fFolder;
  std::string fFolderPath;
  std::size_t fIndex = kBeforeFirst;
};

}  // namespace travanel_test
