#include "sources/zip/zip_file.hpp"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>

#include "sysutils/exceptions.hpp"
#include "platform/temp_files.hpp"

namespace qor::enumerators {
namespace {

constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr std::uint32_t kInvalidAttributes = 0x80000000;
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::size_t kCopyBufferSize = 64 * 1024;

struct TZipDiscard {
  // Read-only: nothing is ever written back.
  void operator()(zip_t* pArchive) const { zip_discard(pArchive); }
};

struct TZipFileClose {
  void operator()(zip_file_t* pFile) const { zip_fclose(pFile); }
};

std::string reader_message(int pZipError) {
  zip_error_t error;
  zip_error_init_with_code(&error, pZipError);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Reader errors as the system codes of the listing's error table.
platform::ErrorCode code_of(int pZipError) {
  switch (pZipError) {
    case ZIP_ER_NOZIP:  // no end-of-central-directory record: not an archive at all
      return platform::kErrorInvalidData;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_NOENT:
    case ZIP_ER_EOF:
      return platform::kErrorOpenFailed;
    case ZIP_ER_MEMORY:
      return platform::kErrorNotEnoughMemory;
    default:
      return platform::kErrorUnsupportedCompression;
  }
}

[[noreturn]] void raise_reader_error(int pZipError, const std::string& pPath) {
  throw EOSError(code_of(pZipError), pPath);
}

char ascii_upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_upper(x) == ascii_upper(y);
         });
}

// The modification time of the extended-timestamp extra field ("UT"), when it carries one.
std::optional<std::int64_t> extended_mtime(zip_t* pArchive, zip_uint64_t pIndex) {
  for (zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data =
        zip_file_extra_field_get_by_id(pArchive, pIndex, kExtendedTimestampId, 0, &length, where);
    // Flags byte; bit 0 says a little-endian signed 32-bit modification time follows.
    if (data && length >= 5 && (data[0] & 1)) {
      auto raw = static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
                 static_cast<std::uint32_t>(data[3]) << 16 |
                 static_cast<std::uint32_t>(data[4]) << 24;
      return static_cast<std::int32_t>(raw);
    }
  }
  return std::nullopt;
}

std::string extension_of(const std::string& pName) {
  auto slash = pName.find_last_of('/');
  std::string last = slash == std::string::npos ? pName : pName.substr(slash + 1);
  auto dot = last.find_last_of('.');
  if (dot == std::string::npos || last.size() - dot > 33) return "";
  return last.substr(dot);
}

class TMemoryReadStream : public IReadStream {
 public:
  explicit TMemoryReadStream(std::vector<std::uint8_t> pData) : fData(std::move(pData)) {}
  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    std::size_t count = std::min(pBuffer.size(), fData.size() - fPosition);
    std::copy_n(fData.begin() + static_cast<std::ptrdiff_t>(fPosition), count, pBuffer.begin());
    fPosition += count;
    return count;
  }
  std::uint64_t Size() const override { return fData.size(); }

 private:
  std::vector<std::uint8_t> fData;
  std::size_t fPosition = 0;
};

class TTempFileReadStream : public IReadStream {
 public:
  explicit TTempFileReadStream(platform::TTempFile pFile) : fFile(std::move(pFile)) {}
  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    return fFile.Read(pBuffer);
  }
  std::uint64_t Size() const override { return fFile.Size(); }

 private:
  platform::TTempFile fFile;
};

}  // namespace

struct TQorZipFile::TArchive {
  std::unique_ptr<zip_t, TZipDiscard> fHandle;
};

struct TQorZipFile::TDirectory {
  std::vector<TEntry> fEntries;
  std::shared_ptr<const std::vector<std::string>> fNames;
};

TQorZipFile::TQorZipFile(std::string pZipPath, std::int64_t pMaxInMemoryExtraction)
    : fZipPath(std::move(pZipPath)), fMaxInMemoryExtraction(pMaxInMemoryExtraction) {}

TQorZipFile::~TQorZipFile() = default;

