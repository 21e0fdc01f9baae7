#pragma once
// MD5 and SHA256 digests of file content and of streams, as lower-case hexadecimal text.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/errors.hpp"
#include "platform/file_io.hpp"

namespace qor::metadata {

enum class THashType { ht_unknown = 0, ht_md5 = 1, ht_sha256 = 2 };

// "ht_md5" and so on; used in argument errors.
std::string HashTypeName(THashType pHashType);

struct TMD5Hash {
  std::array<std::uint8_t, 16> HashByteArray{};

  // The bytes as two machine words, bytes 0-7 and 8-15.
  std::uint64_t HashValueHigh() const;
  std::uint64_t HashValueLow() const;
  std::int64_t HashValueHighInt64() const { return static_cast<std::int64_t>(HashValueHigh()); }
  std::int64_t HashValueLowInt64() const { return static_cast<std::int64_t>(HashValueLow()); }

  bool Equals(const TMD5Hash& pOther) const { return HashByteArray == pOther.HashByteArray; }
  // Byte-wise order: negative, 0 or positive.
  int Compare(const TMD5Hash& pOther) const;
  // All bytes 0xFF.
  bool IsInvalid() const;
  std::string ToString() const;
  void AssignTo(std::span<std::uint8_t, 16> pTarget) const;
  void Assign(std::span<const std::uint8_t, 16> pSource);
  void Assign(std::uint64_t pHigh, std::uint64_t pLow);
};

struct TSHA256Hash {
  std::array<std::uint8_t, 32> HashByteArray{};

  // The bytes as four machine words, bytes 0-7, 8-15, 16-23 and 24-31.
  std::uint64_t HashValueHigh1() const;
  std::uint64_t HashValueLow1() const;
  std::uint64_t HashValueHigh2() const;
  std::uint64_t HashValueLow2() const;

  bool Equals(const TSHA256Hash& pOther) const { return HashByteArray == pOther.HashByteArray; }
  int Compare(const TSHA256Hash& pOther) const;
  bool IsInvalid() const;
  std::string ToString() const;
  void AssignTo(std::span<std::uint8_t, 32> pTarget) const;
  void Assign(std::span<const std::uint8_t, 32> pSource);
  void Assign(std::uint64_t pHigh1, std::uint64_t pLow1, std::uint64_t pHigh2, std::uint64_t pLow2);
};

class THashUtils {
 public:
  // A sequential stream: fills the buffer as far as it can, 0 at the end, or an error code.
  using TReadFunction = std::function<platform::Result<std::size_t>(std::span<std::uint8_t>)>;

  static constexpr std::size_t kStreamBlockSize = 4194304;
  // Files whose size is unknown (size 0 on a pseudo file system) are hashed up to this.
  static constexpr std::uint64_t kUnknownSizeLimit = 16 << 20;

  // 16 for MD5, 32 for SHA256, 0 otherwise.
  static std::size_t HashSize(THashType pHashType);

  // Hashes a stream until it ends, returns less than a full buffer, or pReadLength bytes
  // were hashed (0: no limit). A failing read raises EOSError. pHash holds HashSize bytes.
  static void Calculate(const TReadFunction& pStream, THashType pHashType,
                        std::uint64_t pReadLength, std::span<std::uint8_t> pHash,
                        std::size_t pMaxBufferSize = kStreamBlockSize);

  // Hashes a file's content. Only regular files have content: a FIFO, socket, device or
  // folder raises EOSError (code 1), as do open and read errors. The content is read to its
  // end, whatever size the file reports (files of /proc say 0), but a file that says 0 on a
  // pseudo file system only up to kUnknownSizeLimit: beyond it EOSError says why.
  static void Calculate(const std::string& pFilePath, THashType pHashType, bool pKeepLastAccessTime,
                        std::span<std::uint8_t> pHash);
  static std::string Calculate(const std::string& pFilePath, THashType pHashType,
                               bool pKeepLastAccessTime);
  // An opened file, as above; pPath names it in errors.
  static std::string Calculate(platform::TReadOnlyFile& pFile, const std::string& pPath,
                               THashType pHashType);
  // The content pRead gives, in blocks until a short one; more than pLimit bytes (0: no
  // limit) raise EOSError naming pPath: a file without end.
  static void CalculateFile(const TReadFunction& pRead, std::uint64_t pLimit,
                            const std::string& pPath, THashType pHashType,
                            std::span<std::uint8_t> pHash);
  // The digest of a whole stream as text (the content of an archive entry or of a file
  // inside a disk image); a failing read raises EOSError.
  static std::string Calculate(const TReadFunction& pStream, THashType pHashType);

  // The hash of a stream as text ("" when a read fails).
  static std::string HashText(const TReadFunction& pStream, THashType pHashType);

  static void InvalidHash(std::span<std::uint8_t> pHash);
  // "" for an invalid hash, else two lower-case hexadecimal digits per byte.
  static std::string ToString(std::span<const std::uint8_t> pHash);
  static void GetEmptyHash(THashType pHashType, std::span<std::uint8_t> pHash);
};

// A digest fed piece by piece, for content that arrives pushed (a download) rather than
// read on demand. Add and Finish raise EOSError when the digest cannot be computed.
class THashStream {
 public:
  explicit THashStream(THashType pHashType);
  ~THashStream();
  THashStream(const THashStream&) = delete;
  THashStream& operator=(const THashStream&) = delete;

  void Add(std::span<const std::uint8_t> pData);
  // The digest as text (lower-case hexadecimal); nothing may be added afterwards.
  std::string Finish();

 private:
  class TContext;
  std::unique_ptr<TContext> fContext;
  THashType fHashType;
};

class TMD5 {
 public:
  static TMD5Hash Calculate(const THashUtils::TReadFunction& pStream,
                            std::uint64_t pReadLength = 0);
  static std::string Calculate(const std::string& pFilePath, bool pKeepLastAccessTime = true);
};

class TSHA256 {
 public:
  static TSHA256Hash Calculate(const THashUtils::TReadFunction& pStream,
                               std::uint64_t pReadLength = 0);
  static std::string Calculate(const std::string& pFilePath, bool pKeepLastAccessTime = true);
};

}  // namespace qor::metadata
