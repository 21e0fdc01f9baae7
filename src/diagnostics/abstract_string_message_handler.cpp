/*
 * Turns messages into text lines. FormatLine reads the local clock once, formats the date and
 * time, and passes them with a copy of the current format to the static FormatLineAt, which fills
 * in the placeholders. The format has its own lock, separate from the level and category state.
 */
#include "diagnostics/abstract_string_message_handler.hpp"

#include <cstdio>

#include "platform/time_zone.hpp"
#include "sysutils/format_settings.hpp"
#include "sysutils/visible_text.hpp"

namespace qor::diagnostics {
namespace {

std::string replace_all(std::string pText, std::string_view pFrom, const std::string& pTo) {
  // The search resumes behind the inserted text, so a replacement that contains the placeholder is
  // not expanded again. Replacing "%X%" with "a%X%" in "%X%" yields "a%X%" instead of looping.
  for (std::size_t pos = pText.find(pFrom); pos != std::string::npos;
       pos = pText.find(pFrom, pos + pTo.size()))
    pText.replace(pos, pFrom.size(), pTo);
  return pText;
}

}  // namespace

std::string TAbstractStringMessageHandler::GetMessageFormat() const {
  std::lock_guard<std::mutex> guard(fFormatLock);
  return fMessageFormat;
}

void TAbstractStringMessageHandler::SetMessageFormat(const std::string& pMessageFormat) {
  std::lock_guard<std::mutex> guard(fFormatLock);
  fMessageFormat = pMessageFormat;
}

std::string TAbstractStringMessageHandler::FormatLine(const std::string& pMessage,
                                                      const std::string& pExceptionText,
                                                      TMessageLevel pMessageLevel,
                                                      const std::string& pCategory) const {
  // This is checked before the clock is read, so an exception-only line costs no time lookup.
  if (pMessage.empty()) return pExceptionText;
  // One reading of the clock for date and time.
  platform::TCivilTime now;
  // If the conversion fails, the code falls back to a default-constructed TCivilTime instead of
  // keeping partly filled fields.
  if (!platform::unix_to_local(platform::unix_now(), now)) now = platform::TCivilTime{};
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.fYear, now.fMonth, now.fDay);
  // The separator comes from the current format settings; with ":" the time reads "14:05:09".
  const std::string sep = sysutils::CurrentFormatSettings()->fTimeSeparator;
  char hour[8], minute[8], second[8];
  std::snprintf(hour, sizeof hour, "%02d", now.fHour);
  std::snprintf(minute, sizeof minute, "%02d", now.fMinute);
  std::snprintf(second, sizeof second, "%02d", now.fSecond);
  std::string time = std::string(hour) + sep + minute + sep + second;
  // GetMessageFormat copies the format under its lock, so a concurrent SetMessageFormat cannot
  // change it mid-line.
  return FormatLineAt(GetMessageFormat(), date, time, pMessage, pExceptionText, pMessageLevel,
                      pCategory);
}

std::string TAbstractStringMessageHandler::FormatLineAt(
    const std::string& pFormat, const std::string& pDate, const std::string& pTime,
    const std::string& pMessage, const std::string& pExceptionText, TMessageLevel pMessageLevel,
    const std::string& pCategory) {
  // The exception text comes back exactly as passed, without the format and without VisibleText.
  if (pMessage.empty()) return pExceptionText;
  // The message goes in last, so placeholders inside it stay as they are.
  std::string line = replace_all(pFormat, "%DATE%", pDate);
  line = replace_all(std::move(line), "%TIME%", pTime);
  line =
      replace_all(std::move(line), "%MESSAGELEVEL%", std::string(MessageLevelCode(pMessageLevel)));
  // A message's own CR LF stays; any other control character (from a file name) would
  // forge a line or drive the terminal.
  line = replace_all(std::move(line), "%CATEGORY%", sysutils::VisibleText(pCategory));
  line = replace_all(std::move(line), "%MESSAGE%", sysutils::VisibleText(pMessage, true));
  // The exception text is appended after the whole format, even when the format has no %MESSAGE%.
  if (!pExceptionText.empty()) line += " " + sysutils::VisibleText(pExceptionText, true);
  return line;
}

}  // namespace qor::diagnostics
