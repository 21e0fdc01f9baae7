#include "diagnostics/console_message_handler.hpp"

#include "diagnostics/console.hpp"

namespace qor::diagnostics {

void TConsoleMessageHandler::WriteMessage(const std::string& pMessage,
                                          const std::string& pExceptionText,
                                          TMessageLevel pMessageLevel,
                                          const std::string& pCategory) {
  std::string line = FormatLine(pMessage, pExceptionText, pMessageLevel, pCategory);
  if (pMessageLevel == TMessageLevel::mlError) {
    TConsole::WriteError(line);
  } else {
    // A line of its own, so that two messages never run together.
    TConsole::Write(line + "\r\n");
  }
}

}  // namespace qor::diagnostics
