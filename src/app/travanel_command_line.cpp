/*
 * Binds the listing switches and path arguments to the command-line parser and keeps the listing
 * parameters they build in one process-wide state. InitializeParameters resets that state,
 * registers every switch for the create moment and installs the callbacks for folders, files,
 * shell items and unknown arguments, so it has to run before the parser fires that moment. Switch
 * handlers change the current parameters, while each path argument is listed at once through
 * ListRoot, so a switch applies to the roots that follow it. Invalid values end the run through
 * fail, which raises the parser's critical exception carrying an exit code.
 */
#include "app/travanel_command_line.hpp"

#include <memory>
#include <utility>

#include "app/device_list.hpp"
#include "app/filter_predicates.hpp"
#include "app/help_text.hpp"
#include "app/item_id_list.hpp"
#include "app/path.hpp"
#include "app/switch_values.hpp"
#include "columns/view_type.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/console_message_handler.hpp"
#include "diagnostics/exception_handler.hpp"
#include "diagnostics/file_message_handler.hpp"
#include "diagnostics/message_manager.hpp"
#include "enumerators/hierarchical_enumerator_factory.hpp"
#include "filters/wildcard_pattern.hpp"
#include "listing/listing_writer.hpp"
#include "platform/current_folder.hpp"
#include "sources/devices/qor_wp_device.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/connection_uri.hpp"
#include "sysutils/exceptions.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::app {

using diagnostics::TCommonMessageManager;
using enumerators::IHierarchicalEnumerator;
using listing::TPrintTravanelParameters;
using metadata::FromViewType;
using metadata::TViewType;

