#include "sources/zip/zip_file.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "diagnostics/common_message_manager.hpp"
#include "platform/file_io.hpp"
#include "sysutils/date_utils.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/utf8.hpp"

namespace qor::enumerators {
namespace {

constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr std::uint32_t kInvalidAttributes = 0x80000000;
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint16_t kZip64Id = 0x0001;
constexpr std::uint16_t kUtf8Flag = 0x800;
constexpr std::uint16_t kEncryptedFlag = 0x1;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint8_t kMadeOnUnix = 3;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr std::uint64_t kMaxSigned = std::numeric_limits<std::int64_t>::max();
const std::string kNoName = "(no name)";

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

[[noreturn]] void raise_damaged(const std::string& pPath) {
  throw EOSError(platform::kErrorInvalidData, pPath, "The ZIP archive is damaged.");
}

char ascii_lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string folded(std::string pText) {
  std::transform(pText.begin(), pText.end(), pText.begin(), ascii_lower);
  return pText;
}

// The upper half of code page 437, the encoding of names without the UTF-8 flag.
constexpr char16_t kCp437High[128] = {
    0xC7,   0xFC,   0xE9,   0xE2,   0xE4,   0xE0,   0xE5,   0xE7,   0xEA,   0xEB,   0xE8,   0xEF,
    0xEE,   0xEC,   0xC4,   0xC5,   0xC9,   0xE6,   0xC6,   0xF4,   0xF6,   0xF2,   0xFB,   0xF9,
    0xFF,   0xD6,   0xDC,   0xA2,   0xA3,   0xA5,   0x20A7, 0x192,  0xE1,   0xED,   0xF3,   0xFA,
    0xF1,   0xD1,   0xAA,   0xBA,   0xBF,   0x2310, 0xAC,   0xBD,   0xBC,   0xA1,   0xAB,   0xBB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x3B1,  0xDF,   0x393,  0x3C0,  0x3A3,  0x3C3,  0xB5,   0x3C4,  0x3A6,  0x398,  0x3A9,  0x3B4,
    0x221E, 0x3C6,  0x3B5,  0x2229, 0x2261, 0xB1,   0x2265, 0x2264, 0x2320, 0x2321, 0xF7,   0x2248,
    0xB0,   0x2219, 0xB7,   0x221A, 0x207F, 0xB2,   0x25A0, 0xA0};

std::string cp437_to_utf8(const std::string& pRaw) {
  std::string text;
  for (char raw : pRaw) {
    auto c = static_cast<unsigned char>(raw);
    sysutils::AppendUtf8(text, c < 0x80 ? c : kCp437High[c - 0x80]);
  }
  return text;
}

// Names and comments as UTF-8: as stored when they are UTF-8 (flagged or not), else read as
// code page 437, the format's default, also when a flag claims UTF-8 wrongly.
std::string decoded(const std::string& pRaw) {
  return sysutils::IsValidUtf8(pRaw) ? pRaw : cp437_to_utf8(pRaw);
}

// Unix file types and permissions as the Windows attributes the listing shows.
std::uint32_t attributes_of_mode(std::uint32_t pMode) {
  std::uint32_t attributes = 0;
  switch (pMode & 0170000) {
    case 0040000:
      attributes = kDirectoryAttribute;
      break;
    case 0120000:
      attributes = 0x400;  // reparse point
      break;
    case 0100000:
      attributes = 0x20;  // archive
      break;
    default:
      attributes = 0x4;  // system: devices, FIFOs, sockets
      break;
  }
  if (!(pMode & 0200)) attributes |= 0x1;  // read-only
  return attributes;
}

// A DOS date and time (local time, 2-second steps); nullopt when the fields name no moment.
std::optional<sysutils::TQorFileTime> dos_time(std::uint16_t pDate, std::uint16_t pTime) {
  int year = 1980 + (pDate >> 9), month = (pDate >> 5) & 15, day = pDate & 31;
  int hour = pTime >> 11, minute = (pTime >> 5) & 63, second = (pTime & 31) * 2;
  static constexpr int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  try {
    return sysutils::LocalDateTimeToFileTime(
        sysutils::TDateUtils::EncodeDateTime(year, month, day, hour, minute, second));
  } catch (const Exception&) {
    return std::nullopt;  // a day beyond the month's end
  }
}

// Why names were changed, said once per archive.
struct TNameChanges {
  std::size_t fLeadingDelimiters = 0;
  std::size_t fNameless = 0;
  std::size_t fReencoded = 0;
  std::size_t fClampedSizes = 0;

