#include <gio/gio.h>

#include <memory>

#include "platform/dynamic_library.hpp"
#include "platform/mime_types.hpp"

#ifndef TRAVANEL_GIO_SONAME
#define TRAVANEL_GIO_SONAME "libgio-2.0.so.0"
#endif

namespace qor::platform {
namespace {

// GIO is loaded when the first type name is asked for: it brings GLib, GObject and their
// dependencies, whose loading and constructors cost more than a short listing itself.
// Its headers only give the functions' types.
struct TGio {
  decltype(&::g_content_type_guess) fGuess;
  decltype(&::g_content_type_get_description) fDescription;
  decltype(&::g_content_type_get_mime_type) fMimeType;
  decltype(&::g_free) fFree;
};

const TGio& gio() {
  static TDynamicLibrary library({TRAVANEL_GIO_SONAME}, "file type names");
  // g_free lives in GLib, which GIO loads: the lookup through GIO's handle finds it there.
  static const TGio functions{
      library.Function<decltype(&::g_content_type_guess)>("g_content_type_guess"),
      library.Function<decltype(&::g_content_type_get_description)>(
          "g_content_type_get_description"),
      library.Function<decltype(&::g_content_type_get_mime_type)>("g_content_type_get_mime_type"),
      library.Function<decltype(&::g_free)>("g_free")};
  return functions;
}

struct TGFree {
  void operator()(gchar* p) const { gio().fFree(p); }
};
using TGString = std::unique_ptr<gchar, TGFree>;

}  // namespace

namespace {

// Guessed from the name alone: the content is never read, so a FIFO or device never blocks.
TGString content_type_of(const std::string& pFileName) {
  if (pFileName.empty()) return nullptr;
  std::string name = pFileName[0] == '.' ? "x" + pFileName : pFileName;
  gboolean uncertain = FALSE;
  TGString type(gio().fGuess(name.c_str(), nullptr, 0, &uncertain));
  if (uncertain) type.reset();
  return type;
}

}  // namespace

std::string file_type_description(const std::string& pFileName) {
  TGString type = content_type_of(pFileName);
  if (!type) return {};
  TGString description(gio().fDescription(type.get()));
  return description ? std::string(description.get()) : std::string();
}

std::string mime_type_of(const std::string& pFileName) {
  TGString type = content_type_of(pFileName);
  if (!type) return {};
  TGString mime(gio().fMimeType(type.get()));
  return mime ? std::string(mime.get()) : std::string();
}

}  // namespace qor::platform
