// The parser's class functions that read a command line directly, independent of any
// registration (the console and debug units read their switches this way too).
#include <charconv>

#include "app/command_line_parser.hpp"
#include "sysutils/command_line.hpp"

namespace qor::app {

using sysutils::SameText;

namespace {

// True only when from_chars reads the whole text as a 64-bit integer after an optional leading
// '+'. For example, -5 and +7 pass. A lone +, 12a and a value beyond the int64 range fail, because
// the range case reports an error code.
bool is_integer(std::string_view pText) {
  if (pText.empty()) return false;
  std::int64_t value = 0;
  const char* first = pText.data();
  const char* last = pText.data() + pText.size();
  // from_chars accepts a '-' sign but not a '+', so a plus is stepped over here. The empty check
  // above keeps this dereference in range.
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

// Strips one pair of enclosing quotes only when the text both starts and ends with a quote. For
// example, "a b" gives a b, a lone quote is returned as it is, and quotes inside are kept.
std::string dequote(const std::string& pText) {
  if (pText.size() >= 2 && pText.front() == '"' && pText.back() == '"')
    return pText.substr(1, pText.size() - 2);
  return pText;
}

}  // namespace

bool TQorCommandLineParser::StartsWithSwitchIndicator(const std::string& pSwitch) {
  return !pSwitch.empty() && (pSwitch[0] == '-' || pSwitch[0] == '/');
}

// Drops at most one '-' and then at most one '/', in that order. So -/X and /X both give X, but
// /-X gives -X and --X gives -X.
std::string TQorCommandLineParser::RemoveSwitchIndicator(const std::string& pSwitch) {
  std::string_view rest = pSwitch;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  return std::string(rest);
}

// Splits on spaces and tabs outside double quotes, and keeps the quotes in the token so callers
// can dequote later. For example, a "b c" d gives a, "b c" and d. Runs of blanks give no empty
// tokens, a bare pair of quotes becomes a token of its own, and an unclosed quote runs to the end
// of the text.
std::vector<std::string> TQorCommandLineParser::SplitCommandLine(const std::string& pCmdLine) {
  std::vector<std::string> tokens;
  std::string current;
  bool in_quotes = false, has_token = false;
  for (char c : pCmdLine) {
    if (c == '"') {
      in_quotes = !in_quotes;
      current += c;
      has_token = true;
    } else if ((c == ' ' || c == '\t') && !in_quotes) {
      // current is cleared after the move because a moved-from string has no specified content.
      if (has_token) tokens.push_back(std::move(current));
      current.clear();
      has_token = false;
    } else {
      current += c;
      has_token = true;
    }
  }
  // The last token has no trailing blank to push it, so it is added here.
  if (has_token) tokens.push_back(std::move(current));
  return tokens;
}

bool TQorCommandLineParser::FindSwitch(const std::string& pSwitch) {
  return FindSwitch(pSwitch, sysutils::ProcessArguments());
}

bool TQorCommandLineParser::FindSwitch(const std::string& pSwitch,
                                       const std::vector<std::string>& pTokens) {
  // A name given with its indicator must equal the whole token, so /X does not find -X. A bare
  // name is compared with the token minus its first character, so X finds both /X and -X.
  const bool with_indicator = StartsWithSwitchIndicator(pSwitch);
  // Index 0 is never examined, and only tokens that start with '-' or '/' are compared.
  for (std::size_t k = 1; k < pTokens.size(); ++k) {
    const std::string& token = pTokens[k];
    if (!StartsWithSwitchIndicator(token)) continue;
    if (with_indicator ? SameText(token, pSwitch)
                       : SameText(std::string_view(token).substr(1), pSwitch))
      return true;
  }
  return false;
}

std::string TQorCommandLineParser::FindParameterAfterSwitch(const std::string& pSwitch) {
  return FindParameterAfterSwitch(pSwitch, sysutils::ProcessArguments());
}

std::string TQorCommandLineParser::FindParameterAfterSwitch(const std::string& pSwitch,
                                                            const std::vector<std::string>& pTokens,
                                                            int pStartPosition,
                                                            bool pSkipSwitches) {
  // A negative start is treated as 0, so unlike FindSwitch this search can include index 0.
  for (std::size_t k = pStartPosition < 0 ? 0 : static_cast<std::size_t>(pStartPosition);
       k < pTokens.size(); ++k) {
    const std::string& token = pTokens[k];
    // The first character of every non-empty token is dropped before SameText, so pSwitch is meant
    // without its indicator. Only the first match counts, even when it then yields an empty
    // result.
    if (token.empty() || !SameText(std::string_view(token).substr(1), pSwitch)) continue;
    // A switch in last place has no value.
    if (k + 1 >= pTokens.size()) return "";
    const std::string& next = pTokens[k + 1];
    // With pSkipSwitches a following switch means there is no value, but a signed number such as
    // -5 is still taken as one.
    if (pSkipSwitches && StartsWithSwitchIndicator(next) && !is_integer(next)) return "";
    // Example: the tokens /PATH and "C:\a b" yield C:\a b.
    return dequote(next);
  }
  return "";
}

std::string TQorCommandLineParser::FindPathAfterSwitch(const std::string& pSwitch) {
  return FindPathAfterSwitch(pSwitch, sysutils::ProcessArguments());
}

std::string TQorCommandLineParser::FindPathAfterSwitch(const std::string& pSwitch,
                                                       const std::vector<std::string>& pTokens,
                                                       int pStartPosition) {
  return FindParameterAfterSwitch(pSwitch, pTokens, pStartPosition, true);
}

bool TQorCommandLineParser::FindBooleanValueAfterSwitch(const std::string& pSwitch, bool& pValue) {
  return FindBooleanValueAfterSwitch(pSwitch, pValue, sysutils::ProcessArguments());
}

bool TQorCommandLineParser::FindBooleanValueAfterSwitch(const std::string& pSwitch, bool& pValue,
                                                        const std::vector<std::string>& pTokens) {
  // Any text other than true, false, 1 or 0, including a missing switch, returns false and leaves
  // pValue unchanged. The words are compared through SameText, while the digits must match
  // exactly.
  const std::string text = FindParameterAfterSwitch(pSwitch, pTokens);
  if (SameText(text, "true") || text == "1") {
    pValue = true;
    return true;
  }
  if (SameText(text, "false") || text == "0") {
    pValue = false;
    return true;
  }
  return false;
}

bool TQorCommandLineParser::FindIntegerValueAfterSwitch(const std::string& pSwitch,
                                                        std::int64_t& pValue) {
  return FindIntegerValueAfterSwitch(pSwitch, pValue, sysutils::ProcessArguments());
}

bool TQorCommandLineParser::FindIntegerValueAfterSwitch(const std::string& pSwitch,
                                                        std::int64_t& pValue,
                                                        const std::vector<std::string>& pTokens) {
  const std::string text = FindParameterAfterSwitch(pSwitch, pTokens);
  if (!is_integer(text)) return false;
  // text[0] is in range because is_integer rejects empty text. The '+' is skipped again since
  // from_chars refuses it, and the parse result needs no check because is_integer already proved
  // it. Example: +12 stores 12.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  std::from_chars(first, text.data() + text.size(), pValue);
  return true;
}

// Tells a value from a switch. Empty text is no value, and text without a leading '-' or '/' is
// one. A leading indicator is allowed only for an integer, so -3 is a value while /x and a lone -
// are not.
bool TQorCommandLineParser::IsValue(const std::string& pParamValue) {
  if (pParamValue.empty()) return false;
  if (!StartsWithSwitchIndicator(pParamValue)) return true;
  return is_integer(pParamValue);
}

}  // namespace qor::app
