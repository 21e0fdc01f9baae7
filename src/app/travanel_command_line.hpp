#pragma once
// Connects the command-line parser to the listing: the listing switches fill one shared
// parameters record during the phase tmCreate, and every path argument is listed at once
// with the record as it stands at that moment.
#include <cstdint>
#include <string>

#include "app/command_line_parser.hpp"
#include "listing/print_travanel_parameters.hpp"

namespace qor::app {

class TTravanelCommandLineHandler {
 public:
  TTravanelCommandLineHandler() = delete;

  // Resets the shared record, registers every listing switch for tmCreate with the
  // process-wide parser and sets its handlers for files, folders, shell items and
  // unknown parameters.
  static void InitializeParameters();
  // The same against a given parser (tests).
  static void InitializeParameters(const IQorCommandLineParserPtr& pParser);
  // Error messages of the message manager go to standard error from now on.
  static void RegisterDebugHandler();
  // Lists the current folder when no root was named.
  static void ListCurrentDirFallback();
  static void PrintHelp();

  static listing::TPrintTravanelParameters& CurrentParameters();
  static bool RootGiven();
  // The error code of the first root that could not be read, else 0.
  static std::int32_t RootError();

  // Argument handlers (the parser calls them with the argument and its position).
  static void OnFolderFound(const std::string& pArgument, std::int32_t pPosition);
  static void OnFileFound(const std::string& pArgument, std::int32_t pPosition);
  static void OnItemIdListFound(const std::string& pArgument, std::int32_t pPosition,
                                const IQorItemIdListPtr& pItemIdList);
  static void OnParameterNotKnown(const std::string& pArgument, std::int32_t pPosition);

 private:
  static void ListRoot(const listing::TPrintTravanelParameters& pParameters);
  static void ListFileArgument(const std::string& pPath);
  static void RegisterSwitches(const IQorCommandLineParserPtr& pParser);
  static void RegisterColumnSwitches(const IQorCommandLineParserPtr& pParser);
  static void RegisterFilterSwitches(const IQorCommandLineParserPtr& pParser);
};

}  // namespace qor::app
