#include "sources/vdisk/iso_file_system.hpp"

#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/file_io.hpp"
#include "sources/vdisk/vdisk_times.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {

struct TIsoFileSystem::TImage {
  iso9660_t* fIso = nullptr;
  std::uint64_t fImageSize = 0;
  std::mutex fLock;  // the library handle keeps a file position
  ~TImage() {
    if (fIso) iso9660_close(fIso);
  }
};

namespace {

constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kDirectory = 0x10;
constexpr long kSectorsPerRead = 32;

struct TFileListFree {
  void operator()(CdioList_t* pList) const { iso9660_filelist_free(pList); }
};

// A time of the directory record or of Rock Ridge as a Windows file time.
platform::TQorFileTime dtime_of(const iso9660_dtime_t& pTime) {
  return VDiskTimeFromFields(1900 + pTime.dt_year, pTime.dt_month, pTime.dt_day, pTime.dt_hour,
                             pTime.dt_minute, pTime.dt_second, 0, pTime.dt_gmtoff * 15 * 60);
}

int digits(const char* pText, int pCount) {
  int value = 0;
  for (int i = 0; i < pCount; ++i) {
    if (pText[i] < '0' || pText[i] > '9') return -1;
    value = value * 10 + (pText[i] - '0');
  }
  return value;
}

platform::TQorFileTime ltime_of(const iso9660_ltime_t& pTime) {
  int year = digits(pTime.lt_year, 4), month = digits(pTime.lt_month, 2);
  int day = digits(pTime.lt_day, 2), hour = digits(pTime.lt_hour, 2);
  int minute = digits(pTime.lt_minute, 2), second = digits(pTime.lt_second, 2);
  int hundredths = digits(pTime.lt_hsecond, 2);
  if (year <= 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || hundredths < 0)
    return {};
  return VDiskTimeFromFields(year, month, day, hour, minute, second, hundredths * 100000,
                             pTime.lt_gmtoff * 15 * 60);
}

platform::TQorFileTime rock_time(const iso_rock_time_t& pTime) {
  if (!pTime.b_used) return {};
  return pTime.b_longdate ? ltime_of(pTime.t.ltime) : dtime_of(pTime.t.dtime);
}

// The library gives the recording time as local broken-down time; mktime undoes that.
platform::TQorFileTime recording_time(const struct tm& pTime) {
  struct tm copy = pTime;
  copy.tm_isdst = -1;
  std::time_t seconds = std::mktime(&copy);
  if (seconds == static_cast<std::time_t>(-1)) return {};
  return platform::TQorFileTime::FromUnix(seconds);
}

// A plain ISO 9660 name without its version (";1") and without the dot of an empty
// extension ("README.").
std::string plain_name(std::string pName) {
  auto semicolon = pName.rfind(';');
  if (semicolon != std::string::npos) pName.erase(semicolon);
  if (!pName.empty() && pName.back() == '.') pName.pop_back();
  return pName;
}

TVDiskEntry entry_of(const iso9660_stat_t& pStat) {
  TVDiskEntry entry;
  bool rock = pStat.rr.b3_rock == yep;
  entry.fName = rock ? std::string(pStat.filename) : plain_name(pStat.filename);
  entry.fRef = pStat.lsn;
  entry.fFolder = pStat.type == iso9660_stat_s::_STAT_DIR;
  entry.fSize = entry.fFolder ? 0 : pStat.size;
  entry.fAllocated = entry.fFolder ? 0 : static_cast<std::int64_t>(pStat.secsize) * ISO_BLOCKSIZE;
  entry.fLastChange = rock ? rock_time(pStat.rr.modify) : platform::TQorFileTime{};
  if (entry.fLastChange.fValue == 0) entry.fLastChange = recording_time(pStat.tm);
  if (rock) {
    entry.fLastAccess = rock_time(pStat.rr.access);
    entry.fCreation = rock_time(pStat.rr.create);
  }
  // A disc is read-only; names starting with a dot are hidden as on the systems that write
  // Rock Ridge.
  entry.fAttributes = kReadOnly | (entry.fFolder ? kDirectory : 0) |
                      (rock && entry.fName.size() > 1 && entry.fName[0] == '.' ? kHidden : 0);
  return entry;
}

// Reads the file extent sector by sector (the library reads whole sectors).
class TIsoContentStream : public IReadStream {
 public:
  TIsoContentStream(std::shared_ptr<TIsoFileSystem::TImage> pImage, lsn_t pStart,
                    std::uint64_t pSize)
      : fImage(std::move(pImage)), fStart(pStart), fSize(pSize) {}

  platform::Result<std::size_t> Read(std::span<std::uint8_t> pBuffer) override {
    std::size_t done = 0;
    while (done < pBuffer.size() && fPosition < fSize) {
      if (fBufferPos >= fBuffer.size()) {
        auto result = Fill();
        if (!result) return result;
      }
      std::size_t count = std::min(pBuffer.size() - done, fBuffer.size() - fBufferPos);
      std::memcpy(pBuffer.data() + done, fBuffer.data() + fBufferPos, count);
      fBufferPos += count;
      fPosition += count;
      done += count;
    }
    return done;
  }
  std::uint64_t Size() const override { return fSize; }

