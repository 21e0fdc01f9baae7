/*
 * Holds the registered switches and fires them phase by phase over the argument array, from index
 * 1. FireMoment brings the phases up to the one asked for; each FirePhase walks the arguments left
 * to right, where a switch of that phase takes its value and, for a parent, the child switches
 * right after it, then is validated, run and reset, while other arguments go through
 * DispatchOtherArgument to the program's handlers. fLastTimeMoment, the latest fired phase, makes
 * a switch registered afterwards for an earlier phase fire at once through FireLate. Parser errors
 * are written, then passed to the critical-exception handler or rethrown.
 */
#include "app/command_line_parser.hpp"

#include <algorithm>

#include "app/application.hpp"
#include "app/web_folder_item_id_list.hpp"
#include "diagnostics/common_message_manager.hpp"
#include "filters/wildcard_matcher.hpp"
#include "platform/path_kind.hpp"
#include "sysutils/command_line.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::app {

using diagnostics::TCommonMessageManager;
using sysutils::SameText;

namespace {

constexpr std::int32_t kExitInvalidParameter = 87;
constexpr std::int32_t kExitBadArguments = 160;
// Appended to an ignorable name to form a second ignore-list key, which exists only when the
// argument after that switch is passed over too.
constexpr const char* kIgnorableValueSuffix = " %IGNORABLEVALUE%";

// Strips every leading '/' and nothing else: "//INCLUDE" gives "INCLUDE", while "-INCLUDE" keeps
// its '-'.
std::string strip_leading_slashes(const std::string& pName) {
  std::size_t k = 0;
  while (k < pName.size() && pName[k] == '/') ++k;
  return pName.substr(k);
}

// Typographic quotes: the cp1252 bytes 0x84/0x93/0x94, their C1 code points and the
// Unicode quotes they stand for („ “ ”).
bool is_typographic_quote(char32_t pCodePoint) {
  switch (pCodePoint) {
    case 0xDC84:
    case 0xDC93:
    case 0xDC94:  // stray cp1252 bytes
    case 0x84:
    case 0x93:
    case 0x94:
    case 0x201C:
    case 0x201D:
    case 0x201E:
      return true;
    default:
      return false;
  }
}

// Steps back from the end past continuation bytes (10xxxxxx) to a lead byte and decodes from
// there; its only caller passes non-empty text.
char32_t last_code_point(const std::string& pText) {
  std::size_t start = pText.size();
  // Step back over continuation bytes to the start of the last sequence.
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(pText[start]) & 0xC0) != 0x80) break;
  }
  std::size_t pos = start;
  char32_t cp = filters::TWildcardMatcher::NextCodePoint(pText, pos);
  // An incomplete tail decodes as stray bytes; its last byte decides.
  if (pos != pText.size()) {
    pos = pText.size() - 1;
    cp = filters::TWildcardMatcher::NextCodePoint(pText, pos);
  }
  return cp;
}

}  // namespace

IQorCommandLineParserPtr TQorCommandLineParser::GetInstance() {
  // A function-local static, so the parser is built and given the standard options once, on the
  // first call, with thread-safe initialization; every call returns the same pointer.
  static IQorCommandLineParserPtr sInstance = [] {
    auto parser = std::make_shared<TQorCommandLineParser>();
    parser->RegisterStandardOptions();
    return parser;
  }();
  return sInstance;
}

TQorCommandLineParser::TQorCommandLineParser() : fParams(sysutils::ProcessArguments()) {}

bool TQorCommandLineParser::IsSwitchIndicator(char pChar) const {
  return fSwitchIndicators.find(pChar) != std::string::npos;
}

std::ptrdiff_t TQorCommandLineParser::FindItemIndex(const std::string& pSwitchName) const {
  for (std::size_t k = 0; k < fList.size(); ++k)
    if (SameText(fList[k]->GetParameter(), pSwitchName)) return static_cast<std::ptrdiff_t>(k);
  return -1;
}

// Exactly one indicator character is removed before the case-insensitive lookup: "-include" finds
// INCLUDE, but "--include" looks for "-include".
ICommandLineItemPtr TQorCommandLineParser::FindItem(const std::string& pArgument) const {
  if (pArgument.empty() || !IsSwitchIndicator(pArgument[0])) return nullptr;
  const std::ptrdiff_t k = FindItemIndex(pArgument.substr(1));
  return k < 0 ? nullptr : fList[static_cast<std::size_t>(k)];
}

