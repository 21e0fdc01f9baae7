#include "properties/ole_properties.hpp"

#include <libolecf.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "diagnostics/debug.hpp"
#include "blockio/bfio_handle.hpp"
#include "blockio/file_block_device.hpp"
#include "properties/text_decoding.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::properties {

namespace {

using metadata::TGuid;

constexpr TGuid kSummaryInformation{
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
constexpr TGuid kDocumentSummaryInformation{
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

// Summary streams are a few kilobytes (a thumbnail may add some); a larger one is not read.
constexpr std::uint32_t kMaxStreamBytes = 4 << 20;
// Summary sets hold a few dozen properties of short texts; beyond these bounds a hostile set
// would cost time, not give values.
constexpr std::uint32_t kMaxProperties = 1024;
constexpr std::uint64_t kMaxTextBytes = 64 << 10;

// Property types (VARENUM) read here; vectors, blobs and clipboard data are skipped.
enum : std::uint16_t {
  kVtI2 = 2,
  kVtI4 = 3,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtInt = 22,
  kVtUint = 23,
  kVtLpstr = 30,
  kVtLpwstr = 31,
  kVtFiletime = 64,
};
constexpr std::uint32_t kPidCodePage = 1;
constexpr std::uint32_t kPidEditTime = 10;  // a duration, not a date, in the summary set
constexpr std::uint32_t kCodePageUtf16 = 1200;
constexpr std::uint32_t kDefaultCodePage = 1252;

// Bytes with checked little-endian reads: Has first, then the reads within.
struct TBytes {
  std::span<const std::uint8_t> fData;

  bool Has(std::uint64_t pPos, std::uint64_t pCount) const {
    return pPos <= fData.size() && pCount <= fData.size() - pPos;
  }
  std::uint16_t U16(std::size_t pPos) const {
    return static_cast<std::uint16_t>(fData[pPos] | (fData[pPos + 1] << 8));
  }
  std::uint32_t U32(std::size_t pPos) const {
    return static_cast<std::uint32_t>(U16(pPos)) | (static_cast<std::uint32_t>(U16(pPos + 2)) << 16);
  }
  std::uint64_t U64(std::size_t pPos) const {
    return static_cast<std::uint64_t>(U32(pPos)) | (static_cast<std::uint64_t>(U32(pPos + 4)) << 32);
  }
  TGuid Guid(std::size_t pPos) const {
    TGuid g{U32(pPos), U16(pPos + 4), U16(pPos + 6), {}};
    for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = fData[pPos + 8 + i];
    return g;
  }
};

// Lists in the summary sets: authors, keywords (summary) and categories (document summary).
bool is_list(const TGuid& pSet, std::uint32_t pId) {
  return pSet == kSummaryInformation ? pId == 4 || pId == 5 : pId == 2;
}

// The value of the property at pPos of the set; null for a type not read here, nullopt
// when it runs past the set.
std::optional<TMetaDataValue> value_at(const TBytes& pSet, std::uint32_t pPos,
                                       std::uint32_t pCodePage, const TGuid& pSetId,
                                       std::uint32_t pId) {
  if (!pSet.Has(pPos, 4)) return std::nullopt;
  const std::uint16_t type = pSet.U16(pPos);
  const std::size_t at = pPos + 4;
  auto fits = [&](std::uint64_t pBytes) { return pSet.Has(at, pBytes); };
  switch (type) {
    case kVtI2:
      if (!fits(2)) return std::nullopt;
      return TMetaDataValue::FromInt64(static_cast<std::int16_t>(pSet.U16(at)));
    case kVtUi2:
      if (!fits(2)) return std::nullopt;
      return TMetaDataValue::FromInt64(pSet.U16(at));
    case kVtI4:
    case kVtInt:
      if (!fits(4)) return std::nullopt;
      return TMetaDataValue::FromInt64(static_cast<std::int32_t>(pSet.U32(at)));
    case kVtUi4:
    case kVtUint:
      if (!fits(4)) return std::nullopt;
      return TMetaDataValue::FromInt64(pSet.U32(at));
    case kVtI8:
    case kVtUi8:
      if (!fits(8)) return std::nullopt;
      return TMetaDataValue::FromInt64(static_cast<std::int64_t>(pSet.U64(at)));
    case kVtFiletime: {
      if (!fits(8)) return std::nullopt;
      const std::uint64_t ticks = pSet.U64(at);
      if (ticks == 0 || ticks >= (1ULL << 62)) return TMetaDataValue::Null();
      if (pSetId == kSummaryInformation && pId == kPidEditTime)
        return TMetaDataValue::FromInt64(static_cast<std::int64_t>(ticks));
      return TMetaDataValue::FromDate(sysutils::TQorFileTime{ticks});
    }
    case kVtLpstr:
    case kVtLpwstr: {
      if (!fits(4)) return std::nullopt;
      // Bytes (code-page text, UTF-16 under code page 1200), or UTF-16 units.
      const std::uint64_t count = pSet.U32(at);
      const std::uint64_t bytes = type == kVtLpwstr ? count * 2 : count;
      if (!pSet.Has(at + 4, bytes)) return std::nullopt;
      const std::size_t kept = std::min(bytes, kMaxTextBytes);  // a longer text is cut
      std::string text;
      if (type == kVtLpwstr || pCodePage == kCodePageUtf16) {
        std::size_t pos = at + 4;
        text = Utf16Text(pSet.fData, pos, at + 4 + (kept & ~std::size_t{1}));
      } else {
        text = CodePageText(pSet.fData.subspan(at + 4, kept), pCodePage);
      }
      return is_list(pSetId, pId) ? ListValue(text) : TextValue(text);
    }
    default:
      return TMetaDataValue::Null();
  }
}

bool parse_set(const TBytes& pStream, std::uint32_t pOffset, const TGuid& pSetId,
               TPropertyValues& pValues, std::string& pFault) {
  if (!pStream.Has(pOffset, 8)) {
    pFault = "property set starts past the stream";
    return false;
  }
  const std::uint32_t size = pStream.U32(pOffset);
  const std::uint32_t count = pStream.U32(pOffset + 4);
  if (size < 8 || !pStream.Has(pOffset, size)) {
    pFault = "property set runs past the stream";
    return false;
  }
  const TBytes set{pStream.fData.subspan(pOffset, size)};
  if (!set.Has(8, std::uint64_t{count} * 8)) {
    pFault = "property count runs past the set";
    return false;
  }
  if (count > kMaxProperties) {
    pFault = "too many properties";
    return false;
  }
  // The code page comes first: the strings depend on it.
  std::uint32_t code_page = kDefaultCodePage;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 8 + std::size_t{i} * 8;
    const std::uint32_t at = set.U32(entry + 4);
    if (set.U32(entry) == kPidCodePage && set.Has(at, 6) && set.U16(at) == kVtI2)
      code_page = set.U16(at + 4);
  }
  bool ok = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 8 + std::size_t{i} * 8;
    const std::uint32_t id = set.U32(entry);
    // 0 is the name dictionary, 1 the code page, 0x80000000 and up the locale and behaviour.
    if (id <= kPidCodePage || id >= 0x80000000u) continue;
    auto value = value_at(set, set.U32(entry + 4), code_page, pSetId, id);
    if (!value) {
      pFault = "property " + std::to_string(id) + " runs past the set";
      ok = false;
      continue;
    }
    pValues.Set(TShellColumnId{pSetId, id}, std::move(*value));
  }
  return ok;
}

// The libolecf objects of one read, freed in any case.
struct TOleFile {
  // The file's bytes, read through the platform's file I/O (its path forms, large files).
  std::unique_ptr<blockio::TBfioHandle> fIo;
  libolecf_file_t* fFile = nullptr;
  libolecf_error_t* fError = nullptr;
  bool fOpen = false;

