// The image property module (travanel_image.so): date taken, camera maker and model,
// dimensions and orientation from the Exif data of an image, through exiv2.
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
    return 0;
  } catch (...) {
    return 1;
  }
}