namespace {

constexpr std::int32_t kExitInvalidParameter = 87;
constexpr std::int32_t kExitPathNotFound = 3;
constexpr std::int32_t kExitInvalidMinSize = 195;
constexpr std::int32_t kExitNotAFolder = 267;
constexpr std::int32_t kExitInvalidDate = 1901;

constexpr const char* kAttributeFilterMessage =
    "\r\nFor /ATTRIBUTEFILTER please only insert one of the following Parameters: \r\n"
    "readonly (R), hidden  (H), system (S), folder (D), archive (A),\r\n"
    "compressed (C), sparse (P), temporary (T), offline (O),\r\n"
    "reparse point (L) and encrypted (E) or use asterisk to output all files\r\n"
    "and folders (*).\r\n";

// Unit-level state: one per process, reset by InitializeParameters.
struct TState {
  // The parameters the switches edit; each root is listed with a copy of them.
  TPrintTravanelParameters fCurrentParameters;
  // The parameters of the last root that printed a header, with its root path cleared, for
  // ListRoot's header test.
  TPrintTravanelParameters fPreviousParameters;
  // Set by every root argument, by SHOWDEVICES and by an unknown argument; while false,
  // ListCurrentDirFallback lists the current folder.
  bool fRootGiven = false;
  // The first non-zero root-level error of any root in the run.
  std::int32_t fRootError = 0;
  // Kept so a repeated INCLUDE or EXCLUDE swaps the pattern of the predicate already added instead
  // of adding a second predicate.
  std::shared_ptr<filters::TWildcardPattern> fIncludePatterns;
  std::shared_ptr<filters::TWildcardPattern> fExcludePatterns;
};

// A function-local static, built on first use: one instance for the process.
TState& state() {
  static TState instance;
  return instance;
}

TPrintTravanelParameters& params() { return state().fCurrentParameters; }

// main catches this exception around the create moment and takes its exit code; the parser reports
// the message.
[[noreturn]] void fail(const std::string& pMessage, std::int32_t pExitCode) {
  throw ECommandLineParserCriticalException(pMessage, pExitCode);
}

std::string current_folder() {
  auto folder = platform::GetCurrentFolder();
  // An unreadable current folder raises an OS error, which aborts the DEBUG switch or the
  // current-folder listing that asked for it.
  if (!folder) throw EOSError(folder.error(), "", "Current folder:");
  return folder.value();
}

// "Error 3: The system cannot find the path specified: <path>"
std::string path_not_found_message(const std::string& pPath) {
  return "Error " + std::to_string(kExitPathNotFound) + ": " +
         EOSError::system_text(platform::kErrorPathNotFound) + ": " + pPath;
}

// A file that a source of items other than the folders takes as a root: an archive or a disk
// image. Such a class only looks at the path here; nothing is opened.
bool claimed_as_root(const std::string& pPath) {
  // Every registered class except the "file:" one is asked; the first that creates an enumerator
  // for the path claims it, each receiving its own copy of the path.
  for (const auto& source : enumerators::THierarchicalEnumeratorFactory::RegisteredClasses()) {
    if (source.ProtocolPrefix == "file:") continue;
    std::string path = pPath;
    if (source.CreateForPath(path, params().EnumeratorOptions)) return true;
  }
  return false;
}

void show_devices() {
  diagnostics::TConsole::Write(DeviceListText(enumerators::TQorWPDevice::GetAvailableDevices()));
}
// The property catalogue instead of each listing.
void set_print_shell_column_list() { params().PrintShellColumnList = true; }

// Rows go into a database instead of standard output; the target splits them at ";". A
// PostgreSQL connection string is no path: it goes to libpq as written; where the command line
// is echoed, its password is masked.
void set_sqlite_target(const std::string& pPath) {
  if (sysutils::IsConnectionString(pPath)) {
    params().SQLiteTarget = pPath;
  } else {
    params().SQLiteTarget = TPath::MakeCanonic(pPath);
  }
  // The header is switched off and ";" becomes the list separator for the rest of the run, so
  // roots listed before this switch keep the old form.
  params().IncludeHeader = false;
  sysutils::SetListSeparator(";");
}

// --- Level window.

void check_level_window() {
  const auto& p = params();
  // Checked after each of the two level switches, so the second one sees the other's value:
  // "/MINLEVEL=5 /MAXLEVEL=3" fails at MAXLEVEL.
  if (p.MaxLevel < p.MinLevel)
    fail("Error " + std::to_string(kExitInvalidParameter) + ": " +
             EOSError::system_text(platform::kErrorInvalidParameter) + ": MaxLevel (" +
             std::to_string(p.MaxLevel) + ") is not allowed to be smaller than MinLevel (" +
             std::to_string(p.MinLevel) + ").",
         kExitInvalidParameter);
}

void on_max_level(const ICommandLineItemPtr& pItem) {
  // A level that is not a number or lies outside the 32-bit range ends the run with the
  // invalid-parameter code.
  auto level = ParseInt32(pItem->GetValue());
  if (!level) fail("Invalid value for maximum level: " + pItem->GetValue(), kExitInvalidParameter);
  params().MaxLevel = *level;
  check_level_window();
}

void on_min_level(const ICommandLineItemPtr& pItem) {
  auto level = ParseInt32(pItem->GetValue());
  if (!level) fail("Invalid value for minimum level: " + pItem->GetValue(), kExitInvalidParameter);
  params().MinLevel = *level;
  check_level_window();
}

// --- Filters.

// An empty pattern list ("") is a value error of its switch, not a failure of the run.
void require_pattern(const ICommandLineItemPtr& pItem) {
  if (pItem->GetValue().empty())
    fail("The parameter /" + pItem->GetParameter() + " must not be empty.", kExitInvalidParameter);
}

void on_include(const ICommandLineItemPtr& pItem) {
  require_pattern(pItem);
  auto& s = state();
  // A second INCLUDE replaces the pattern; the predicate added the first time reads it through the
  // shared pointer.
  if (s.fIncludePatterns) {
    s.fIncludePatterns->SetPattern(pItem->GetValue());
    return;
  }
  s.fIncludePatterns = filters::TWildcardPattern::Create(pItem->GetValue(), filters::ptyInclude);
  params().AddFilterPredicate(
      listing::MakePredicate([pattern = s.fIncludePatterns](IHierarchicalEnumerator& pEnum) {
        // True for items the pattern does not match, the opposite sense to the exclude predicate.
        return !pattern->Matches(filters::TPatternSubjectOf(pEnum), false);
      }));
}

void on_exclude(const ICommandLineItemPtr& pItem) {
  require_pattern(pItem);
  auto& s = state();
  if (s.fExcludePatterns) {
    s.fExcludePatterns->SetPattern(pItem->GetValue());
    return;
  }
  s.fExcludePatterns = filters::TWildcardPattern::Create(pItem->GetValue(), filters::ptyExclude);
  auto predicate =
      listing::MakePredicate([pattern = s.fExcludePatterns](IHierarchicalEnumerator& pEnum) {
        return pattern->Matches(filters::TPatternSubjectOf(pEnum), false);
      });
  // The exclude predicate is also stored on its own, besides joining the filter list.
  params().ExcludeFilterPredicate = predicate;
  params().AddFilterPredicate(predicate);
}

void on_attribute_filter(const ICommandLineItemPtr& pItem) {
  auto parsed = ParseAttributeFilter(pItem->GetValue());
  if (!parsed) fail(kAttributeFilterMessage, kExitInvalidParameter);
  listing::TAttributeFilter filter;
  filter.Attributes = parsed->fAttributes;
  filter.MatchAll = parsed->fMatchAll;
  // Folders are listed only when the value includes D, which "*" does. Each ATTRIBUTEFILTER adds
  // another predicate, unlike INCLUDE and EXCLUDE.
  params().IncludeFolders = (filter.Attributes & kDirectoryAttribute) != 0;
  params().AddFilterPredicate(MakeAttributePredicate(filter));
}

void on_min_size(const ICommandLineItemPtr& pItem) {
  auto size = ParseInt64(pItem->GetValue());
  // MINSIZE has an exit code of its own for a bad value.
  if (!size) fail("Invalid minimum size: " + pItem->GetValue(), kExitInvalidMinSize);
  params().AddFilterPredicate(MakeMinSizePredicate(*size));
}

void on_min_path_length(const ICommandLineItemPtr& pItem) {
  auto length = ParseInt32(pItem->GetValue());
  if (!length) fail("Invalid minimum path length: " + pItem->GetValue(), kExitInvalidParameter);
  params().AddFilterPredicate(MakeMinPathLengthPredicate(*length));
}

std::string date_message(const char* pSwitch) {
  return std::string("\r\nFor /") + pSwitch + " please use time format \"yyyy-mm-dd\"\r\n";
}

void on_min_date(const ICommandLineItemPtr& pItem) {
  auto date = ParseSwitchDate(pItem->GetValue());
  if (!date) fail(date_message("MINDATE"), kExitInvalidDate);
  // The filter starts at the given local time, or at the start of the given day when no time is
  // written.
  params().AddFilterPredicate(MakeMinDatePredicate(LocalToFileTime(*date)));
}

// One day is added before conversion: /MAXDATE=2024-03-31 becomes local midnight at the start of
// 2024-04-01.
void on_max_date(const ICommandLineItemPtr& pItem) {
  auto date = ParseSwitchDate(pItem->GetValue());
  if (!date) fail(date_message("MAXDATE"), kExitInvalidDate);
  // The given day counts to its end.
  params().AddFilterPredicate(MakeMaxDatePredicate(LocalToFileTime(*date, 1)));
}

// --- Output form.

void on_list_separator(const ICommandLineItemPtr& pItem) {
  // A byte of a longer character would split that character in every row.
  if (!pItem->GetValue().empty() && static_cast<unsigned char>(pItem->GetValue()[0]) >= 0x80)
    fail("The parameter /LISTSEPARATOR was invalid: \"" + pItem->GetValue() +
             "\" (one ASCII character or TAB)",
         kExitInvalidParameter);
  // An empty value names no character: the separator stays as it was.
  if (auto separator = ListSeparatorFromValue(pItem->GetValue()))
    sysutils::SetListSeparator(std::string(1, *separator));
}

void on_date_format(const ICommandLineItemPtr& pItem) {
  auto format = DateFormatFromName(pItem->GetValue());
  // A plain parser exception, not the critical one fail raises. "DateISO" is accepted, "dfDateISO"
  // is not.
  if (!format) throw ECommandLineParserException("Unknown date format: " + pItem->GetValue() + ".");
  params().TimeFormat = *format;
}

void on_legacy_enumerator(const ICommandLineItemPtr& pItem) {
  const std::string& value = pItem->GetValue();
  // Only "False" (any case) and "0" leave the flag off; "True", "1", an empty value and any other
  // text set it, so "/UseLegacyEnumerator C:\data" sets the flag and hands "C:\data" back as an
  // argument.
  bool is_false = sysutils::SameText(value, "False") || value == "0";
  bool is_boolean = is_false || sysutils::SameText(value, "True") || value == "1";
  if (!is_false) params().EnumeratorOptions.Flags.include(enumerators::heoLegacy);
  // A value that is no Boolean word is an argument of its own (usually the root path).
  if (!value.empty() && !is_boolean) pItem->SetWasOptionalValueUsed(false);
}

// --- Columns.

void on_add_columns(const ICommandLineItemPtr& pItem) {
  auto& p = params();
  // Starts from the active columns, so COLUMNS appends to them.
  metadata::TMetaDataArray columns = p.Columns();
  for (const auto& name : SplitColumnList(pItem->GetValue()))
    columns.push_back(listing::ColumnIdFromName(name, p));
  p.SetActiveColumns(columns);
}

void on_use_columns(const ICommandLineItemPtr& pItem) {
  auto& p = params();
  // The columns are cleared first and set again after each name, so each name is resolved while
  // only the names before it are active.
  metadata::TMetaDataArray columns;
  p.ReplaceActiveColumns(columns);
  for (const auto& name : SplitColumnList(pItem->GetValue())) {
    columns.push_back(listing::ColumnIdFromName(name, p));
    p.ReplaceActiveColumns(columns);
  }
}

void on_full_path(const ICommandLineItemPtr&) {
  auto& p = params();
  metadata::TMetaDataArray columns;
  // Name and path-without-name are dropped and one display-path column is appended at the end: a
  // list Name, Size becomes Size, DisplayPath.
  for (const auto& column : p.Columns())
    if (column != FromViewType(TViewType::vt_Name) &&
        column != FromViewType(TViewType::vt_PathWithoutName))
      columns.push_back(column);
  columns.push_back(FromViewType(TViewType::vt_DisplayPath));
  p.SetActiveColumns(columns);
}

// AUTHORS, DL, V, FIXCOLUMN, ...: the switch's own name is the column.
void on_named_column(const ICommandLineItemPtr& pItem) {
  auto& p = params();
  metadata::TMetaDataArray columns = p.Columns();
  // The switch name as typed, such as "DL", is what ColumnIdFromName resolves.
  columns.push_back(listing::ColumnIdFromName(pItem->GetParameter(), p));
  p.SetActiveColumns(columns);
}

// --- Diagnostics.

void on_debug(const ICommandLineItemPtr&) {
  // Each DEBUG registers another file handler at debug level for Travanel_debug.log in the current
  // folder, in overwrite mode.
  auto handler = std::make_shared<diagnostics::TFileMessageHandler>();
  handler->SetAppend(diagnostics::TFileMessageHandlerModes::fmhmOverwrite);
  handler->SetFilePath(current_folder() + "/Travanel_debug.log");
  handler->SetMessageLevel(diagnostics::TMessageLevel::mlDebug);
  TCommonMessageManager::Enregister(handler);
  // The file (header first) exists from here on, also when the run has nothing to report.
  TCommonMessageManager::WriteDebug("Debug file started: " + sysutils::ShownCommandLine());
}

void on_test_exception(const ICommandLineItemPtr&) {
  throw ETestException("Test exception raised by /TESTEXCEPTION.");
}

}  // namespace

