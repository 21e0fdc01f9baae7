/*
 * Lists and reads the files of an ISO 9660 image by parsing its on-disk records directly. The
 * constructor scans the volume descriptors from sector 16 on, takes the primary and Joliet roots,
 * and picks one tree by probing the primary root's system use area for a Rock Ridge "SP" entry.
 * ReadRecords splits a folder's extent into directory records and passes each system use area to
 * ReadSystemUse when the tree is Rock Ridge. ReadFolder turns the records into entries and merges
 * multi-extent sections, storing their lists in fExtents under fLock. OpenContent looks those
 * lists up again to build an extent stream over the image.
 */
#include "sources/vdisk/iso_file_system.hpp"

#include <algorithm>
#include <cstring>

#include "enumerators/enumerator_interfaces.hpp"
#include "sources/vdisk/extent_stream.hpp"
#include "sources/vdisk/little_endian.hpp"
#include "sources/vdisk/vdisk_times.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/utf8.hpp"

namespace qor::enumerators {
namespace {

// Bits of the file flags byte of an ISO 9660 directory record.
constexpr std::uint8_t kFlagHidden = 0x1;
constexpr std::uint8_t kFlagDirectory = 0x2;
constexpr std::uint8_t kFlagMultiExtent = 0x80;
constexpr std::uint64_t kBlock = TIsoFileSystem::kBlockSize;
// Bounds against damaged images: no real folder or name needs more.
constexpr std::uint64_t kMaxFolderBytes = 64u << 20;
// How many continuation areas ("CE") are followed for one record, beyond its own system use area.
constexpr int kMaxContinuations = 64;
// Cap on the bytes of a Rock Ridge name or symbolic link target; further pieces are dropped.
constexpr std::size_t kMaxNameBytes = 4096;
// Volume descriptors are scanned one per block, starting at sector 16, at most this many.
constexpr int kMaxDescriptors = 64;

// The 7-byte date of a directory record (and of the short Rock Ridge form).
platform::TQorFileTime short_time(const std::uint8_t* p) {
  // Year counts from 1900; the signed last byte is the zone offset in 15-minute steps, so 8 gives
  // 7200 seconds and 0xF8 (-8) gives -7200.
  return VDiskTimeFromFields(1900 + p[0], p[1], p[2], p[3], p[4], p[5], 0,
                             static_cast<std::int8_t>(p[6]) * 15 * 60);
}

// The 17-byte date of volume descriptors and of the long Rock Ridge form: digits, then the
// offset in quarter hours.
platform::TQorFileTime long_time(const std::uint8_t* p) {
  // Returns -1 as soon as a character is not a digit, so a field of blanks invalidates the whole
  // time.
  auto digits = [p](int pAt, int pCount) {
    int value = 0;
    for (int i = pAt; i < pAt + pCount; ++i) {
      if (p[i] < '0' || p[i] > '9') return -1;
      value = value * 10 + (p[i] - '0');
    }
    return value;
  };
  int year = digits(0, 4), month = digits(4, 2), day = digits(6, 2), hour = digits(8, 2),
      minute = digits(10, 2), second = digits(12, 2), hundredths = digits(14, 2);
  // A year of 0000 or any non-digit field yields an empty time rather than a bogus date.
  if (year <= 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || hundredths < 0)
    return {};
  // Hundredths are scaled by 100000, so 25 hundredths becomes 2500000 in the fraction argument.
  return VDiskTimeFromFields(year, month, day, hour, minute, second, hundredths * 100000LL,
                             static_cast<std::int8_t>(p[16]) * 15 * 60);
}

// A plain ISO 9660 name without its version (";1") and without the dot of an empty
// extension ("README.").
std::string plain_name(std::string pName) {
  auto semicolon = pName.rfind(';');
  if (semicolon != std::string::npos) pName.erase(semicolon);
  if (!pName.empty() && pName.back() == '.') pName.pop_back();
  return pName;
}

// Joliet names are UCS-2 big-endian: each pair is joined high byte first (00 41 gives 'A'), and an
// odd trailing byte is ignored before the version suffix is cut.
std::string joliet_name(const std::string& pBytes) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 1 < pBytes.size(); i += 2)
    units.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(pBytes[i]) << 8 |
                                               static_cast<std::uint8_t>(pBytes[i + 1])));
  auto name = sysutils::Utf16ToUtf8(units);
  auto semicolon = name.rfind(';');
  if (semicolon != std::string::npos) name.erase(semicolon);
  return name;
}

}  // namespace

