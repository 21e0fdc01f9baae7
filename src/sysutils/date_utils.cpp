#include "sysutils/date_utils.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "sysutils/exceptions.hpp"
#include "platform/time_zone.hpp"
#include "sysutils/date_time_format.hpp"
#include "sysutils/debug_mode.hpp"

namespace qor::sysutils {

namespace detail {
extern std::atomic<unsigned> g_format_settings_generation;
}  // namespace detail

namespace {

constexpr std::uint64_t kTicksPerMs = 10000;
// Days from 1601-01-01 to 1899-12-30.
constexpr double kFileTimeEpochDays = 109205.0;
constexpr const char* kIsoDateTimeFormat = "yyyy-MM-dd\"T\"hh:mm:ss";

std::string replace_all(std::string pText, const std::string& pFrom, const std::string& pTo) {
  if (pFrom.empty()) return pText;
  for (std::size_t pos = pText.find(pFrom); pos != std::string::npos;
       pos = pText.find(pFrom, pos + pTo.size()))
    pText.replace(pos, pFrom.size(), pTo);
  return pText;
}

std::string replace_all_nocase(std::string pText, const std::string& pFrom,
                               const std::string& pTo) {
  if (pFrom.empty()) return pText;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  std::string::size_type pos = 0;
  while (pos + pFrom.size() <= pText.size()) {
    bool match = true;
    for (std::size_t i = 0; i < pFrom.size() && match; ++i)
      match = lower(pText[pos + i]) == lower(pFrom[i]);
    if (match) {
      pText.replace(pos, pFrom.size(), pTo);
      pos += pTo.size();
    } else {
      ++pos;
    }
  }
  return pText;
}

std::string replace_first(std::string pText, const std::string& pFrom, const std::string& pTo) {
  std::size_t pos = pText.find(pFrom);
  if (pos != std::string::npos) pText.replace(pos, pFrom.size(), pTo);
  return pText;
}

std::string number_text(double pValue) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", pValue);
  return replace_all(buf, ",", ".");
}

// "+01:00" for a UTC offset in seconds.
std::string offset_text(int pOffsetSeconds) {
  char buf[16];
  int minutes = std::abs(pOffsetSeconds) / 60;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", pOffsetSeconds < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return buf;
}

platform::TCivilTime civil_of(const TDecodedDateTime& pDecoded) {
  platform::TCivilTime civil;
  civil.fYear = pDecoded.fYear;
  civil.fMonth = pDecoded.fMonth;
  civil.fDay = pDecoded.fDay;
  civil.fHour = pDecoded.fHour;
  civil.fMinute = pDecoded.fMinute;
  civil.fSecond = pDecoded.fSecond;
  return civil;
}

std::string iso_tzd_text(TDateTime pDateTime) {
  TDecodedDateTime decoded;
  if (!DecodeDateTimeValue(pDateTime, decoded)) throw EConvertError("Invalid date-time");
  platform::TCivilTime local;
  if (!platform::unix_to_local(platform::local_to_unix(civil_of(decoded)), local))
    local.fUtcOffsetSeconds = 0;
  return FormatDateTimeWith("yyyy-MM-dd\"T\"hh:mm:ss.zzz", pDateTime,
                            TDateUtils::GetISOFormatSettings()) +
         offset_text(local.fUtcOffsetSeconds);
}

}  // namespace

// --- TDateUtils ---------------------------------------------------------------------------

std::string TDateUtils::GetShortDateFormat() {
  static std::mutex lock;
  static std::string cached;
  static unsigned cached_generation = ~0U;
  std::lock_guard<std::mutex> guard(lock);
  // Recomputed after SHORTDATEFORMAT changed the settings.
  unsigned generation = detail::g_format_settings_generation.load();
  if (generation != cached_generation) {
    auto settings = CurrentFormatSettings();
    cached = replace_all(
        replace_all_nocase(settings->fShortDateFormat, "/", settings->fDateSeparator), "m", "M");
    cached_generation = generation;
  }
  return cached;
}