void TTravanelCommandLineHandler::RegisterFilterSwitches(const IQorCommandLineParserPtr& pParser) {
  // Each entry lists the names one handler answers to; every filter switch is registered with
  // veYes and acts at the create moment.
  const TTimeMoments create{tmCreate};
  pParser->RegisterCmdLineSwitch({"INCLUDE", "FILTER", "F"}, on_include, create, veYes);
  pParser->RegisterCmdLineSwitch({"EXCLUDE", "E"}, on_exclude, create, veYes);
  pParser->RegisterCmdLineSwitch({"ATTRIBUTEFILTER", "A"}, on_attribute_filter, create, veYes);
  pParser->RegisterCmdLineSwitch({"MINSIZE", "MS"}, on_min_size, create, veYes);
  pParser->RegisterCmdLineSwitch({"MAXLEVEL", "MAXL"}, on_max_level, create, veYes);
  pParser->RegisterCmdLineSwitch({"MINLEVEL", "MINL"}, on_min_level, create, veYes);
  pParser->RegisterCmdLineSwitch({"MINPATHLENGTH", "MP"}, on_min_path_length, create, veYes);
  pParser->RegisterCmdLineSwitch({"MINDATE", "MD"}, on_min_date, create, veYes);
  pParser->RegisterCmdLineSwitch({"MAXDATE"}, on_max_date, create, veYes);
}

