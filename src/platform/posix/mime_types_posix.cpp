#include <gio/gio.h>

#include <memory>

#include "platform/mime_types.hpp"

namespace qor::platform {
namespace {

struct TGFree {
  void operator()(gchar* p) const { g_free(p); }
};
using TGString = std::unique_ptr<gchar, TGFree>;

}  // namespace

std::string file_type_description(const std::string& pFileName) {
  if (pFileName.empty()) return {};
  // Guessed from the name alone: the content is never read, so a FIFO or device never blocks.
  std::string name = pFileName[0] == '.' ? "x" + pFileName : pFileName;
  gboolean uncertain = FALSE;
  TGString type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!type || uncertain) return {};
  TGString description(g_content_type_get_description(type.get()));
  return description ? std::string(description.get()) : std::string();
}

}  // namespace qor::platform