// One directory record's fixed fields plus the Rock Ridge fields that ReadSystemUse fills in;
// ReadFolder prefers the Rock Ridge values when present.
struct TIsoFileSystem::TRecord {
  std::string fName;  // as stored
  std::uint64_t fBlock = 0;
  std::uint64_t fSize = 0;
  std::uint8_t fFlags = 0;
  platform::TQorFileTime fRecorded;
  bool fSelf = false;    // "."
  bool fParent = false;  // ".."
  // Rock Ridge
  bool fRock = false;
  std::string fRockName;
  bool fHasRockName = false;
  // POSIX mode from the "PX" entry; ReadFolder tests its file-type bits for a symbolic link.
  std::uint32_t fMode = 0;
  bool fSymlink = false;
  std::string fLinkTarget;
  bool fComponentGoesOn = false;  // the last component of the target continues
  bool fRelocated = false;        // RE: listed where its child link points
  std::uint64_t fChildLink = 0;   // CL: the folder's real place
  platform::TQorFileTime fModify, fAccess, fCreate;
};

TIsoFileSystem::TIsoFileSystem(std::shared_ptr<blockio::IBlockDevice> pImage) : fImage(std::move(pImage)) {
  std::uint64_t primary = 0, joliet = 0;
  bool found = false;
  std::vector<std::uint8_t> descriptor(kBlock);
  for (int i = 0; i < kMaxDescriptors; ++i) {
    // A failed read ends the scan instead of failing, so the descriptors found so far still count.
    if (!fImage->ReadAt((16 + static_cast<std::uint64_t>(i)) * kBlock, descriptor)) break;
    // Stops at the first block without the "CD001" identifier or at the set terminator (type 255).
    if (std::memcmp(&descriptor[1], "CD001", 5) != 0 || descriptor[0] == 255) break;
    // The root directory record starts at byte 156; its extent block is the little-endian half of
    // the both-endian field at offset 2.
    std::uint64_t root = le32(&descriptor[156 + 2]);
    // Only the first primary descriptor is kept; for type 2, the escape sequences at byte 88 are
    // the Joliet UCS-2 levels 1 to 3, and a later Joliet descriptor replaces an earlier one.
    if (descriptor[0] == 1 && !found) {
      primary = root;
      found = true;
    } else if (descriptor[0] == 2 && descriptor[88] == '%' && descriptor[89] == '/' &&
               (descriptor[90] == '@' || descriptor[90] == 'C' || descriptor[90] == 'E')) {
      joliet = root;
    }
  }
  // A Joliet tree alone is not enough: without a primary descriptor the image is rejected.
  if (!found) throw EOSError(platform::kErrorInvalidData);
  // Rock Ridge first: it carries POSIX names and all three times. Its "SP" entry opens the
  // system use area of the root's own record.
  fRootBlock = primary;
  std::vector<std::uint8_t> root;
  // The first record of the root's extent is its own "." record, which is where a Rock Ridge "SP"
  // entry must sit.
  if (!ReadBlocks(primary, kBlock, root)) throw EOSError(platform::kErrorInvalidData);
  std::size_t name_length = root[32];
  // The system use area follows the name, plus one padding byte when the name length is even; for
  // "." (length 1) it starts at byte 34.
  std::size_t su = 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
  // The record length must cover the 7-byte SP entry; its check bytes sit at 4 and 5, and byte 6
  // is the count of bytes to skip at the start of every later system use area.
  if (root[0] >= su + 7 && root[su] == 'S' && root[su + 1] == 'P' && root[su + 4] == 0xBE &&
      root[su + 5] == 0xEF) {
    fTree = TTree::ttRockRidge;
    fSkip = root[su + 6];
  } else if (joliet != 0) {
    fTree = TTree::ttJoliet;
    fRootBlock = joliet;
  }
}