void TTravanelCommandLineHandler::RegisterColumnSwitches(const IQorCommandLineParserPtr& pParser) {
  const TTimeMoments create{tmCreate};
  pParser->RegisterCmdLineSwitch({"COLUMNS", "ADDITIONALCOLUMNS", "C"}, on_add_columns, create,
                                 veYes);
  pParser->RegisterCmdLineSwitch({"USECOLUMNS"}, on_use_columns, create, veYes);
  pParser->RegisterCmdLineSwitch({"FullPath", "FP"}, on_full_path, create, veNo);
  // Each of these names adds the column resolved from the switch's own text, so "/DL" and
  // "/DIRLEVEL" go through ColumnIdFromName as typed.
  pParser->RegisterCmdLineSwitch(
      {"AUTHORS", "AU", "LASTSAVEDATE", "OWNERS", "DIRLEVEL", "DL", "VERSIONS", "VERSION", "V",
       "ATTRIBUTES", "MD5", "FRN", "SHA256", "PATHLENGTH", "FIXCOLUMN"},
      on_named_column, create, veNo);
}

void TTravanelCommandLineHandler::RegisterSwitches(const IQorCommandLineParserPtr& pParser) {
  const TTimeMoments create{tmCreate};
  RegisterFilterSwitches(pParser);
  pParser->RegisterCmdLineSwitch({"LISTSEPARATOR", "LS"}, on_list_separator, create, veYes);
  pParser->RegisterCmdLineSwitch(
      {"NOHEADER"}, [](const ICommandLineItemPtr&) { params().IncludeHeader = false; }, create,
      veNo);
  pParser->RegisterCmdLineSwitch(
      {"NOTITLE"}, [](const ICommandLineItemPtr&) { params().IncludeTitle = false; }, create, veNo);
  pParser->RegisterCmdLineSwitch(
      {"ISO"},
      [](const ICommandLineItemPtr&) {
        params().TimeFormat = sysutils::TDateFormat::dfDateTimeISO;
      },
      create, veNo);
  pParser->RegisterCmdLineSwitch({"DATEFORMAT"}, on_date_format, create, veYes);
  RegisterColumnSwitches(pParser);
  pParser->RegisterCmdLineSwitch(
      {"SHOWDEVICES"},
      [](const ICommandLineItemPtr&) {
        // The device list counts as a root, so no current-folder listing follows it.
        state().fRootGiven = true;
        show_devices();
      },
      create, veNo);
  pParser->RegisterCmdLineSwitch(
      {"PrintShellColumnList"}, [](const ICommandLineItemPtr&) { set_print_shell_column_list(); },
      create, veNo);
  pParser->RegisterCmdLineSwitch({"DEBUG"}, on_debug, create, veNo);
  pParser->RegisterCmdLineSwitch({"TESTEXCEPTION"}, on_test_exception, create, veNo);
  // veOptional: the switch may stand alone or take a Boolean value.
  pParser->RegisterCmdLineSwitch({"UseLegacyEnumerator"}, on_legacy_enumerator, create, veOptional);
  pParser->RegisterCmdLineSwitch(
      {"SQLiteTarget"},
      [](const ICommandLineItemPtr& pItem) { set_sqlite_target(pItem->GetValue()); }, create,
      veYes);
}

