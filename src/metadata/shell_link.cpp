/*
 * Parses the binary shell link format from an in-memory byte buffer and derives a target path from
 * it. Reads go through TBytes, whose optional-returning accessors give nullopt when the bytes run
 * out. Parse walks the sections in file order: header, ID list, link info, then the counted
 * strings. It moves pos by each section's stored size and fails with kErrorInvalidData on any
 * short or inconsistent section. The target comes from the link info's local path, else its
 * network path, else the path rebuilt from the ID list's drive and file entry items. ReadTarget
 * and SetRunAsAdministrator both read the file and parse it; the setter then rewrites only the
 * four flag bytes in place.
 */
#include "metadata/shell_link.hpp"

#include <array>
#include <optional>
#include <vector>

#include "sysutils/exceptions.hpp"
#include "sysutils/utf8.hpp"
#include "platform/file_io.hpp"

namespace qor::metadata {
namespace {

using platform::ErrorCode;
using platform::kErrorInvalidData;
using platform::Result;

// Link files are small; this bounds what a garbage file can make us read.
constexpr std::size_t kMaxLinkFileSize = 16 << 20;

// HasShellLinkHeader compares these bytes one by one against bytes 4 to 19 of the buffer.
constexpr std::array<std::uint8_t, 16> kShellLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkInfo flags.
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;

// Bounds-checked little-endian reads; every accessor says whether the bytes exist.
class TBytes {
 public:
  explicit TBytes(std::span<const std::uint8_t> pData) : fData(pData) {}