  void Report(const std::string& pZipPath) const {
    if (fLeadingDelimiters + fNameless + fReencoded + fClampedSizes == 0) return;
    diagnostics::TCommonMessageManager::WriteDebug(
        "ZIP archive " + pZipPath + ": " + std::to_string(fLeadingDelimiters) +
        " names without their leading \"/\", " + std::to_string(fNameless) +
        " nameless entries listed as \"" + kNoName + "\", " + std::to_string(fReencoded) +
        " names read as code page 437, " + std::to_string(fClampedSizes) +
        " sizes beyond the signed 64-bit range clamped");
  }
};

// The listable form of a stored name: no leading or doubled "/", never empty, a folder's
// name ending with "/". ".." components stay as stored: nothing is ever resolved.
std::string listable_name(const std::string& pName, bool pFolder, TNameChanges& pChanges) {
  std::string name;
  for (char c : pName)
    if (c != '/' || (!name.empty() && name.back() != '/')) name += c;
  if (!pName.empty() && pName.front() == '/') ++pChanges.fLeadingDelimiters;
  if (!name.empty() && name.back() == '/') name.pop_back();
  if (name.empty()) {
    name = kNoName;
    ++pChanges.fNameless;
  }
  if (pFolder) name += '/';
  return name;
}

std::int64_t clamped(std::uint64_t pSize, TNameChanges& pChanges) {
  if (pSize <= kMaxSigned) return static_cast<std::int64_t>(pSize);
  ++pChanges.fClampedSizes;
  return static_cast<std::int64_t>(kMaxSigned);
}

// --- entry content ---------------------------------------------------------------------

// Decompressed bytes of one entry, as they come.
class TEntrySource {
 public:
  virtual ~TEntrySource() = default;
  // Up to pBuffer.size() bytes; 0 at the end.
  virtual platform::Result<std::size_t> Produce(std::span<std::uint8_t> pBuffer) = 0;
};

// Stored or deflated data read straight from the archive file.
class TRawSource : public TEntrySource {
 public:
  TRawSource(std::shared_ptr<const platform::TReadOnlyFile> pFile, std::uint64_t pStart,
             std::uint64_t pLength, bool pDeflated)
      : fFile(std::move(pFile)), fPosition(pStart), fLeft(pLength), fDeflated(pDeflated) {
    if (fDeflated) {
      fInput.resize(kInputBufferSize);
      // Raw deflate data, no zlib header.
      if (inflateInit2(&fStream, -MAX_WBITS) != Z_OK)
        throw EOSError(platform::kErrorNotEnoughMemory);
      fInflating = true;
    }
  }
  ~TRawSource() override {
    if (fInflating) inflateEnd(&fStream);
  }

  platform::Result<std::size_t> Produce(std::span<std::uint8_t> pBuffer) override {
    if (!fDeflated) return ReadInput(pBuffer);
    if (fEnded) return std::size_t{0};
    fStream.next_out = pBuffer.data();
    fStream.avail_out = static_cast<uInt>(std::min<std::size_t>(pBuffer.size(), 1u << 30));
    const uInt wanted = fStream.avail_out;
    while (fStream.avail_out == wanted) {
      if (fStream.avail_in == 0) {
        auto got = ReadInput(fInput);
        if (!got) return got;
        fStream.next_in = fInput.data();
        fStream.avail_in = static_cast<uInt>(*got);
      }
      const bool input_left = fStream.avail_in > 0;
      int status = inflate(&fStream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        fEnded = true;
        break;
      }
      // Damaged data, or the compressed data ended before the deflate stream.
      if (status != Z_OK && !(status == Z_BUF_ERROR && input_left))
        return platform::Result<std::size_t>::failure(platform::kErrorInvalidData);
      if (!input_left && fStream.avail_out == wanted)
        return platform::Result<std::size_t>::failure(platform::kErrorInvalidData);
    }
    return static_cast<std::size_t>(wanted - fStream.avail_out);
  }

 private:
  platform::Result<std::size_t> ReadInput(std::span<std::uint8_t> pBuffer) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(pBuffer.size(), fLeft));
    if (want == 0) return std::size_t{0};
    auto got = fFile->ReadAt(fPosition, pBuffer.first(want));
    if (!got) return got;
    // The archive ends inside the entry's data.
    if (*got == 0) return platform::Result<std::size_t>::failure(platform::kErrorInvalidData);
    fPosition += *got;
    fLeft -= *got;
    return got;
  }

  std::shared_ptr<const platform::TReadOnlyFile> fFile;
  std::uint64_t fPosition;
  std::uint64_t fLeft;
  bool fDeflated;
  bool fInflating = false;
  bool fEnded = false;
  std::vector<std::uint8_t> fInput;
  z_stream fStream{};
};

