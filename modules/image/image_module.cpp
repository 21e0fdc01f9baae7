// The image property module (travanel_image.so): date taken, camera and lens, exposure
// settings, dimensions, resolution, orientation and GPS position from the Exif data of an
// image, through exiv2. A tag is read only when its type and count are the ones the Exif
// standard gives it: a latitude stored as text is no latitude.
#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

// The three shapes a tag may have; type_fits decides which Exiv2 type ids count as each shape.
enum class TTagType { ttText, ttInteger, ttRational };

// Text accepts only asciiString, integers accept unsigned byte, short and long and signed short
// and long, and rationals accept either signedness; a value outside the three enumerators falls
// out of the switch to false.
bool type_fits(Exiv2::TypeId pType, TTagType pWanted) {
  switch (pWanted) {
    case TTagType::ttText:
      return pType == Exiv2::asciiString;
    case TTagType::ttInteger:
      return pType == Exiv2::unsignedByte || pType == Exiv2::unsignedShort ||
             pType == Exiv2::unsignedLong || pType == Exiv2::signedShort ||
             pType == Exiv2::signedLong;
    case TTagType::ttRational:
      return pType == Exiv2::unsignedRational || pType == Exiv2::signedRational;
  }
  return false;
}

// The tag when present with a fitting type and at least pCount values; nullptr otherwise.
const Exiv2::Exifdatum* tag(const Exiv2::ExifData& pData, const char* pKey, TTagType pType,
                            long pCount = 1) {
  auto it = pData.findKey(Exiv2::ExifKey(pKey));
  // pCount lets a caller require several values, as GPS coordinates require three; a tag with
  // fewer values is treated as absent.
  if (it == pData.end() || !type_fits(it->typeId(), pType) || it->count() < pCount) return nullptr;
  return &*it;
}

// An absent or mistyped tag gives "", and TSink::Text drops empty values, so callers can pass the
// result to Text without checking it.
std::string exif_text(const Exiv2::ExifData& pData, const char* pKey) {
  const Exiv2::Exifdatum* d = tag(pData, pKey, TTagType::ttText);
  return d ? d->toString() : std::string();
}

long exif_number(const Exiv2::ExifData& pData, const char* pKey) {
  const Exiv2::Exifdatum* d = tag(pData, pKey, TTagType::ttInteger);
  // -1 means absent, and callers keep only values >= 0; because signed types are accepted, a
  // stored negative number is also treated as absent.
  return d ? d->toLong() : -1;
}

// The pIndex-th rational of a tag; false when absent, mistyped or with a zero denominator.
bool exif_rational(const Exiv2::ExifData& pData, const char* pKey, long pIndex, double& pValue,
                   long pCount = 1) {
  const Exiv2::Exifdatum* d = tag(pData, pKey, TTagType::ttRational, pCount);
  // The count() <= pIndex test keeps pIndex inside the tag's values when a caller uses the default
  // pCount of 1.
  if (!d || d->count() <= pIndex) return false;
  Exiv2::Rational r = d->toRational(pIndex);
  // A zero denominator is rejected here so no division by zero reaches the sink; for example,
  // ExposureTime 1/250 gives 0.004.
  if (r.second == 0) return false;
  pValue = static_cast<double>(r.first) / r.second;
  return true;
}