void TQorZipFile::Dispose() {
  std::unique_lock<std::shared_mutex> guard(fLock);
  fDirectory.reset();
  fArchive.reset();
}

void TQorZipFile::EnsureOpenLocked() {
  if (fArchive && fDirectory) return;
  int error = 0;
  // Read-only: listing an archive never creates or changes a file.
  zip_t* handle = zip_open(fZipPath.c_str(), ZIP_RDONLY, &error);
  if (!handle) raise_reader_error(error, fZipPath);
  auto archive = std::make_unique<TArchive>();
  archive->fHandle.reset(handle);

  auto directory = std::make_shared<TDirectory>();
  zip_int64_t count = zip_get_num_entries(handle, 0);
  if (count < 0) raise_reader_error(ZIP_ER_INCONS, fZipPath);
  std::map<std::string, std::size_t> index_of;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle, index, 0, &stat) != 0)
      raise_reader_error(zip_error_code_zip(zip_get_error(handle)), fZipPath);
    const char* name = zip_get_name(handle, index, ZIP_FL_ENC_GUESS);
    if (!name)
      throw EOSError::with_message(
          platform::kErrorInvalidData,
          reader_message(zip_error_code_zip(zip_get_error(handle))) + ": " + fZipPath);
    TEntry entry;
    entry.fName = name;
    zip_uint32_t comment_length = 0;
    if (const char* comment =
            zip_file_get_comment(handle, index, &comment_length, ZIP_FL_ENC_GUESS))
      entry.fComment.assign(comment, comment_length);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(handle, index, 0, &opsys, &attributes);
    entry.fAttributes = attributes == 0xFFFFFFFF ? kInvalidAttributes : attributes;
    if (!entry.fName.empty() && entry.fName.back() == '/') entry.fAttributes |= kDirectoryAttribute;
    entry.fSize = (stat.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(stat.size) : 0;
    entry.fCompressedSize =
        (stat.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(stat.comp_size) : 0;
    // The DOS time is local time in 2-second steps; the extended field has exact UTC.
    if (auto exact = extended_mtime(handle, index)) {
      entry.fLastChange = sysutils::TQorFileTime::FromUnix(*exact);
    } else if ((stat.valid & ZIP_STAT_MTIME) && stat.mtime != static_cast<time_t>(-1)) {
      entry.fLastChange = sysutils::TQorFileTime::FromUnix(stat.mtime);
    } else {
      entry.fDateValid = false;
    }
    index_of.emplace(entry.fName, directory->fEntries.size());
    directory->fEntries.push_back(std::move(entry));
  }

  // Folders implied by the stored names, in the order first met, dated by their newest entry.
  const std::size_t stored = directory->fEntries.size();
  for (std::size_t i = 0; i < stored; ++i) {
    const std::string name = directory->fEntries[i].fName;
    for (auto slash = name.find('/', 1); slash != std::string::npos && slash + 1 < name.size();
         slash = name.find('/', slash + 1)) {
      std::string parent = name.substr(0, slash + 1);
      auto [it, added] = index_of.emplace(parent, directory->fEntries.size());
      if (added) {
        TEntry folder;
        folder.fName = parent;
        folder.fAttributes = kDirectoryAttribute;
        folder.fStored = false;
        directory->fEntries.push_back(std::move(folder));
      }
      TEntry& folder = directory->fEntries[it->second];
      const TEntry& inside = directory->fEntries[i];
      if (!folder.fStored && inside.fDateValid && inside.fLastChange > folder.fLastChange)
        folder.fLastChange = inside.fLastChange;
    }
  }
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(directory->fEntries.size());
  for (const auto& entry : directory->fEntries) names->push_back(entry.fName);
  directory->fNames = std::move(names);

  fArchive = std::move(archive);
  fDirectory = std::move(directory);
}

std::shared_ptr<const TQorZipFile::TDirectory> TQorZipFile::Directory() {
  {
    std::shared_lock<std::shared_mutex> guard(fLock);
    if (fDirectory) return fDirectory;
  }
  std::unique_lock<std::shared_mutex> guard(fLock);
  EnsureOpenLocked();
  return fDirectory;
}