bool TIsoFileSystem::ReadBlocks(std::uint64_t pBlock, std::uint64_t pLength,
                                std::vector<std::uint8_t>& pBytes) {
  // Rejects a start block past the image's end, which also keeps pBlock * kBlock from overflowing;
  // the device read decides whether the full length exists.
  if (pBlock > fImage->Size() / kBlock) return false;
  pBytes.resize(static_cast<std::size_t>(pLength));
  return fImage->ReadAt(pBlock * kBlock, pBytes);
}

// Walks one area of entries, then follows the last "CE" entry it saw into another block, at most
// kMaxContinuations times; the single continuation buffer is refilled only after its area is
// parsed.
void TIsoFileSystem::ReadSystemUse(const std::uint8_t* pArea, std::size_t pLength,
                                   TRecord& pRecord) {
  std::vector<std::uint8_t> continuation;
  for (int area = 0; area <= kMaxContinuations; ++area) {
    std::uint64_t ce_block = 0, ce_offset = 0, ce_length = 0;
    // Each entry has a two-letter signature, its length at byte 2 and a version at 3; a length
    // under 4 or past the area's end stops this area.
    for (std::size_t at = 0; at + 4 <= pLength;) {
      const std::uint8_t* e = pArea + at;
      std::size_t length = e[2];
      if (length < 4 || length > pLength - at) break;
      auto is = [e](const char* pSignature) {
        return e[0] == pSignature[0] && e[1] == pSignature[1];
      };
      // "ST" ends the area, but a "CE" seen before it is still followed.
      if (is("ST")) break;
      if (is("NM") && length >= 5) {
        pRecord.fRock = true;
        // NM flag bits 1 and 2 mark the current and parent folder and carry no text; pieces of
        // several NM entries, in continuation areas too, are appended into one name.
        if (!(e[4] & 0x6) && pRecord.fRockName.size() + length - 5 <= kMaxNameBytes) {
          pRecord.fRockName.append(reinterpret_cast<const char*>(e + 5), length - 5);
          pRecord.fHasRockName = true;
        }
      } else if (is("PX") && length >= 12) {
        pRecord.fRock = true;
        // The mode is the little-endian half of the both-endian field at offset 4.
        pRecord.fMode = le32(e + 4);
      } else if (is("TF") && length >= 5) {
        pRecord.fRock = true;
        // Flag bit 7 selects the 17-byte long form; bits 0 to 6 say which stamps follow in order,
        // and only creation, modification and access are kept, the rest skipped over. With flags
        // 0x06 and short form, modification is at 5 and access at 12.
        std::size_t size = (e[4] & 0x80) ? 17 : 7;
        std::size_t p = 5;
        platform::TQorFileTime* slots[] = {&pRecord.fCreate, &pRecord.fModify, &pRecord.fAccess};
        for (int bit = 0; bit < 7; ++bit) {
          if (!(e[4] & (1 << bit))) continue;
          // A stamp that would run past the entry stops the parse of this entry.
          if (p + size > length) break;
          if (bit < 3) *slots[bit] = size == 17 ? long_time(e + p) : short_time(e + p);
          p += size;
        }
      } else if (is("SL")) {
        pRecord.fRock = true;
        pRecord.fSymlink = true;
        // Components: flags, length, text; "." "..", "/" by flags.
        for (std::size_t c = 5; c + 2 <= length;) {
          std::uint8_t flags = e[c];
          std::size_t size = e[c + 1];
          if (c + 2 + size > length) break;
          std::string text = (flags & 0x2)   ? "."
                             : (flags & 0x4) ? ".."
                             : (flags & 0x8)
                                 ? "/"
                                 : std::string(reinterpret_cast<const char*>(e + c + 2), size);
          auto& target = pRecord.fLinkTarget;
          // A '/' goes between components unless the target already ends in one or the previous
          // component continues; root, "usr", "lib" give "/usr/lib". fComponentGoesOn persists
          // across SL entries, so a split component is rejoined.
          if (!target.empty() && target.back() != '/' && !pRecord.fComponentGoesOn) target += '/';
          if (target.size() + text.size() <= kMaxNameBytes) target += text;
          pRecord.fComponentGoesOn = flags & 0x1;
          c += 2 + size;
        }
      } else if (is("RE")) {
        // The folder's relocated copy; ReadFolder skips it, since a "CL" entry elsewhere lists it.
        pRecord.fRelocated = true;
      } else if (is("CL") && length >= 12) {
        // The block of the relocated folder's real extent, used by ReadFolder as the entry's
        // reference.
        pRecord.fChildLink = le32(e + 4);
      } else if (is("CE") && length >= 28) {
        // Block, offset and length of the continuation area, each the little-endian half of a
        // both-endian field; only the last "CE" of an area is followed.
        ce_block = le32(e + 4);
        ce_offset = le32(e + 12);
        ce_length = le32(e + 20);
      }
      at += length;
    }
    // The entries go on in a continuation area elsewhere on the image.
    if (ce_length == 0 || ce_offset >= kBlock || ce_length > kBlock - ce_offset ||
        !ReadBlocks(ce_block, kBlock, continuation))
      return;
    pArea = continuation.data() + ce_offset;
    pLength = static_cast<std::size_t>(ce_length);
  }
}

