#pragma once
// One named part of a ZIP package (an OOXML or OpenDocument file), read through libzip: the
// central directory and that entry only, never the rest of the archive.
#include <cstddef>
#include <optional>
#include <string>

namespace qor::properties {

// The part's bytes; nullopt when the file is no readable archive, has no such part, or the
// part is larger than pMaxBytes.
std::optional<std::string> ReadZipPart(const std::string& pArchivePath, const char* pPartName,
                                       std::size_t pMaxBytes);

}  // namespace qor::properties
