/*
 * Computes MD5 and SHA256 digests through OpenSSL's EVP interface, which THashContext wraps. The
 * public Calculate overloads lead into two loops. One hashes a TReadFunction stream through a heap
 * buffer of bounded size, with an optional byte count. The other, CalculateFile, reads a file
 * through a reused per-thread block and an optional size limit. THashStream reuses the same
 * context for pushed data. Each text result comes from ToString, which gives "" for the all-0xFF
 * invalid marker. TMD5 and TSHA256 call the shared code with the type fixed.
 */
#include "metadata/hash_utils.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_io.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::metadata {
namespace {

// Content is read in blocks of this size: large reads measured faster here than
// memory-mapped windows, and they cannot fault when a file shrinks while being read.
constexpr std::size_t kFileBlockSize = 1 << 20;

constexpr std::array<std::uint8_t, 16> kEmptyMD5 = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                                    0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
constexpr std::array<std::uint8_t, 32> kEmptySHA256 = {
    0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
    0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};

// Copies eight bytes as they lie, so the word's value depends on the machine's byte order. memcpy
// avoids unaligned access.
std::uint64_t word_at(const std::uint8_t* pBytes) {
  std::uint64_t w;
  std::memcpy(&w, pBytes, sizeof w);
  return w;
}

void put_word(std::uint8_t* pBytes, std::uint64_t pWord) { std::memcpy(pBytes, &pWord, 8); }

bool all_ff(std::span<const std::uint8_t> pBytes) {
  return std::all_of(pBytes.begin(), pBytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// Compares only the shorter length. Both callers pass arrays of equal size.
int compare_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
}

void require_known(THashType pHashType) {
  if (pHashType != THashType::ht_md5 && pHashType != THashType::ht_sha256)
    throw EInvalidArgumentValue("pHashType", HashTypeName(pHashType));
}

// Rejects a digest target smaller than HashSize. Finish writes that many bytes with no check of
// its own.
void require_room(THashType pHashType, std::span<std::uint8_t> pHash) {
  if (pHash.size() < THashUtils::HashSize(pHashType))
    throw EInvalidArgumentValue("pHash", std::to_string(pHash.size()));
}

// One digest computation; the context is released on every path.
class THashContext {
 public:
  // ht_unknown also selects SHA256 here, so callers must run require_known first, as each caller
  // in this file does.
  explicit THashContext(THashType pHashType)
      : fCtx(EVP_MD_CTX_new(), &EVP_MD_CTX_free), fSize(THashUtils::HashSize(pHashType)) {
    const EVP_MD* md = pHashType == THashType::ht_md5 ? EVP_md5() : EVP_sha256();
    if (!fCtx || EVP_DigestInit_ex(fCtx.get(), md, nullptr) != 1)
      throw EOSError(platform::kErrorNotEnoughMemory);
  }
  void Add(const std::uint8_t* pData, std::size_t pSize) {
    if (pSize && EVP_DigestUpdate(fCtx.get(), pData, pSize) != 1)
      throw EOSError(platform::kErrorInvalidFunction);
  }
  void Finish(std::span<std::uint8_t> pHash) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The length check guards the memcpy: it copies exactly fSize bytes into pHash, whose room the
    // callers have checked.
    if (EVP_DigestFinal_ex(fCtx.get(), out, &len) != 1 || len != fSize)
      throw EOSError(platform::kErrorInvalidFunction);
    std::memcpy(pHash.data(), out, len);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> fCtx;
  std::size_t fSize;
};

}  // namespace

std::string HashTypeName(THashType pHashType) {
  switch (pHashType) {
    case THashType::ht_unknown:
      return "ht_unknown";
    case THashType::ht_md5:
      return "ht_md5";
    case THashType::ht_sha256:
      return "ht_sha256";
  }
  return std::to_string(static_cast<int>(pHashType));
}

// --- TMD5Hash / TSHA256Hash

std::uint64_t TMD5Hash::HashValueHigh() const { return word_at(HashByteArray.data()); }
std::uint64_t TMD5Hash::HashValueLow() const { return word_at(HashByteArray.data() + 8); }
int TMD5Hash::Compare(const TMD5Hash& pOther) const {
  return compare_bytes(HashByteArray, pOther.HashByteArray);
}
bool TMD5Hash::IsInvalid() const { return all_ff(HashByteArray); }
std::string TMD5Hash::ToString() const { return THashUtils::ToString(HashByteArray); }
void TMD5Hash::AssignTo(std::span<std::uint8_t, 16> pTarget) const {
  std::copy(HashByteArray.begin(), HashByteArray.end(), pTarget.begin());
}
void TMD5Hash::Assign(std::span<const std::uint8_t, 16> pSource) {
  std::copy(pSource.begin(), pSource.end(), HashByteArray.begin());
}
void TMD5Hash::Assign(std::uint64_t pHigh, std::uint64_t pLow) {
  put_word(HashByteArray.data(), pHigh);
  put_word(HashByteArray.data() + 8, pLow);
}

std::uint64_t TSHA256Hash::HashValueHigh1() const { return word_at(HashByteArray.data()); }
std::uint64_t TSHA256Hash::HashValueLow1() const { return word_at(HashByteArray.data() + 8); }
std::uint64_t TSHA256Hash::HashValueHigh2() const { return word_at(HashByteArray.data() + 16); }
std::uint64_t TSHA256Hash::HashValueLow2() const { return word_at(HashByteArray.data() + 24); }
int TSHA256Hash::Compare(const TSHA256Hash& pOther) const {
  return compare_bytes(HashByteArray, pOther.HashByteArray);
}
bool TSHA256Hash::IsInvalid() const { return all_ff(HashByteArray); }
std::string TSHA256Hash::ToString() const { return THashUtils::ToString(HashByteArray); }
void TSHA256Hash::AssignTo(std::span<std::uint8_t, 32> pTarget) const {
  std::copy(HashByteArray.begin(), HashByteArray.end(), pTarget.begin());
}
void TSHA256Hash::Assign(std::span<const std::uint8_t, 32> pSource) {
  std::copy(pSource.begin(), pSource.end(), HashByteArray.begin());
}
void TSHA256Hash::Assign(std::uint64_t pHigh1, std::uint64_t pLow1, std::uint64_t pHigh2,
                         std::uint64_t pLow2) {
  put_word(HashByteArray.data(), pHigh1);
  put_word(HashByteArray.data() + 8, pLow1);
  put_word(HashByteArray.data() + 16, pHigh2);
  put_word(HashByteArray.data() + 24, pLow2);
}

// --- THashUtils

std::size_t THashUtils::HashSize(THashType pHashType) {
  switch (pHashType) {
    case THashType::ht_md5:
      return 16;
    case THashType::ht_sha256:
      return 32;
    default:
      return 0;
  }
}

// Each round asks for a full buffer, or only the remainder when pReadLength is set. For example,
// with a 4 MiB buffer and pReadLength 5 MiB, it asks for 4 MiB and then 1 MiB, then stops. When
// pReadLength is 0, a short read ends the loop.
void THashUtils::Calculate(const TReadFunction& pStream, THashType pHashType,
                           std::uint64_t pReadLength, std::span<std::uint8_t> pHash,
                           std::size_t pMaxBufferSize) {
  require_known(pHashType);
  require_room(pHashType, pHash);
  if (pMaxBufferSize == 0) throw EInvalidArgumentValue("pMaxBufferSize", "0");
  THashContext ctx(pHashType);
  std::vector<std::uint8_t> buffer(pMaxBufferSize);
  std::uint64_t hashed = 0;
  for (;;) {
    std::size_t want = buffer.size();
    if (pReadLength)
      want = static_cast<std::size_t>(std::min<std::uint64_t>(want, pReadLength - hashed));
    auto got = pStream(std::span(buffer.data(), want));
    if (!got) throw EOSError(got.error());
    // Clamps a stream that reports more bytes than it was given room for.
    std::size_t n = std::min(*got, want);
    ctx.Add(buffer.data(), n);
    hashed += n;
    if (n < want || (pReadLength && hashed >= pReadLength)) break;
  }
  ctx.Finish(pHash);
}

// Only EOSError becomes "". An unknown hash type still raises EInvalidArgumentValue.
std::string THashUtils::HashText(const TReadFunction& pStream, THashType pHashType) {
  try {
    return Calculate(pStream, pHashType);
  } catch (const EOSError&) {
    return {};
  }
}

void THashUtils::CalculateFile(const TReadFunction& pRead, std::uint64_t pLimit,
                               const std::string& pPath, THashType pHashType,
                               std::span<std::uint8_t> pHash) {
  require_known(pHashType);
  require_room(pHashType, pHash);
  THashContext ctx(pHashType);
  // One block per thread, kept for the next file and never cleared: a fresh zeroed megabyte
  // per file cost more than hashing a small file.
  thread_local auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kFileBlockSize);
  // Only the *got bytes just read are hashed, so bytes left in the reused block from an earlier
  // file never enter a digest.
  std::span<std::uint8_t> buffer(block.get(), kFileBlockSize);
  std::uint64_t hashed = 0;
  for (;;) {
    auto got = pRead(buffer);
    if (!got) throw EOSError(got.error(), pPath);
    // The count is checked before the block is hashed. For example, with pLimit 16 MiB, reading on
    // past 16 MiB raises the error, and the message shows 16 through pLimit >> 20. A limit of 0
    // never triggers.
    hashed += *got;
    if (pLimit != 0 && hashed > pLimit)
      throw EOSError(platform::kErrorNotSupported, pPath,
                     "No hash: the file says size 0 and reads on beyond " +
                         std::to_string(pLimit >> 20) +
                         " MiB, as files of pseudo file systems may.");
    ctx.Add(buffer.data(), *got);
    // Read fills the buffer unless the file ended: no extra read to learn that.
    if (*got < buffer.size()) break;
  }
  ctx.Finish(pHash);
}