 private:
  platform::Result<std::size_t> Fill() {
    std::uint64_t sector = fPosition / ISO_BLOCKSIZE;
    std::uint64_t left = fSize - fPosition;
    long sectors = static_cast<long>(
        std::min<std::uint64_t>(kSectorsPerRead, (left + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE));
    fBuffer.assign(static_cast<std::size_t>(sectors) * ISO_BLOCKSIZE, 0);
    long got = 0;
    {
      std::lock_guard<std::mutex> guard(fImage->fLock);
      got = iso9660_iso_seek_read(fImage->fIso, fBuffer.data(), static_cast<lsn_t>(fStart + sector),
                                  sectors);
    }
    if (got != sectors * ISO_BLOCKSIZE)
      return platform::Result<std::size_t>::failure(platform::kErrorIoDevice);
    fBuffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fBuffer.size(), left)));
    fBufferPos = 0;
    return fBuffer.size();
  }

  std::shared_ptr<TIsoFileSystem::TImage> fImage;
  lsn_t fStart;
  std::uint64_t fSize;
  std::uint64_t fPosition = 0;
  std::vector<std::uint8_t> fBuffer;
  std::size_t fBufferPos = 0;
};

}  // namespace

TIsoFileSystem::TIsoFileSystem(const std::string& pImagePath)
    : fImagePath(pImagePath), fImage(std::make_shared<TImage>()) {
  {
    auto file = platform::TReadOnlyFile::Open(pImagePath, true);
    if (!file) throw EOSError(file.error(), pImagePath);
    fImage->fImageSize = file.value().Size();
  }
  // The library's warnings would go to standard error past the message manager; a damaged
  // image is reported through the failing call instead.
  cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  // Rock Ridge first: it carries POSIX names and all three times. The library reads the
  // Joliet tree instead when it may, so Joliet is allowed only for images without Rock Ridge.
  fImage->fIso = iso9660_open_ext(pImagePath.c_str(), ISO_EXTENSION_ROCK_RIDGE);
  if (fImage->fIso && !HasRockRidge()) {
    iso9660_close(fImage->fIso);
    fImage->fIso = iso9660_open_ext(pImagePath.c_str(), ISO_EXTENSION_ALL);
  }
  if (!fImage->fIso) throw EOSError(platform::kErrorInvalidData, pImagePath);
}

bool TIsoFileSystem::HasRockRidge() {
  std::unique_ptr<CdioList_t, TFileListFree> list(iso9660_ifs_readdir(fImage->fIso, "/"));
  if (!list) return false;
  for (auto* node = _cdio_list_begin(list.get()); node; node = _cdio_list_node_next(node)) {
    auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
    if (stat && stat->rr.b3_rock == yep) return true;
  }
  return false;
}

TIsoFileSystem::~TIsoFileSystem() = default;

TVDiskEntry TIsoFileSystem::Root() {
  TVDiskEntry root;
  root.fFolder = true;
  root.fAttributes = kReadOnly | kDirectory;
  // The root's own record (".") carries its times.
  std::lock_guard<std::mutex> guard(fImage->fLock);
  std::unique_ptr<CdioList_t, TFileListFree> list(iso9660_ifs_readdir(fImage->fIso, "/"));
  if (!list) return root;
  for (auto* node = _cdio_list_begin(list.get()); node; node = _cdio_list_node_next(node)) {
    auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
    if (stat && std::strcmp(stat->filename, ".") == 0) {
      auto self = entry_of(*stat);
      root.fRef = self.fRef;
      root.fLastChange = self.fLastChange;
      root.fLastAccess = self.fLastAccess;
      root.fCreation = self.fCreation;
      break;
    }
  }
  return root;
}

std::vector<TVDiskEntry> TIsoFileSystem::ReadFolder(const TVDiskEntry&, const std::string& pPath) {
  std::vector<TVDiskEntry> entries;
  std::lock_guard<std::mutex> guard(fImage->fLock);
  std::unique_ptr<CdioList_t, TFileListFree> list(iso9660_ifs_readdir(fImage->fIso, pPath.c_str()));
  if (!list) throw EOSError(platform::kErrorPathNotFound, fImagePath + pPath);
  for (auto* node = _cdio_list_begin(list.get()); node; node = _cdio_list_node_next(node)) {
    auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
    if (!stat || std::strcmp(stat->filename, ".") == 0 || std::strcmp(stat->filename, "..") == 0)
      continue;
    auto entry = entry_of(*stat);
    if (entry.fName.empty()) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::shared_ptr<IReadStream> TIsoFileSystem::OpenContent(const TVDiskEntry& pFile) {
  // The extent must lie inside the image.
  std::uint64_t start = pFile.fRef * ISO_BLOCKSIZE;
  auto size = static_cast<std::uint64_t>(pFile.fSize);
  if (pFile.fFolder || pFile.fSize < 0 || start > fImage->fImageSize ||
      size > fImage->fImageSize - start)
    throw EOSError(platform::kErrorInvalidData, fImagePath);
  return std::make_shared<TIsoContentStream>(fImage, static_cast<lsn_t>(pFile.fRef), size);
}

}  // namespace qor::enumerators
