#pragma once
// The default folder enumerator: reads a folder in 64 KiB getdents64 batches and asks statx
// only for the fields the current question needs (nothing beyond the batch for names and
// types). The folder stays open while its level is walked; children open relative to it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sources/folders/base_file_system_enumerator.hpp"
#include "sources/folders/folder_handle.hpp"
#include "sources/folders/read_ahead.hpp"
#include "platform/files.hpp"

namespace qor::enumerators {

class TCustomNTApiEnumerator : public TBaseFileSystemEnumerator {
 public:
  // An enumerator over the folder pPath, closed until the first Next.
  TCustomNTApiEnumerator(std::string pPath, THierarchicalEnumeratorOptions pOptions);
  // How a child is named: relative to the parent's folder handle.
  struct TChildInit {
    std::shared_ptr<TFolderHandle> fParentHandle;
    std::string fName;
    // The child's folder path, with its trailing delimiter (moved into the child, not kept),
    // and the chain of names it continues.
    std::string fPath;
    std::shared_ptr<TFolderPathNode> fPathNode;
    bool fParentWasSymLink = false;
    std::int64_t fClusterSize = 0;
    // The folder as the read-ahead worker prepares it; null: read it here.
    std::shared_ptr<TReadAheadFolder> fReadAhead;
  };
  TCustomNTApiEnumerator(TChildInit pInit, THierarchicalEnumeratorOptions pOptions);
  ~TCustomNTApiEnumerator() override;

  std::string ClassName() const override { return "TCustomNTApiEnumerator"; }

  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;
  std::string GetObjectName() override;
  void AppendFormattedString(const TShellColumnId& pViewType, std::string& pText) override;
  TAttributes GetAttributes() override;
  bool IsFolder() override;
  std::int64_t GetSize() override;
  std::int64_t GetAllocated() override;
  TQorFileTime GetLastAccessDate() override;
  TQorFileTime GetLastChangeDate() override;
  TQorFileTime GetCreationDate() override;
  bool IsOpen() override { return fOpen; }
  bool CheckHardLinksAndADS() override;
  void SetAttributes(TAttributes pAttributes) override;
  std::shared_ptr<IHierarchicalEnumerator> Clone() override;

  // The factory's claim test (declines with heoLegacy unless the force switch is given).
  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);
  // An enumerator standing on one file or folder; raises EOSError 2 when it does not exist.
  static std::shared_ptr<IHierarchicalEnumerator> CreateForObject(
      const std::string& pPathToObject, const THierarchicalEnumeratorOptions& pOptions);
  // The same with the default options of the process (heoLegacy with /UseLegacyEnumerator).
  static std::shared_ptr<IHierarchicalEnumerator> CreateForObject(const std::string& pPathToObject);
  static THierarchicalEnumeratorOptions DefaultOptions();

 protected:
  platform::Result<int> ItemFolderFd() override;
  std::string ItemName() override { return fName; }
  bool ItemIsLink() override { return fType == platform::TEntryType::etSymlink; }
  // Subclasses build their own kind of child.
  virtual std::shared_ptr<IHierarchicalEnumerator> MakeChild(TChildInit pInit);

 private:
  void Open();
  // Opens the folder's descriptor; raises EOSError when it cannot be listed.
  void OpenHandle();
  // The next entry prepared by the read-ahead workers; false at the folder's end.
  bool NextPrepared();
  // Whether the batch just read holds a subfolder (or an entry of unknown type).
  bool BatchHoldsFolder();
  // Hands the folder open at pFd, from the batch that began at pOffset, to read-ahead
  // workers; false when none could start (the walk reads on by itself).
  bool StartReadAhead(int pFd, std::int64_t pOffset);
  void Close();
  void ClearEntry();
  // Makes sure the stat fields are there; false when the item cannot be examined.
  bool EnsureStat(std::uint32_t pFields);
  bool LinkToFolder();
  void SynthesizeEntry();

  std::shared_ptr<TFolderHandle> fHandle;
  std::optional<TChildInit> fChild;
  // Read-ahead: the workers of a walk (at its root, started at its first subfolder), this
  // folder's prepared chunks, the chunk being walked and the entry of the current item.
  bool fMayReadAhead = false;
  std::unique_ptr<TReadAhead> fReadAheadWorker;
  std::shared_ptr<TReadAheadFolder> fPrepared;
  std::shared_ptr<TReadAheadChunk> fChunk;
  std::size_t fChunkPos = 0;
  TReadAheadEntry* fEntry = nullptr;
  TReadAheadEntry fScratchEntry;
  bool fOpen = false;
  bool fFirstBatch = true;
  platform::TDirectoryBatch fBatch;
  bool fHaveEntry = false;
  std::string fName;
  platform::TEntryType fType = platform::TEntryType::etUnknown;
  platform::TFileStat fStat;
  std::uint32_t fStatFields = 0;
  bool fStatFailed = false;
  std::optional<bool> fLinkToFolder;
  std::optional<TAttributes> fAttributes;
  bool fCheckedForCompressedFileSize = false;
  // Single-object modes: a name looked up in the folder, or the object itself.
  std::string fForFile;
  bool fForFileDone = false;
  bool fSynthesized = false;
};

class TNTApiEnumerator : public TCustomNTApiEnumerator {
 public:
  using TCustomNTApiEnumerator::TCustomNTApiEnumerator;
  std::string ClassName() const override { return "TNTApiEnumerator"; }
};

}  // namespace qor::enumerators