std::string TDateUtils::GetDateFormat(TDateFormat pDateFormat) {
  switch (pDateFormat) {
    case TDateFormat::dfDate:
      return GetShortDateFormat();
    case TDateFormat::dfDateTimeShort:
      return GetShortDateFormat() + " " + GetDateFormat(TDateFormat::dfTimeShort);
    case TDateFormat::dfDateTimeLong:
      return GetShortDateFormat() + " " + GetDateFormat(TDateFormat::dfTimeLong);
    case TDateFormat::dfDateTimeISO:
      return kIsoDateTimeFormat;
    case TDateFormat::dfDateTimeISOTZD:
      return "yyyy-MM-dd\"T\"hh:mm:ss.sTZD";
    case TDateFormat::dfTimeShort:
      return replace_all(CurrentFormatSettings()->fShortTimeFormat, "tt", "AMPM");
    case TDateFormat::dfTimeLong:
      return replace_all(CurrentFormatSettings()->fLongTimeFormat, "tt", "AMPM");
    case TDateFormat::dfDateISO:
      return "yyyy-MM-dd";
  }
  throw EUnknownEnumException("Unknown TDateFormat value " +
                              std::to_string(static_cast<int>(pDateFormat)));
}

TFormatSettings TDateUtils::GetISOFormatSettings() {
  TFormatSettings settings = *CurrentFormatSettings();
  settings.fDateSeparator = "-";
  settings.fTimeSeparator = ":";
  settings.fShortDateFormat = settings.fLongDateFormat = "yyyy-MM-dd";
  settings.fShortTimeFormat = settings.fLongTimeFormat = "hh:mm:ss";
  return settings;
}

std::string TDateUtils::IsoFormatToFormatString(const std::string& pIsoFormat) {
  std::string result = replace_all_nocase(pIsoFormat, CurrentFormatSettings()->fDateSeparator, "/");
  result = replace_all(result, "m", "n");
  result = replace_all(result, "M", "m");
  result = replace_first(result, "tt", "am/pm");
  return replace_first(result, "t", "ap");
}

std::string TDateUtils::GetPrefixByDateTime(TDateTime pDateTime) {
  return FormatDateTime("yyyy-MM-dd_hh-nn-ss", pDateTime);
}

int TDateUtils::Compare(TDateTime pDateTime1, TDateTime pDateTime2, double pResolution) {
  double difference = pDateTime1 - pDateTime2;
  double scale = std::fmax(1.0, std::fmax(std::fabs(pDateTime1), std::fabs(pDateTime2)));
  if (std::fabs(difference) < pResolution || std::fabs(difference) <= 1e-12 * scale) return 0;
  return difference < 0 ? -1 : 1;
}

std::string TDateUtils::FormatDateTime(const std::string& pFormat, TDateTime pDateTime) {
  return FormatDateTimeWith(pFormat, pDateTime, *CurrentFormatSettings());
}

std::string TDateUtils::FormatDateTime(const std::string& pFormat, TDateTime pDateTime,
                                       const TFormatSettings& pSettings) {
  return FormatDateTimeWith(pFormat, pDateTime, pSettings);
}

bool TDateUtils::IsValidDateTime(TDateTime pDateTime) {
  return !std::isnan(pDateTime) && pDateTime != 0 && pDateTime > kUnixEpochDateTime;
}

std::string TDateUtils::DateTimeToString(TDateTime pDateTime, bool pWithTime,
                                         bool pCatchInvalidOpError) {
  if (!IsValidDateTime(pDateTime)) return "";
  auto settings = CurrentFormatSettings();
  std::string format = settings->fShortDateFormat;
  if (pWithTime) format += " " + settings->fShortTimeFormat;
  try {
    return FormatDateTimeWith(format, pDateTime, *settings);
  } catch (const EConvertError& e) {
    if (pCatchInvalidOpError) return "";
    throw EInvalidArgumentValue("pDateTime", number_text(pDateTime), ". " + e.message());
  }
}

