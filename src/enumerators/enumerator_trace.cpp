/*
 * Sends the enumerators' debug messages to the message manager and gives an enumerator object a
 * class name for those messages.
 */
#include "enumerators/enumerator_trace.hpp"

#include <typeinfo>

#include "diagnostics/common_message_manager.hpp"
#include "enumerators/base_hierarchical_enumerator.hpp"

namespace qor::enumerators {

void TraceDebug(const std::string& pMessage) {
  diagnostics::TCommonMessageManager::WriteDebug(pMessage);
}

std::string ObjectClassName(IHierarchicalEnumerator& pEnumerator) {
  // Types outside the program's base class fall back to the typeid name, whose form is
  // implementation-defined.
  if (auto* base = dynamic_cast<TBaseHierarchicalEnumerator*>(&pEnumerator))
    return base->ClassName();
  return typeid(pEnumerator).name();
}

}  // namespace qor::enumerators
