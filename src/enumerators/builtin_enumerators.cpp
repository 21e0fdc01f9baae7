#include "enumerators/file_system_enumerator.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "enumerators/nt_api_enumerator.hpp"
#include "enumerators/zip_enumerator.hpp"

namespace qor::enumerators {

std::vector<std::pair<THierarchicalEnumeratorClass, bool>> BuiltInEnumeratorClasses() {
  return {
      {{"TNTApiEnumerator", "file:", &TCustomNTApiEnumerator::CreateForPath}, true},
      // High priority puts it in front: an archive path must not reach the folder classes.
      {TZipEnumerator::EnumeratorClass(), true},
      {{"TFileSystemEnumerator", "file:", &TCustomFileSystemEnumerator::CreateForPath}, false},
  };
}

}  // namespace qor::enumerators