std::string TDateUtils::DateTimeToString(TDateTime pDateTime, TDateFormat pDateTimeFormat,
                                         bool pCatchInvalidOpError) {
  if (!IsValidDateTime(pDateTime)) return "";
  try {
    switch (pDateTimeFormat) {
      case TDateFormat::dfDateTimeISOTZD:
        return iso_tzd_text(pDateTime);
      case TDateFormat::dfDateTimeISO:
        return FormatDateTimeWith(kIsoDateTimeFormat, pDateTime, GetISOFormatSettings());
      default:
        return FormatDateTimeWith(GetDateFormat(pDateTimeFormat), pDateTime,
                                  *CurrentFormatSettings());
    }
  } catch (const EConvertError& e) {
    if (pCatchInvalidOpError) return "";
    throw EInvalidArgumentValue("pDateTime", number_text(pDateTime), ". " + e.message());
  }
}

std::string TDateUtils::ToSQLString(TDateTime pDateTime) { return number_text(pDateTime); }

TDateTime TDateUtils::EncodeDateTime(int pYear, int pMonth, int pDay, int pHour, int pMinute,
                                     int pSecond, int pMillisecond) {
  return EncodeDateTimeValue(pYear, pMonth, pDay, pHour, pMinute, pSecond, pMillisecond);
}

// --- TUTCDateTime -------------------------------------------------------------------------

TUTCDateTime TUTCDateTime::FromLocal(TDateTime pLocal) {
  if (pLocal == 0) return TUTCDateTime{0};
  return ToUTCDateTime(LocalDateTimeToFileTime(pLocal));
}

TUTCDateTime TUTCDateTime::Now() { return ToUTCDateTime(FileTimeNow()); }

// --- file times ---------------------------------------------------------------------------

TDateTime FileTimeToLocalDateTime(TQorFileTime pFileTime) {
  if (pFileTime.IsEmpty()) return 0;
  platform::TCivilTime local;
  if (!platform::unix_to_local(pFileTime.ToUnixSeconds(), local) || local.fYear < 1 ||
      local.fYear > 9999) {
    if (DebugModeEnabled())
      throw EConvertError(
          "EConvertError in TQorFileTime.Implicit(TQorFileTime): TDateTime. pSource = \"" +
          std::to_string(static_cast<std::int64_t>(pFileTime.fValue)) + "\"");
    return 0;
  }
  return EncodeDateTimeValue(local.fYear, local.fMonth, local.fDay, local.fHour, local.fMinute,
                             local.fSecond,
                             static_cast<int>(pFileTime.SubSecondTicks() / kTicksPerMs));
}

TQorFileTime LocalDateTimeToFileTime(TDateTime pLocal) {
  TDecodedDateTime decoded;
  if (pLocal == 0 || !DecodeDateTimeValue(pLocal, decoded)) return TQorFileTime{};
  std::int64_t seconds = platform::local_to_unix(civil_of(decoded));
  if (seconds < -TQorFileTime::kUnixEpochSeconds) return TQorFileTime{};
  TQorFileTime result = TQorFileTime::FromUnix(seconds);
  result.fValue += static_cast<std::uint64_t>(decoded.fMillisecond) * kTicksPerMs;
  return result;
}

TUTCDateTime ToUTCDateTime(TQorFileTime pFileTime) {
  if (pFileTime.IsEmpty()) return TUTCDateTime{0};
  std::uint64_t ms = pFileTime.fValue / kTicksPerMs;
  double days = static_cast<double>(ms / 86400000) - kFileTimeEpochDays;
  if (days >= 2958466.0) return TUTCDateTime{0};
  double time = static_cast<double>(ms % 86400000) / 86400000.0;
  return TUTCDateTime{days >= 0 ? days + time : days - time};
}

