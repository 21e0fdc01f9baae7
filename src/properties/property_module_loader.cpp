/*
 * Loads a property module's shared object the first time a file of its kind is read, calls its
 * exported reader, and turns the values the module reports through a C callback into
 * TPropertyValues. The sink stores single values at once and gathers list items per name in the
 * order the names first arrive. Read turns those lists into arrays only after the module returns
 * success, so a failed read yields no values at all. Loaded libraries sit in a process-wide table
 * guarded by a mutex; the table is never destroyed, so no library is unloaded.
 */
#include "properties/property_module_loader.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "diagnostics/debug.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/system.hpp"
#include "properties/property_module.hpp"
#include "properties/property_prefetch.hpp"
#include "sysutils/date_time_format.hpp"

namespace qor::properties {

namespace {

// List items are kept apart from fValues until the module finishes; a vector searched linearly
// keeps the names in the order they first arrived.
struct TSinkContext {
  TPropertyValues fValues;
  std::vector<std::pair<std::string, TMetaDataValue::TArray>> fLists;
};

// Drops what the program cannot use: a null name, null text, times at or before 1601 and reals
// that are not finite. Unknown kinds are ignored.
void sink(void* pContext, const char* pName, int pKind, const char* pText, std::int64_t pNumber) {
  auto& context = *static_cast<TSinkContext*>(pContext);
  if (!pName) return;
  std::string name(pName);
  switch (pKind) {
    case tpkText:
      if (pText) context.fValues.Set(name, TMetaDataValue::FromString(pText));
      break;
    case tpkInteger:
      context.fValues.Set(name, TMetaDataValue::FromInt64(pNumber));
      break;
    case tpkFileTime:
      if (pNumber > 0)
        context.fValues.Set(name, TMetaDataValue::FromDate(
                                      sysutils::TQorFileTime{static_cast<std::uint64_t>(pNumber)}));
      break;
    case tpkLocalTime: {
      if (pNumber <= 0) break;
      // Turns ticks since 1601 into seconds since 1970, then splits them into days and seconds of
      // the day. For example, one day and 3725 s give 01:02:05 on 1970-01-02.
      const std::int64_t seconds = pNumber / sysutils::TQorFileTime::kTicksPerSecond -
                                   sysutils::TQorFileTime::kUnixEpochSeconds;
      std::int64_t days = seconds / 86400, rest = seconds % 86400;
      // C++ division truncates toward zero, so times before 1970 need this correction: seconds =
      // -1 gives days 0 and rest -1, which become days -1 and rest 86399, that is 23:59:59 on
      // 1969-12-31.
      if (rest < 0) {
        rest += 86400;
        --days;
      }
      int year, month, day;
      sysutils::CivilFromDays(days, year, month, day);
      context.fValues.Set(
          name, LocalDateValue(year, month, day, static_cast<int>(rest / 3600),
                               static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)));
      break;
    }
    case tpkReal: {
      double value;
      static_assert(sizeof value == sizeof pNumber);
      // Copying the bytes turns the integer's bits back into the double without breaking aliasing
      // rules.
      std::memcpy(&value, &pNumber, sizeof value);
      if (std::isfinite(value)) context.fValues.Set(name, TMetaDataValue::FromDouble(value));
      break;
    }
    case tpkListItem: {
      if (!pText) break;
      auto it = context.fLists.begin();
      while (it != context.fLists.end() && it->first != name) ++it;
      // Inserting at end() appends, so a new name keeps its first-arrival position.
      if (it == context.fLists.end()) it = context.fLists.insert(it, {name, {}});
      it->second.push_back(TMetaDataValue::FromString(pText));
      break;
    }
    default:
      break;
  }
}

#ifndef TRAVANEL_MODULE_DIR
#define TRAVANEL_MODULE_DIR "lib/travanel"
#endif

// Beside the executable (the build tree), then the install folder next to its bin folder;
// on Windows beside travanel.exe only; none for a module the build leaves out.
std::vector<std::string> module_paths(const std::string& pFileName) {
#ifdef TRAVANEL_MODULES_LEFT_OUT
  // Wrapping the name in bars keeps it from matching inside a longer module name.
  if (std::string_view(TRAVANEL_MODULES_LEFT_OUT).find("|" + pFileName + "|") !=
      std::string_view::npos)
    return {};
#endif
  std::string exe = platform::executable_path();
#ifdef _WIN32
  auto slash = exe.find_last_of("\\/");
  if (slash == std::string::npos) return {pFileName};
  return {exe.substr(0, slash + 1) + pFileName};
#else
  auto slash = exe.find_last_of('/');
  if (slash == std::string::npos) return {pFileName};
  std::string folder = exe.substr(0, slash + 1);
  // An executable at /opt/x/bin/prog gives /opt/x/bin/travanel_pdf.so, then
  // /opt/x/bin/../lib/travanel/travanel_pdf.so.
  return {folder + pFileName, folder + "../" TRAVANEL_MODULE_DIR "/" + pFileName};
#endif
}

}  // namespace

#ifdef _WIN32
constexpr const char* kModuleSuffix = ".dll";
#else
constexpr const char* kModuleSuffix = ".so";
#endif

TPropertyModule::TPropertyModule(std::string pName, std::string pPurpose)
    : fFileName(std::move(pName) + kModuleSuffix), fPurpose(std::move(pPurpose)) {}

TPropertyValues TPropertyModule::Read(const std::string& pPath) {
  // Loaded once per process, on the first file of the module's kind.
  static std::mutex lock;
  // Kept to the end of the process, as the modules are.
  static auto& loaded =
      *new std::vector<std::pair<std::string, std::unique_ptr<platform::TDynamicLibrary>>>();
  platform::TDynamicLibrary* library = nullptr;
  {
    std::lock_guard guard(lock);
    // The table is keyed by file name, so two TPropertyModule objects for one name share one
    // library.
    for (auto& [name, l] : loaded)
      if (name == fFileName) library = l.get();
    if (!library) {
      auto paths = module_paths(fFileName);
      std::unique_ptr<platform::TDynamicLibrary> module;
      if (paths.empty())
        module = std::make_unique<platform::TDynamicLibrary>(std::initializer_list<const char*>{},
                                                             fPurpose);
      else if (paths.size() == 1)
        module = std::make_unique<platform::TDynamicLibrary>(
            std::initializer_list<const char*>{paths.front().c_str()}, fPurpose);
      else
        module = std::make_unique<platform::TDynamicLibrary>(
            std::initializer_list<const char*>{paths.front().c_str(), paths.back().c_str()},
            fPurpose);
      // When the constructor throws, nothing is added here, and the next read tries to load again.
      loaded.emplace_back(fFileName, std::move(module));
      library = loaded.back().second.get();
      // Registered after the module's own clean-up: the reads ahead end before it runs.
      std::atexit([] { TPropertyPrefetch::Stop(); });
    }
  }
  // The reader symbol is looked up again on every call.
  auto read = library->Function<TravanelReadProperties>(kTravanelReadPropertiesSymbol);
  TSinkContext context;
  // A non-zero result discards whatever the sink had already received.
  if (read(pPath.c_str(), sink, &context) != 0) {
    diagnostics::TDebug::Log("Properties: " + fFileName + " could not read \"" + pPath + "\"");
    return {};
  }
  for (auto& [name, items] : context.fLists)
    context.fValues.Set(name, TMetaDataValue::FromArray(std::move(items)));
  return std::move(context.fValues);
}

}  // namespace qor::properties
