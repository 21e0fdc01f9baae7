#pragma once
// The legacy folder enumerator: opendir/readdir with a full stat of every entry, like a find
// handle that carries all data of an item. Used with heoLegacy; a missing folder is an empty
// level here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/folders/base_file_system_enumerator.hpp"
#include "platform/files.hpp"

namespace qor::enumerators {

// A folder being listed, shared with the children, which open relative to its stream while
// it is open. Only as many streams stay open as the walk's share of the open-file limit
// allows; a folder opened beyond that is read whole at once, with every entry's data (as a
// find handle gives them), and its stream closed again, so a tree of any depth is walked.
struct TLegacyFolder {
  struct TEntry {
    std::string fName;
    platform::TFileStat fStat;
    TAttributes fAttributes = 0;
  };

  TLegacyFolder() = default;
  TLegacyFolder(const TLegacyFolder&) = delete;
  TLegacyFolder& operator=(const TLegacyFolder&) = delete;
  ~TLegacyFolder() { Close(); }
  // Keeps pDir open when the walk's share allows it; false when it must be read whole.
  bool Keep(platform::TDirStream pDir);
  void Close();

  platform::TDirStream fDir;
  bool fRead = false;  // read whole: the entries are in fEntries
  std::vector<TEntry> fEntries;
  std::size_t fNext = 0;

 private:
  bool fCounted = false;
};

class TCustomFileSystemEnumerator : public TBaseFileSystemEnumerator {
 public:
  TCustomFileSystemEnumerator(std::string pPath, THierarchicalEnumeratorOptions pOptions);
  struct TChildInit {
    std::shared_ptr<TLegacyFolder> fParentFolder;
    std::string fName;
    // The child's folder path, with its trailing delimiter (moved into the child, not kept),
    // and the chain of names it continues.
    std::string fPath;
    std::shared_ptr<TFolderPathNode> fPathNode;
    bool fParentWasSymLink = false;
    std::int64_t fClusterSize = 0;
  };
  TCustomFileSystemEnumerator(TChildInit pInit, THierarchicalEnumeratorOptions pOptions);
  ~TCustomFileSystemEnumerator() override = default;

  std::string ClassName() const override { return "TCustomFileSystemEnumerator"; }

  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;
  // Raises EInvalidOperation without a current item.
  std::string GetObjectName() override;
  std::string GetFullPath() override;
  TAttributes GetAttributes() override;
  bool IsFolder() override { return fHaveEntry && (fAttributes & kFileAttributeDirectory) != 0; }
  std::int64_t GetSize() override;
  std::int64_t GetAllocated() override;
  TQorFileTime GetLastAccessDate() override {
    return fHaveEntry ? fStat.fAccessTime : TQorFileTime{};
  }
  TQorFileTime GetLastChangeDate() override {
    return fHaveEntry ? fStat.fChangeTime : TQorFileTime{};
  }
  TQorFileTime GetCreationDate() override {
    return fHaveEntry ? fStat.fCreationTime : TQorFileTime{};
  }
  std::shared_ptr<IHierarchicalEnumerator> GetContainerEnumerator() override;
  bool IsOpen() override {
    return fHaveEntry || (fFolder && (fFolder->fDir.valid() || fFolder->fRead));
  }
  bool CheckHardLinksAndADS() override;
  void SetAttributes(TAttributes pAttributes) override { fAttributes = pAttributes; }
  std::shared_ptr<IHierarchicalEnumerator> Clone() override;

  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);
  // An enumerator standing on one object; raises EOSError 2 when it does not exist.
  static std::shared_ptr<IHierarchicalEnumerator> CreateForObject(
      const std::string& pPathToObject, const THierarchicalEnumeratorOptions& pOptions);

 protected:
  platform::Result<int> ItemFolderFd() override;
  bool ItemIsLink() override { return fStat.fType == platform::TEntryType::etSymlink; }
  // Without the folder's stream (read whole) the item is named by its path.
  std::string ItemName() override;
  virtual std::shared_ptr<IHierarchicalEnumerator> MakeChild(TChildInit pInit);

 private:
  // Opens the folder; false for a missing folder (an empty level).
  bool Open();
  void Close();
  // Loads the current item's data; false when it vanished.
  bool LoadEntry(int pDirFd, const std::string& pName);
  // Reads the rest of the open folder into fFolder->fEntries and closes its stream.
  void ReadWhole();

  std::shared_ptr<TLegacyFolder> fFolder;
  std::optional<TChildInit> fChild;
  bool fSingleObjectOnly = false;
  bool fSingleObjectDone = false;
  std::string fObjectPath;
  bool fHaveEntry = false;
  std::string fName;
  platform::TFileStat fStat;
  TAttributes fAttributes = 0;
};

class TFileSystemEnumerator : public TCustomFileSystemEnumerator {
 public:
  using TCustomFileSystemEnumerator::TCustomFileSystemEnumerator;
  std::string ClassName() const override { return "TFileSystemEnumerator"; }
};

}  // namespace qor::enumerators