TQorFileTime UTCDateTimeToFileTime(TUTCDateTime pUtc) {
  TDecodedDateTime decoded;
  if (pUtc.fValue == 0 || !DecodeDateTimeValue(pUtc.fValue, decoded)) return TQorFileTime{};
  std::int64_t days = DaysFromCivil(decoded.fYear, static_cast<unsigned>(decoded.fMonth),
                                    static_cast<unsigned>(decoded.fDay));
  std::int64_t seconds =
      days * 86400 + decoded.fHour * 3600 + decoded.fMinute * 60 + decoded.fSecond;
  if (seconds < -TQorFileTime::kUnixEpochSeconds) return TQorFileTime{};
  TQorFileTime result = TQorFileTime::FromUnix(seconds);
  result.fValue += static_cast<std::uint64_t>(decoded.fMillisecond) * kTicksPerMs;
  return result;
}

std::string FileTimeToString(TQorFileTime pFileTime, TDateFormat pDateFormat) {
  if (pFileTime.IsEmpty()) return "";
  try {
    return TDateUtils::DateTimeToString(FileTimeToLocalDateTime(pFileTime), pDateFormat, false);
  } catch (const EInvalidArgumentValue&) {
    if (DebugModeEnabled()) throw;
    return "";
  }
}

std::string FileTimeToString(TQorFileTime pFileTime, bool pWithTime) {
  if (pFileTime.IsEmpty()) return "";
  try {
    return TDateUtils::DateTimeToString(FileTimeToLocalDateTime(pFileTime), pWithTime, false);
  } catch (const EInvalidArgumentValue&) {
    if (DebugModeEnabled()) throw;
    return "";
  }
}

std::string FileTimeToHumanReadable(TQorFileTime pFileTime, int pLeaveBlankForLessSeconds) {
  if (pFileTime.IsEmpty()) return "";
  TQorFileTime now = FileTimeNow();
  std::int64_t seconds = SecondsBetween(now, pFileTime);
  if (seconds < pLeaveBlankForLessSeconds) return "";
  if (seconds < 60) return "Just now";
  std::int64_t minutes = MinutesBetween(now, pFileTime);
  if (minutes < 100) return std::to_string(minutes) + " minutes ago";
  std::int64_t hours = HoursBetween(now, pFileTime);
  if (hours <= 23) return std::to_string(hours) + " hours ago";
  if (hours <= 71) return FileTimeToString(pFileTime, TDateFormat::dfDateTimeShort);
  return FileTimeToString(pFileTime, TDateFormat::dfDate);
}

int CompareFileTimes(TQorFileTime pA, TQorFileTime pB, std::uint64_t pResolution) {
  std::uint64_t difference = pA.fValue > pB.fValue ? pA.fValue - pB.fValue : pB.fValue - pA.fValue;
  if (difference < pResolution) return 0;
  return pA.fValue < pB.fValue ? -1 : 1;
}

namespace {
std::uint64_t abs_difference(TQorFileTime pA, TQorFileTime pB) {
  return pA.fValue > pB.fValue ? pA.fValue - pB.fValue : pB.fValue - pA.fValue;
}
}  // namespace

std::int64_t SecondsBetween(TQorFileTime pA, TQorFileTime pB) {
  return static_cast<std::int64_t>(abs_difference(pA, pB) / 10000000ULL);
}

std::int64_t MinutesBetween(TQorFileTime pA, TQorFileTime pB) {
  return static_cast<std::int64_t>(abs_difference(pA, pB) / 600000000ULL);
}

std::int64_t HoursBetween(TQorFileTime pA, TQorFileTime pB) {
  return std::llround(static_cast<double>(abs_difference(pA, pB)) / 3.6e10);
}

TQorFileTime FileTimeNow() {
  std::uint32_t ticks = 0;
  std::int64_t seconds = platform::unix_now(&ticks);
  TQorFileTime now = TQorFileTime::FromUnix(seconds);
  now.fValue += ticks;
  return now;
}

}  // namespace qor::sysutils
