#pragma once
// Document properties of OLE2 compound files (legacy Office .doc, .xls, .ppt, installer
// packages and other compound files with property sets): the SummaryInformation and
// DocumentSummaryInformation streams. libolecf reads the compound file; the property sets
// are parsed here, every count, offset and length checked against the stream.
#include <cstdint>
#include <span>
#include <string>

#include "properties/property_values.hpp"

namespace qor::properties {

// The values of both summary streams; none (and a debug message) for a damaged file.
TPropertyValues ReadOleProperties(const std::string& pPath);

// Parses one summary property-set stream. Each value goes under its own key (the set's
// format id and the property id are the Windows property key). False when the stream is
// malformed, with what was wrong in pFault; values found before the fault stay.
bool ParsePropertySetStream(std::span<const std::uint8_t> pStream, TPropertyValues& pValues,
                            std::string& pFault);

}  // namespace qor::properties