bool TQorCommandLineParser::IsIgnorable(const std::string& pArgument) const {
  if (pArgument.empty() || fParametersToIgnore.empty()) return false;
  // The first character is dropped whether or not it is an indicator, and the rest is folded like
  // the stored keys, so "-DebugMode" and "/DEBUGMODE" give the same key.
  const std::string key = filters::FoldText(std::string_view(pArgument).substr(1));
  return std::find(fParametersToIgnore.begin(), fParametersToIgnore.end(), key) !=
         fParametersToIgnore.end();
}

void TQorCommandLineParser::RegisterCmdLineSwitch(const std::string& pParameter,
                                                  TParameterCommand pCommand,
                                                  TTimeMoments pTimeMoments,
                                                  TValueExpected pHasValue, bool pIsParent,
                                                  TValidateEvent pValidate, bool pIsLowPriority) {
  const std::string name = strip_leading_slashes(pParameter);
  if (IsIgnorable("/" + name)) {
    TCommonMessageManager::WriteDebug("Parameter " + pParameter +
                                      " was already registered as an ignorable switch. "
                                      "It cannot be registered as a normal switch again.");
    return;
  }
  const std::ptrdiff_t existing = FindItemIndex(name);
  if (existing >= 0) {
    const bool existing_low = fList[static_cast<std::size_t>(existing)]->GetIsLowPriority();
    // A low-priority registration never replaces a normal one and is dropped without a message; a
    // normal one replaces a low-priority one silently; equal priorities replace with a debug note.
    // The replaced item is erased and the new one appended.
    if (pIsLowPriority && !existing_low) return;
    if (pIsLowPriority == existing_low)
      TCommonMessageManager::WriteDebug("Parameter " + pParameter +
                                        " was already registered with same priority. "
                                        "Will now register new handler!");
    fList.erase(fList.begin() + existing);
  }
  auto item = std::make_shared<TCommandLineItem>(name, std::move(pCommand), pTimeMoments, pHasValue,
                                                 pIsParent, std::move(pValidate), pIsLowPriority);
  fList.push_back(item);
  // Late firing: when the latest fired phase is at or after the item's earliest phase, each
  // occurrence fires now. Example: after tmCreate, a switch for {tmInitialize, tmShow} fires here
  // and again when tmShow is walked.
  if (fLastTimeMoment && *fLastTimeMoment >= pTimeMoments.Lowest()) FireLate(item);
}

void TQorCommandLineParser::RegisterCmdLineSwitch(const std::vector<std::string>& pParameters,
                                                  TParameterCommand pCommand,
                                                  TTimeMoments pTimeMoments,
                                                  TValueExpected pHasValue, bool pIsParent,
                                                  TValidateEvent pValidate, bool pIsLowPriority) {
  for (const auto& name : pParameters)
    RegisterCmdLineSwitch(name, pCommand, pTimeMoments, pHasValue, pIsParent, pValidate,
                          pIsLowPriority);
}

void TQorCommandLineParser::RegisterParametersToIgnore(const std::vector<std::string>& pParameters,
                                                       bool pAlsoIgnoreValues) {
  for (const auto& parameter : pParameters) {
    const std::string name = strip_leading_slashes(parameter);
    if (FindItemIndex(name) >= 0) {
      TCommonMessageManager::WriteDebug("Parameter " + parameter +
                                        " was already registered as a normal switch. "
                                        "It cannot be registered as an ignorable switch again.");
      return;
    }
    fParametersToIgnore.push_back(filters::FoldText(name));
    // DispatchOtherArgument builds this key from the argument before a value, so the value
    // following such a switch is passed over.
    if (pAlsoIgnoreValues)
      fParametersToIgnore.push_back(filters::FoldText(name + kIgnorableValueSuffix));
  }
}

void TQorCommandLineParser::SetParams(std::vector<std::string> pParams) {
  fParams = std::move(pParams);
  // Without a fired phase, no registration fires late and every phase walks the new arguments
  // again.
  fLastTimeMoment.reset();
}

void TQorCommandLineParser::SetOnParameterNotKnown(TCommandLineEvent pEvent) {
  fOnInvalidParameter = std::move(pEvent);
}
void TQorCommandLineParser::SetOnFileFound(TCommandLineEvent pEvent) {
  fOnFileFound = std::move(pEvent);
}
void TQorCommandLineParser::SetOnFolderFound(TCommandLineEvent pEvent) {
  fOnFolderFound = std::move(pEvent);
}
void TQorCommandLineParser::SetOnItemIdListFound(TItemIdListFoundEvent pEvent) {
  fOnItemIdListFound = std::move(pEvent);
}
void TQorCommandLineParser::SetSwitchIndicators(const std::string& pIndicators) {
  fSwitchIndicators = pIndicators;
}
void TQorCommandLineParser::SetOnCriticalException(
    TCommandLineParserCriticalExceptionEvent pEvent) {
  fOnCriticalException = std::move(pEvent);
}
void TQorCommandLineParser::SetItemIdListParser(TItemIdListParser pParser) {
  fItemIdListParser = std::move(pParser);
}