// "YYYY:MM:DD HH:MM:SS": the camera's clock, taken as local time, unless an offset tag
// ("+02:00", Exif 2.31) names its zone.
void exif_date(const TSink& pSink, const char* pName, const std::string& pText,
               const std::string& pOffset) {
  int y, mo, d, h, mi, s;
  // Field widths bound each part; "2021:07:29 14:05:09" gives y 2021, mo 7, d 29, h 14, mi 5, s 9,
  // and any other shape leaves the property unset.
  if (std::sscanf(pText.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return;
  int oh, om;
  char sign;
  // The date fields are range-checked here because Date does no checking of its own; LocalDate
  // below applies the same limits itself.
  if (std::sscanf(pOffset.c_str(), "%c%2d:%2d", &sign, &oh, &om) == 3 &&
      (sign == '+' || sign == '-') && oh >= 0 && oh <= 14 && om >= 0 && om <= 59 && y >= 1601 &&
      mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 &&
      s >= 0 && s <= 60) {
    // "+02:00" gives 7200, so a camera clock of 14:00 becomes 12:00 UTC.
    const int offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    pSink.Date(pName,
               travanel_module::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset);
    return;
  }
  // This branch runs when there is no usable offset or when a field is out of range; LocalDate
  // then drops an out-of-range date.
  pSink.LocalDate(pName, y, mo, d, h, mi, s);
}

std::string number_text(double pValue) {
  char buf[32];
  // %.15g writes no trailing zeros, so 30 becomes "30" and 51.5 becomes "51.5".
  std::snprintf(buf, sizeof buf, "%.15g", pValue);
  return buf;
}

// Latitude or longitude: degrees, minutes and seconds as stored, their reference ("N", "S",
// "E", "W") and the signed decimal degrees (negative to the south and west).
void gps_coordinate(const TSink& pSink, const Exiv2::ExifData& pExif, const char* pAxis,
                    const char* pName) {
  // For example "Exif.GPSInfo.GPSLatitude"; the reference tag is this name plus "Ref".
  const std::string tag_name = std::string("Exif.GPSInfo.GPS") + pAxis;
  double dms[3];
  // All three rationals are required; a missing or zero-denominator part drops the whole
  // coordinate, including its Ref and Decimal keys.
  for (long i = 0; i < 3; ++i)
    if (!exif_rational(pExif, tag_name.c_str(), i, dms[i], 3)) return;
  const std::string name = std::string("System.GPS.") + pName;
  // List splits on ";", so the sink receives degrees, minutes and seconds as three separate items.
  pSink.List(name.c_str(),
             number_text(dms[0]) + ";" + number_text(dms[1]) + ";" + number_text(dms[2]), ";");
  std::string ref = exif_text(pExif, (tag_name + "Ref").c_str());
  pSink.Text((name + "Ref").c_str(), ref);
  // For example 48;51;24 with "N" gives 48 + 0.85 + 0.00667 = 48.8567; only "S" and "W" negate, so
  // a missing ref leaves the value positive.
  double decimal = dms[0] + dms[1] / 60 + dms[2] / 3600;
  if (ref == "S" || ref == "W") decimal = -decimal;
  pSink.Real((name + "Decimal").c_str(), decimal);
}

void gps(const TSink& pSink, const Exiv2::ExifData& pExif) {
  gps_coordinate(pSink, pExif, "Latitude", "Latitude");
  gps_coordinate(pSink, pExif, "Longitude", "Longitude");
  double value;
  if (exif_rational(pExif, "Exif.GPSInfo.GPSAltitude", 0, value)) {
    pSink.Real("System.GPS.Altitude", value);
    // The altitude reference is reported only when the altitude itself is present.
    long ref = exif_number(pExif, "Exif.GPSInfo.GPSAltitudeRef");
    if (ref >= 0) pSink.Integer("System.GPS.AltitudeRef", ref);
  }
  if (exif_rational(pExif, "Exif.GPSInfo.GPSImgDirection", 0, value)) {
    pSink.Real("System.GPS.ImgDirection", value);
    pSink.Text("System.GPS.ImgDirectionRef", exif_text(pExif, "Exif.GPSInfo.GPSImgDirectionRef"));
  }
  // Sent unconditionally; Text drops it when the tag is missing.
  pSink.Text("System.GPS.MapDatum", exif_text(pExif, "Exif.GPSInfo.GPSMapDatum"));
  // The date stamp and the time of day (UTC) as three rationals.
  double hms[3];
  std::string date = exif_text(pExif, "Exif.GPSInfo.GPSDateStamp");
  int y, mo, d;
  // The date stamp and all three time rationals are needed; the ranges are checked here because
  // Date does not check them, and seconds below 61 allow a leap second.
  if (std::sscanf(date.c_str(), "%4d:%2d:%2d", &y, &mo, &d) == 3 &&
      exif_rational(pExif, "Exif.GPSInfo.GPSTimeStamp", 0, hms[0], 3) &&
      exif_rational(pExif, "Exif.GPSInfo.GPSTimeStamp", 1, hms[1], 3) &&
      exif_rational(pExif, "Exif.GPSInfo.GPSTimeStamp", 2, hms[2], 3) && hms[0] >= 0 &&
      hms[0] < 24 && hms[1] >= 0 && hms[1] < 60 && hms[2] >= 0 && hms[2] < 61 && y >= 1601 &&
      mo >= 1 && mo <= 12 && d >= 1 && d <= 31)
    pSink.Date("System.GPS.Date", travanel_module::DaysFromCivil(y, mo, d) * 86400 +
                                      static_cast<int>(hms[0]) * 3600 +
                                      static_cast<int>(hms[1]) * 60 + static_cast<int>(hms[2]));
}

// Meaning of the Exif flash bits and metering modes, as the system's text keys give them.
const char* flash_text(long pFlash) {
  // Only bit 0 and bit 0x40 are consulted: 0x10 gives "No flash", 0x19 gives "Flash" and 0x59
  // gives "Flash, red-eye".
  if (!(pFlash & 1)) return "No flash";
  return (pFlash & 0x40) ? "Flash, red-eye" : "Flash";
}

const char* metering_text(long pMode) {
  switch (pMode) {
    case 1:
      return "Average";
    case 2:
      return "Center weighted average";
    case 3:
      return "Spot";
    case 4:
      return "Multi spot";
    case 5:
      return "Pattern";
    case 6:
      return "Partial";
    default:
      // Codes other than 1 to 6 give nullptr; the caller then sends the number without any text.
      return nullptr;
  }
}

// Four digits ("0232") of type undefined; "" otherwise.
std::string exif_version(const Exiv2::ExifData& pExif) {
  auto version = pExif.findKey(Exiv2::ExifKey("Exif.Photo.ExifVersion"));
  // ExifVersion has type undefined, a case type_fits does not cover, so this function checks the
  // type and the count of 4 directly.
  if (version == pExif.end() || version->typeId() != Exiv2::undefined || version->count() != 4)
    return {};
  std::string text;
  for (long i = 0; i < 4; ++i) {
    const long c = version->toLong(i);
    // A single non-digit byte discards the whole version, and Text then sends nothing.
    if (c < '0' || c > '9') return {};
    text += static_cast<char>(c);
  }
  return text;
}

void photo(const TSink& pSink, const Exiv2::ExifData& pExif) {
  struct TRealTag {
    const char* fKey;
    const char* fName;
  };
  // TRealTag serves both loops; it only pairs an Exif key with a property name.
  for (auto [key, name] : {TRealTag{"Exif.Photo.ExposureTime", "System.Photo.ExposureTime"},
                           TRealTag{"Exif.Photo.FNumber", "System.Photo.FNumber"},
                           TRealTag{"Exif.Photo.FocalLength", "System.Photo.FocalLength"},
                           TRealTag{"Exif.Photo.ExposureBiasValue", "System.Photo.ExposureBias"},
                           TRealTag{"Exif.Photo.MaxApertureValue", "System.Photo.MaxAperture"},
                           TRealTag{"Exif.Photo.ApertureValue", "System.Photo.Aperture"},
                           TRealTag{"Exif.Photo.ShutterSpeedValue", "System.Photo.ShutterSpeed"},
                           TRealTag{"Exif.Photo.SubjectDistance", "System.Photo.SubjectDistance"},
                           TRealTag{"Exif.Photo.DigitalZoomRatio", "System.Photo.DigitalZoom"},
                           TRealTag{"Exif.Image.XResolution", "System.Image.HorizontalResolution"},
                           TRealTag{"Exif.Image.YResolution", "System.Image.VerticalResolution"}}) {
    double value;
    // For example, FNumber 28/10 gives 2.8; a negative ExposureBias is passed through unchanged.
    if (exif_rational(pExif, key, 0, value)) pSink.Real(name, value);
  }
  for (auto [key, name] :
       {TRealTag{"Exif.Photo.ISOSpeedRatings", "System.Photo.ISOSpeed"},
        TRealTag{"Exif.Photo.FocalLengthIn35mmFilm", "System.Photo.FocalLengthInFilm"},
        TRealTag{"Exif.Photo.ExposureProgram", "System.Photo.ExposureProgram"},
        TRealTag{"Exif.Photo.LightSource", "System.Photo.LightSource"},
        TRealTag{"Exif.Photo.WhiteBalance", "System.Photo.WhiteBalance"},
        TRealTag{"Exif.Photo.Contrast", "System.Photo.Contrast"},
        TRealTag{"Exif.Photo.Saturation", "System.Photo.Saturation"},
        TRealTag{"Exif.Photo.Sharpness", "System.Photo.Sharpness"},
        TRealTag{"Exif.Image.Orientation", "System.Photo.Orientation"}}) {
    // toLong reads the first value, so only the first of several ISOSpeedRatings entries is used.
    long value = exif_number(pExif, key);
    if (value >= 0) pSink.Integer(name, value);
  }
  if (long flash = exif_number(pExif, "Exif.Photo.Flash"); flash >= 0) {
    pSink.Integer("System.Photo.Flash", flash);
    // flash_text always returns a string, so the text always goes with the number.
    pSink.Text("System.Photo.FlashText", flash_text(flash));
  }
  if (long mode = exif_number(pExif, "Exif.Photo.MeteringMode"); mode >= 0) {
    pSink.Integer("System.Photo.MeteringMode", mode);
    if (const char* text = metering_text(mode)) pSink.Text("System.Photo.MeteringModeText", text);
  }
  // None of these keys are checked first; absent tags become "" and are dropped by Text.
  pSink.Text("System.Photo.CameraManufacturer", exif_text(pExif, "Exif.Image.Make"));
  pSink.Text("System.Photo.CameraModel", exif_text(pExif, "Exif.Image.Model"));
  pSink.Text("System.Photo.CameraSerialNumber", exif_text(pExif, "Exif.Photo.BodySerialNumber"));
  pSink.Text("System.Photo.LensManufacturer", exif_text(pExif, "Exif.Photo.LensMake"));
  pSink.Text("System.Photo.LensModel", exif_text(pExif, "Exif.Photo.LensModel"));
  pSink.Text("System.Copyright", exif_text(pExif, "Exif.Image.Copyright"));
  pSink.Text("System.ApplicationName", exif_text(pExif, "Exif.Image.Software"));
  pSink.Text("System.Photo.EXIFVersion", exif_version(pExif));
}

}  // namespace

extern "C" TRAVANEL_MODULE_EXPORT int travanel_read_properties(const char* pPath,
                                                               TravanelPropertySink pSink,
                                                               void* pContext) {
  // Once, before threads read files at the same time (the XMP parser is not ready for it
  // otherwise).
  static std::once_flag ready;
  try {
    // If the lambda throws, call_once does not mark the flag, so a later call tries the setup
    // again; the mute level keeps Exiv2 from writing warnings.
    std::call_once(ready, [] {
      Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
      Exiv2::XmpParser::initialize();
    });
#ifdef EXV_UNICODE_PATH
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(travanel_module::WidePath(pPath));
#else
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(pPath);
#endif
    // A null image reports failure through the same return code, 1, as a thrown exception.
    if (!image.get()) return 1;
    // exifData() and the pixel sizes are read after this call, so it has to come first; a parse
    // error that throws is caught below and returns 1.
    image->readMetadata();
    TSink sink{pSink, pContext};
    const Exiv2::ExifData& exif = image->exifData();
    // The moment of the shot; the modification time editing software writes is no substitute.
    std::string taken = exif_text(exif, "Exif.Photo.DateTimeOriginal");
    // The digitized time is used only when DateTimeOriginal is absent or mistyped; an original
    // that is present but unparseable leaves DateTaken unset.
    if (!taken.empty())
      exif_date(sink, "System.Photo.DateTaken", taken,
                exif_text(exif, "Exif.Photo.OffsetTimeOriginal"));
    else
      exif_date(sink, "System.Photo.DateTaken", exif_text(exif, "Exif.Photo.DateTimeDigitized"),
                exif_text(exif, "Exif.Photo.OffsetTimeDigitized"));
    // The sizes come from the image itself, not from Exif; both must be positive, giving for
    // example "4000 x 3000".
    int width = image->pixelWidth(), height = image->pixelHeight();
    if (width > 0 && height > 0) {
      sink.Integer("System.Image.HorizontalSize", width);
      sink.Integer("System.Image.VerticalSize", height);
      sink.Text("System.Image.Dimensions", std::to_string(width) + " x " + std::to_string(height));
    }
    // Each helper sends its properties on its own, and a missing tag in one does not stop the
    // others.
    gps(sink, exif);
    photo(sink, exif);
    return 0;
  } catch (...) {
    return 1;
  }
}
