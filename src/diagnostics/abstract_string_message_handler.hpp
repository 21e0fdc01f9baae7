#pragma once
// A handler that emits text lines in a message format with placeholders.
#include <string>

#include "diagnostics/abstract_message_handler.hpp"

namespace qor::diagnostics {

inline constexpr const char* kDefaultMessageFormat =
    "%DATE%T%TIME% -- %MESSAGELEVEL% [%CATEGORY%] %MESSAGE%";

class TAbstractStringMessageHandler : public TAbstractMessageHandler,
                                      public virtual IStringMessageHandler {
 public:
  std::string GetMessageFormat() const override;
  void SetMessageFormat(const std::string& pMessageFormat) override;

  // The line for a message: the bare exception text when pMessage is empty; else the format
  // with %DATE%, %TIME%, %MESSAGELEVEL%, %CATEGORY% and %MESSAGE% replaced (in this order),
  // plus a blank and the exception text when there is one.
  std::string FormatLine(const std::string& pMessage, const std::string& pExceptionText,
                         TMessageLevel pMessageLevel, const std::string& pCategory) const;

  // FormatLine with a given local date ("2024-03-07") and time ("14:05:09").
  static std::string FormatLineAt(const std::string& pFormat, const std::string& pDate,
                                  const std::string& pTime, const std::string& pMessage,
                                  const std::string& pExceptionText, TMessageLevel pMessageLevel,
                                  const std::string& pCategory);

 private:
  mutable std::mutex fFormatLock;
  std::string fMessageFormat = kDefaultMessageFormat;
};

}  // namespace qor::diagnostics
