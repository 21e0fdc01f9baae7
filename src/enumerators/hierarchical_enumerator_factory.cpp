/*
 * Keeps the ordered enumerator classes and the wildcard filter factory in one locked registry, and
 * turns a path into an enumerator. CreateForPath splits off a wildcard tail: by the path delimiter
 * for ordinary paths, by '/' inside a URL's path, and not at all for IPv4 ranges or Google Drive
 * URLs. It then asks each registered class in order for an enumerator over the folder part and
 * takes the first non-null one. If the tail has wildcards, that enumerator is wrapped by the
 * filter factory. High-priority classes are pushed to the front, so registration order decides
 * which class wins a path.
 */
#include "enumerators/hierarchical_enumerator_factory.hpp"

#include <deque>
#include <mutex>
#include <regex>

#include "sysutils/exceptions.hpp"
#include "enumerators/enumerator_trace.hpp"
#include "platform/files.hpp"
#include "sysutils/command_line.hpp"

namespace qor::enumerators {
namespace {

struct TRegistry {
  std::mutex fLock;
  std::deque<THierarchicalEnumeratorClass> fClasses;
  TWildcardFilterFactory fFilterFactory;
  // The built-in list is kept so that ResetRegistryForTests can rebuild the class order.
  std::vector<std::pair<THierarchicalEnumeratorClass, bool>> fBuiltIn;
};

TRegistry& registry() {
  static TRegistry r;
  return r;
}

bool has_wildcard(const std::string& p) { return p.find_first_of("*?") != std::string::npos; }

// Parent of a path: everything before its last delimiter (the root keeps its delimiter).
std::string parent_of(const std::string& pPath, char pDelimiter) {
  std::string p = pPath;
  while (p.size() > 1 && p.back() == pDelimiter) p.pop_back();
  std::size_t pos = p.rfind(pDelimiter);
  if (pos == std::string::npos) return {};
  if (pos == 0) return p.substr(0, 1);
  // "\\server" style prefixes and "C:\" keep their delimiter.
  if (pos == 2 && p[1] == ':') return p.substr(0, 3);
  return p.substr(0, pos);
}

void split_with_delimiter(const std::string& pPath, char pDelimiter, std::string& pFolder,
                          std::string& pWildcard) {
  pFolder = pPath;
  pWildcard.clear();
  // Paths starting with "::{" are never split.
  if (pPath.rfind("::{", 0) == 0) return;
  // The '?' of a "\\?\" prefix is not counted as a wildcard.
  std::string test = pPath.rfind("\\\\?\\", 0) == 0 ? pPath.substr(4) : pPath;
  if (!has_wildcard(test)) return;
  std::string current = pPath;
  for (;;) {
    std::string parent = parent_of(current, pDelimiter);
    if (!parent.empty() && has_wildcard(parent) && parent.size() < current.size())
      current = parent;
    else
      break;
  }
  std::string folder = parent_of(current, pDelimiter);
  // When no delimiter comes before the wildcard and the path starts with two backslashes, the
  // folder becomes those two backslashes, unless the text holds a dot.
  if (folder.empty() && pPath.rfind("\\\\", 0) == 0) {
    std::string component = current.substr(folder.size());
    if (component.find('.') == std::string::npos) folder = "\\\\";
  }
  if (!folder.empty() && folder.back() != pDelimiter && folder.size() < pPath.size())
    folder += pPath[folder.size()];
  pFolder = folder;
  pWildcard = pPath.substr(folder.size());
}

}  // namespace

// Declared here because SetBuiltInClasses uses it before its definition.
void add_class(THierarchicalEnumeratorClass pClass, bool pPriorityHigh);

void THierarchicalEnumeratorFactory::SetBuiltInClasses(
    std::vector<std::pair<THierarchicalEnumeratorClass, bool>> pClasses) {
  {
    auto& r = registry();
    std::lock_guard lock(r.fLock);
    r.fBuiltIn = std::move(pClasses);
    r.fClasses.clear();
  }
  // add_class takes the lock itself, so the list is rebuilt after the lock is released. Each
  // high-priority entry goes to the front, so later ones end up ahead of earlier ones. The
  // built-in list NT(high), Zip(high), FileSystem(low) yields Zip, NT, FileSystem.
  for (auto& [c, high] : registry().fBuiltIn) add_class(c, high);
}

bool UseNTEnumerator(THierarchicalEnumeratorFlags pFlags) {
  // The command-line switch forces the NT enumerator. Otherwise it is used unless heoLegacy is
  // set.
  return sysutils::HasSwitch("QOR_ForceNTEnumerator") || !pFlags.contains(heoLegacy);
}

void THierarchicalEnumeratorFactory::RegisterEnumerator(THierarchicalEnumeratorClass pClass,
                                                        bool pPriorityHigh) {
  add_class(std::move(pClass), pPriorityHigh);
}

void add_class(THierarchicalEnumeratorClass pClass, bool pPriorityHigh) {
  auto& r = registry();
  std::lock_guard lock(r.fLock);
  if (pPriorityHigh)
    r.fClasses.push_front(std::move(pClass));
  else
    r.fClasses.push_back(std::move(pClass));
}

std::vector<THierarchicalEnumeratorClass> THierarchicalEnumeratorFactory::RegisteredClasses() {
  auto& r = registry();
  std::lock_guard lock(r.fLock);
  return {r.fClasses.begin(), r.fClasses.end()};
}

std::vector<std::string> THierarchicalEnumeratorFactory::GetKnownEnumeratorsProtocols() {
  std::vector<std::string> result;
  // Removes duplicate prefixes while keeping the order in which each was first seen.
  for (const auto& c : RegisteredClasses()) {
    bool seen = false;
    for (const auto& p : result) seen = seen || p == c.ProtocolPrefix;
    if (!seen) result.push_back(c.ProtocolPrefix);
  }
  return result;
}

void THierarchicalEnumeratorFactory::SetWildcardFilterFactory(TWildcardFilterFactory pFactory) {
  auto& r = registry();
  std::lock_guard lock(r.fLock);
  r.fFilterFactory = std::move(pFactory);
}

// The filter factory is cleared as well, so wildcard paths stay unfiltered until a filter is
// registered again.
void THierarchicalEnumeratorFactory::ResetRegistryForTests() {
  std::vector<std::pair<THierarchicalEnumeratorClass, bool>> built_in;
  {
    auto& r = registry();
    std::lock_guard lock(r.fLock);
    r.fClasses.clear();
    r.fFilterFactory = nullptr;
    built_in = r.fBuiltIn;
  }
  for (auto& [c, high] : built_in) add_class(c, high);
}

bool THierarchicalEnumeratorFactory::LooksLikeURL(const std::string& pPath) {
  // Anything shorter than four characters, or with ':' as its second character, is rejected, so
  // "C:\..." drive paths never count as URLs.
  if (pPath.size() < 4 || pPath[1] == ':') return false;
  // Every URL has a colon; most paths are answered without compiling the expression.
  if (pPath.find(':') == std::string::npos) return false;
  static const std::regex kUrl(R"(^(([a-zA-Z0-9]{2,}:[^\\{}|^~\[\]`<>#%" ])|(file:\\)))",
                               std::regex::icase);
  return std::regex_search(pPath, kUrl);
}