struct TZipDiscard {
  void operator()(zip_t* pArchive) const { zip_discard(pArchive); }
};

// The archive as libzip opened it, for the methods read only through libzip. libzip's
// archive object is not safe from several threads: every read holds fLock.
struct TLibzipArchive {
  std::mutex fLock;
  std::unique_ptr<zip_t, TZipDiscard> fHandle;
};

class TLibzipSource : public TEntrySource {
 public:
  TLibzipSource(std::shared_ptr<TLibzipArchive> pArchive, zip_file_t* pFile)
      : fArchive(std::move(pArchive)), fFile(pFile) {}
  ~TLibzipSource() override {
    std::lock_guard<std::mutex> guard(fArchive->fLock);
    zip_fclose(fFile);
  }
  platform::Result<std::size_t> Produce(std::span<std::uint8_t> pBuffer) override {
    std::lock_guard<std::mutex> guard(fArchive->fLock);
    zip_int64_t n = zip_fread(fFile, pBuffer.data(), pBuffer.size());
    if (n < 0) return platform::Result<std::size_t>::failure(platform::kErrorInvalidData);
    return static_cast<std::size_t>(n);
  }

 private:
  std::shared_ptr<TLibzipArchive> fArchive;
  zip_file_t* fFile;
};

// An entry's content as a stream that believes the central directory: never more than the
// declared size plus one byte is decompressed (that byte proves a lie), and the end is
// checked against the declared size and checksum.
class TEntryReadStream : public IReadStream {
 public:
  TEntryReadStream(std::unique_ptr<TEntrySource> pSource, std::uint64_t pDeclaredSize,
                   std::uint32_t pCrc)
      : fSource(std::move(pSource)), fDeclared(pDeclaredSize), fExpectedCrc(pCrc) {}

  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    if (fError != platform::kErrorSuccess) return platform::Result<std::size_t>::failure(fError);
    std::size_t done = 0;
    while (done < pBuffer.size() && !fEnded) {
      const std::uint64_t limit =
          fDeclared == std::numeric_limits<std::uint64_t>::max() ? fDeclared : fDeclared + 1;
      auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(pBuffer.size() - done, limit - fProduced));
      auto got = fSource->Produce(pBuffer.subspan(done, want));
      if (!got) return Fail(got.error());
      if (*got == 0) {
        fEnded = true;
        break;
      }
      fCrc = crc32(fCrc, pBuffer.data() + done, static_cast<uInt>(*got));
      fProduced += *got;
      done += *got;
      if (fProduced > fDeclared) return Fail(platform::kErrorInvalidData);
    }
    if (fEnded && (fProduced != fDeclared || fCrc != fExpectedCrc))
      return Fail(platform::kErrorInvalidData);
    return done;
  }
  std::uint64_t Size() const override { return std::min(fDeclared, kMaxSigned); }

 private:
  platform::Result<std::size_t> Fail(platform::ErrorCode pCode) {
    fError = pCode;
    fSource.reset();  // frees the decompressor at once
    return platform::Result<std::size_t>::failure(pCode);
  }

  std::unique_ptr<TEntrySource> fSource;
  std::uint64_t fDeclared;
  std::uint32_t fExpectedCrc;
  std::uint32_t fCrc = 0;
  std::uint64_t fProduced = 0;
  bool fEnded = false;
  platform::ErrorCode fError = platform::kErrorSuccess;
};

}  // namespace

struct TQorZipFile::TArchive {
  std::shared_ptr<const platform::TReadOnlyFile> fFile;
  // Added to every stored offset: the bytes of a program in front of the archive.
  std::uint64_t fShift = 0;
  std::once_flag fLibzipOnce;
  std::shared_ptr<TLibzipArchive> fLibzip;
};

struct TQorZipFile::TDirectory {
  std::vector<TEntry> fEntries;
  std::size_t fStoredCount = 0;
  // Children per name-list index, and of the top level, in name-list order.
  std::vector<std::vector<std::size_t>> fChildren;
  std::vector<std::size_t> fTopChildren;
  // Each entry's parent and own name side by side: whole names of deep entries are built by
  // following these, which stay in the cache where the entries would not.
  std::vector<std::pair<std::size_t, std::string_view>> fLinks;

  const std::vector<std::size_t>& ChildrenOf(std::size_t pFolder) const {
    return pFolder == kTopLevel ? fTopChildren : fChildren[pFolder];
  }
  bool IsFolderEntry(std::size_t pIndex) const {
    return (fEntries[pIndex].fAttributes & kDirectoryAttribute) != 0;
  }
};

