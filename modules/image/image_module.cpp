// The image property module (travanel_image.so): date taken, camera maker and model,
// dimensions, orientation and GPS position from the Exif data of an image, through exiv2.
#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <string>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

std::string exif_text(const Exiv2::ExifData& pData, const char* pKey) {
  auto it = pData.findKey(Exiv2::ExifKey(pKey));
  return it == pData.end() ? std::string() : it->toString();
}

long exif_number(const Exiv2::ExifData& pData, const char* pKey) {
  auto it = pData.findKey(Exiv2::ExifKey(pKey));
  return it == pData.end() || it->count() == 0 ? -1 : it->toLong();
}

// "YYYY:MM:DD HH:MM:SS": Exif dates carry no zone; they are taken as they stand.
void exif_date(const TSink& pSink, const char* pName, const std::string& pText) {
  int y, mo, d, h, mi, s;
  if (std::sscanf(pText.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return;
  if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return;
  pSink.Date(pName, travanel_module::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

// The pIndex-th rational of a tag; false when absent or with a zero denominator.
bool exif_rational(const Exiv2::ExifData& pData, const char* pKey, long pIndex, double& pValue) {
  auto it = pData.findKey(Exiv2::ExifKey(pKey));
  if (it == pData.end() || it->count() <= pIndex) return false;
  Exiv2::Rational r = it->toRational(pIndex);
  if (r.second == 0) return false;
  pValue = static_cast<double>(r.first) / r.second;
  return true;
}

std::string number_text(double pValue) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", pValue);
  return buf;
}

// Latitude or longitude: degrees, minutes and seconds as stored, their reference ("N", "S",
// "E", "W") and the signed decimal degrees (negative to the south and west).
void gps_coordinate(const TSink& pSink, const Exiv2::ExifData& pExif, const char* pAxis,
                    const char* pName) {
  const std::string tag = std::string("Exif.GPSInfo.GPS") + pAxis;
  double dms[3];
  for (long i = 0; i < 3; ++i)
    if (!exif_rational(pExif, tag.c_str(), i, dms[i])) return;
  const std::string name = std::string("System.GPS.") + pName;
  pSink.List(name.c_str(), number_text(dms[0]) + ";" + number_text(dms[1]) + ";" +
                               number_text(dms[2]), ";");
  std::string ref = exif_text(pExif, (tag + "Ref").c_str());
  pSink.Text((name + "Ref").c_str(), ref);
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
    long ref = exif_number(pExif, "Exif.GPSInfo.GPSAltitudeRef");
    if (ref >= 0) pSink.Integer("System.GPS.AltitudeRef", ref);
  }
  if (exif_rational(pExif, "Exif.GPSInfo.GPSImgDirection", 0, value)) {
    pSink.Real("System.GPS.ImgDirection", value);
    pSink.Text("System.GPS.ImgDirectionRef", exif_text(pExif, "Exif.GPSInfo.GPSImgDirectionRef"));
  }
  pSink.Text("System.GPS.MapDatum", exif_text(pExif, "Exif.GPSInfo.GPSMapDatum"));
  // The date stamp and the time of day (UTC) as three rationals.
  double hms[3];
  std::string date = exif_text(pExif, "Exif.GPSInfo.GPSDateStamp");
  if (!date.empty() && exif_rational(pExif, "Exif.GPSInfo.GPSTimeStamp", 0, hms[0]) &&
      exif_rational(pExif, "Exif.GPSInfo.GPSTimeStamp", 1, hms[1]) &&
      exif_rational(pExif, "Exif.GPSInfo.GPSTimeStamp", 2, hms[2]) && hms[0] >= 0 &&
      hms[0] < 24 && hms[1] >= 0 && hms[1] < 60 && hms[2] >= 0 && hms[2] < 61) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", date.c_str(), static_cast<int>(hms[0]),
                  static_cast<int>(hms[1]), static_cast<int>(hms[2]));
    exif_date(pSink, "System.GPS.Date", text);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int travanel_read_properties(
    const char* pPath, TravanelPropertySink pSink, void* pContext) {
  try {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(pPath);
    if (!image.get()) return 1;
    image->readMetadata();
    TSink sink{pSink, pContext};
    const Exiv2::ExifData& exif = image->exifData();
    std::string taken = exif_text(exif, "Exif.Photo.DateTimeOriginal");
    exif_date(sink, "System.Photo.DateTaken",
              taken.empty() ? exif_text(exif, "Exif.Image.DateTime") : taken);
    sink.Text("System.Photo.CameraManufacturer", exif_text(exif, "Exif.Image.Make"));
    sink.Text("System.Photo.CameraModel", exif_text(exif, "Exif.Image.Model"));
    long orientation = exif_number(exif, "Exif.Image.Orientation");
    if (orientation > 0) sink.Integer("System.Photo.Orientation", orientation);
    int width = image->pixelWidth(), height = image->pixelHeight();
    if (width > 0 && height > 0) {
      sink.Integer("System.Image.HorizontalSize", width);
      sink.Integer("System.Image.VerticalSize", height);
      sink.Text("System.Image.Dimensions", std::to_string(width) + " x " + std::to_string(height));
    }
    gps(sink, exif);
    return 0;
  } catch (...) {
    return 1;
  }
}
