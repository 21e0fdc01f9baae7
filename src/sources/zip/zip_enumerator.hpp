#pragma once
// Lists the entries of a ZIP archive like a folder tree: one enumerator per folder inside
// the archive, all enumerators of one root sharing one archive object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "enumerators/base_hierarchical_enumerator.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "enumerators/read_stream.hpp"
#include "sources/zip/zip_file.hpp"
#include "sources/zip/zip_storage_service.hpp"

namespace qor::enumerators {

class TZipEnumerator : public TBaseVisualHierarchicalEnumerator {
 public:
  // pPath is the archive file; pChildEnumPrefix the folder inside it, "/"-separated with a
  // trailing "/" ("" for the top level). A date that cannot be read is reported as an error
  // of its entry and has no value; the entry is listed.
  TZipEnumerator(const std::string& pPath, const THierarchicalEnumeratorOptions& pOptions,
                 const std::string& pChildEnumPrefix = "");

  // An enumerator for "archive.zip" or "archive.zip/folder/inside", or null when the path
  // does not lead into a ZIP archive (a folder named x.zip is no archive).
  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions);
  // The class as the factory registers it.
  static THierarchicalEnumeratorClass EnumeratorClass();
  // Registers the class at the front of the factory's registry.
  static void Register();

  std::string ClassName() const override { return "TZipEnumerator"; }
  std::string ProtocolPrefix() const override { return "zip:"; }

  std::string GetEnumeratedPath() override;
  bool Next() override;
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override;

  std::string GetObjectName() override;
  std::string GetFullPath() override;
  TAttributes GetAttributes() override;
  std::int64_t GetSize() override;
  std::int64_t GetAllocated() override;
  TQorFileTime GetLastChangeDate() override;
  std::string GetFormattedString(const TShellColumnId& pViewType) override;

  std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() override;
  // The content of the current entry (for columns that read content, such as hashes).
  std::shared_ptr<IReadStream> OpenContentStream();
  std::shared_ptr<IQorZipFile> ZipFile() const { return fQorZipFile; }
  const std::string& ChildEnumPrefix() const { return fChildEnumPrefix; }

 private:
  // Takes the archive from the service and checks that the prefix names a folder in it.
  void PrepareArchive();
  // The entries of the listed folder, looked up once per pass.
  void LoadChildren();
  std::size_t CurrentIndex() const;
  // The current entry's whole name inside the archive.
  std::string CurrentName();
  std::string WithPlatformDelimiters(std::string pPath);
  // Takes the path a child level handed back, if any.
  void TakeHandedBack();

  std::int64_t fEnumIndex = -1;  // position in fChildren
  std::string fZipPath;
  std::string fChildEnumPrefix;
  std::shared_ptr<IQorZipFile> fQorZipFile;
  std::shared_ptr<TZipStorageService> fService;
  bool fChildrenLoaded = false;
  std::vector<std::size_t> fChildren;  // name-list indexes of the listed folder's entries
  // The listed folder's own entry, for enumerators below the root: they keep no prefix,
  // so a deep walk holds each name once.
  std::optional<std::size_t> fFolderIndex;
  // The listed folder's path and the current entry's, built once each (see
  // GetChildHierarchicalEnumerator).
  std::string fEnumeratedPath;
  std::string fFullPath;
  // A child level hands its path back when it is done: the path of the folder item it listed,
  // and cut by that item's name and delimiter, this level's own path.
  std::shared_ptr<std::string> fHandedBack;
  std::size_t fHandedBackNameLength = 0;
  std::shared_ptr<std::string> fHandBackTo;  // the parent level's fHandedBack
  // The last entry whose date could not be read, reported once.
  std::optional<std::size_t> fReportedDate;
};

}  // namespace qor::enumerators