std::string THashUtils::Calculate(platform::TReadOnlyFile& pFile, const std::string& pPath,
                                  THashType pHashType) {
  // A 32-byte array fits either digest, so no room check is needed. ToString then takes only the
  // first HashSize bytes.
  std::array<std::uint8_t, 32> hash{};
  require_known(pHashType);
  // No shortcut for a size of 0: files of /proc and /sys say 0 and have content.
  CalculateFile([&pFile](std::span<std::uint8_t> pBuffer) { return pFile.Read(pBuffer); },
                pFile.SizeUnknown() ? kUnknownSizeLimit : 0, pPath, pHashType, hash);
  return ToString(std::span<const std::uint8_t>(hash.data(), HashSize(pHashType)));
}

void THashUtils::Calculate(const std::string& pFilePath, THashType pHashType,
                           bool pKeepLastAccessTime, std::span<std::uint8_t> pHash) {
  require_known(pHashType);
  require_room(pHashType, pHash);
  // pKeepLastAccessTime goes only to Open. Open failures raise EOSError with the path.
  auto file = platform::TReadOnlyFile::Open(pFilePath, pKeepLastAccessTime);
  if (!file) throw EOSError(file.error(), pFilePath);
  CalculateFile([&file](std::span<std::uint8_t> pBuffer) { return file->Read(pBuffer); },
                file->SizeUnknown() ? kUnknownSizeLimit : 0, pFilePath, pHashType, pHash);
}