namespace {

// The end-of-central-directory record (ZIP64 where it says so): where the directory is.
struct TDirectoryLocation {
  std::uint64_t fCount = 0;
  std::uint64_t fSize = 0;
  std::uint64_t fOffset = 0;
  std::uint64_t fShift = 0;
};

std::vector<std::uint8_t> read_at(const platform::TReadOnlyFile& pFile, std::uint64_t pOffset,
                                  std::size_t pLength, const std::string& pPath) {
  std::vector<std::uint8_t> data(pLength);
  auto got = pFile.ReadAt(pOffset, data);
  if (!got) throw EOSError(platform::kErrorOpenFailed, pPath);
  data.resize(*got);
  return data;
}

TDirectoryLocation locate_directory(const platform::TReadOnlyFile& pFile,
                                    const std::string& pPath) {
  const std::uint64_t size = pFile.Size();
  const std::size_t tail_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + 0xFFFF));
  auto tail = read_at(pFile, size - tail_length, tail_length, pPath);
  if (tail.size() < kEndRecordSize) throw EOSError(platform::kErrorInvalidData, pPath);
  std::size_t at = tail.size() - kEndRecordSize + 1;
  do {
    if (at-- == 0) throw EOSError(platform::kErrorInvalidData, pPath);  // no archive at all
  } while (le32(&tail[at]) != 0x06054B50);
  const std::uint64_t end_record = size - tail_length + at;
  const std::uint8_t* record = &tail[at];
  TDirectoryLocation location{le16(record + 10), le32(record + 12), le32(record + 16)};
  std::uint64_t directory_end = end_record;
  if ((location.fCount == 0xFFFF || location.fSize == 0xFFFFFFFF ||
       location.fOffset == 0xFFFFFFFF) &&
      end_record >= 20) {
    auto locator = read_at(pFile, end_record - 20, 20, pPath);
    if (locator.size() == 20 && le32(locator.data()) == 0x07064B50) {
      const std::uint64_t zip64_record = le64(&locator[8]);
      auto record64 = read_at(pFile, zip64_record, 56, pPath);
      if (record64.size() < 56 || le32(record64.data()) != 0x06064B50) raise_damaged(pPath);
      location = {le64(&record64[32]), le64(&record64[40]), le64(&record64[48])};
      directory_end = zip64_record;
    }
  }
  // A program in front of the archive (a self-extractor) moves everything by its length.
  if (location.fSize > directory_end || location.fOffset > directory_end - location.fSize)
    raise_damaged(pPath);
  location.fShift = directory_end - location.fSize - location.fOffset;
  return location;
}

