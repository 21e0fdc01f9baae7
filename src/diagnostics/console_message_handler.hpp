#pragma once
// Writes messages to the console: errors to standard error, other levels to standard output.
#include "diagnostics/abstract_string_message_handler.hpp"

namespace qor::diagnostics {

class TConsoleMessageHandler : public TAbstractStringMessageHandler,
                               public virtual IConsoleMessageHandler {
 protected:
  void WriteMessage(const std::string& pMessage, const std::string& pExceptionText,
                    TMessageLevel pMessageLevel, const std::string& pCategory) override;
};

}  // namespace qor::diagnostics
