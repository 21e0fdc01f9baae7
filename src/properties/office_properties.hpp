#pragma once
// Document properties of Office Open XML files (docx, xlsx, pptx: docProps/core.xml and
// docProps/app.xml) and OpenDocument files (odt, ods, odp: meta.xml). Only those parts are
// read; a damaged package or part gives no values.
#include <string>
#include <string_view>

#include "properties/property_values.hpp"

namespace qor::properties {

TPropertyValues ReadOoxmlProperties(const std::string& pPath);
TPropertyValues ReadOpenDocumentProperties(const std::string& pPath);

// The parts' parsers, for the tests and the fuzz target. False on malformed XML (values
// found before the fault stay).
bool ParseOoxmlCore(std::string_view pXml, TPropertyValues& pValues);
bool ParseOoxmlApp(std::string_view pXml, TPropertyValues& pValues);
bool ParseOpenDocumentMeta(std::string_view pXml, TPropertyValues& pValues);

// An XML Schema / W3C date-time ("2024-05-01T10:20:30Z", "...+02:00", a bare date) as a
// UTC file time; one without a zone is local time. 0 when malformed.
sysutils::TQorFileTime ParseXmlDateTime(std::string_view pText);

}  // namespace qor::properties