bool TQorCommandLineParser::IsTimeMomentUsed(TTimeMoment pMoment) const {
  return std::any_of(fList.begin(), fList.end(), [pMoment](const ICommandLineItemPtr& item) {
    return item->GetTimeMoments().Contains(pMoment);
  });
}

bool TQorCommandLineParser::ValueAvailable(const ICommandLineItemPtr& pItem,
                                           std::int32_t pIndex) const {
  // veNo never takes a value and never fails. Otherwise the argument must exist and be neither a
  // registered switch nor ignorable, so an unregistered "-x" counts as a value; only veYes turns
  // its absence into an error.
  if (pItem->GetHasValue() == veNo) return false;
  const bool available = pIndex >= 0 && static_cast<std::size_t>(pIndex) < fParams.size() &&
                         !FindItem(fParams[static_cast<std::size_t>(pIndex)]) &&
                         !IsIgnorable(fParams[static_cast<std::size_t>(pIndex)]);
  if (!available && pItem->GetHasValue() == veYes)
    throw ECommandLineParserCriticalException("Mandatory value missing", kExitBadArguments);
  return available;
}

std::string TQorCommandLineParser::DequoteValue(const std::string& pArgument,
                                                const std::string& pShown) {
  if (!pArgument.empty()) {
    std::size_t pos = 0;
    const char32_t first = filters::TWildcardMatcher::NextCodePoint(pArgument, pos);
    if (is_typographic_quote(first) && is_typographic_quote(last_code_point(pArgument)))
      throw ECommandLineParserCriticalException(
          "Unsupported quotation marks: " + (pShown.empty() ? pArgument : pShown),
          kExitBadArguments);
  }
  // Needs at least three characters, so a bare pair of double quotes stays as it is; a quoted "a
  // b" loses one outer pair only.
  if (pArgument.size() >= 3 && pArgument.front() == '"' && pArgument.back() == '"')
    return pArgument.substr(1, pArgument.size() - 2);
  return pArgument;
}

std::string TQorCommandLineParser::ParamValue(std::int32_t pIndex) const {
  if (pIndex < 0 || static_cast<std::size_t>(pIndex) >= fParams.size()) return "";
  const auto index = static_cast<std::size_t>(pIndex);
  return DequoteValue(fParams[index], sysutils::ShownArgument(fParams, index));
}

void TQorCommandLineParser::CollectChildren(std::int32_t& pIndex,
                                            const ICommandLineItemPtr& pParent) {
  // Takes the run of registered child switches right after the parent; it stops at a non-switch or
  // another parent, leaving pIndex at the first argument not consumed.
  while (static_cast<std::size_t>(pIndex) < fParams.size()) {
    ICommandLineItemPtr child = FindItem(fParams[static_cast<std::size_t>(pIndex)]);
    if (!child || child->GetIsParent()) break;
    // The same child twice in one firing: each occurrence keeps its own value.
    if (child->GetPosition() != -1)
      child = std::make_shared<TCommandLineItem>(child->GetParameter(), child->GetCommand(),
                                                 child->GetTimeMoments(), child->GetHasValue(),
                                                 child->GetIsParent(), TValidateEvent{}, false);
    // Example: "/A /C v /C w" with parent A taking no value and veYes child C gives the registered
    // C position 2 and value v, a copy position 4 and value w, and pIndex 6.
    child->SetPosition(pIndex);
    ++pIndex;
    if (ValueAvailable(child, pIndex)) {
      child->SetValue(ParamValue(pIndex));
      // An empty value argument is not consumed; FindItem rejects it, which ends the child run,
      // and the phase walk then dispatches it as an ordinary argument.
      if (!child->GetValue().empty()) ++pIndex;
    }
    pParent->AddChild(child);
  }
}

