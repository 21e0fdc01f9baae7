#pragma once
// Turns a root path into the enumerator that walks it. Enumerator units register their
// classes here at start-up; the factory offers a path to them in registry order.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

// A registered enumerator class: its name, protocol prefix and claim test. CreateForPath may
// rewrite the path it is given (the next class sees the rewritten text) and returns null when
// the class does not take the path.
struct THierarchicalEnumeratorClass {
  std::string ClassName;
  std::string ProtocolPrefix;
  std::function<std::shared_ptr<IHierarchicalEnumerator>(
      std::string& pPath, const THierarchicalEnumeratorOptions& pOptions)>
      CreateForPath;
};

// Wraps a root enumerator in a filter for a wildcard part ("*.txt", "d*r/sub/*.txt").
using TWildcardFilterFactory = std::function<std::shared_ptr<IHierarchicalEnumerator>(
    std::shared_ptr<IHierarchicalEnumerator> pEnumerator, const std::string& pWildcardPart)>;

class THierarchicalEnumeratorFactory {
 public:
  // At the front of the registry when pPriorityHigh, else at the end.
  static void RegisterEnumerator(THierarchicalEnumeratorClass pEnumeratorClass, bool pPriorityHigh);
  // Never null: raises EInvalidArgumentValue for an empty path and ENotSupportedException
  // "This path type is not supported: PATH" when no class claims it.
  static std::shared_ptr<IHierarchicalEnumerator> CreateForPath(
      const std::string& pPath, const THierarchicalEnumeratorOptions& pOptions,
      bool pHandleWildcards);
  // Distinct protocol prefixes in registry order.
  static std::vector<std::string> GetKnownEnumeratorsProtocols();
  // The registered classes, front to back.
  static std::vector<THierarchicalEnumeratorClass> RegisteredClasses();

  // The file filter enumerator plugs in here; without it a wildcard root is listed unfiltered.
  static void SetWildcardFilterFactory(TWildcardFilterFactory pFactory);

  // Splits a path into the folder (with its trailing delimiter) and the wildcard part.
  static void SplitPathWithWildcards(const std::string& pPath, std::string& pFolder,
                                     std::string& pWildcard);
  // A scheme of two or more letters or digits and a colon, or "file:\".
  static bool LooksLikeURL(const std::string& pPath);
  // Three literal octets and a last octet that may hold "*" or "?".
  static bool IsIPv4RangePattern(const std::string& pPath);

  // The classes of the sources linked into the program with their priority (true = front),
  // handed over once at start-up by the layer above (sources/sources.hpp); they are
  // registered before any other registration or lookup.
  static void SetBuiltInClasses(std::vector<std::pair<THierarchicalEnumeratorClass, bool>> pClasses);

  // Test support: back to the built-in classes only, no wildcard filter.
  static void ResetRegistryForTests();
};

// True when the process was started with the hidden switch QOR_ForceNTEnumerator, or when the
// flags do not ask for the legacy enumerator.
bool UseNTEnumerator(THierarchicalEnumeratorFlags pFlags);

}  // namespace qor::enumerators