void TTravanelCommandLineHandler::InitializeParameters() {
  InitializeParameters(TQorCommandLineParser::GetInstance());
}

void TTravanelCommandLineHandler::InitializeParameters(const IQorCommandLineParserPtr& pParser) {
  auto& s = state();
  s.fCurrentParameters.Initialize();
  s.fPreviousParameters = TPrintTravanelParameters();
  // A fresh default with its active columns cleared serves as the comparison baseline for the
  // first root.
  s.fPreviousParameters.ActiveColumns.reset();
  s.fRootGiven = false;
  s.fRootError = 0;
  s.fIncludePatterns.reset();
  s.fExcludePatterns.reset();
  // The switches and callbacks registered here act when main fires the create moment.
  RegisterSwitches(pParser);
  pParser->SetOnFileFound(OnFileFound);
  pParser->SetOnFolderFound(OnFolderFound);
  pParser->SetOnItemIdListFound(OnItemIdListFound);
  // Arguments that are no file-system path are offered to the shell namespace parser, whose item
  // then reaches OnItemIdListFound.
  pParser->SetItemIdListParser(ParseShellNamespaceArgument);
  pParser->SetOnParameterNotKnown(OnParameterNotKnown);
}

void TTravanelCommandLineHandler::RegisterDebugHandler() {
  auto handler = std::make_shared<diagnostics::TConsoleMessageHandler>();
  handler->SetMessageLevel(diagnostics::TMessageLevel::mlError);
  TCommonMessageManager::Enregister(handler);
}

void TTravanelCommandLineHandler::ListCurrentDirFallback() {
  // Any root argument, SHOWDEVICES or unknown argument sets fRootGiven and skips this listing.
  if (state().fRootGiven) return;
  params().RootPath = current_folder();
  ListRoot(params());
}

