#pragma once
// Lists one root: title and header, then one row per item, walking the hierarchy depth
// first, level by level, with the level window and the filter predicates. Rows go to
// standard output or to the database target. An OS error on one item is reported and the
// item skipped; the walk goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sysutils/exceptions.hpp"
#include "enumerators/enumerator_interfaces.hpp"
#include "listing/listing_progress.hpp"
#include "listing/print_travanel_parameters.hpp"
#include "listing/row_formatter.hpp"
#include "listing/row_target.hpp"

namespace qor::listing {

using enumerators::IHierarchicalEnumeratorPtr;

// What the writer calls outside itself. Default() wires the program's services; tests
// replace single entries.
struct TListingServices {
  // The root enumerator for a path (wildcards handled). May raise ENotSupportedException.
  std::function<IHierarchicalEnumeratorPtr(const std::string& pPath,
                                           const enumerators::THierarchicalEnumeratorOptions&)>
      CreateEnumerator;
  // The supplier used when the enumerator brings none; null means empty cells.
  std::function<std::shared_ptr<IMetaDataSupplier>(const std::string& pRootPath)>
      CreateDefaultSupplier;
  // Wraps the root enumerator so that folders become rows with counts and sums; sets
  // pStartLevel to 0 when the root folder itself becomes the item of level 0. Null: no
  // folder rows beyond what the enumerator gives.
  std::function<IHierarchicalEnumeratorPtr(IHierarchicalEnumeratorPtr pEnumerator,
                                           const TPrintTravanelParameters& pParameters,
                                           std::int32_t& pStartLevel)>
      WrapForFolderRows;
  // The database target; null when none is available.
  TRowTargetFactory CreateRowTarget;
  // The property catalogue for PrintShellColumnList.
  std::function<TMetaDataArray()> GetShellProperties;
  // Asks for the backup privilege (the answer is not used).
  std::function<void()> RequestBackupPrivilege;
  // Standard output, as given (the caller puts the line ends).
  std::function<void(std::string_view)> Write;
  // An error message line.
  std::function<void(const std::string&)> WriteError;
  // The process-wide list separator.
  std::function<std::string()> GetListSeparator;
  // Where the progress line goes when this listing shows one (pIntoDatabase: the rows go
  // into the database); null or nothing: no progress line.
  std::function<std::optional<TProgressSink>(bool pIntoDatabase)> GetProgressSink;

  static TListingServices Default();
};

// Plugs the database target into Default(). Until it is set, a listing with a database
// path raises ENotSupportedException.
void SetRowTargetFactory(TRowTargetFactory pFactory);
// Plugs the metadata supplier of file-system roots into Default().
void SetDefaultSupplierFactory(
    std::function<std::shared_ptr<IMetaDataSupplier>(const std::string& pRootPath)> pFactory);
// Plugs the folder-row wrapping into Default().
void SetFolderRowsWrapper(
    std::function<IHierarchicalEnumeratorPtr(IHierarchicalEnumeratorPtr,
                                             const TPrintTravanelParameters&, std::int32_t&)>
        pWrapper);

class TListingWriter {
 public:
  explicit TListingWriter(TPrintTravanelParameters pParameters,
                          TListingServices pServices = TListingServices::Default());

  // Lists the root. The result is the error code of the last item error at the root level
  // (0 when none), or nothing when the walk did not run (catalogue, negative MaxLevel).
  // Raises ECommandLineParserCriticalException (exit code 3) when the root has no
  // enumerator.
  std::optional<std::int32_t> PrintListing();
  // The error code when the root itself could not be read (reported, the listing went on
  // with the next root), else 0.
  std::int32_t RootError() const { return fRootError; }

  // Writes the rows of one enumerator and the levels below it, depth first without recursion;
  // the result is the error code of the last item error caught at this level.
  std::int32_t PrintLevel(const IHierarchicalEnumeratorPtr& pEnumerator, std::int32_t pDepth);

  // The supplier of a root: the enumerator's storage service, the enumerator itself, or the
  // default supplier for the root path.
  static std::shared_ptr<IMetaDataSupplier> FindMetaDataSupplier(
      const IHierarchicalEnumeratorPtr& pEnumerator, const std::string& pRootPath,
      const TListingServices& pServices);

 private:
  void WriteTitleAndHeader();
  void WriteShellColumnList();
  bool IsFilteredOut(enumerators::IHierarchicalEnumerator& pItem) const;
  void EmitRow(enumerators::IHierarchicalEnumerator& pItem);
  void ReportItemError(const EOSError& pError, enumerators::IHierarchicalEnumerator& pItem);
  void ShowProgress(enumerators::IHierarchicalEnumerator& pItem);
  // The root folder itself failed (it has no item to ask for its folder).
  void ReportRootError(const EOSError& pError);
  // "Caught Error <class>: <message> at path <folder>".
  void ReportError(const EOSError& pError, const std::string& pFolder);

  TPrintTravanelParameters fParameters;
  TListingServices fServices;
  char fSeparator;
  std::unique_ptr<TRowFormatter> fFormatter;
  std::shared_ptr<IRowTarget> fRowTarget;
  std::int64_t fRowCounter = 0;
  std::int32_t fRootError = 0;
  std::string fRow;  // reused for every row
  TListingProgress fProgress;
};

// Lists one root with the program's services; see TListingWriter::PrintListing.
// pRootError (optional) receives TListingWriter::RootError().
std::optional<std::int32_t> PrintListing(const TPrintTravanelParameters& pParameters,
                                         std::int32_t* pRootError = nullptr);

}  // namespace qor::listing
