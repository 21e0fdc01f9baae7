#pragma once
// Debug trace lines of the enumerators and the class name of an enumerator object.
#include <string>

#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

// Writes a debug-level message through the message manager.
void TraceDebug(const std::string& pMessage);
// ClassName() of the program's enumerators, else the type's name.
std::string ObjectClassName(IHierarchicalEnumerator& pEnumerator);

}  // namespace qor::enumerators