void TTravanelCommandLineHandler::PrintHelp() { qor::app::PrintHelp(); }

TPrintTravanelParameters& TTravanelCommandLineHandler::CurrentParameters() { return params(); }

bool TTravanelCommandLineHandler::RootGiven() { return state().fRootGiven; }

std::int32_t TTravanelCommandLineHandler::RootError() { return state().fRootError; }

void TTravanelCommandLineHandler::ListRoot(const TPrintTravanelParameters& pParameters) {
  auto& s = state();
  // The root path is cleared on the copy before comparing, so two roots that differ only in path
  // compare equal: with "/NOTITLE a b", b's rows follow a's header as one table.
  TPrintTravanelParameters copy = pParameters;
  copy.RootPath.clear();
  // Consecutive roots with equal parameters and no titles form one table: one header.
  if (!copy.IncludeTitle && copy == s.fPreviousParameters)
    copy.IncludeHeader = false;
  else
    s.fPreviousParameters = copy;
  // The path is restored only after the comparison and the stored baseline.
  copy.RootPath = pParameters.RootPath;
  // The root level's result becomes the process exit code; main keeps it only for the
  // current-folder listing.
  std::int32_t root_error = 0;
  // A result from PrintListing becomes the process exit code, so the last root that gives one
  // wins; root_error is kept apart from it.
  if (auto result = listing::PrintListing(copy, &root_error))
    diagnostics::TExceptionHandler::SetExitCode(*result);
  // A root that could not be read at all is the run's failure, whichever roots follow.
  if (root_error != 0 && s.fRootError == 0) s.fRootError = root_error;
}

void TTravanelCommandLineHandler::OnFolderFound(const std::string& pArgument, std::int32_t) {
  state().fRootGiven = true;
  params().RootPath = TPath::MakeCanonic(pArgument);
  // A wildcard root keeps the argument as typed for its title; the title is cleared after listing
  // so the next root does not inherit it.
  const bool wildcard = pArgument.find_first_of("*?") != std::string::npos;
  params().RootTitle = wildcard ? pArgument : std::string();
  ListRoot(params());
  params().RootTitle.clear();
}

void TTravanelCommandLineHandler::ListFileArgument(const std::string& pPath) {
  // Accepts ".zip" anywhere in the path, in any case, or a path a source claims; "notes.txt" fails
  // with the not-a-folder code.
  if (!ContainsText(pPath, ".zip") && !claimed_as_root(pPath))
    fail("Passed File: " + pPath + ". This application can scan folders and zip files only",
         kExitNotAFolder);
  state().fRootGiven = true;
  // The path is used as given: file and unknown arguments arrive made canonic, a non-folder shell
  // item as typed.
  params().RootPath = pPath;
  ListRoot(params());
}

void TTravanelCommandLineHandler::OnFileFound(const std::string& pArgument, std::int32_t) {
  ListFileArgument(TPath::MakeCanonic(pArgument));
}

void TTravanelCommandLineHandler::OnItemIdListFound(const std::string& pArgument, std::int32_t,
                                                    const IQorItemIdListPtr& pItemIdList) {
  // A null item or one that is no folder goes to the file check with the argument as typed.
  if (pItemIdList && pItemIdList->IsFolder()) {
    state().fRootGiven = true;
    params().RootPath = pItemIdList->DisplayPath();
    ListRoot(params());
    return;
  }
  ListFileArgument(pArgument);
}

void TTravanelCommandLineHandler::OnParameterNotKnown(const std::string& pArgument,
                                                      std::int32_t pPosition) {
  // Set before any check, so the current folder is not listed after an unknown argument.
  state().fRootGiven = true;
  // A path below an archive: the archive exists, the path inside it is for the walk.
  if (ContainsText(pArgument, ".zip") && !EndsWithText(pArgument, ".zip")) {
    // "data.zip/sub" contains ".zip" but does not end with it, so it is listed; "x.zip" itself
    // falls through to the errors below.
    ListFileArgument(TPath::MakeCanonic(pArgument));
    return;
  }
  // The argument count leaves out the program name; an unknown argument whose position equals it
  // is reported as a missing path (code 3), any other as an invalid parameter.
  auto argument_count = static_cast<std::int32_t>(sysutils::ProcessArguments().size()) - 1;
  if (pPosition == argument_count) fail(path_not_found_message(pArgument), kExitPathNotFound);
  fail("Invalid Parameter: " + pArgument, kExitInvalidParameter);
}

}  // namespace qor::app
