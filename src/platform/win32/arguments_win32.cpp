#include "platform/arguments.hpp"
#include "platform/win32/wide_text.hpp"

namespace qor::platform {

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(win32::to_utf8(argv[i]));
  return args;
}

}  // namespace qor::platform