// One central directory header: the entry and its listable whole name.
TQorZipFile::TEntry parse_entry(const std::uint8_t* pHeader, std::string& pWholeName,
                                TNameChanges& pChanges) {
  const std::size_t name_length = le16(pHeader + 28), extra_length = le16(pHeader + 30),
                    comment_length = le16(pHeader + 32);
  const char* text = reinterpret_cast<const char*>(pHeader + kCentralHeaderSize);
  const std::string raw_name(text, name_length);
  const std::uint8_t* extra = pHeader + kCentralHeaderSize + name_length;

  TQorZipFile::TEntry entry;
  entry.fFlags = le16(pHeader + 8);
  entry.fMethod = le16(pHeader + 10);
  entry.fCrc = le32(pHeader + 16);
  entry.fDeclaredCompressedSize = le32(pHeader + 20);
  entry.fDeclaredSize = le32(pHeader + 24);
  entry.fLocalHeaderOffset = le32(pHeader + 42);
  bool exact_time = false;
  // ZIP64: the 64-bit values follow in this order, each only where the 32-bit one is full.
  for (std::size_t e = 0; e + 4 <= extra_length;) {
    const std::uint16_t id = le16(extra + e), length = le16(extra + e + 2);
    const std::uint8_t* data = extra + e + 4;
    if (e + 4 + length > extra_length) break;
    if (id == kZip64Id) {
      std::size_t field = 0;
      for (std::uint64_t* value :
           {&entry.fDeclaredSize, &entry.fDeclaredCompressedSize, &entry.fLocalHeaderOffset}) {
        if (*value != 0xFFFFFFFF) continue;
        if (field + 8 > length) break;
        *value = le64(data + field);
        field += 8;
      }
    } else if (id == kExtendedTimestampId && length >= 5 && (data[0] & 1)) {
      // Flags byte; bit 0 says a little-endian signed 32-bit modification time follows.
      // The DOS time is local time in 2-second steps; this one is exact UTC. Writers that
      // had no time put 0 here: the DOS time is then the one to believe.
      const auto seconds = static_cast<std::int32_t>(le32(data + 1));
      if (seconds != 0) {
        entry.fLastChange = sysutils::TQorFileTime::FromUnix(seconds);
        exact_time = true;
      }
    }
    e += 4 + length;
  }
  if (!exact_time) {
    auto time = dos_time(le16(pHeader + 14), le16(pHeader + 12));
    entry.fDateValid = time.has_value();
    if (time) entry.fLastChange = *time;
  }

  const std::uint32_t external = le32(pHeader + 38);
  const std::uint8_t made_on = pHeader[5];
  const bool named_as_folder = !raw_name.empty() && raw_name.back() == '/';
  if (external == 0xFFFFFFFF) {
    entry.fAttributes = kInvalidAttributes;
  } else if (made_on == kMadeOnUnix && (external >> 16) != 0) {
    std::uint32_t mode = external >> 16;
    // A mode without its type: the name says which.
    if ((mode & 0170000) == 0) mode |= named_as_folder ? 0040000 : 0100000;
    entry.fAttributes = attributes_of_mode(mode);
  } else {
    // Other systems keep the DOS attributes in the low byte; what lies above is theirs
    // (often a Unix mode written by a program that said it ran on MS-DOS).
    entry.fAttributes = external & 0xFF;
  }
  const bool folder = named_as_folder || (entry.fAttributes != kInvalidAttributes &&
                                          (entry.fAttributes & kDirectoryAttribute));
  if (folder) entry.fAttributes |= kDirectoryAttribute;
  const std::string name = decoded(raw_name);
  if (name != raw_name) ++pChanges.fReencoded;
  pWholeName = listable_name(name, folder, pChanges);
  entry.fComment = decoded(std::string(text + name_length + extra_length, comment_length));
  entry.fSize = clamped(entry.fDeclaredSize, pChanges);
  entry.fCompressedSize = clamped(entry.fDeclaredCompressedSize, pChanges);
  return entry;
}

// A folder's own name under its parent, while the tree is built.
struct TFolderKey {
  std::size_t fParent;
  std::string_view fName;
  bool operator==(const TFolderKey&) const = default;
};
struct TFolderKeyHash {
  std::size_t operator()(const TFolderKey& pKey) const {
    return std::hash<std::string_view>()(pKey.fName) ^ (pKey.fParent * 0x9E3779B97F4A7C15ULL);
  }
};

