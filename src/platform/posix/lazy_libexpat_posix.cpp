// expat, loaded when the first XML is read (a WebDAV answer, a document's properties). See
// lazy_import.hpp.
#include <expat.h>

#include "platform/posix/lazy_import.hpp"

#ifndef TRAVANEL_LIBEXPAT_SONAME
// Fallback, used only when the build defines no TRAVANEL_LIBEXPAT_SONAME of its own; it becomes
// the single entry of the name list handed to the library object below.
#define TRAVANEL_LIBEXPAT_SONAME "libexpat.so.1"
#endif

namespace {

// Every function below reaches expat through this one object. As a function-local static it is
// constructed on the first call rather than at start-up, and C++ runs that construction once even
// when several threads call together.
qor::platform::TDynamicLibrary& libexpat() {
  static qor::platform::TDynamicLibrary library({TRAVANEL_LIBEXPAT_SONAME},
                                                "reading XML");
  return library;
}

}  // namespace

extern "C" {

// Each entry defines a C-linkage function under expat's own name and signature, from the accessor,
// return type, name, parameter list and the parameter names passed on, which must match that list
// in order.
QOR_LAZY_IMPORT(libexpat, XML_Parser, XML_ParserCreateNS,
                (const XML_Char* a, XML_Char b), (a, b))
QOR_LAZY_IMPORT(libexpat, void, XML_ParserFree, (XML_Parser a), (a))
QOR_LAZY_IMPORT(libexpat, void, XML_SetUserData, (XML_Parser a, void* b), (a, b))
QOR_LAZY_IMPORT(libexpat, void, XML_SetElementHandler,
                (XML_Parser a, XML_StartElementHandler b, XML_EndElementHandler c), (a, b, c))
QOR_LAZY_IMPORT(libexpat, void, XML_SetCharacterDataHandler,
                (XML_Parser a, XML_CharacterDataHandler b), (a, b))
QOR_LAZY_IMPORT(libexpat, void, XML_SetStartDoctypeDeclHandler,
                (XML_Parser a, XML_StartDoctypeDeclHandler b), (a, b))
QOR_LAZY_IMPORT(libexpat, void, XML_SetEntityDeclHandler, (XML_Parser a, XML_EntityDeclHandler b),
                (a, b))
QOR_LAZY_IMPORT(libexpat, int, XML_SetParamEntityParsing,
                (XML_Parser a, enum XML_ParamEntityParsing b), (a, b))
QOR_LAZY_IMPORT(libexpat, enum XML_Status, XML_StopParser, (XML_Parser a, XML_Bool b), (a, b))
QOR_LAZY_IMPORT(libexpat, enum XML_Status, XML_Parse,
                (XML_Parser a, const char* b, int c, int d), (a, b, c, d))
QOR_LAZY_IMPORT(libexpat, enum XML_Error, XML_GetErrorCode, (XML_Parser a), (a))
QOR_LAZY_IMPORT(libexpat, const XML_LChar*, XML_ErrorString, (enum XML_Error a), (a))
QOR_LAZY_IMPORT(libexpat, XML_Index, XML_GetCurrentByteIndex, (XML_Parser a), (a))

}  // extern "C"
