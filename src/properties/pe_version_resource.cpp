/*
 * Finds the version resource of a PE executable and parses its VS_VERSIONINFO tree.
 * ReadPeVersionResource reads the headers through the caller's read function and maps the resource
 * directory's RVA to a file offset through the section table. It then walks the resource tree to
 * the version entry and reads that block. ParseVersionInfo walks the block's nested blocks with
 * block_at and for_each_child, taking the fixed file info, the translation and the strings of one
 * string table. Only a file that looks like PE but is damaged yields a fault text.
 */
#include "properties/pe_version_resource.hpp"

#include <cstdio>
#include <cstring>

#include "properties/property_values.hpp"
#include "properties/text_decoding.hpp"

namespace qor::properties {

namespace {

// The resource type id sought at the top level of the tree. A named entry never equals it, because
// its id word has the high bit set.
constexpr std::uint32_t kResourceTypeVersion = 16;
// The first DWORD of VS_FIXEDFILEINFO; without it the fixed version fields stay unset.
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// A version resource is a few kilobytes; a larger one is not read.
constexpr std::uint32_t kMaxVersionBytes = 1 << 20;
// Only this much of the file is read for the DOS and PE headers, the optional header and the
// section table. A part of them lying beyond it counts as truncated or absent.
constexpr std::size_t kHeaderBytes = 4096;
constexpr std::uint16_t kMaxSections = 96;
// Resource directories hold few entries on the way to the version; bounded against loops.
constexpr std::uint32_t kMaxDirectoryEntries = 4096;

// Little-endian reads without bounds checks, so callers must check the position against the span
// first.
std::uint16_t u16(std::span<const std::uint8_t> p, std::size_t pos) {
  return static_cast<std::uint16_t>(p[pos] | (p[pos + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> p, std::size_t pos) {
  return static_cast<std::uint32_t>(p[pos]) | (static_cast<std::uint32_t>(p[pos + 1]) << 8) |
         (static_cast<std::uint32_t>(p[pos + 2]) << 16) |
         (static_cast<std::uint32_t>(p[pos + 3]) << 24);
}

// Rounds up to a multiple of 4: 5 and 8 both give 8, and 9 gives 12.
std::size_t align4(std::size_t pPos) { return (pPos + 3) & ~static_cast<std::size_t>(3); }

// One node of the VS_VERSIONINFO tree.
struct TBlock {
  std::string fKey;
  std::size_t fValue = 0, fValueBytes = 0;  // the value's range
  std::uint16_t fType = 0;
  std::size_t fChildren = 0, fEnd = 0;  // the children's range
};

// The block at pPos, which must end by pLimit; nullopt when malformed.
std::optional<TBlock> block_at(std::span<const std::uint8_t> p, std::size_t pPos,
                               std::size_t pLimit) {
  if (pPos + 6 > pLimit) return std::nullopt;
  std::size_t length = u16(p, pPos);
  std::size_t value_length = u16(p, pPos + 2);
  TBlock b;
  b.fType = u16(p, pPos + 4);
  // A length under 6 could not hold the block's own header. Refusing it also makes each sibling
  // step in for_each_child advance by at least 6 bytes, so the walk always ends.
  if (length < 6 || pPos + length > pLimit) return std::nullopt;
  b.fEnd = pPos + length;
  std::size_t pos = pPos + 6;
  // Utf16Text reads the key and moves pos to where it stopped; the value starts at the next 4-byte
  // boundary after that.
  b.fKey = Utf16Text(p, pos, b.fEnd);
  b.fValue = std::min(align4(pos), b.fEnd);
  // Text values count UTF-16 code units, binary values bytes.
  b.fValueBytes = b.fType == 1 ? value_length * 2 : value_length;
  // A value that overruns its block is cut at the block's end rather than rejected.
  if (b.fValue + b.fValueBytes > b.fEnd) b.fValueBytes = b.fEnd - b.fValue;
  b.fChildren = std::min(align4(b.fValue + b.fValueBytes), b.fEnd);
  return b;
}

// Calls pVisit for each child block of pParent; stops at the first malformed one.
template <class TVisit>
void for_each_child(std::span<const std::uint8_t> p, const TBlock& pParent, TVisit pVisit) {
  std::size_t pos = pParent.fChildren;
  // A tail of fewer than 6 bytes is padding, not a child.
  while (pos + 6 <= pParent.fEnd) {
    auto child = block_at(p, pos, pParent.fEnd);
    if (!child) return;
    pVisit(*child);
    pos = align4(child->fEnd);
  }
}

// Example: language 0x0409 and code page 0x04B0 give "040904b0", the key form of a string table.
// The hex is lowercase, so tables are matched without regard to case.
std::string hex8(std::uint32_t pLanguage, std::uint32_t pCodePage) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x%04x", pLanguage & 0xFFFF, pCodePage & 0xFFFF);
  return buf;
}

// Folds only A to Z, so any other byte must match exactly.
bool same_text_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Section table entries as (virtual address, virtual size, raw size, raw offset).
struct TSection {
  std::uint32_t fVirtualAddress, fVirtualSize, fRawSize, fRawOffset;
};

// The file offset of pRva and how many bytes the section holds from there; nullopt outside.
std::optional<std::pair<std::uint64_t, std::uint64_t>> file_range(
    const std::vector<TSection>& pSections, std::uint32_t pRva) {
  // The first section whose span holds pRva decides. The span is the larger of the virtual and raw
  // sizes, but only the raw part has bytes in the file. For a section at 0x3000 with 0x200 raw
  // bytes at file offset 0x1000, RVA 0x3010 gives offset 0x1010 with 0x1F0 bytes left, and RVA
  // 0x3300 gives nullopt.
  for (const auto& s : pSections) {
    std::uint64_t size = std::max(s.fVirtualSize, s.fRawSize);
    if (pRva >= s.fVirtualAddress && pRva - s.fVirtualAddress < size) {
      std::uint64_t delta = pRva - s.fVirtualAddress;
      if (delta >= s.fRawSize) return std::nullopt;
      return std::pair<std::uint64_t, std::uint64_t>{s.fRawOffset + delta, s.fRawSize - delta};
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns the first entry whose name matches without regard to ASCII case, trimmed. An absent name
// and an empty value both give the empty string.
std::string TPeVersionResource::String(std::string_view pName) const {
  for (const auto& [name, value] : fStrings)
    // Resource compilers pad some texts with blanks; they are no part of the value.
    if (same_text_ascii(name, pName)) return std::string(TrimText(value));
  return {};
}

std::string TPeVersionResource::FixedFileVersion() const {
  if (!fHasFixedInfo) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", fFileVersionMS >> 16, fFileVersionMS & 0xFFFF,
                fFileVersionLS >> 16, fFileVersionLS & 0xFFFF);
  return buf;
}

std::optional<TPeVersionResource> ParseVersionInfo(std::span<const std::uint8_t> pBlock) {
  auto root = block_at(pBlock, 0, pBlock.size());
  if (!root || root->fKey != "VS_VERSION_INFO") return std::nullopt;
  TPeVersionResource info;
  // 52 bytes is the size of VS_FIXEDFILEINFO. A shorter value or a wrong signature leaves
  // fHasFixedInfo false.
  if (root->fValueBytes >= 52 && u32(pBlock, root->fValue) == kFixedInfoSignature) {
    std::size_t v = root->fValue;
    info.fHasFixedInfo = true;
    info.fFileVersionMS = u32(pBlock, v + 8);
    info.fFileVersionLS = u32(pBlock, v + 12);
    info.fProductVersionMS = u32(pBlock, v + 16);
    info.fProductVersionLS = u32(pBlock, v + 20);
    info.fFileFlagsMask = u32(pBlock, v + 24);
    info.fFileFlags = u32(pBlock, v + 28);
    info.fFileType = u32(pBlock, v + 36);
    info.fFileSubtype = u32(pBlock, v + 40);
  }
  std::string translation;
  std::vector<TBlock> tables;
  // Only the first Translation pair found is kept, while the tables of every StringFileInfo are
  // gathered.
  for_each_child(pBlock, *root, [&](const TBlock& pChild) {
    if (pChild.fKey == "VarFileInfo") {
      for_each_child(pBlock, pChild, [&](const TBlock& pVar) {
        if (pVar.fKey == "Translation" && pVar.fValueBytes >= 4 && translation.empty())
          translation = hex8(u16(pBlock, pVar.fValue), u16(pBlock, pVar.fValue + 2));
      });
    } else if (pChild.fKey == "StringFileInfo") {
      for_each_child(pBlock, pChild, [&](const TBlock& pTable) { tables.push_back(pTable); });
    }
  });
  // Picks the table whose key matches the translation, the last one if several match. With no
  // match, or no translation, the first table is used.
  const TBlock* table = tables.empty() ? nullptr : &tables.front();
  for (const auto& t : tables)
    if (!translation.empty() && same_text_ascii(t.fKey, translation)) table = &t;
  if (table) {
    for_each_child(pBlock, *table, [&](const TBlock& pString) {
      std::size_t pos = pString.fValue;
      // Each value is read only up to its own value range, so a missing terminator cannot run into
      // the next string.
      std::string value = Utf16Text(pBlock, pos, pString.fValue + pString.fValueBytes);
      info.fStrings.emplace_back(pString.fKey, std::move(value));
    });
  }
  return info;
}

std::optional<TPeVersionResource> ReadPeVersionResource(const TReadAt& pReadAt,
                                                        std::uint64_t pFileSize,
                                                        std::string* pFault) {
  // A file that claims to be a PE file but is not sound says what was wrong; one that is no
  // PE file, or has no version resource, is simply without one.
  auto damaged = [pFault](const char* pWhat) -> std::optional<TPeVersionResource> {
    if (pFault) *pFault = pWhat;
    return std::nullopt;
  };
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(pFileSize, kHeaderBytes)));
  // A short file or a failed read is simply not a PE file, and no fault text is set.
  if (head.size() < 2 || !pReadAt(0, head.size(), head.data())) return std::nullopt;
  if (head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  if (head.size() < 0x40) return damaged("the DOS header is truncated");
  std::span<const std::uint8_t> h(head);
  // The DOS header's offset of the PE signature. The 24 bytes checked next are the signature and
  // the COFF file header, which give the section count and the optional header's size.
  std::size_t pe = u32(h, 0x3C);
  if (pe > h.size() - 24) {
    // Old DOS programs leave this field to chance; only a file with room for the header
    // that it points past is damaged.
    return pFileSize > kHeaderBytes ? std::nullopt : damaged("the PE header lies past the end");
  }
  if (std::memcmp(&h[pe], "PE\0\0", 4) != 0) return std::nullopt;  // DOS, NE or LE program
  std::uint16_t sections = u16(h, pe + 6);
  std::size_t optional_size = u16(h, pe + 20);
  std::size_t opt = pe + 24;
  if (sections == 0 || sections > kMaxSections) return damaged("the section count is out of range");
  if (opt + optional_size > h.size() || optional_size < 2)
    return damaged("the optional header is truncated");
  std::uint16_t magic = u16(h, opt);
  // The data directory array starts 96 bytes into a PE32 optional header (magic 0x10B) and 112
  // bytes into a PE32+ one (0x20B).
  std::size_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  if (directories == 0) return damaged("the optional header has an unknown magic number");
  // The resource directory is the third 8-byte entry (index 2), so the optional header must reach
  // past three entries.
  if (directories + 3 * 8 > optional_size) return std::nullopt;  // no resource directory
  if (u32(h, opt + directories - 4) < 3) return std::nullopt;    // NumberOfRvaAndSizes
  std::uint32_t resource_rva = u32(h, opt + directories + 2 * 8);
  std::uint32_t resource_size = u32(h, opt + directories + 2 * 8 + 4);
  if (resource_rva == 0 || resource_size == 0) return std::nullopt;

  // The section table follows the optional header at 40 bytes per entry. The fields at offsets 12,
  // 8, 16 and 20 are stored in TSection order.
  std::size_t table = opt + optional_size;
  if (table + sections * 40u > h.size()) return damaged("the section table is truncated");
  std::vector<TSection> section_list;
  for (std::size_t i = 0; i < sections; ++i) {
    std::size_t s = table + i * 40;
    section_list.push_back({u32(h, s + 12), u32(h, s + 8), u32(h, s + 16), u32(h, s + 20)});
  }
  auto root = file_range(section_list, resource_rva);
  if (!root) return damaged("the resource directory lies outside every section");
  const std::uint64_t base = root->first;
  // Offsets in the resource tree are relative to base and may not pass this limit. The limit is
  // the smaller of the section bytes left and the declared directory size.
  const std::uint64_t limit = std::min<std::uint64_t>(root->second, resource_size);
  // Reads up to four words at base + pOffset, checked against both the limit and the file size
  // before pReadAt is called.
  auto read_u32s = [&](std::uint64_t pOffset, std::size_t pCount, std::uint32_t* pOut) -> bool {
    if (pOffset + pCount * 4 > limit || base + pOffset + pCount * 4 > pFileSize) return false;
    std::uint8_t buf[16];
    if (pCount * 4 > sizeof buf || !pReadAt(base + pOffset, pCount * 4, buf)) return false;
    for (std::size_t i = 0; i < pCount; ++i)
      pOut[i] = u32(std::span<const std::uint8_t>(buf, 16), i * 4);
    return true;
  };
  // Walks type, name and language: the version type, then the first entry of each level.
  std::uint64_t directory = 0;
  std::uint32_t entry[2] = {0, 0};
  // Level 0 looks for the version type among all its entries, while levels 1 and 2 take their
  // first entry. The high bit of an entry's second word marks a subdirectory, and its low 31 bits
  // give the offset from base.
  for (int level = 0; level < 3; ++level) {
    std::uint32_t header[4];
    if (!read_u32s(directory, 4, header))
      return damaged("a resource directory lies outside the resource section");
    // The last word of the 16-byte directory header holds the named and the id entry counts in its
    // two halves. For example, 0x00020003 means 5 entries of 8 bytes each, following the header.
    std::uint32_t count = (header[3] & 0xFFFF) + (header[3] >> 16);
    // An empty top directory just means there are no resources. An empty lower directory, or one
    // over the cap, is damage.
    if (count == 0 || count > kMaxDirectoryEntries)
      return level == 0 && count == 0 ? std::nullopt
                                      : damaged("a resource directory has a bad entry count");
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i) {
      if (!read_u32s(directory + 16 + i * 8ull, 2, entry))
        return damaged("a resource entry lies outside the resource section");
      found = level != 0 || entry[0] == kResourceTypeVersion;
    }
    if (!found) return std::nullopt;  // no version resource
    bool subdirectory = (entry[1] & 0x80000000u) != 0;
    // Levels 0 and 1 must lead to subdirectories and level 2 to a data entry.
    if ((level < 2 && !subdirectory) || (level == 2 && subdirectory))
      return damaged("the resource tree is malformed");
    directory = entry[1] & 0x7FFFFFFFu;
  }
  // The data entry gives an RVA, which is mapped through the sections again, not taken as an
  // offset from base.
  std::uint32_t data[2];  // RVA and size of the version resource
  if (!read_u32s(directory, 2, data))
    return damaged("the version entry lies outside the resource section");
  if (data[1] == 0 || data[1] > kMaxVersionBytes)
    return damaged("the version resource has a bad size");
  auto range = file_range(section_list, data[0]);
  // The whole resource must lie within the section's raw bytes and within the file.
  if (!range || data[1] > range->second || range->first + data[1] > pFileSize)
    return damaged("the version resource lies outside the file");
  std::vector<std::uint8_t> block(data[1]);
  if (!pReadAt(range->first, block.size(), block.data()))
    return damaged("the version resource cannot be read");
  auto info = ParseVersionInfo(block);
  if (!info) return damaged("the version resource is malformed");
  return info;
}

std::optional<TPeVersionResource> ReadPeVersionResource(std::span<const std::uint8_t> pFile) {
  return ReadPeVersionResource(
      [pFile](std::uint64_t pOffset, std::size_t pLength, std::uint8_t* pBuffer) {
        // Written so that pOffset + pLength is never computed and cannot overflow. The overload
        // passes no fault string.
        if (pOffset > pFile.size() || pLength > pFile.size() - pOffset) return false;
        std::memcpy(pBuffer, pFile.data() + pOffset, pLength);
        return true;
      },
      pFile.size(), nullptr);
}

}  // namespace qor::properties
