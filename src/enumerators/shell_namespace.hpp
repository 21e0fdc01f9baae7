#pragma once
// Roots that are no file-system paths (a folder on a portable device): the sources that own
// such a namespace answer whether a command-line argument names one of their folders, so the
// parser lists it instead of calling it unknown.
#include <functional>
#include <optional>
#include <string>

namespace qor::enumerators {

// The root path to list for pArgument, or nothing when the argument names no folder of the
// source's namespace.
using TShellNamespaceResolver =
    std::function<std::optional<std::string>(const std::string& pArgument)>;

void RegisterShellNamespaceResolver(TShellNamespaceResolver pResolver);
// The first answer of the registered resolvers, in registration order.
std::optional<std::string> ResolveShellNamespaceFolder(const std::string& pArgument);

}  // namespace qor::enumerators