// The parts of a listable whole name, without the trailing "/" of a folder.
std::vector<std::string_view> parts_of(std::string_view pName) {
  if (!pName.empty() && pName.back() == '/') pName.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = pName.find('/', start);
    parts.push_back(pName.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// "name (entry N).ext": the name of an entry whose name its folder already has.
std::string numbered(const std::string& pName, std::size_t pIndex) {
  const std::size_t dot = pName.rfind('.');
  const std::size_t cut = dot == std::string::npos || dot == 0 ? pName.size() : dot;
  return pName.substr(0, cut) + " (entry " + std::to_string(pIndex + 1) + ")" + pName.substr(cut);
}

}  // namespace

TQorZipFile::TQorZipFile(std::string pZipPath) : fZipPath(std::move(pZipPath)) {}

TQorZipFile::~TQorZipFile() = default;

void TQorZipFile::Dispose() {
  std::unique_lock<std::shared_mutex> guard(fLock);
  fDirectory.reset();
  fArchive.reset();
}

void TQorZipFile::EnsureOpenLocked() {
  if (fArchive && fDirectory) return;
  // Followed like any file the user names; read-only, never created.
  auto opened = platform::TReadOnlyFile::Open(fZipPath, true, true);
  if (!opened) {
    throw EOSError(opened.error() == platform::kErrorInvalidFunction ? platform::kErrorInvalidData
                                                                     : platform::kErrorOpenFailed,
                   fZipPath);
  }
  auto archive = std::make_shared<TArchive>();
  archive->fFile = std::make_shared<const platform::TReadOnlyFile>(std::move(opened).value());
  const platform::TReadOnlyFile& file = *archive->fFile;
  const TDirectoryLocation location = locate_directory(file, fZipPath);
  archive->fShift = location.fShift;
  const auto central = read_at(file, location.fOffset + location.fShift,
                               static_cast<std::size_t>(location.fSize), fZipPath);
  if (central.size() != location.fSize) raise_damaged(fZipPath);

  // The directory is read by its size, header after header: the end record's count is only
  // 16 bits wide without ZIP64, and writers that overflow it are common.
  auto directory = std::make_shared<TDirectory>();
  auto& entries = directory->fEntries;
  std::vector<std::string> whole_names;
  TNameChanges changes;
  std::size_t at = 0;
  while (at < central.size()) {
    // A digital signature may close the directory.
    if (at + 4 <= central.size() && le32(&central[at]) == 0x05054B50) break;
    if (at + kCentralHeaderSize > central.size() || le32(&central[at]) != 0x02014B50)
      raise_damaged(fZipPath);
    const std::uint8_t* header = &central[at];
    const std::size_t next =
        at + kCentralHeaderSize + le16(header + 28) + le16(header + 30) + le16(header + 32);
    if (next > central.size()) raise_damaged(fZipPath);
    whole_names.emplace_back();
    entries.push_back(parse_entry(header, whole_names.back(), changes));
    at = next;
  }
  changes.Report(fZipPath);
  if (entries.size() != location.fCount)
    diagnostics::TCommonMessageManager::WriteWarning(
        "ZIP archive " + sysutils::VisibleText(fZipPath) + ": its end record counts " +
        std::to_string(location.fCount) + " entries, its central directory holds " +
        std::to_string(entries.size()) + "; all of these are listed");

  // The folder tree, each entry under its parent by its own name. Stored folders go first,
  // outer ones before inner ones, so that a folder stored after its contents is not implied
  // as well; the folders only implied by names get indexes after the stored entries.
  const std::size_t stored = entries.size();
  directory->fStoredCount = stored;
  std::unordered_map<TFolderKey, std::size_t, TFolderKeyHash> folders;
  // Files the parent of entry pIndex, creating the folders its name implies.
  const auto place = [&](std::size_t pIndex) {
    const auto parts = parts_of(whole_names[pIndex]);
    std::size_t parent = kTopLevel;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      auto [it, added] = folders.emplace(TFolderKey{parent, parts[k]}, entries.size());
      if (added) {
        TEntry folder;
        folder.fName = std::string(parts[k]);
        folder.fParent = parent;
        folder.fAttributes = kDirectoryAttribute;
        folder.fStored = false;
        entries.push_back(std::move(folder));
      }
      parent = it->second;
    }
    entries[pIndex].fName = std::string(parts.back());
    entries[pIndex].fParent = parent;
    return TFolderKey{parent, parts.back()};
  };
  std::vector<std::pair<std::size_t, std::size_t>> stored_folders;  // (depth, index)
  for (std::size_t i = 0; i < stored; ++i)
    if (directory->IsFolderEntry(i))
      stored_folders.emplace_back(std::count(whole_names[i].begin(), whole_names[i].end(), '/'), i);
  std::stable_sort(stored_folders.begin(), stored_folders.end());
  for (const auto& [depth, index] : stored_folders) folders.emplace(place(index), index);
  for (std::size_t i = 0; i < stored; ++i)
    if (!directory->IsFolderEntry(i)) place(i);
  folders.clear();

  // Implied folders numbered in the order their names are first met in the archive.
  std::vector<std::size_t> renumbered(entries.size() - stored, kTopLevel);
  std::size_t next_number = stored;
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < stored; ++i) {
    for (std::size_t up = entries[i].fParent;
         up != kTopLevel && up >= stored && renumbered[up - stored] == kTopLevel;
         up = entries[up].fParent)
      pending.push_back(up);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
      renumbered[*it - stored] = next_number++;
    pending.clear();
  }
  std::vector<TEntry> implied(entries.size() - stored);
  for (std::size_t k = stored; k < entries.size(); ++k)
    implied[renumbered[k - stored] - stored] = std::move(entries[k]);
  std::move(implied.begin(), implied.end(), entries.begin() + static_cast<std::ptrdiff_t>(stored));
  for (auto& entry : entries)
    if (entry.fParent != kTopLevel && entry.fParent >= stored)
      entry.fParent = renumbered[entry.fParent - stored];

  // A name met again in its folder (two entries of one name, or a real entry named like the
  // placeholder of a nameless one) gets the entry's number: every entry keeps a path, a row
  // and a database key of its own.
  {
    using TNameKey = std::tuple<std::size_t, std::string, bool>;
    struct TNameKeyHash {
      std::size_t operator()(const TNameKey& pKey) const {
        return std::hash<std::string>()(std::get<1>(pKey)) ^
               (std::get<0>(pKey) * 0x9E3779B97F4A7C15ULL) ^ std::get<2>(pKey);
      }
    };
    std::unordered_set<TNameKey, TNameKeyHash> taken;
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!taken.emplace(entries[i].fParent, entries[i].fName, directory->IsFolderEntry(i)).second)
        again.push_back(i);
    for (std::size_t i : again) {
      std::string name = entries[i].fName;
      do name = numbered(name, i);
      while (!taken.emplace(entries[i].fParent, name, directory->IsFolderEntry(i)).second);
      entries[i].fName = std::move(name);
    }
  }

  directory->fLinks.reserve(entries.size());
  for (const auto& entry : entries) directory->fLinks.emplace_back(entry.fParent, entry.fName);
  directory->fChildren.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t parent = entries[i].fParent;
    // A folder stored twice keeps its contents under the first.
    (parent == kTopLevel ? directory->fTopChildren : directory->fChildren[parent]).push_back(i);
  }
  // An implied folder is as new as the newest entry inside it. Each folder is at least as new
  // as the folders inside it, so the climb stops at the first that is new enough.
  for (std::size_t i = 0; i < stored; ++i) {
    if (!entries[i].fDateValid) continue;
    const auto date = entries[i].fLastChange;
    for (std::size_t up = entries[i].fParent;
         up != kTopLevel && !entries[up].fStored && entries[up].fLastChange < date;
         up = entries[up].fParent)
      entries[up].fLastChange = date;
  }

  fArchive = std::move(archive);
  fDirectory = std::move(directory);
}