TQorZipFile::TEntry TQorZipFile::Entry(std::size_t pIndex) {
  auto directory = Directory();
  if (pIndex >= directory->fEntries.size())
    throw EInvalidArgumentValue("pIndex", std::to_string(pIndex));
  return directory->fEntries[pIndex];
}

std::shared_ptr<const std::vector<std::string>> TQorZipFile::GetFileNames() {
  return Directory()->fNames;
}

std::string TQorZipFile::GetItemName(std::size_t pIndex) { return Entry(pIndex).fName; }

std::string TQorZipFile::GetItemComment(std::size_t pIndex) { return Entry(pIndex).fComment; }

std::uint32_t TQorZipFile::GetItemAttributes(std::size_t pIndex) {
  return Entry(pIndex).fAttributes;
}

sysutils::TQorFileTime TQorZipFile::GetItemLastChangeDate(std::size_t pIndex) {
  TEntry entry = Entry(pIndex);
  if (!entry.fDateValid) throw EOSError(platform::kErrorInvalidTime, fZipPath + "/" + entry.fName);
  return entry.fLastChange;
}

std::int64_t TQorZipFile::GetItemSize(std::size_t pIndex) { return Entry(pIndex).fSize; }

std::int64_t TQorZipFile::GetItemCompressedSize(std::size_t pIndex) {
  return Entry(pIndex).fCompressedSize;
}

bool TQorZipFile::IsItemFolder(std::size_t pIndex) {
  return (GetItemAttributes(pIndex) & kDirectoryAttribute) != 0;
}

bool TQorZipFile::IsFolder(const std::string& pName) {
  auto directory = Directory();
  for (const auto& entry : directory->fEntries)
    if (entry.fStored && entry.fName == pName)
      return (entry.fAttributes & kDirectoryAttribute) != 0;
  return true;
}

std::shared_ptr<IReadStream> TQorZipFile::OpenItemStream(const std::string& pName) {
  // Extraction moves the reader's file position: one at a time, and never during a reopen.
  std::unique_lock<std::shared_mutex> guard(fLock);
  EnsureOpenLocked();
  const auto& entries = fDirectory->fEntries;
  auto found = std::find_if(entries.begin(), entries.end(), [&](const TEntry& entry) {
    return entry.fStored && !(entry.fAttributes & kDirectoryAttribute) &&
           (pName.empty() || same_text(entry.fName, pName));
  });
  if (found == entries.end()) throw EOSError(platform::kErrorPathNotFound, pName);
  auto index = static_cast<zip_uint64_t>(found - entries.begin());
  zip_t* handle = fArchive->fHandle.get();
  std::unique_ptr<zip_file_t, TZipFileClose> file(zip_fopen_index(handle, index, 0));
  if (!file) raise_reader_error(zip_error_code_zip(zip_get_error(handle)), fZipPath);

  std::vector<std::uint8_t> chunk(kCopyBufferSize);
  auto read_chunk = [&]() -> std::size_t {
    zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
    if (n < 0) raise_reader_error(zip_error_code_zip(zip_file_get_error(file.get())), fZipPath);
    return static_cast<std::size_t>(n);
  };
  if (found->fSize > fMaxInMemoryExtraction) {
    auto temp = platform::TTempFile::Create(extension_of(found->fName));
    if (!temp.ok()) throw EOSError(temp.error(), platform::TTempFile::TempFolder());
    for (std::size_t n; (n = read_chunk()) > 0;) {
      auto written = temp->Write(std::span<const std::uint8_t>(chunk.data(), n));
      if (!written.ok()) throw EOSError(written.error(), platform::TTempFile::TempFolder());
    }
    if (auto rewound = temp->Rewind(); !rewound.ok()) throw EOSError(rewound.error());
    return std::make_shared<TTempFileReadStream>(std::move(temp).value());
  }
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(std::max<std::int64_t>(found->fSize, 0)));
  for (std::size_t n; (n = read_chunk()) > 0;)
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  return std::make_shared<TMemoryReadStream>(std::move(data));
}

}  // namespace qor::enumerators
