/*
 * Builds one registered switch from its name, command, phases, value rule, parent flag, validator
 * and priority; the per-firing fields start at their defaults.
 */
#include "app/command_line_item.hpp"

#include "sysutils/exceptions.hpp"

namespace qor::app {

TCommandLineItem::TCommandLineItem(const std::string& pParameter, TParameterCommand pCommand,
                                   TTimeMoments pTimeMoments, TValueExpected pHasValue,
                                   bool pIsParent, TValidateEvent pValidate, bool pIsLowPriority)
    : fTimeMoments(pTimeMoments),
      fParameter(pParameter),
      fHasValue(pHasValue),
      fIsParent(pIsParent),
      fCommand(std::move(pCommand)),
      fValidate(std::move(pValidate)),
      fIsLowPriority(pIsLowPriority) {
  // An empty set would never fire in a phase walk, and Lowest, which late firing reads, is
  // meaningful only for a non-empty set.
  if (pTimeMoments.Empty())
    throw EInvalidArgumentValue("pTimeMoments", "[]",
                                " A registered parameter needs a moment it should be evaluated. "
                                "To ignore a parameter, use RegisterParametersToIgnore");
}

}  // namespace qor::app
