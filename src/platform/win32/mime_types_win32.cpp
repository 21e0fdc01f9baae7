// Type names and MIME types from the registry's file associations, as Explorer shows them.
#include <shlwapi.h>

#include "platform/mime_types.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {
namespace {

// The extension keeps its dot: a/b.txt gives .txt. A dot before the last slash belongs to a
// folder, so dir.d/file has no extension and gets empty answers.
std::wstring extension_of(const std::string& pFileName) {
  auto slash = pFileName.find_last_of("\\/");
  auto dot = pFileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return L"";
  return win32::to_wide(pFileName.substr(dot));
}

// Unknown extensions give an empty string rather than a generic type, as do failed lookups and
// answers too long for the 512-character buffer.
std::string association(const std::wstring& pExtension, ASSOCSTR pWhat) {
  if (pExtension.empty()) return "";
  wchar_t buffer[512];
  DWORD size = 512;
  if (FAILED(AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, pWhat, pExtension.c_str(), nullptr, buffer,
                               &size)))
    return "";
  return win32::to_utf8(buffer);
}

}  // namespace

std::string file_type_description(const std::string& pFileName) {
  return association(extension_of(pFileName), ASSOCSTR_FRIENDLYDOCNAME);
}

std::string mime_type_of(const std::string& pFileName) {
  return association(extension_of(pFileName), ASSOCSTR_CONTENTTYPE);
}

}  // namespace qor::platform
