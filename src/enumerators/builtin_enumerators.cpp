#include "enumerators/hierarchical_enumerator_factory.hpp"

namespace qor::enumerators {

std::vector<std::pair<THierarchicalEnumeratorClass, bool>> BuiltInEnumeratorClasses() { return {}; }

}  // namespace qor::enumerators