  ~TOleFile() {
    if (fOpen) libolecf_file_close(fFile, nullptr);
    if (fFile) libolecf_file_free(&fFile, nullptr);
    ClearError();
  }
  void ClearError() {
    if (fError) libolecf_error_free(&fError);
  }
  // The stream at pPath ("\\name"): nullopt when absent, pFault set when unreadable.
  std::optional<std::vector<std::uint8_t>> Stream(const std::string& pPath, std::string& pFault) {
    libolecf_item_t* item = nullptr;
    int found = libolecf_file_get_item_by_utf8_path(
        fFile, reinterpret_cast<const std::uint8_t*>(pPath.data()), pPath.size(), &item, &fError);
    ClearError();
    if (found != 1 || item == nullptr) {
      if (found < 0) pFault = "its directory cannot be read";
      return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> data;
    std::uint32_t size = 0;
    if (libolecf_item_get_size(item, &size, &fError) != 1) {
      pFault = "a summary stream has no size";
    } else if (size > kMaxStreamBytes) {
      pFault = "a summary stream is too large";
    } else {
      std::vector<std::uint8_t> buffer(size);
      ssize_t n = size == 0 ? 0 : libolecf_stream_read_buffer(item, buffer.data(), size, &fError);
      if (n != static_cast<ssize_t>(size)) pFault = "a summary stream is truncated";
      else data = std::move(buffer);
    }
    ClearError();
    libolecf_item_free(&item, nullptr);
    return data;
  }
};

// False with pFault set when the file is no readable compound file or a stream is malformed.
bool read_summaries(const std::string& pPath, TPropertyValues& pValues, std::string& pFault) {
  TOleFile ole;
  if (libolecf_file_initialize(&ole.fFile, &ole.fError) != 1) {
    pFault = "the compound-file reader cannot start";
    return false;
  }
  try {
    ole.fIo = std::make_unique<blockio::TBfioHandle>(
        std::make_shared<blockio::TFileBlockDevice>(pPath));
  } catch (const EOSError&) {
    pFault = "it is no readable compound file";
    return false;
  }
  if (libolecf_file_open_file_io_handle(ole.fFile, ole.fIo->Get(), LIBOLECF_OPEN_READ,
                                        &ole.fError) != 1) {
    pFault = "it is no readable compound file";
    return false;
  }
  ole.fOpen = true;
  bool ok = true;
  for (const char* name : {"\\\005SummaryInformation", "\\\005DocumentSummaryInformation"}) {
    std::string fault;
    auto stream = ole.Stream(name, fault);
    if (stream && !ParsePropertySetStream(*stream, pValues, fault)) ok = false;
    if (!fault.empty()) {
      ok = false;
      pFault = std::string(name + 2) + ": " + fault;
    }
  }
  return ok;
}

}  // namespace

bool ParsePropertySetStream(std::span<const std::uint8_t> pStream, TPropertyValues& pValues,
                            std::string& pFault) {
  const TBytes stream{pStream};
  // Byte order, version, system id, class id, set count; then (format id, offset) per set.
  if (!stream.Has(0, 28)) {
    pFault = "header is truncated";
    return false;
  }
  if (stream.U16(0) != 0xFFFE) {
    pFault = "no property-set stream";
    return false;
  }
  const std::uint32_t sets = stream.U32(24);
  if (!stream.Has(28, std::uint64_t{sets} * 20)) {
    pFault = "set count runs past the stream";
    return false;
  }
  bool ok = true;
  for (std::uint32_t i = 0; i < sets; ++i) {
    const std::size_t entry = 28 + std::size_t{i} * 20;
    const TGuid id = stream.Guid(entry);
    // Only the two summary sets; the user-defined set after them is not read.
    if (id != kSummaryInformation && id != kDocumentSummaryInformation) continue;
    if (!parse_set(stream, stream.U32(entry + 16), id, pValues, pFault)) ok = false;
  }
  return ok;
}

TPropertyValues ReadOleProperties(const std::string& pPath) {
  TPropertyValues values;
  std::string fault;
  if (!read_summaries(pPath, values, fault))
    diagnostics::TDebug::Log("Document properties: \"" + pPath + "\" is damaged (" + fault + ")");
  return values;
}

}  // namespace qor::properties