void TQorCommandLineParser::DispatchOtherArgument(const std::string& pArgument,
                                                  std::int32_t pPosition) {
  auto is_qor_switch = [this](const std::string& pText) {
    return pText.size() >= 5 && IsSwitchIndicator(pText[0]) && pText.compare(1, 4, "QOR_") == 0;
  };
  // The argument before this one, read from index 1 on since index 0 is the program path; for an
  // unused optional value, at switch position + 1, it is the switch itself.
  const std::string previous =
      pPosition >= 2 && static_cast<std::size_t>(pPosition) <= fParams.size()
          ? fParams[static_cast<std::size_t>(pPosition - 1)]
          : std::string();
  if (IsIgnorable(pArgument) || is_qor_switch(pArgument) ||
      (!previous.empty() && IsIgnorable(previous + kIgnorableValueSuffix) &&
       sysutils::IsOptionalSwitchValue(pArgument)) ||
      (is_qor_switch(previous) && IsValue(pArgument)))
    return;

  platform::TPathKind kind = (fOnFolderFound || fOnFileFound) ? platform::path_kind(pArgument)
                                                              : platform::TPathKind::pkMissing;
  // A wildcard root ("dir/*.txt", "dir/d*r/sub"): the walk filters it, so it is listed as a
  // folder when the part before its first wildcard component is an existing folder.
  if (kind == platform::TPathKind::pkMissing && fOnFolderFound) {
    const std::size_t wildcard = pArgument.find_first_of("*?");
    // "/?" or "-?" look like switches, not like a folder with a wildcard below it.
    const bool switch_like =
        IsSwitchIndicator(pArgument[0]) && pArgument.find('/', 1) == std::string::npos;
    // A WebDAV root with a wildcard is no local path.
    if (wildcard != std::string::npos && !switch_like && !IsWebFolderArgument(pArgument)) {
      const std::size_t slash = pArgument.rfind('/', wildcard);
      const std::string folder = slash == std::string::npos ? "." : pArgument.substr(0, slash + 1);
      if (platform::path_kind(folder) == platform::TPathKind::pkFolder)
        kind = platform::TPathKind::pkFolder;
    }
  }
  // Folder comes before file before item list; once an item-list handler is set, only text that
  // neither the program's parser nor the WebDAV parser turns into a list reaches the
  // unknown-parameter handler.
  if (fOnFolderFound && kind == platform::TPathKind::pkFolder) {
    fOnFolderFound(pArgument, pPosition);
  } else if (fOnFileFound && kind == platform::TPathKind::pkFile) {
    fOnFileFound(pArgument, pPosition);
  } else if (fOnItemIdListFound) {
    IQorItemIdListPtr list = fItemIdListParser ? fItemIdListParser(pArgument) : nullptr;
    if (!list) list = ParseWebFolderArgument(pArgument);  // WebDAV roots, as the shell parses them
    if (!list) {
      if (fOnInvalidParameter) fOnInvalidParameter(pArgument, pPosition);
    } else {
      fOnItemIdListFound(pArgument, pPosition, list);
    }
  } else if (fOnInvalidParameter) {
    fOnInvalidParameter(pArgument, pPosition);
  }
}

// A veOptional value that its command marked unused via SetWasOptionalValueUsed(false) is
// dispatched as an ordinary argument at the index after its switch, for the parent and each
// collected child.
void TQorCommandLineParser::DispatchUnusedOptionalValues(const ICommandLineItemPtr& pItem) {
  auto dispatch = [this](const ICommandLineItemPtr& pCurrent) {
    if (pCurrent->GetHasValue() == veOptional && !pCurrent->GetValue().empty() &&
        !pCurrent->GetWasOptionalValueUsed())
      DispatchOtherArgument(pCurrent->GetValue(), pCurrent->GetPosition() + 1);
  };
  dispatch(pItem);
  // A copy: a handler may register switches, but children are only read here.
  const std::vector<ICommandLineItemPtr> children = pItem->GetChildren();
  for (const auto& child : children) dispatch(child);
}

// Clears only per-firing state, keeping name, command and phases. A parent's children are reset,
// then its list emptied, which drops the copies CollectChildren made for repeats.
void TQorCommandLineParser::ResetItem(const ICommandLineItemPtr& pItem) {
  auto reset = [](const ICommandLineItemPtr& pCurrent) {
    pCurrent->SetValue("");
    pCurrent->SetPosition(-1);
    pCurrent->SetWasOptionalValueUsed(true);
  };
  reset(pItem);
  if (pItem->GetIsParent()) {
    for (const auto& child : pItem->GetChildren()) reset(child);
    pItem->SetChildren({});
  }
}

void TQorCommandLineParser::FireItem(const ICommandLineItemPtr& pItem, bool pLate) {
  // A child reaches here only when no parent collected it: found alone in the phase walk, or fired
  // late, where children are never collected.
  if (!pItem->GetIsParent()) {
    if (pLate)
      throw ECommandLineParserCriticalException(
          "Child-switches are not allowed in TimeMoment tmInitialize", kExitInvalidParameter);
    throw ECommandLineParserCriticalException(
        "Child-switch without parent detected: " + pItem->GetParameter(), kExitInvalidParameter);
  }
  if (pItem->GetValidate() && !pItem->GetValidate()(pItem))
    throw ECommandLineParserCriticalException(
        "Commandline arguments invalid for parameter:\"" + pItem->GetParameter() + "\"",
        kExitBadArguments);
  if (pItem->GetCommand()) pItem->GetCommand()(pItem);
  DispatchUnusedOptionalValues(pItem);
}

