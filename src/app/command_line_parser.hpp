#pragma once
// The generic command-line parser. Programs register switches with a command, the phases
// in which it fires and whether it takes a value, then fire the phases in order. During a
// phase the arguments are walked left to right: registered switches fire, everything else
// goes to the program's handlers (folders, files, shell item lists, unknown parameters).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line_item.hpp"
#include "app/item_id_list.hpp"

namespace qor::app {

// An argument the parser does not fire: its text and its index in the argument array.
using TCommandLineEvent = std::function<void(const std::string& pArgument, std::int32_t pPosition)>;
using TItemIdListFoundEvent = std::function<void(
    const std::string& pArgument, std::int32_t pPosition, const IQorItemIdListPtr& pItemIdList)>;
// pItem may be null. Set pHandled to true to go on with the next argument; call
// TApplication::Terminate to end the phase with pExitCode as FireMoment's result.
using TCommandLineParserCriticalExceptionEvent =
    std::function<void(const ICommandLineItemPtr& pItem, const std::string& pMessage,
                       std::int32_t pExitCode, bool& pHandled)>;

class IQorCommandLineParser {
 public:
  virtual ~IQorCommandLineParser() = default;

  // Registers one switch name (without indicator, e.g. "INCLUDE"). A switch that is
  // already registered with the same priority is replaced; a low-priority registration
  // yields to a normal one. An empty pTimeMoments raises EInvalidArgumentValue. When a
  // phase the switch belongs to has already fired, the switch fires at once.
  virtual void RegisterCmdLineSwitch(const std::string& pParameter, TParameterCommand pCommand,
                                     TTimeMoments pTimeMoments, TValueExpected pHasValue = veNo,
                                     bool pIsParent = true, TValidateEvent pValidate = {},
                                     bool pIsLowPriority = false) = 0;
  // Registers every name as its own item (aliases), one after the other.
  virtual void RegisterCmdLineSwitch(const std::vector<std::string>& pParameters,
                                     TParameterCommand pCommand, TTimeMoments pTimeMoments,
                                     TValueExpected pHasValue = veNo, bool pIsParent = true,
                                     TValidateEvent pValidate = {},
                                     bool pIsLowPriority = false) = 0;
  // So that RegisterCmdLineSwitch({"INCLUDE", "FILTER", "F"}, ...) picks the array form.
  void RegisterCmdLineSwitch(std::initializer_list<const char*> pParameters,
                             TParameterCommand pCommand, TTimeMoments pTimeMoments,
                             TValueExpected pHasValue = veNo, bool pIsParent = true,
                             TValidateEvent pValidate = {}, bool pIsLowPriority = false) {
    RegisterCmdLineSwitch(std::vector<std::string>(pParameters.begin(), pParameters.end()),
                          std::move(pCommand), pTimeMoments, pHasValue, pIsParent,
                          std::move(pValidate), pIsLowPriority);
  }
  // Arguments the parser passes over in every phase (names with or without "/"). With
  // pAlsoIgnoreValues the argument after such a switch is passed over too.
  virtual void RegisterParametersToIgnore(const std::vector<std::string>& pParameters,
                                          bool pAlsoIgnoreValues) = 0;
  // Replaces the argument array (index 0 = program path) and forgets the fired phases.
  virtual void SetParams(std::vector<std::string> pParams) = 0;
  // Fires one phase (and any skipped earlier ones first). Returns 0, or the exit code of a
  // critical error whose handler ended the application. Without a critical-exception
  // handler an ECommandLineParserCriticalException leaves FireMoment (already reported).
  virtual std::int32_t FireMoment(TTimeMoment pMoment) = 0;
  // Whether any registered switch fires in that phase.
  virtual bool IsTimeMomentUsed(TTimeMoment pMoment) const = 0;

  // Unknown parameters are reported only during the first complete pass after the handler
  // was set; the parser clears it at the end of each pass.
  virtual void SetOnParameterNotKnown(TCommandLineEvent pEvent) = 0;
  virtual void SetOnFileFound(TCommandLineEvent pEvent) = 0;
  virtual void SetOnFolderFound(TCommandLineEvent pEvent) = 0;
  virtual void SetOnItemIdListFound(TItemIdListFoundEvent pEvent) = 0;
  // The characters that start a switch; "-" and "/" by default.
  virtual std::string GetSwitchIndicators() const = 0;
  virtual void SetSwitchIndicators(const std::string& pIndicators) = 0;
  virtual void SetOnCriticalException(TCommandLineParserCriticalExceptionEvent pEvent) = 0;
  // How an argument is turned into a shell item list; none by default (no argument is one).
  virtual void SetItemIdListParser(TItemIdListParser pParser) = 0;
};
using IQorCommandLineParserPtr = std::shared_ptr<IQorCommandLineParser>;

class TQorCommandLineParser : public IQorCommandLineParser {
 public:
  // The process-wide parser, made on first call with the standard options registered
  // (SETADMINFLAG, SHORTDATEFORMAT, USERNAME, PASSWORD, ENCRYPTEDPASSWORD) and the
  // ignore list NOUTF8BOM, DEBUGMODE, DEBUGLOG.
  static IQorCommandLineParserPtr GetInstance();

  // A parser over the process arguments with nothing registered.
  TQorCommandLineParser();