  std::size_t size() const { return fData.size(); }
  // The check is written as pCount <= size - pOffset after pOffset <= size, so a huge offset or
  // count cannot overflow a sum; has(size(), 0) is true.
  bool has(std::size_t pOffset, std::size_t pCount) const {
    return pOffset <= fData.size() && pCount <= fData.size() - pOffset;
  }
  std::optional<std::uint16_t> u16(std::size_t pOffset) const {
    if (!has(pOffset, 2)) return std::nullopt;
    // The first byte is the low byte: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(fData[pOffset] | (fData[pOffset + 1] << 8));
  }
  std::optional<std::uint32_t> u32(std::size_t pOffset) const {
    if (!has(pOffset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(fData[pOffset]) |
           (static_cast<std::uint32_t>(fData[pOffset + 1]) << 8) |
           (static_cast<std::uint32_t>(fData[pOffset + 2]) << 16) |
           (static_cast<std::uint32_t>(fData[pOffset + 3]) << 24);
  }
  TBytes sub(std::size_t pOffset, std::size_t pCount) const {
    return TBytes(fData.subspan(pOffset, pCount));  // callers check has() first
  }
  // Unchecked index; each caller here first makes sure the offset lies inside the bytes.
  std::uint8_t at(std::size_t pOffset) const { return fData[pOffset]; }

  // A zero-terminated single-byte string (Latin-1) starting at pOffset, within the bytes.
  std::optional<std::string> ansi_z(std::size_t pOffset) const {
    if (pOffset >= fData.size()) return std::nullopt;
    std::string out;
    for (std::size_t i = pOffset; i < fData.size(); ++i) {
      if (fData[i] == 0) return out;
      // Each byte is appended as the UTF-8 form of the character with that code, so bytes above
      // 0x7F take two bytes in the result.
      sysutils::AppendUtf8(out, fData[i]);
    }
    // No terminator before the end gives nullopt rather than a truncated string.
    return std::nullopt;
  }
  // A zero-terminated UTF-16LE string starting at pOffset, within the bytes.
  std::optional<std::string> utf16_z(std::size_t pOffset) const {
    std::vector<std::uint16_t> units;
    // u16 fails past the end of the bytes, so a string without its zero unit gives nullopt.
    for (std::size_t i = pOffset;; i += 2) {
      auto unit = u16(i);
      if (!unit) return std::nullopt;
      if (*unit == 0) break;
      units.push_back(*unit);
    }
    return sysutils::Utf16ToUtf8(units);
  }
  // pCount UTF-16LE units at pOffset.
  std::optional<std::string> utf16_n(std::size_t pOffset, std::size_t pCount) const {
    // pCount comes from a 16-bit count in Parse, so pCount * 2 cannot overflow.
    if (!has(pOffset, pCount * 2)) return std::nullopt;
    std::vector<std::uint16_t> units(pCount);
    // Every u16 here lies inside the range that has() just checked.
    for (std::size_t i = 0; i < pCount; ++i) units[i] = *u16(pOffset + 2 * i);
    return sysutils::Utf16ToUtf8(units);
  }
  std::optional<std::string> ansi_n(std::size_t pOffset, std::size_t pCount) const {
    if (!has(pOffset, pCount)) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < pCount; ++i) sysutils::AppendUtf8(out, fData[pOffset + i]);
    return out;
  }

 private:
  std::span<const std::uint8_t> fData;
};

// A backslash is added only between a non-empty base and a name: ("C:\data", "a.txt") gives
// "C:\data\a.txt", ("C:\", "a.txt") gives "C:\a.txt", an empty name returns the base unchanged and
// an empty base returns the name.
std::string join_path(std::string pBase, const std::string& pName) {
  if (pName.empty()) return pBase;
  if (!pBase.empty() && pBase.back() != '\\') pBase += '\\';
  return pBase + pName;
}

// The long name in a file entry's extension block (signature 0xBEEF0004), if any.
std::optional<std::string> long_name(const TBytes& pItem, std::size_t pFrom) {
  // Extension blocks form a chain, each starting with its own 16-bit size; a size under 8 or one
  // running past the item ends the search without a name.
  for (std::size_t pos = pFrom; pos + 8 <= pItem.size();) {
    auto size = pItem.u16(pos);
    if (!size || *size < 8 || !pItem.has(pos, *size)) return std::nullopt;
    TBytes block = pItem.sub(pos, *size);
    if (block.u32(4) == 0xBEEF0004u) {
      // The block is at least 8 bytes long, so its 16-bit field at offset 2 is present.
      std::uint16_t version = *block.u16(2);
      // Each version added fields before the name.
      std::size_t name_at = version >= 9   ? 46
                            : version == 8 ? 42
                            : version == 7 ? 38
                            : version >= 3 ? 18
                                           : 0;
      // Versions below 3 carry no name position here, so they give no long name.
      if (name_at == 0) return std::nullopt;
      // A name position beyond the block, or a name without terminator, gives nullopt.
      return block.utf16_z(name_at);
    }
    pos += *size;
  }
  return std::nullopt;
}

// A file entry shell item: type 0x3X; name after 12 bytes, Unicode when bit 0x04 is set.
std::optional<std::string> file_entry_name(const TBytes& pItem) {
  // Bit 0x04 of the type byte selects UTF-16 for the primary name.
  std::uint8_t type = pItem.at(0);
  const std::size_t name_at = 12;
  if (!pItem.has(name_at, 1)) return std::nullopt;
  std::size_t end = 0;
  std::optional<std::string> primary;
  if (type & 0x04) {
    primary = pItem.utf16_z(name_at);
    if (!primary) return std::nullopt;
    // Skip the name: find its terminator.
    end = name_at;
    while (pItem.u16(end).value_or(0) != 0) end += 2;
    // Steps over the two terminator bytes; the loop above also stops at the end of the bytes,
    // where value_or(0) reads as a terminator.
    end += 2;
  } else {
    primary = pItem.ansi_z(name_at);
    if (!primary) return std::nullopt;
    // Raw bytes: the UTF-8 text may be longer than the stored name.
    end = name_at;
    while (end < pItem.size() && pItem.at(end) != 0) ++end;
    // Example: a two-byte name at 12 has its terminator at 14, so end becomes 15 and then 16 after
    // padding.
    end += 1;
    if (end % 2) ++end;  // padded to an even offset
  }
  // A non-empty long name from the extension block wins; otherwise the primary name is returned.
  if (auto long_form = long_name(pItem, end); long_form && !long_form->empty()) return long_form;
  return primary;
}

// The file-system path an ID list names: a drive item followed by file entries. Anything
// else (virtual folders, URIs, unknown items) ends the path at that point.
std::string path_from_id_list(const TBytes& pList) {
  std::string path;
  bool rooted = false;
  // Each item is a 16-bit size that counts itself, then its data; the loop needs at least those
  // two size bytes.
  for (std::size_t pos = 0; pos + 2 <= pList.size();) {
    std::uint16_t size = *pList.u16(pos);
    if (size == 0) break;  // terminal id
    // A size under 3 leaves no type byte, and an item past the end makes the list unusable, so the
    // result is empty rather than partial.
    if (size < 3 || !pList.has(pos, size)) return "";
    TBytes item = pList.sub(pos + 2, size - 2);
    std::uint8_t type = item.at(0);
    // Masking with 0x70 ignores the high bit and the low nibble: drive items are 0x2X and file
    // entries 0x3X.
    std::uint8_t kind = type & 0x70;
    if (type == 0x1F) {
      // Root folder (my computer, desktop): contributes nothing to the path.
    } else if (kind == 0x20) {
      auto drive = item.ansi_z(1);
      if (!drive || drive->empty()) return "";
      // A drive item replaces whatever path came before it.
      path = *drive;
      rooted = true;
    } else if (kind == 0x30 && rooted) {
      auto name = file_entry_name(item);
      if (!name || name->empty()) return "";
      // Example: drive "C:\" then entries "Users" and "a.txt" give "C:\Users\a.txt".
      path = join_path(path, *name);
    } else {
      // An unhandled item, or a file entry before any drive, stops the walk; the path built so far
      // is kept only if a drive was seen.
      return rooted ? path : "";
    }
    pos += size;
  }
  // A list with no drive item names no file-system path.
  return rooted ? path : "";
}

struct TLinkInfoPaths {
  std::string fLocal;
  std::string fNetwork;
};

std::optional<TLinkInfoPaths> parse_link_info(const TBytes& pInfo) {
  auto header_size = pInfo.u32(4);
  auto flags = pInfo.u32(8);
  // Offsets 4 and 8 hold the header size and the flags; a header size under 0x1C or beyond the
  // block is malformed.
  if (!header_size || !flags || *header_size < 0x1C || *header_size > pInfo.size())
    return std::nullopt;
  // Headers of 0x24 bytes and more add Unicode forms of the two paths.
  const bool unicode = *header_size >= 0x24;
  // Uses the Unicode offset when the header has one and it is non-zero; a Unicode string that runs
  // off the end fails without falling back. A zero single-byte offset means the string is absent
  // and gives "" rather than failure.
  auto text_at = [&](std::size_t pAnsiField, std::size_t pUnicodeField) {
    if (unicode) {
      auto at = pInfo.u32(pUnicodeField);
      if (at && *at) return pInfo.utf16_z(*at);
    }
    auto at = pInfo.u32(pAnsiField);
    if (!at || *at == 0) return std::optional<std::string>(std::string());
    return pInfo.ansi_z(*at);
  };
  // The suffix is read first because both paths end with it: base "C:\data" and suffix "a.txt"
  // give "C:\data\a.txt".
  auto suffix = text_at(0x18, 0x20);
  if (!suffix) return std::nullopt;
  TLinkInfoPaths paths;
  if (*flags & kVolumeIdAndLocalBasePath) {
    auto base = text_at(0x10, 0x1C);
    if (!base) return std::nullopt;
    paths.fLocal = join_path(*base, *suffix);
  }
  if (*flags & kCommonNetworkRelativeLinkAndPathSuffix) {
    auto link_at = pInfo.u32(0x14);
    if (!link_at) return std::nullopt;
    auto link_size = pInfo.u32(*link_at);
    // The network block is found through the offset at 0x14, starts with its own size, and must be
    // at least 0x14 bytes and lie within the link info.
    if (!link_size || *link_size < 0x14 || !pInfo.has(*link_at, *link_size)) return std::nullopt;
    TBytes link = pInfo.sub(*link_at, *link_size);
    auto net_at = link.u32(8);
    std::optional<std::string> net;
    if (*net_at > 0x14) {
      auto net_unicode_at = link.u32(0x14);
      if (net_unicode_at && *net_unicode_at) net = link.utf16_z(*net_unicode_at);
    }
    // A missing, zero or unreadable Unicode name falls back to the single-byte name at net_at.
    if (!net) net = link.ansi_z(*net_at);
    if (!net) return std::nullopt;
    paths.fNetwork = join_path(*net, *suffix);
  }
  return paths;
}

}  // namespace

bool TShellLink::HasShellLinkHeader(std::span<const std::uint8_t> pData) {
  TBytes bytes(pData);
  // The first four bytes must equal the header size 0x4C itself; shorter buffers fail before any
  // byte is compared.
  if (bytes.size() < kHeaderSize || bytes.u32(0) != kHeaderSize) return false;
  for (std::size_t i = 0; i < kShellLinkClsid.size(); ++i)
    if (bytes.at(4 + i) != kShellLinkClsid[i]) return false;
  return true;
}

Result<TShellLinkInfo> TShellLink::Parse(std::span<const std::uint8_t> pData) {
  using R = Result<TShellLinkInfo>;
  if (!HasShellLinkHeader(pData)) return R::failure(kErrorInvalidData);
  TBytes bytes(pData);
  TShellLinkInfo info;
  // Both reads lie inside the header, which HasShellLinkHeader has already found present.
  info.LinkFlags = *bytes.u32(kLinkFlagsOffset);
  info.FileAttributes = *bytes.u32(0x18);
  std::size_t pos = kHeaderSize;

  if (info.LinkFlags & kHasLinkTargetIDList) {
    auto size = bytes.u16(pos);
    // The ID list is a 16-bit size followed by that many bytes; pos moves past it even when it
    // names no path.
    if (!size || !bytes.has(pos + 2, *size)) return R::failure(kErrorInvalidData);
    info.IdListPath = path_from_id_list(bytes.sub(pos + 2, *size));
    pos += 2 + *size;
  }
  if (info.LinkFlags & kHasLinkInfo) {
    auto size = bytes.u32(pos);
    // The link info's first four bytes are its own size counted from pos; the section is skipped
    // whole even when kForceNoLinkInfo says to ignore its contents.
    if (!size || *size < 0x1C || !bytes.has(pos, *size)) return R::failure(kErrorInvalidData);
    if (!(info.LinkFlags & kForceNoLinkInfo)) {
      auto paths = parse_link_info(bytes.sub(pos, *size));
      if (!paths) return R::failure(kErrorInvalidData);
      info.LocalBasePath = paths->fLocal;
      info.NetworkPath = paths->fNetwork;
    }
    pos += *size;
  }
  const bool unicode = info.LinkFlags & kIsUnicode;
  const std::pair<std::uint32_t, std::string*> strings[] = {
      {kHasName, &info.Name},
      {kHasRelativePath, &info.RelativePath},
      {kHasWorkingDir, &info.WorkingDir},
      {kHasArguments, &info.Arguments},
      {kHasIconLocation, &info.IconLocation},
  };
  // The strings follow in this fixed flag order, each a 16-bit character count with no terminator,
  // in UTF-16 when kIsUnicode is set.
  for (const auto& [flag, target] : strings) {
    if (!(info.LinkFlags & flag)) continue;
    auto count = bytes.u16(pos);
    if (!count) return R::failure(kErrorInvalidData);
    auto text = unicode ? bytes.utf16_n(pos + 2, *count) : bytes.ansi_n(pos + 2, *count);
    if (!text) return R::failure(kErrorInvalidData);
    *target = *text;
    // Example: a Unicode name of 5 characters moves pos by 2 + 10 = 12; the single-byte form moves
    // it by 2 + 5 = 7.
    pos += 2 + static_cast<std::size_t>(*count) * (unicode ? 2 : 1);
  }
  // Extra data blocks follow; the target does not depend on them.

  if (!info.LocalBasePath.empty())
    info.TargetPath = info.LocalBasePath;
  else if (!info.NetworkPath.empty())
    info.TargetPath = info.NetworkPath;
  else
    info.TargetPath = info.IdListPath;
  return info;
}

Result<std::string> TShellLink::ReadTarget(const std::string& pPath) {
  // kMaxLinkFileSize is passed as the read's limit.
  auto data = platform::read_file_head(pPath, kMaxLinkFileSize);
  if (!data) return Result<std::string>::failure(data.error());
  auto info = Parse(*data);
  if (!info) return Result<std::string>::failure(info.error());
  return info->TargetPath;
}

void TShellLink::SetRunAsAdministrator(const std::string& pPath) {
  auto data = platform::read_file_head(pPath, kMaxLinkFileSize);
  if (!data) throw EOSError(data.error(), pPath);
  // Only a link that reads back whole is changed.
  auto info = Parse(*data);
  if (!info) throw EOSError(info.error(), pPath);
  // A link whose flag is already set is left untouched, so repeated calls write nothing.
  if (info->LinkFlags & kRunAsUser) return;
  std::uint32_t flags = info->LinkFlags | kRunAsUser;
  // The new flags are written little-endian, the byte order in which Parse reads them at
  // kLinkFlagsOffset.
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(flags >> 8),
      static_cast<std::uint8_t>(flags >> 16), static_cast<std::uint8_t>(flags >> 24)};
  auto written = platform::overwrite_file_bytes(pPath, kLinkFlagsOffset, bytes);
  if (!written) throw EOSError(written.error(), pPath);
}

}  // namespace qor::metadata