std::pair<std::shared_ptr<TQorZipFile::TArchive>, std::shared_ptr<const TQorZipFile::TDirectory>>
TQorZipFile::Open() {
  {
    std::shared_lock<std::shared_mutex> guard(fLock);
    if (fDirectory) return {fArchive, fDirectory};
  }
  std::unique_lock<std::shared_mutex> guard(fLock);
  EnsureOpenLocked();
  return {fArchive, fDirectory};
}

TQorZipFile::TEntry TQorZipFile::Entry(std::size_t pIndex) {
  auto directory = Directory();
  if (pIndex >= directory->fEntries.size())
    throw EInvalidArgumentValue("pIndex", std::to_string(pIndex));
  return directory->fEntries[pIndex];
}

std::optional<std::size_t> TQorZipFile::Find(const TDirectory& pDirectory, const std::string& pName,
                                             bool pFolder) {
  if (pName.empty() || pName == "/") return kTopLevel;
  const auto parts = parts_of(pName);
  std::size_t folder = kTopLevel;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool want_folder = pFolder || k + 1 < parts.size();
    const std::string wanted = folded(std::string(parts[k]));
    std::optional<std::size_t> other_case;
    std::optional<std::size_t> found;
    for (std::size_t child : pDirectory.ChildrenOf(folder)) {
      if (pDirectory.IsFolderEntry(child) != want_folder) continue;
      const std::string& name = pDirectory.fEntries[child].fName;
      if (name == parts[k]) {
        found = child;
        break;
      }
      if (!other_case && folded(name) == wanted) other_case = child;
    }
    if (!found) found = other_case;
    if (!found) return std::nullopt;
    folder = *found;
  }
  return folder;
}

std::size_t TQorZipFile::GetItemCount() { return Directory()->fEntries.size(); }

std::shared_ptr<const std::vector<std::string>> TQorZipFile::GetFileNames() {
  auto names = std::make_shared<std::vector<std::string>>();
  const std::size_t count = GetItemCount();
  names->reserve(count);
  for (std::size_t i = 0; i < count; ++i) names->push_back(GetItemName(i));
  return names;
}

std::string TQorZipFile::GetItemName(std::size_t pIndex) {
  auto directory = Directory();
  const auto& links = directory->fLinks;
  if (pIndex >= links.size()) throw EInvalidArgumentValue("pIndex", std::to_string(pIndex));
  const bool folder = directory->IsFolderEntry(pIndex);
  std::size_t length = folder ? 1 : 0;
  for (std::size_t i = pIndex; i != kTopLevel; i = links[i].first)
    length += links[i].second.size() + 1;
  std::string name(length - 1, '/');
  std::size_t end = folder ? name.size() - 1 : name.size();
  for (std::size_t i = pIndex; i != kTopLevel; i = links[i].first) {
    end -= links[i].second.size();
    links[i].second.copy(name.data() + end, links[i].second.size());
    if (end > 0) --end;  // the "/" between
  }
  return name;
}

std::string TQorZipFile::GetItemOwnName(std::size_t pIndex) { return Entry(pIndex).fName; }

std::string TQorZipFile::GetItemComment(std::size_t pIndex) { return Entry(pIndex).fComment; }

std::uint32_t TQorZipFile::GetItemAttributes(std::size_t pIndex) {
  return Entry(pIndex).fAttributes;
}