std::string THashUtils::Calculate(const std::string& pFilePath, THashType pHashType,
                                  bool pKeepLastAccessTime) {
  std::array<std::uint8_t, 32> hash{};
  require_known(pHashType);
  Calculate(pFilePath, pHashType, pKeepLastAccessTime, hash);
  return ToString(std::span<const std::uint8_t>(hash.data(), HashSize(pHashType)));
}

std::string THashUtils::Calculate(const TReadFunction& pStream, THashType pHashType) {
  std::array<std::uint8_t, 32> hash{};
  require_known(pHashType);
  // The digest span is cut to HashSize, so ToString renders 32 digits for MD5, not 64.
  std::span<std::uint8_t> digest(hash.data(), HashSize(pHashType));
  Calculate(pStream, pHashType, 0, digest);
  return ToString(digest);
}

// Inherits THashContext's constructor, so the header can keep the OpenSSL type hidden behind a
// forward-declared class.
class THashStream::TContext : public THashContext {
  using THashContext::THashContext;
};

THashStream::THashStream(THashType pHashType) : fHashType(pHashType) {
  require_known(pHashType);
  fContext = std::make_unique<TContext>(pHashType);
}

THashStream::~THashStream() = default;

void THashStream::Add(std::span<const std::uint8_t> pData) {
  fContext->Add(pData.data(), pData.size());
}

// Finish is called on the EVP context, so a second Finish or a later Add on the same stream is not
// supported.
std::string THashStream::Finish() {
  std::array<std::uint8_t, 32> hash{};
  std::span<std::uint8_t> digest(hash.data(), THashUtils::HashSize(fHashType));
  fContext->Finish(digest);
  return THashUtils::ToString(digest);
}

void THashUtils::InvalidHash(std::span<std::uint8_t> pHash) {
  std::fill(pHash.begin(), pHash.end(), std::uint8_t{0xFF});
}

// Two digits per byte, high nibble first. For example, bytes {0x0a, 0xff} give "0aff". Any input
// whose bytes are all 0xFF gives "".
std::string THashUtils::ToString(std::span<const std::uint8_t> pHash) {
  if (all_ff(pHash)) return "";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(pHash.size() * 2);
  for (std::uint8_t b : pHash) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// Copies the whole table of the chosen type into the front of pHash. Bytes beyond HashSize are
// left untouched.
void THashUtils::GetEmptyHash(THashType pHashType, std::span<std::uint8_t> pHash) {
  require_known(pHashType);
  require_room(pHashType, pHash);
  if (pHashType == THashType::ht_md5)
    std::copy(kEmptyMD5.begin(), kEmptyMD5.end(), pHash.begin());
  else
    std::copy(kEmptySHA256.begin(), kEmptySHA256.end(), pHash.begin());
}

// --- TMD5 / TSHA256

TMD5Hash TMD5::Calculate(const THashUtils::TReadFunction& pStream, std::uint64_t pReadLength) {
  // The digest goes straight into the struct's array, so hash holds the 16 bytes on return.
  TMD5Hash hash;
  THashUtils::Calculate(pStream, THashType::ht_md5, pReadLength, hash.HashByteArray);
  return hash;
}

std::string TMD5::Calculate(const std::string& pFilePath, bool pKeepLastAccessTime) {
  return THashUtils::Calculate(pFilePath, THashType::ht_md5, pKeepLastAccessTime);
}

TSHA256Hash TSHA256::Calculate(const THashUtils::TReadFunction& pStream,
                               std::uint64_t pReadLength) {
  TSHA256Hash hash;
  THashUtils::Calculate(pStream, THashType::ht_sha256, pReadLength, hash.HashByteArray);
  return hash;
}

std::string TSHA256::Calculate(const std::string& pFilePath, bool pKeepLastAccessTime) {
  return THashUtils::Calculate(pFilePath, THashType::ht_sha256, pKeepLastAccessTime);
}

}  // namespace qor::metadata