bool THierarchicalEnumeratorFactory::IsIPv4RangePattern(const std::string& pPath) {
  // A range starts with a digit; other paths are answered without compiling the expression.
  if (pPath.empty() || pPath[0] < '0' || pPath[0] > '9') return false;
  static const std::regex kIPv4(
      R"(^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5\?\*]|2[0-4\?][0-9\?\*]|[01\?]?[0-9\?][0-9\?\*]|[012]\*|\*?|\?)$)",
      std::regex::icase);
  return std::regex_search(pPath, kIPv4);
}

void THierarchicalEnumeratorFactory::SplitPathWithWildcards(const std::string& pPath,
                                                            std::string& pFolder,
                                                            std::string& pWildcard) {
  split_with_delimiter(pPath, platform::kPathDelimiter, pFolder, pWildcard);
}

std::shared_ptr<IHierarchicalEnumerator> THierarchicalEnumeratorFactory::CreateForPath(
    const std::string& pPath, const THierarchicalEnumeratorOptions& pOptions,
    bool pHandleWildcards) {
  if (pPath.empty()) throw EInvalidArgumentValue("pPath", "", "     (Path may not be empty)");

  // The trimmed copy is used only for the IPv4 test, so "\\192.168.1.*\" is recognised while the
  // classes still get the original text.
  std::string trimmed = pPath;
  while (!trimmed.empty() && trimmed.front() == '\\') trimmed.erase(0, 1);
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();

  std::string folder = pPath, wildcard;
  // An IPv4 range is not split: the whole pattern goes to the classes as the folder.
  if (IsIPv4RangePattern(trimmed)) {
    folder = pPath;
  } else if (LooksLikeURL(pPath)) {
    std::size_t colon = pPath.find(':');
    std::string scheme = pPath.substr(0, colon);
    std::size_t host_start = pPath.compare(colon + 1, 2, "//") == 0 ? colon + 3 : std::string::npos;
    std::string host;
    std::size_t path_start = std::string::npos;
    if (host_start != std::string::npos) {
      path_start = pPath.find('/', host_start);
      host = pPath.substr(host_start, path_start == std::string::npos ? std::string::npos
                                                                      : path_start - host_start);
    }
    bool gdrive = sysutils::SameText(host, "drive.google.com") ||
                  (host_start != std::string::npos && sysutils::SameText(scheme, "gdrive"));
    if (!gdrive && path_start != std::string::npos) {
      try {
        std::string url_path = pPath.substr(path_start);
        std::string url_folder;
        split_with_delimiter(url_path, '/', url_folder, wildcard);
        folder = pPath.substr(0, path_start) + url_folder;
      } catch (const EConvertError& e) {
        // Conversion errors during the split surface as an unsupported path.
        throw ENotSupportedException(e.message());
      }
    }
  } else {
    SplitPathWithWildcards(pPath, folder, wildcard);
  }

  std::shared_ptr<IHierarchicalEnumerator> result;
  // RegisteredClasses returns a copy taken under the lock, so each class's CreateForPath runs
  // unlocked. The first non-null result wins.
  for (const auto& c : RegisteredClasses()) {
    if (!c.CreateForPath) continue;
    result = c.CreateForPath(folder, pOptions);
    if (result) {
      TraceDebug("Matching Enumerator for path: " + c.ClassName + " (" + ObjectClassName(*result) +
                 ")");
      break;
    }
  }
  if (!result) {
    TraceDebug("No enumerator found for given path: " + pPath);
    throw ENotSupportedException("This path type is not supported: " + pPath);
  }
  // A wildcard of just "*" gets no filter, so the folder is listed as returned.
  if (pHandleWildcards && has_wildcard(wildcard) && wildcard != "*") {
    TWildcardFilterFactory filter;
    {
      auto& r = registry();
      std::lock_guard lock(r.fLock);
      filter = r.fFilterFactory;
    }
    // Until a filter is plugged in, the folder is listed unfiltered.
    if (filter) result = filter(result, wildcard);
  }
  return result;
}

}  // namespace qor::enumerators