sysutils::TQorFileTime TQorZipFile::GetItemLastChangeDate(std::size_t pIndex) {
  TEntry entry = Entry(pIndex);
  if (!entry.fDateValid)
    throw EOSError(platform::kErrorInvalidTime, fZipPath + "/" + GetItemName(pIndex));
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
  const bool as_folder = !pName.empty() && pName.back() == '/';
  auto found = Find(*directory, pName, as_folder);
  if (!found && !as_folder) found = Find(*directory, pName, true);
  if (!found || *found == kTopLevel || !directory->fEntries[*found].fStored) return true;
  return directory->IsFolderEntry(*found);
}

std::optional<std::vector<std::size_t>> TQorZipFile::GetChildren(const std::string& pFolder) {
  auto directory = Directory();
  auto found = Find(*directory, pFolder, true);
  if (!found) return std::nullopt;
  return directory->ChildrenOf(*found);
}

std::vector<std::size_t> TQorZipFile::GetItemChildren(std::size_t pIndex) {
  auto directory = Directory();
  if (pIndex >= directory->fChildren.size())
    throw EInvalidArgumentValue("pIndex", std::to_string(pIndex));
  return directory->fChildren[pIndex];
}

std::shared_ptr<IReadStream> TQorZipFile::OpenItemStream(const std::string& pName) {
  auto directory = Directory();
  std::optional<std::size_t> index;
  if (pName.empty()) {
    for (std::size_t i = 0; i < directory->fStoredCount && !index; ++i)
      if (!directory->IsFolderEntry(i)) index = i;
  } else {
    index = Find(*directory, pName, false);
  }
  if (!index || *index == kTopLevel) throw EOSError(platform::kErrorPathNotFound, pName);
  return OpenItemStream(*index);
}

std::shared_ptr<IReadStream> TQorZipFile::OpenItemStream(std::size_t pIndex) {
  const auto opened = Open();
  const std::shared_ptr<TArchive>& archive = opened.first;
  const TDirectory* directory = opened.second.get();
  if (pIndex >= directory->fStoredCount ||
      (directory->fEntries[pIndex].fAttributes & kDirectoryAttribute))
    throw EOSError(platform::kErrorPathNotFound,
                   pIndex < directory->fEntries.size() ? GetItemName(pIndex) : "");
  const TEntry& entry = directory->fEntries[pIndex];
  const std::string path = fZipPath + "/" + GetItemName(pIndex);
  if (entry.fFlags & kEncryptedFlag) throw EOSError(platform::kErrorUnsupportedCompression, path);

  std::unique_ptr<TEntrySource> source;
  if (entry.fMethod == kMethodStored || entry.fMethod == kMethodDeflated) {
    const std::uint64_t local = entry.fLocalHeaderOffset + archive->fShift;
    auto header = read_at(*archive->fFile, local, kLocalHeaderSize, fZipPath);
    if (header.size() < kLocalHeaderSize || le32(header.data()) != 0x04034B50)
      throw EOSError(platform::kErrorInvalidData, path);
    const std::uint64_t start = local + kLocalHeaderSize + le16(&header[26]) + le16(&header[28]);
    if (start > archive->fFile->Size() ||
        entry.fDeclaredCompressedSize > archive->fFile->Size() - start)
      throw EOSError(platform::kErrorInvalidData, path);
    source = std::make_unique<TRawSource>(archive->fFile, start, entry.fDeclaredCompressedSize,
                                          entry.fMethod == kMethodDeflated);
  } else {
    // Other methods (bzip2, LZMA, ...) through libzip, when it takes the whole archive.
    std::call_once(archive->fLibzipOnce, [&] {
      int error = 0;
      zip_t* handle = zip_open(fZipPath.c_str(), ZIP_RDONLY, &error);
      if (!handle) return;
      auto libzip = std::make_shared<TLibzipArchive>();
      libzip->fHandle.reset(handle);
      if (zip_get_num_entries(handle, 0) == static_cast<zip_int64_t>(directory->fStoredCount))
        archive->fLibzip = std::move(libzip);
    });
    zip_file_t* file = nullptr;
    if (archive->fLibzip) {
      std::lock_guard<std::mutex> guard(archive->fLibzip->fLock);
      file = zip_fopen_index(archive->fLibzip->fHandle.get(), pIndex, 0);
    }
    if (!file) throw EOSError(platform::kErrorUnsupportedCompression, path);
    source = std::make_unique<TLibzipSource>(archive->fLibzip, file);
  }
  return std::make_shared<TEntryReadStream>(std::move(source), entry.fDeclaredSize, entry.fCrc);
}

}  // namespace qor::enumerators
