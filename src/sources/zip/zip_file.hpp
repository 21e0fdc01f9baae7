#pragma once
// An opened ZIP archive: the name list (stored entries, then the folders their names imply)
// and the per-entry questions of the listing, answered by index into the name list.
// IQorZipFile is the interface the enumerators hold; TQorZipFile implements it over libzip.
#include <cstdint>
#include <memory>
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
  virtual std::string GetItemName(std::size_t pIndex) = 0;
  // "" for an implicit folder.
  virtual std::string GetItemComment(std::size_t pIndex) = 0;
  // Stored names in archive order, then implicit folders ("a/", "a/b/") as first met.
  virtual std::shared_ptr<const std::vector<std::string>> GetFileNames() = 0;
  virtual std::uint32_t GetItemAttributes(std::size_t pIndex) = 0;
  virtual sysutils::TQorFileTime GetItemLastChangeDate(std::size_t pIndex) = 0;
  virtual std::int64_t GetItemSize(std::size_t pIndex) = 0;
  virtual std::int64_t GetItemCompressedSize(std::size_t pIndex) = 0;
  virtual bool IsItemFolder(std::size_t pIndex) = 0;
  // True when no stored entry has this name, else the entry's directory bit.
  virtual bool IsFolder(const std::string& pName) = 0;
  // The content of the stored file entry named pName (ignoring case); "" takes the first
  // stored file entry.
  virtual std::shared_ptr<IReadStream> OpenItemStream(const std::string& pName) = 0;
};

class TQorZipFile : public IQorZipFile {
 public:
  // Entries of this size and more are extracted into a temporary file, not into memory.
  static constexpr std::int64_t kMaxInMemoryExtraction = 104857599;

  // Opens nothing yet. Entries larger than pMaxInMemoryExtraction bytes are extracted into
  // a temporary file.
  explicit TQorZipFile(std::string pZipPath,
                       std::int64_t pMaxInMemoryExtraction = kMaxInMemoryExtraction);
  ~TQorZipFile() override;

  void Dispose() override;
  std::string GetItemName(std::size_t pIndex) override;
  std::string GetItemComment(std::size_t pIndex) override;
  std::shared_ptr<const std::vector<std::string>> GetFileNames() override;
  std::uint32_t GetItemAttributes(std::size_t pIndex) override;
  sysutils::TQorFileTime GetItemLastChangeDate(std::size_t pIndex) override;
  std::int64_t GetItemSize(std::size_t pIndex) override;
  std::int64_t GetItemCompressedSize(std::size_t pIndex) override;
  bool IsItemFolder(std::size_t pIndex) override;
  bool IsFolder(const std::string& pName) override;
  std::shared_ptr<IReadStream> OpenItemStream(const std::string& pName) override;

  const std::string& ZipPath() const { return fZipPath; }

  // What the listing keeps of one name-list entry.
  struct TEntry {
    std::string fName;
    std::string fComment;
    std::uint32_t fAttributes = 0;
    std::int64_t fSize = 0;
    std::int64_t fCompressedSize = 0;
    sysutils::TQorFileTime fLastChange;
    bool fDateValid = true;
    bool fStored = true;  // false for an implicit folder
  };

 private:
  struct TArchive;
  struct TDirectory;
  // Opens the archive and builds the name list when closed; needs fLock held exclusively.
  void EnsureOpenLocked();
  std::shared_ptr<const TDirectory> Directory();
  // A copy of the entry; raises for an index beyond the name list.
  TEntry Entry(std::size_t pIndex);

  std::string fZipPath;
  std::int64_t fMaxInMemoryExtraction;
  std::shared_mutex fLock;
  std::unique_ptr<TArchive> fArchive;
  std::shared_ptr<const TDirectory> fDirectory;
};

}  // namespace qor::enumerators