  void RegisterCmdLineSwitch(const std::string& pParameter, TParameterCommand pCommand,
                             TTimeMoments pTimeMoments, TValueExpected pHasValue = veNo,
                             bool pIsParent = true, TValidateEvent pValidate = {},
                             bool pIsLowPriority = false) override;
  void RegisterCmdLineSwitch(const std::vector<std::string>& pParameters,
                             TParameterCommand pCommand, TTimeMoments pTimeMoments,
                             TValueExpected pHasValue = veNo, bool pIsParent = true,
                             TValidateEvent pValidate = {}, bool pIsLowPriority = false) override;
  using IQorCommandLineParser::RegisterCmdLineSwitch;
  void RegisterParametersToIgnore(const std::vector<std::string>& pParameters,
                                  bool pAlsoIgnoreValues) override;
  void SetParams(std::vector<std::string> pParams) override;
  std::int32_t FireMoment(TTimeMoment pMoment) override;
  bool IsTimeMomentUsed(TTimeMoment pMoment) const override;
  void SetOnParameterNotKnown(TCommandLineEvent pEvent) override;
  void SetOnFileFound(TCommandLineEvent pEvent) override;
  void SetOnFolderFound(TCommandLineEvent pEvent) override;
  void SetOnItemIdListFound(TItemIdListFoundEvent pEvent) override;
  std::string GetSwitchIndicators() const override { return fSwitchIndicators; }
  void SetSwitchIndicators(const std::string& pIndicators) override;
  void SetOnCriticalException(TCommandLineParserCriticalExceptionEvent pEvent) override;
  void SetItemIdListParser(TItemIdListParser pParser) override;

  // Registers SETADMINFLAG, SHORTDATEFORMAT, USERNAME, PASSWORD, ENCRYPTEDPASSWORD for
  // tmInitialize and puts NOUTF8BOM, DEBUGMODE, DEBUGLOG on the ignore list.
  void RegisterStandardOptions();

  // --- Reading the raw command line, independent of registrations. The token lists hold
  // the program path at index 0; the forms without tokens read the process arguments.
  static bool StartsWithSwitchIndicator(const std::string& pSwitch);
  // Without one leading "-" and then without one leading "/".
  static std::string RemoveSwitchIndicator(const std::string& pSwitch);
  // Splits a command-line text at blanks, double quotes grouping (quotes kept).
  static std::vector<std::string> SplitCommandLine(const std::string& pCmdLine);
  // A token starting with an indicator equals pSwitch (compared with the indicator when
  // pSwitch has one, else without), ignoring case.
  static bool FindSwitch(const std::string& pSwitch);
  static bool FindSwitch(const std::string& pSwitch, const std::vector<std::string>& pTokens);
  // The token after the first token from pStartPosition whose text after its first
  // character equals pSwitch (ignoring case), dequoted; "" when there is none, or when
  // pSkipSwitches is set and that token is a switch (not a number).
  static std::string FindParameterAfterSwitch(const std::string& pSwitch);
  static std::string FindParameterAfterSwitch(const std::string& pSwitch,
                                              const std::vector<std::string>& pTokens,
                                              int pStartPosition = 0, bool pSkipSwitches = false);
  static std::string FindPathAfterSwitch(const std::string& pSwitch);
  static std::string FindPathAfterSwitch(const std::string& pSwitch,
                                         const std::vector<std::string>& pTokens,
                                         int pStartPosition = 0);
  // "true"/"1" and "false"/"0", ignoring case.
  static bool FindBooleanValueAfterSwitch(const std::string& pSwitch, bool& pValue);
  static bool FindBooleanValueAfterSwitch(const std::string& pSwitch, bool& pValue,
                                          const std::vector<std::string>& pTokens);
  static bool FindIntegerValueAfterSwitch(const std::string& pSwitch, std::int64_t& pValue);
  static bool FindIntegerValueAfterSwitch(const std::string& pSwitch, std::int64_t& pValue,
                                          const std::vector<std::string>& pTokens);
  // False for ""; true when not starting with an indicator; else only for an integer
  // ("-5" is a value).
  static bool IsValue(const std::string& pParamValue);

  // The argument as a switch value: typographic quotes raise the critical error 160,
  // surrounding double quotes are removed.
  // pShown stands for the argument in the error message (a masked secret); empty: itself.
  static std::string DequoteValue(const std::string& pArgument, const std::string& pShown = "");

 private:
  ICommandLineItemPtr FindItem(const std::string& pArgument) const;
  std::ptrdiff_t FindItemIndex(const std::string& pSwitchName) const;
  bool IsIgnorable(const std::string& pArgument) const;
  bool IsSwitchIndicator(char pChar) const;
  bool ValueAvailable(const ICommandLineItemPtr& pItem, std::int32_t pIndex) const;
  std::string ParamValue(std::int32_t pIndex) const;
  void CollectChildren(std::int32_t& pIndex, const ICommandLineItemPtr& pParent);
  void DispatchOtherArgument(const std::string& pArgument, std::int32_t pPosition);
  void DispatchUnusedOptionalValues(const ICommandLineItemPtr& pItem);
  void FireItem(const ICommandLineItemPtr& pItem, bool pLate);
  void FireLate(const ICommandLineItemPtr& pItem);
  static void ResetItem(const ICommandLineItemPtr& pItem);
  std::int32_t FirePhase(TTimeMoment pMoment);

  TCommandLineEvent fOnInvalidParameter;
  TCommandLineParserCriticalExceptionEvent fOnCriticalException;
  TCommandLineEvent fOnFolderFound;
  TCommandLineEvent fOnFileFound;
  TItemIdListFoundEvent fOnItemIdListFound;
  TItemIdListParser fItemIdListParser;
  std::string fSwitchIndicators = "-/";
  std::vector<std::string> fParams;
  std::optional<TTimeMoment> fLastTimeMoment;
  std::vector<ICommandLineItemPtr> fList;
  std::vector<std::string> fParametersToIgnore;
};

}  // namespace qor::app