void TQorCommandLineParser::FireLate(const ICommandLineItemPtr& pItem) {
  // Only this item fires, at every matching occurrence from index 1; the value after an occurrence
  // is read but not stepped over, and no children are collected.
  for (std::size_t i = 1; i < fParams.size(); ++i) {
    const std::string& argument = fParams[i];
    if (argument.empty() || !IsSwitchIndicator(argument[0]) ||
        !SameText(std::string_view(argument).substr(1), pItem->GetParameter()))
      continue;
    try {
      const auto position = static_cast<std::int32_t>(i);
      pItem->SetPosition(position);
      if (ValueAvailable(pItem, position + 1)) pItem->SetValue(ParamValue(position + 1));
      FireItem(pItem, true);
    } catch (const ECommandLineParserException& e) {
      TCommonMessageManager::WriteError(e.message());
      if (auto critical = dynamic_cast<const ECommandLineParserCriticalException*>(&e))
        TApplication::SetExitCode(critical->exit_code());
    } catch (...) {
      ResetItem(pItem);
      throw;
    }
    ResetItem(pItem);
  }
}

std::int32_t TQorCommandLineParser::FireMoment(TTimeMoment pMoment) {
  // Skipped earlier phases fire first, recursively: with nothing fired, FireMoment(tmShow) walks
  // the arguments for tmInitialize, tmCreate and tmShow in turn; a non-zero result stops the
  // chain. A phase at or before the latest fired one returns 0 without a walk.
  if (pMoment != tmInitialize &&
      (!fLastTimeMoment || static_cast<int>(*fLastTimeMoment) < static_cast<int>(pMoment) - 1)) {
    const std::int32_t result = FireMoment(static_cast<TTimeMoment>(pMoment - 1));
    if (result != 0) return result;
  }
  if (fLastTimeMoment && pMoment <= *fLastTimeMoment) return 0;
  return FirePhase(pMoment);
}

std::int32_t TQorCommandLineParser::FirePhase(TTimeMoment pMoment) {
  // Set before the walk, so a switch a command registers during this phase fires late at once when
  // its earliest phase is this one or earlier.
  fLastTimeMoment = pMoment;
  std::int32_t i = 1;
  while (static_cast<std::size_t>(i) < fParams.size()) {
    ICommandLineItemPtr item;
    try {
      const std::string argument = fParams[static_cast<std::size_t>(i)];
      item = FindItem(argument);
      if (!item) {
        DispatchOtherArgument(argument, i);
        ++i;
        continue;
      }
      item->SetPosition(i);
      std::int32_t next = i + 1;
      if (item->GetTimeMoments().Contains(pMoment)) {
        if (ValueAvailable(item, next)) {
          item->SetValue(ParamValue(next));
          if (!item->GetValue().empty()) ++next;
        }
        // Children are collected only for a switch of this phase. After an out-of-phase parent
        // they are walked as top-level arguments, and one whose phases include this one fails as a
        // child without parent.
        if (item->GetIsParent()) CollectChildren(next, item);
        FireItem(item, false);
      } else if (ValueAvailable(item, next)) {
        ++next;
      }
      i = next;
      ResetItem(item);
    } catch (const ECommandLineParserException& e) {
      if (item) ResetItem(item);
      TCommonMessageManager::WriteError(e.message());
      if (auto critical = dynamic_cast<const ECommandLineParserCriticalException*>(&e)) {
        if (!fOnCriticalException) throw;
        bool handled = false;
        fOnCriticalException(item, e.message(), critical->exit_code(), handled);
        // Terminated is read only here, after the handler, so calling Terminate there ends the
        // phase with this exit code.
        if (TApplication::Terminated()) return critical->exit_code();
        if (!handled) throw;
      }
      // Handled and non-critical errors advance one argument only, so the failed switch's value
      // and children are walked next as ordinary arguments: a failed validation of "/X v" moves on
      // to dispatch "v".
      ++i;
    } catch (...) {
      // Other errors end the phase; the switch is still left clean for a later firing.
      if (item) ResetItem(item);
      throw;
    }
  }
  // Reached only after a complete walk, so the unknown-parameter handler serves a single pass; a
  // pass left through an error or Terminate keeps it.
  fOnInvalidParameter = nullptr;
  return 0;
}

}  // namespace qor::app
