#pragma once
// What the folder enumerators share: path bookkeeping, the factory's claim test, the decision
// whether a linked folder is entered, hard-link and alternate-stream (user xattr) accounting,
// attributes from stat data and the file system column overrides.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "enumerators/base_hierarchical_enumerator.hpp"
#include "platform/files.hpp"
#include "sources/folders/folder_handle.hpp"

namespace qor::enumerators {

// Values of columns the enumerators do not compute themselves (document properties and the
// like); the metadata side plugs its reader in.
struct TFileMetaDataReaderHook {
  std::function<TMetaDataValue(const std::string& pPath, const TShellColumnId& pColumn)> Value;
  std::function<std::string(const std::string& pPath, const TShellColumnId& pColumn)> Text;
};
void SetFileMetaDataReader(TFileMetaDataReaderHook pHook);

// Access-denied class of errors (5, 53, 64, 65, 1326, 1920).
bool IsAccessDeniedError(platform::ErrorCode pCode);

// The path of a walked folder as a chain of names: each level adds its own name to its
// parent's, so a deep walk holds every name once (never a whole path per level). The text of
// a finished level goes back to its parent's node, which cuts it to its own path: going back
// up a deep chain costs no path rebuilt per level.
class TFolderPathNode {
 public:
  TFolderPathNode(std::shared_ptr<TFolderPathNode> pParent, std::string pName);
  // Lets go of a chain no one else holds one link after the other, never recursively.
  ~TFolderPathNode();
  TFolderPathNode(const TFolderPathNode&) = delete;
  TFolderPathNode& operator=(const TFolderPathNode&) = delete;
  // The whole path, with its trailing delimiter: the text handed back, or built anew.
  std::string Text();
  // pText (this node's path or a longer one from below) goes to the parent node, if any.
  void HandBackToParent(std::string& pText);
  // The text handed back, or "" when there is none.
  std::string TakeHandedBack();
  // Drops a text handed back and not taken.
  void DropHandedBack() { std::string().swap(fHandedBack); }

 private:
  std::shared_ptr<TFolderPathNode> fParent;
  std::string fName;        // the root's whole path; below it a name and its delimiter
  std::size_t fLength = 0;  // of the whole path
  std::string fHandedBack;
};

class TBaseFileSystemEnumerator : public TBaseVisualHierarchicalEnumerator {
 public:
  // Raises EInvalidArgumentValue for an empty path. A root enumerator with
  // heoUseBackupPrivilege requests the backup privilege through the throttle.
  TBaseFileSystemEnumerator(std::string pPath, THierarchicalEnumeratorOptions pOptions);

  std::string GetEnumeratedPath() override { return FolderPath(); }
  // Cached per item; a folder item's path ends with the delimiter.
  std::string GetFullPath() override;
  std::string ClassName() const override { return "TBaseFileSystemEnumerator"; }
  std::string ProtocolPrefix() const override { return "file:"; }
  std::int64_t GetPlainValue(const TShellColumnId& pViewType) override;
  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  TMetaDataValue GetMetaDataValue(const TShellColumnId& pViewType) override;
  // The owner account, or "Error: " and the error text.
  std::string GetOwner() override;
  TMetaDataArray GetAdditionalColumns() override;

  virtual bool IsOpen() = 0;
  // Whether the current folder item is entered (link decision and cycle test).
  virtual bool ShouldEnterFolder();
  virtual std::string GetSearchPath();
  // Counts hard links and user xattrs once per item; true when there are streams or more
  // than one hard link.
  virtual bool CheckHardLinksAndADS();
  virtual void SetAttributes(TAttributes pAttributes) = 0;
  // A fresh enumerator over the same folder, before its first item.
  virtual std::shared_ptr<IHierarchicalEnumerator> Clone() = 0;

  // Whether a link whose target is known may be followed: not when root and target are
  // related, nor when the link's parent is itself a link to a related place.
  static bool FollowLink(const std::string& pLinkSourcePath,
                         const std::string& pLinkDestinationPath, const std::string& pRootPath);
  // The claim test: rewrites a "file:" URL into its path; false when the class declines
  // (an existing file without a trailing delimiter, a malformed path).
  static bool ClaimsPath(std::string& pPath);
  // "a/b" and "a/b/c" are related, "a/b" and "a/bc" not.
  static bool PathsAreRelated(const std::string& pA, const std::string& pB);

  // Where the current item is opened: the descriptor of the folder the walk holds open and
  // the item's name in it, or kCurrentFolderFd and its path.
  std::pair<int, std::string> ItemLocation();

  // Windows attributes from stat data, as the platform maps them.
  static TAttributes AttributesFromStat(const platform::TFileStat& pStat, const std::string& pName,
                                        bool pLinkToFolder, std::int64_t pClusterSize);

 protected:
  // The folder descriptor the current item is named in, and its name there.
  virtual platform::Result<int> ItemFolderFd() = 0;
  virtual std::string ItemName() = 0;
  // The item is a symbolic link.
  virtual bool ItemIsLink() { return (GetAttributes() & kFileAttributeReparsePoint) != 0; }
  // Cluster size of the folder's volume, asked once.
  std::int64_t ClusterSize();
  // Clears the per-item caches (full path, streams, hard links, reparse tag).
  void ClearItemState();
  // The enumerated folder's path. Only the deepest level of a walk keeps it as text: a level
  // hands its text down to the child it enters and builds it again from the names when asked.
  const std::string& FolderPath() {
    if (fPath.empty()) RebuildFolderPath();
    return fPath;
  }
  void RebuildFolderPath();
  // The path of the current folder item, with its delimiter, for its child enumerator (the
  // level's own text moves into it) and the chain of names it continues.
  std::string TakeChildPath(std::shared_ptr<TFolderPathNode>& pChildNode);
  // The level is done: its path text goes back to the parent level.
  void HandPathBack();
  // Starts this level's chain of names at pNode (a child) or, when null, at its path.
  void SetPathNode(std::shared_ptr<TFolderPathNode> pNode) { fPathNode = std::move(pNode); }
  std::uint32_t ReparsePointTag();
  bool LinkDecision();
  bool AllSiblingsAreLinks();
  bool ParentWasSymLink();
  // The enumerator is the root of its walk.
  bool IsWalkRoot();
  // Fills fADSSize and fNumberOfHardLinks; pAddAllStreams adds every stream's size, else
  // only streams of at least one cluster.
  bool CountHardLinksAndStreams(bool pAddAllStreams);

  std::optional<bool> fIsLocalDrive;
  // Empty while lent to a child level (see FolderPath).
  std::string fPath;
  std::shared_ptr<TFolderPathNode> fPathNode;
  std::string fFullPath;
  std::int64_t fClusterSize = 0;
  std::int64_t fADSSize = kNullValue;
  std::int32_t fNumberOfHardLinks = -1;
  bool fHasStreams = false;
  std::optional<bool> fParentWasSymLink;
  std::optional<bool> fAllSiblingsAreLinks;
  std::uint32_t fReparsePointTag = 0xFFFFFFFF;
};

}  // namespace qor::enumerators
