#pragma once
// An opened ZIP archive: the name list (stored entries, then the folders their names imply),
// the folder tree over it and the per-entry questions of the listing, answered by index into
// the name list. IQorZipFile is the interface the enumerators hold; TQorZipFile implements it.
// The central directory is read here, field by field, so that one odd entry (an unknown
// method, a name that is not what its flags say) never hides the others; entry content is
// inflated here (stored and deflated entries) or read through libzip (other methods).
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "enumerators/read_stream.hpp"
#include "sysutils/file_time.hpp"

namespace qor::enumerators {

class IQorZipFile {
 public:
  virtual ~IQorZipFile() = default;
  // Closes the archive and drops the name list; the next question opens it again.
  virtual void Dispose() = 0;
  // The entry's whole name inside the archive (a folder's ends with "/"), built from its own
  // name and those of the folders above it.
  virtual std::string GetItemName(std::size_t pIndex) = 0;
  // The last part of the name, without a trailing "/".
  virtual std::string GetItemOwnName(std::size_t pIndex) = 0;
  // Stored entries and implicit folders.
  virtual std::size_t GetItemCount() = 0;
  // "" for an implicit folder.
  virtual std::string GetItemComment(std::size_t pIndex) = 0;
  // Stored names in archive order, then implicit folders ("a/", "a/b/") as first met. Folder
  // names end with "/"; leading "/" are dropped and a nameless entry is called "(no name)".
  // A name met again in the same folder gets " (entry N)" before its extension (N counts
  // from 1 in the name list), so every entry keeps a path of its own. Built on each call:
  // the walk asks per entry instead, as whole names of deep entries take room.
  virtual std::shared_ptr<const std::vector<std::string>> GetFileNames() = 0;
  virtual std::uint32_t GetItemAttributes(std::size_t pIndex) = 0;
  virtual sysutils::TQorFileTime GetItemLastChangeDate(std::size_t pIndex) = 0;
  // Sizes beyond the signed range are clamped to its maximum.
  virtual std::int64_t GetItemSize(std::size_t pIndex) = 0;
  virtual std::int64_t GetItemCompressedSize(std::size_t pIndex) = 0;
  virtual bool IsItemFolder(std::size_t pIndex) = 0;
  // True when no stored entry has this name, else the entry's directory bit.
  virtual bool IsFolder(const std::string& pName) = 0;
  // The indexes of the entries directly inside a folder ("" for the top level, else a folder
  // name with its trailing "/"), in name-list order; nullopt when there is no such folder.
  // At each level the exact name is looked up first, then one that differs only in letter
  // case.
  virtual std::optional<std::vector<std::size_t>> GetChildren(const std::string& pFolder) = 0;
  // The indexes of the entries directly inside the folder entry at pIndex (none for a second
  // stored entry of the same folder name, which is listed as "name (entry N)/": the
  // contents stay under the first).
  virtual std::vector<std::size_t> GetItemChildren(std::size_t pIndex) = 0;
  // The content of the stored file entry named pName (as listed; at each level the exact
  // name first, then one that differs only in letter case); "" takes the first stored file
  // entry.
  virtual std::shared_ptr<IReadStream> OpenItemStream(const std::string& pName) = 0;
  // The content of the stored file entry at pIndex, streamed: at most its declared size is
  // ever produced, and more data or a wrong checksum fails the read.
  virtual std::shared_ptr<IReadStream> OpenItemStream(std::size_t pIndex) = 0;
};

class TQorZipFile : public IQorZipFile {
 public:
  // Opens nothing yet.
  explicit TQorZipFile(std::string pZipPath);
  ~TQorZipFile() override;

  void Dispose() override;
  std::string GetItemName(std::size_t pIndex) override;
  std::string GetItemOwnName(std::size_t pIndex) override;
  std::size_t GetItemCount() override;
  std::string GetItemComment(std::size_t pIndex) override;
  std::shared_ptr<const std::vector<std::string>> GetFileNames() override;
  std::uint32_t GetItemAttributes(std::size_t pIndex) override;
  sysutils::TQorFileTime GetItemLastChangeDate(std::size_t pIndex) override;
  std::int64_t GetItemSize(std::size_t pIndex) override;
  std::int64_t GetItemCompressedSize(std::size_t pIndex) override;
  bool IsItemFolder(std::size_t pIndex) override;
  bool IsFolder(const std::string& pName) override;
  std::optional<std::vector<std::size_t>> GetChildren(const std::string& pFolder) override;
  std::vector<std::size_t> GetItemChildren(std::size_t pIndex) override;
  std::shared_ptr<IReadStream> OpenItemStream(const std::string& pName) override;
  std::shared_ptr<IReadStream> OpenItemStream(std::size_t pIndex) override;

  const std::string& ZipPath() const { return fZipPath; }

  static constexpr std::size_t kTopLevel = static_cast<std::size_t>(-1);

  // What the listing keeps of one name-list entry. Only its own name: deep names cost room
  // in proportion to their length, not to its square.
  struct TEntry {
    std::string fName;
    std::size_t fParent = kTopLevel;  // the folder entry it lies in
    std::string fComment;
    std::uint32_t fAttributes = 0;
    std::int64_t fSize = 0;
    std::int64_t fCompressedSize = 0;
    sysutils::TQorFileTime fLastChange;
    bool fDateValid = true;
    bool fStored = true;  // false for an implicit folder
    // Where the content is: only for stored entries.
    std::uint16_t fMethod = 0;
    std::uint16_t fFlags = 0;
    std::uint32_t fCrc = 0;
    std::uint64_t fDeclaredSize = 0;
    std::uint64_t fDeclaredCompressedSize = 0;
    std::uint64_t fLocalHeaderOffset = 0;
  };

 private:
  struct TArchive;
  struct TDirectory;
  // Opens the archive and builds the name list when closed; needs fLock held exclusively.
  void EnsureOpenLocked();
  // The open archive and its directory, opened when closed.
  std::pair<std::shared_ptr<TArchive>, std::shared_ptr<const TDirectory>> Open();
  std::shared_ptr<const TDirectory> Directory() { return Open().second; }
  // A copy of the entry; raises for an index beyond the name list.
  TEntry Entry(std::size_t pIndex);
  // The entry for a "/"-separated name (exact letter case first at each level, then any);
  // kTopLevel for "", nullopt when there is none.
  static std::optional<std::size_t> Find(const TDirectory& pDirectory, const std::string& pName,
                                         bool pFolder);

  std::string fZipPath;
  std::shared_mutex fLock;
  std::shared_ptr<TArchive> fArchive;
  std::shared_ptr<const TDirectory> fDirectory;
};

}  // namespace qor::enumerators
