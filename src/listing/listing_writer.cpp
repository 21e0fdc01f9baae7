#include "listing/listing_writer.hpp"

#include <chrono>
#include <mutex>
#include <new>
#include <vector>

#include "columns/meta_data_helper.hpp"
#include "columns/property_catalogue.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/exception_handler.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "listing/cell_text.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "sources/folders/file_system_remote_storage_service.hpp"
#include "sources/sources.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/format_settings.hpp"
#include "sysutils/privileges.hpp"
#include "sysutils/secret_mask.hpp"

namespace qor::listing {

using enumerators::IHierarchicalEnumerator;
using enumerators::IRemoteStorageServiceProvider;
using metadata::FromViewType;
using metadata::TMetaDataHelper;
using metadata::TViewType;

namespace {

constexpr std::int32_t kProgressEvery = 500;

// Plug-ins set by the units that provide them.
struct TPlugins {
  std::mutex fLock;
  TRowTargetFactory fRowTarget;
  std::function<std::shared_ptr<IMetaDataSupplier>(const std::string&)> fSupplier;
  std::function<IHierarchicalEnumeratorPtr(IHierarchicalEnumeratorPtr,
                                           const TPrintTravanelParameters&, std::int32_t&)>
      fFolderRows;
};

TPlugins& plugins() {
  static TPlugins kPlugins;
  return kPlugins;
}

// The folder of the current item; "" when it cannot be had (never an error of its own).
std::string folder_of(IHierarchicalEnumerator& pItem) {
  try {
    return pItem.GetFormattedString(FromViewType(TViewType::vt_PathWithoutName));
  } catch (const EOSError&) {
    return "";
  }
}

}  // namespace

void SetRowTargetFactory(TRowTargetFactory pFactory) {
  std::lock_guard lock(plugins().fLock);
  plugins().fRowTarget = std::move(pFactory);
}

void SetDefaultSupplierFactory(
    std::function<std::shared_ptr<IMetaDataSupplier>(const std::string&)> pFactory) {
  std::lock_guard lock(plugins().fLock);
  plugins().fSupplier = std::move(pFactory);
}

void SetFolderRowsWrapper(
    std::function<IHierarchicalEnumeratorPtr(IHierarchicalEnumeratorPtr,
                                             const TPrintTravanelParameters&, std::int32_t&)>
        pWrapper) {
  std::lock_guard lock(plugins().fLock);
  plugins().fFolderRows = std::move(pWrapper);
}

TListingServices TListingServices::Default() {
  TListingServices s;
  sources::RegisterSources();
  s.CreateEnumerator = [](const std::string& pPath,
                          const enumerators::THierarchicalEnumeratorOptions& pOptions) {
    return enumerators::THierarchicalEnumeratorFactory::CreateForPath(pPath, pOptions, true);
  };
  {
    std::lock_guard lock(plugins().fLock);
    s.CreateDefaultSupplier = plugins().fSupplier;
    if (!s.CreateDefaultSupplier)
      s.CreateDefaultSupplier =
          [](const std::string& pRootPath) -> std::shared_ptr<IMetaDataSupplier> {
        return metadata::TFileSystemRemoteStorageService::Create(pRootPath);
      };
    s.WrapForFolderRows = plugins().fFolderRows;
    s.CreateRowTarget = plugins().fRowTarget;
  }
  s.GetShellProperties = [] {
    TMetaDataArray keys;
    for (const auto& property : metadata::TPropertyCatalogue::Instance().Properties())
      keys.push_back(property.fKey);
    return keys;
  };
  s.RequestBackupPrivilege = [] { sysutils::TPrivilege::RequestBackupPrivilege(); };
  s.Write = [](std::string_view pText) { diagnostics::TConsole::Write(pText); };
  s.WriteError = [](const std::string& pMessage) {
    diagnostics::TCommonMessageManager::WriteError(pMessage);
  };
  s.GetListSeparator = [] { return sysutils::GetListSeparator(); };
  s.GetProgressSink = [](bool pIntoDatabase) -> std::optional<TProgressSink> {
    if (!TListingProgress::Wanted(pIntoDatabase)) return std::nullopt;
    return TProgressSink::Console();
  };
  return s;
}

TListingWriter::TListingWriter(TPrintTravanelParameters pParameters, TListingServices pServices)
    : fParameters(std::move(pParameters)), fServices(std::move(pServices)) {
  std::string separator = fServices.GetListSeparator ? fServices.GetListSeparator() : ",";
  fSeparator = separator.empty() ? ',' : separator[0];
}

std::optional<std::int32_t> TListingWriter::PrintListing() {
  // Throttled process-wide; the answer does not matter here.
  if (fServices.RequestBackupPrivilege) fServices.RequestBackupPrivilege();
  fRowCounter = 0;
  std::int32_t start_level = 1;

  if (!fParameters.SQLiteTarget.empty()) {
    if (!fServices.CreateRowTarget)
      throw ENotSupportedException("The database target is not available in this build.");
    fRowTarget = fServices.CreateRowTarget(fParameters.SQLiteTarget, fParameters.Columns());
  }
  if (fParameters.PrintShellColumnList) {
    WriteShellColumnList();
    return std::nullopt;
  }
  const auto started = std::chrono::steady_clock::now();
  diagnostics::TCommonMessageManager::WriteDebug("Listing root: " + fParameters.RootPath);
  WriteTitleAndHeader();

  IHierarchicalEnumeratorPtr enumerator;
  try {
    enumerator = fServices.CreateEnumerator(fParameters.RootPath, fParameters.EnumeratorOptions);
  } catch (const ENotSupportedException& e) {
    fServices.WriteError(e.message());
  }
  if (!enumerator)
    throw ECommandLineParserCriticalException(
        "Error 3: " + EOSError::system_text(platform::kErrorPathNotFound) + ": " +
            fParameters.RootPath,
        static_cast<std::int32_t>(platform::kErrorPathNotFound));

  auto supplier = FindMetaDataSupplier(enumerator, fParameters.RootPath, fServices);
  if (fParameters.IncludeFolders && fServices.WrapForFolderRows)
    enumerator = fServices.WrapForFolderRows(std::move(enumerator), fParameters, start_level);

  fFormatter = std::make_unique<TRowFormatter>(fParameters, fSeparator, fRowTarget != nullptr,
                                               std::move(supplier));
  std::optional<std::int32_t> result;
  if (fParameters.MaxLevel >= 0) {
    if (fServices.GetProgressSink) {
      if (auto sink = fServices.GetProgressSink(fRowTarget != nullptr))
        fProgress.Start(std::move(*sink));
    }
    const auto root_failed = [&](const EOSError& pError) {
      // The root itself cannot be read: reported as the item it is (as it is when the root
      // has a row of its own), and the next root is listed.
      ReportRootError(pError);
      result = static_cast<std::int32_t>(pError.error_code());
      fRootError = *result;
    };
    try {
      result = PrintLevel(enumerator, start_level);
    } catch (const EOSError& e) {
      root_failed(e);
    } catch (const std::bad_alloc&) {
      // What the walk held is free again once it unwound: the next root may well fit.
      root_failed(EOSError(platform::kErrorNotEnoughMemory, fParameters.RootPath));
    }
    // An error that ends the walk early erases the line in the destructor.
    fProgress.Finish();
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  diagnostics::TCommonMessageManager::WriteDebug("Listed root: " + fParameters.RootPath + ": " +
                                                 std::to_string(fRowCounter) + " rows in " +
                                                 std::to_string(elapsed.count()) + " ms");
  fFormatter.reset();
  // Finish explicitly so that a failed final commit raises instead of being lost in a
  // destructor.
  if (fRowTarget) fRowTarget->Finish();
  fRowTarget.reset();
  return result;
}

std::shared_ptr<IMetaDataSupplier> TListingWriter::FindMetaDataSupplier(
    const IHierarchicalEnumeratorPtr& pEnumerator, const std::string& pRootPath,
    const TListingServices& pServices) {
  if (auto provider = std::dynamic_pointer_cast<IRemoteStorageServiceProvider>(pEnumerator)) {
    if (auto supplier =
            std::dynamic_pointer_cast<IMetaDataSupplier>(provider->GetRemoteStorageService()))
      return supplier;
  } else if (auto supplier = std::dynamic_pointer_cast<IMetaDataSupplier>(pEnumerator)) {
    return supplier;
  }
  return pServices.CreateDefaultSupplier ? pServices.CreateDefaultSupplier(pRootPath) : nullptr;
}

void TListingWriter::WriteTitleAndHeader() {
  if (!fParameters.IncludeHeader) return;
  if (fParameters.IncludeTitle)
    fServices.Write("File List of " +
                    sysutils::MaskSecrets(fParameters.RootTitle.empty() ? fParameters.RootPath
                                                                        : fParameters.RootTitle) +
                    "\r\n\r\n");
  TRowFormatter header_formatter(fParameters, fSeparator, false, nullptr);
  fServices.Write(header_formatter.FormatHeader() + "\r\n");
}

void TListingWriter::WriteShellColumnList() {
  std::string text = "List of available properties\r\nCanonic name;Title\r\n";
  for (const auto& id : fServices.GetShellProperties()) {
    if (!id.IsValid()) continue;
    std::string name = TMetaDataHelper::CanonicalName(id);
    if (name.empty()) continue;
    text += name + ";" + TMetaDataHelper::DisplayName(id) + "\r\n";
  }
  fServices.Write(text);
}

namespace {

// One folder level of the walk: its enumerator, the error code of its last item error, and
// whether its current item is a folder whose row waits for its subtree.
struct TWalkLevel {
  IHierarchicalEnumeratorPtr fEnumerator;
  std::int32_t fResult = 0;
  bool fSubtreeDone = false;
};

// The open levels of a walk, deepest last. Let go deepest first: each level holds what its
// parent level shares with it, so the chain never unwinds recursively.
class TWalkStack {
 public:
  ~TWalkStack() {
    while (!fLevels.empty()) fLevels.pop_back();
  }
  std::vector<TWalkLevel> fLevels;
};

}  // namespace

std::int32_t TListingWriter::PrintLevel(const IHierarchicalEnumeratorPtr& pEnumerator,
                                        std::int32_t pDepth) {
  if (!pEnumerator) throw EInvalidArgumentValue("pEnumerator", "nil");
  // Depth-first with a stack of its own: a chain of folders as deep as the file system
  // allows needs no machine stack for its levels.
  TWalkStack walk;
  auto& levels = walk.fLevels;
  const auto item_error = [this](const EOSError& pError, TWalkLevel& pLevel, std::int32_t pAt) {
    ReportItemError(pError, *pLevel.fEnumerator);
    pLevel.fResult = static_cast<std::int32_t>(pError.error_code());
    // Level 0 holds the root's own row: its folder could not be read.
    if (pAt == 0) fRootError = pLevel.fResult;
  };
  levels.push_back({pEnumerator});
  for (;;) {
    const std::int32_t depth = pDepth + static_cast<std::int32_t>(levels.size()) - 1;
    TWalkLevel* level = &levels.back();
    auto& item = *level->fEnumerator;
    bool row_due = level->fSubtreeDone;
    level->fSubtreeDone = false;
    if (!row_due) {
      bool more = false;
      try {
        more = item.Next();
      } catch (const EOSError& e) {
        // A level that cannot be read is an error of the folder item above it.
        if (levels.size() == 1) throw;
        levels.pop_back();
        item_error(e, levels.back(), depth - 1);
        continue;
      }
      if (!more) {
        const std::int32_t result = level->fResult;
        levels.pop_back();
        if (levels.empty()) return result;
        // The folder item of the parent level gets its row now, after its subtree.
        levels.back().fSubtreeDone = true;
        continue;
      }
      if (fProgress.Due()) ShowProgress(item);
    }
    try {
      if (!row_due && item.IsFolder() &&
          (item.GetAttributes() & enumerators::kFileAttributeReparsePoint) == 0) {
        // Links to folders are never entered; they get a row like files.
        if (fParameters.IncludeFolders || depth < fParameters.MaxLevel) {
          const auto& exclude = fParameters.ExcludeFilterPredicate;
          if (!exclude || !(*exclude)(item)) {
            if (auto child = item.GetChildHierarchicalEnumerator()) {
              levels.push_back({std::move(child)});
              continue;
            }
          }
        }
        row_due = true;
      }
      if (row_due && !fParameters.IncludeFolders) continue;
      if (depth > fParameters.MaxLevel || depth < fParameters.MinLevel) continue;
      if (IsFilteredOut(item)) continue;
      fFormatter->FormatRow(item, depth, fRow);
      EmitRow(item);
    } catch (const EOSError& e) {
      item_error(e, *level, depth);
    }
  }
}

bool TListingWriter::IsFilteredOut(IHierarchicalEnumerator& pItem) const {
  for (const auto& predicate : fParameters.FilterPredicates)
    if (predicate && (*predicate)(pItem)) return true;
  return false;
}

void TListingWriter::EmitRow(IHierarchicalEnumerator& pItem) {
  fProgress.AddRow();
  if (fRowTarget) {
    fRowTarget->AddRow(pItem.GetFormattedString(FromViewType(TViewType::vt_FullPath)), fRow);
    ++fRowCounter;
    if (fRowCounter % kProgressEvery == 0)
      fServices.Write("Processed elements: " + std::to_string(fRowCounter) + "\r\n");
    return;
  }
  fRow += "\r\n";
  fServices.Write(fRow);
  ++fRowCounter;
}

void TListingWriter::ReportItemError(const EOSError& pError, IHierarchicalEnumerator& pItem) {
  ReportError(pError, folder_of(pItem));
}

void TListingWriter::ShowProgress(IHierarchicalEnumerator& pItem) {
  fProgress.Show(folder_of(pItem));
}

void TListingWriter::ReportRootError(const EOSError& pError) {
  std::string folder = fParameters.RootPath;
  // A URL's folders end in "/" on every system.
  const char separator = folder.find("://") != std::string::npos ? '/' : platform::kPathDelimiter;
  while (folder.size() > 1 && folder.back() == separator) folder.pop_back();
  const std::size_t delimiter = folder.rfind(separator);
  folder = delimiter == std::string::npos ? std::string() : folder.substr(0, delimiter + 1);
  // The top of a server ("http://host/") has no folder above it but its own.
  if (folder.ends_with("//")) folder = fParameters.RootPath;
  ReportError(pError, folder);
}

void TListingWriter::ReportError(const EOSError& pError, const std::string& pFolder) {
  diagnostics::TExceptionHandler::NoteIfResourceShortage(static_cast<int>(pError.error_code()));
  fServices.WriteError(std::string("Caught Error ") + pError.class_name() + ": " +
                       pError.message() + " at path " + sysutils::VisibleText(pFolder));
}

std::optional<std::int32_t> PrintListing(const TPrintTravanelParameters& pParameters,
                                         std::int32_t* pRootError) {
  TListingWriter writer(pParameters);
  auto result = writer.PrintListing();
  if (pRootError != nullptr) *pRootError = writer.RootError();
  return result;
}

}  // namespace qor::listing