std::vector<TIsoFileSystem::TRecord> TIsoFileSystem::ReadRecords(std::uint64_t pBlock) {
  // The folder's own record (".") comes first and gives its length.
  std::vector<std::uint8_t> bytes;
  // The first record must be at least 34 bytes: 33 fixed bytes and a one-byte name.
  if (!ReadBlocks(pBlock, kBlock, bytes) || bytes[0] < 34)
    throw EOSError(platform::kErrorFileCorrupt);
  // The "." record's data length is the folder's size, capped at kMaxFolderBytes and rounded up to
  // whole blocks, so 3000 becomes 4096.
  std::uint64_t size = std::min<std::uint64_t>(le32(&bytes[10]), kMaxFolderBytes);
  size = (size + kBlock - 1) / kBlock * kBlock;
  // Only a folder of more than one block is read again in full.
  if (size > kBlock && !ReadBlocks(pBlock, size, bytes)) throw EOSError(platform::kErrorIoDevice);
  std::vector<TRecord> records;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = bytes[at];
    // The end of the block holding this record; for at = 2100 it is 4096.
    std::size_t sector_end = (at / kBlock + 1) * kBlock;
    // Records never cross a sector; zeros fill the rest of one.
    if (length < 34 || at + length > sector_end) {
      at = sector_end;
      continue;
    }
    const std::uint8_t* r = &bytes[at];
    std::size_t name_length = r[32];
    // A record whose name does not fit its length is skipped, but its length still advances the
    // walk.
    if (33 + name_length <= length) {
      TRecord record;
      record.fBlock = le32(r + 2);
      record.fSize = le32(r + 10);
      record.fRecorded = short_time(r + 18);
      record.fFlags = r[25];
      // The one-byte names 0x00 and 0x01 stand for "." and "..".
      record.fSelf = name_length == 1 && r[33] == 0;
      record.fParent = name_length == 1 && r[33] == 1;
      record.fName.assign(reinterpret_cast<const char*>(r + 33), name_length);
      // The same start as the root's area in the constructor, plus fSkip bytes taken from the SP
      // entry.
      std::size_t su = 33 + name_length + (name_length % 2 == 0 ? 1 : 0) + fSkip;
      if (fTree == TTree::ttRockRidge && su < length) ReadSystemUse(r + su, length - su, record);
      records.push_back(std::move(record));
    }
    at += length;
  }
  return records;
}

// The root's reference is the block of its extent, which ReadFolder and Root pass to ReadRecords.
TVDiskEntry TIsoFileSystem::Root() {
  TVDiskEntry root;
  root.fFolder = true;
  root.fAttributes = kFileAttributeReadOnly | kFileAttributeDirectory;
  root.fRef = fRootBlock;
  // The root's own record (".") carries its times.
  auto records = ReadRecords(fRootBlock);
  if (!records.empty() && records[0].fSelf) {
    const auto& self = records[0];
    // The Rock Ridge modification time wins when set (fValue nonzero); else the record's own
    // recording date.
    root.fLastChange = self.fModify.fValue ? self.fModify : self.fRecorded;
    root.fLastAccess = self.fAccess;
    root.fCreation = self.fCreate;
  }
  return root;
}

