#pragma once
// The version resource (VS_VERSIONINFO) of a PE file (exe, dll, sys, ...): the fixed file
// information and the string table. Read defensively from the headers, the section table and
// the resource tree only; every offset and length is checked against what was read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qor::properties {

struct TPeVersionResource {
  bool fHasFixedInfo = false;
  std::uint32_t fFileVersionMS = 0, fFileVersionLS = 0;
  std::uint32_t fProductVersionMS = 0, fProductVersionLS = 0;
  std::uint32_t fFileFlagsMask = 0, fFileFlags = 0;
  std::uint32_t fFileType = 0, fFileSubtype = 0;
  // The string table of the first translation (or the first table when no translation names
  // one): name -> value, UTF-8.
  std::vector<std::pair<std::string, std::string>> fStrings;

  // "" when absent.
  std::string String(std::string_view pName) const;
  // "a.b.c.d" of the fixed file version; "" without fixed information.
  std::string FixedFileVersion() const;
};

// Reads pLength bytes at pOffset of the file into pBuffer; false when they cannot be read.
using TReadAt = std::function<bool(std::uint64_t pOffset, std::size_t pLength, std::uint8_t* pBuffer)>;

// nullopt when the file is no PE file or has no version resource. When it claims to be a PE
// file but is damaged (truncated, offsets out of range, a malformed resource), pFault (when
// given) receives what was wrong.
std::optional<TPeVersionResource> ReadPeVersionResource(const TReadAt& pReadAt,
                                                        std::uint64_t pFileSize,
                                                        std::string* pFault = nullptr);
// The same over bytes in memory (tests, fuzzing).
std::optional<TPeVersionResource> ReadPeVersionResource(std::span<const std::uint8_t> pFile);
// Parses a VS_VERSIONINFO block itself.
std::optional<TPeVersionResource> ParseVersionInfo(std::span<const std::uint8_t> pBlock);

}  // namespace qor::properties