std::vector<TVDiskEntry> TIsoFileSystem::ReadFolder(const TVDiskEntry& pFolder,
                                                    const std::string&) {
  auto records = ReadRecords(pFolder.fRef);
  std::vector<TVDiskEntry> entries;
  TExtents extents;  // of a file whose records are not all read yet
  for (const auto& record : records) {
    // "." and ".." are not items; a relocated folder appears only through its "CL" entry.
    if (record.fSelf || record.fParent || record.fRelocated) continue;
    // The sections of a file over 4 GiB follow each other under one name; all but the last
    // carry the multi-extent flag.
    extents.emplace_back(record.fBlock, record.fSize);
    if (record.fFlags & kFlagMultiExtent) continue;

    TVDiskEntry entry;
    // Joliet names are decoded; else a Rock Ridge name when one was found; else the primary name
    // without version and empty extension.
    entry.fName = fTree == TTree::ttJoliet ? joliet_name(record.fName)
                  : record.fHasRockName    ? record.fRockName
                                           : plain_name(record.fName);
    // A link by "SL" entry or by a PX mode whose type bits are the POSIX symbolic link type.
    bool symlink = record.fSymlink || (record.fMode & 0xF000) == 0xA000;
    entry.fFolder = !symlink && ((record.fFlags & kFlagDirectory) || record.fChildLink != 0);
    // A relocated folder is read from its child link; everything else from its first section's
    // block.
    entry.fRef = record.fChildLink != 0 ? record.fChildLink : extents.front().first;
    if (!entry.fFolder && !symlink) {
      std::uint64_t size = 0, allocated = 0;
      for (const auto& extent : extents) {
        size += extent.second;
        // Each section is rounded up to whole blocks, so a 5000-byte section takes 6144.
        allocated += (extent.second + kBlock - 1) / kBlock * kBlock;
      }
      entry.fSize = static_cast<std::int64_t>(size);
      entry.fAllocated = static_cast<std::int64_t>(allocated);
      // Only files of several sections are stored, keyed by first block; fLock guards the map
      // shared with OpenContent.
      if (extents.size() > 1) {
        std::lock_guard<std::mutex> guard(fLock);
        fExtents[entry.fRef] = extents;
      }
    }
    // Cleared for every item, folders and links included, so the next file starts a new list.
    extents.clear();
    if (symlink) entry.fLinkTarget = record.fLinkTarget;
    entry.fLastChange = record.fModify.fValue ? record.fModify : record.fRecorded;
    entry.fLastAccess = record.fAccess;
    entry.fCreation = record.fCreate;
    // A disc is read-only; the record's hidden flag, and names starting with a dot as on the
    // systems that write Rock Ridge, give hidden items.
    entry.fAttributes =
        kFileAttributeReadOnly | (entry.fFolder ? kFileAttributeDirectory : 0) |
        (symlink ? kFileAttributeReparsePoint : 0) |
        ((record.fFlags & kFlagHidden) ? kFileAttributeHidden : 0) |
        (record.fRock && entry.fName.size() > 1 && entry.fName[0] == '.' ? kFileAttributeHidden
                                                                         : 0);
    // The extents are already cleared, so skipping a nameless item leaves no sections behind.
    if (entry.fName.empty()) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::shared_ptr<IReadStream> TIsoFileSystem::OpenContent(const TVDiskEntry& pFile) {
  // Folders and negative sizes are refused.
  if (pFile.fFolder || pFile.fSize < 0) throw EOSError(platform::kErrorInvalidParameter);
  // By default one section of fSize bytes at the entry's block.
  TExtents extents{{pFile.fRef, static_cast<std::uint64_t>(pFile.fSize)}};
  {
    std::lock_guard<std::mutex> guard(fLock);
    // Only for the file of several extents itself: an empty file may share its first block.
    if (auto found = fExtents.find(pFile.fRef); found != fExtents.end()) {
      std::uint64_t total = 0;
      for (const auto& extent : found->second) total += extent.second;
      // The stored list is taken only when its sizes add up to fSize, so another file that starts
      // at the same block keeps its single section.
      if (total == static_cast<std::uint64_t>(pFile.fSize)) extents = found->second;
    }
  }
  std::vector<TExtent> pieces;
  std::uint64_t size = 0;
  for (const auto& [block, length] : extents) {
    // Block numbers become byte offsets; the stream reads the pieces in order.
    pieces.push_back({block * kBlock, length});
    size += length;
  }
  return std::make_shared<TExtentStream>(fImage, std::move(pieces), size);
}

}  // namespace qor::enumerators
