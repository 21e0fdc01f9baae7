/*
 * Builds the process-wide property catalogue from two static tables, the program's own keys first
 * and then the generated header keys, and uses it to answer TShellColumnId's name, key and
 * display-type queries. Each entry is stored once in a vector, and two hash maps index it by
 * upper-cased canonical name and by key. An entry whose name or key is already present is skipped,
 * so the earlier entry, and therefore the program's own title and display type, wins. The
 * catalogue is never changed after construction, so the pointers the lookups return stay valid for
 * the rest of the process.
 */
#include "columns/property_catalogue.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "columns/shell_columns.hpp"

namespace qor::metadata {

namespace {

// {D5CDD502-2E9C-101B-9397-08002B2CF9AE}: document summary information.
constexpr TGuid kDocSummary{
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
// {64440492-4C8B-11D1-8B70-080036B11A03}: media file summary.
constexpr TGuid kMediaSummary{
    0x64440492, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};
// {64440490-4C8B-11D1-8B70-080036B11A03}
constexpr TGuid kAudioSummary{
    0x64440490, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};
// {6444048F-4C8B-11D1-8B70-080036B11A03}
constexpr TGuid kImageSummary{
    0x6444048F, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};
// {56A3372E-CE9C-11D2-9F0E-006097C686F6}
constexpr TGuid kMusic{
    0x56A3372E, 0xCE9C, 0x11D2, {0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}};
// {9B174B34-40FF-11D2-A27E-00C04FC30871}
constexpr TGuid kFileOwnerProperty{
    0x9B174B34, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
// {41CF5AE0-F75A-4806-BD87-59C7D9248EB9}
constexpr TGuid kFileName{
    0x41CF5AE0, 0xF75A, 0x4806, {0xBD, 0x87, 0x59, 0xC7, 0xD9, 0x24, 0x8E, 0xB9}};
// {6B8DA074-3B5C-43BC-886F-0A2CDCE00B6F}
constexpr TGuid kItemName{
    0x6B8DA074, 0x3B5C, 0x43BC, {0x88, 0x6F, 0x0A, 0x2C, 0xDC, 0xE0, 0x0B, 0x6F}};
// {1E3EE840-BC2B-476C-8237-2ACD1A839B22}
constexpr TGuid kKind{0x1E3EE840, 0xBC2B, 0x476C, {0x82, 0x37, 0x2A, 0xCD, 0x1A, 0x83, 0x9B, 0x22}};
// {0B63E350-9CCC-11D0-BCDB-00805FCCCE04}
constexpr TGuid kMime{0x0B63E350, 0x9CCC, 0x11D0, {0xBC, 0xDB, 0x00, 0x80, 0x5F, 0xCC, 0xCE, 0x04}};

using C = TShellColumns;
namespace g = guids;

// Each GPS property has a format id of its own (property id 100).
constexpr TShellColumnId gps(std::uint32_t pData1, std::uint16_t pData2, std::uint16_t pData3,
                             std::array<std::uint8_t, 8> pData4) {
  // Every GPS key shares property id 100 and differs only in its format GUID, so the helper takes
  // just the GUID fields.
  return {{pData1, pData2, pData3, pData4}, 100};
}

// {9B174B35-40FF-11D2-A27E-00C04FC30871}: volume sizes.
constexpr TGuid kVolume{
    0x9B174B35, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};

// The keys the program answers, with titles and display types of its own; the order is the
// order of the printed catalogue, followed by the rest of the generated table.
const TPropertyDescription kOwnKeys[] = {
    // Storage and item properties.
    {"System.ItemNameDisplay", C::Name(), "Name", pdtString},
    {"System.Size", C::Size(), "Size", pdtNumber},
    {"System.FileAttributes", C::Attributes(), "Attributes", pdtString},
    {"System.DateModified", C::WriteTime(), "Date modified", pdtDateTime},
    {"System.DateCreated", C::CreateTime(), "Date created", pdtDateTime},
    {"System.DateAccessed", C::AccessTime(), "Date accessed", pdtDateTime},
    {"System.FileAllocationSize", C::AllocationSize(), "Size on disk", pdtNumber},
    {"System.ParsingPath", C::Path(), "Parsing path", pdtString},
    {"System.ItemType", C::ElementType(), "Type", pdtString},
    {"System.FileCount", C::FileCount(), "File count", pdtNumber},
    {"System.ItemFolderPathDisplay", C::ParentFolder(), "Folder path", pdtString},
    {"System.ItemPathDisplay", {g::kItemFolder, 7}, "Path", pdtString},
    {"System.FileExtension", C::FileExtension(), "File extension", pdtString},
    {"System.FileName", {kFileName, 100}, "Filename", pdtString},
    {"System.ItemName", {kItemName, 100}, "Item name", pdtString},
    {"System.FileOwner", {kFileOwnerProperty, 4}, "Owner", pdtString},
    {"System.ItemTypeText", {g::kStorage, 4}, "Item type", pdtString},
    {"System.FreeSpace", {kVolume, 2}, "Space free", pdtNumber},
    {"System.Capacity", {kVolume, 3}, "Total size", pdtNumber},
    {"System.Volume.FileSystem", {kVolume, 4}, "File system", pdtString},
    {"System.PercentFull", {kVolume, 5}, "Percent full", pdtNumber},
    {"System.Kind", {kKind, 3}, "Kind", pdtString},
    {"System.MIMEType", {kMime, 5}, "MIME type", pdtString},
    {"System.FileDescription", C::FileDescription(), "File description", pdtString},
    {"System.FileVersion", C::FileVersion(), "File version", pdtString},
    {"System.OriginalFileName", {g::kVersion, 6}, "Original filename", pdtString},
    {"System.Software.ProductName", {g::kVersion, 7}, "Product name", pdtString},
    {"System.Software.ProductVersion", {g::kVersion, 8}, "Product version", pdtString},
    {"System.Link.TargetParsingPath", C::ShortcutTarget(), "Target", pdtString},
    {"System.StorageProviderUIStatus", C::StorageProviderUIStatus(), "Status", pdtString},
    {"System.StorageProviderState", C::StorageProviderState(), "Sync state", pdtEnumerated},
    // Document properties.
    {"System.Title", C::Title(), "Title", pdtString},
    {"System.Subject", {g::kSummary, 3}, "Subject", pdtString},
    {"System.Author", C::Author(), "Authors", pdtString},
    {"System.Keywords", C::Keywords(), "Tags", pdtString},
    {"System.Comment", C::Comment(), "Comments", pdtString},
    {"System.Document.Template", {g::kSummary, 7}, "Template", pdtString},
    {"System.Document.LastAuthor", {g::kSummary, 8}, "Last saved by", pdtString},
    {"System.Document.RevisionNumber", {g::kSummary, 9}, "Revision number", pdtString},
    {"System.Document.TotalEditingTime", {g::kSummary, 10}, "Total editing time", pdtNumber},
    {"System.Document.LastPrinted", C::LastPrinted(), "Date last printed", pdtDateTime},
    {"System.Document.DateCreated", C::ContentCreated(), "Content created", pdtDateTime},
    {"System.Document.DateSaved", C::SaveTime(), "Date last saved", pdtDateTime},
    {"System.Document.PageCount", {g::kSummary, 14}, "Pages", pdtNumber},
    {"System.Document.WordCount", {g::kSummary, 15}, "Word count", pdtNumber},
    {"System.Document.CharacterCount", {g::kSummary, 16}, "Character count", pdtNumber},
    {"System.ApplicationName", {g::kSummary, 18}, "Program name", pdtString},
    {"System.Category", {kDocSummary, 2}, "Categories", pdtString},
    {"System.Document.Security", {g::kSummary, 19}, "Security", pdtNumber},
    {"System.Document.PresentationFormat", {kDocSummary, 3}, "Presentation format", pdtString},
    {"System.Document.ByteCount", {kDocSummary, 4}, "Byte count", pdtNumber},
    {"System.Document.SlideCount", {kDocSummary, 7}, "Slides", pdtNumber},
    {"System.Document.NoteCount", {kDocSummary, 8}, "Notes", pdtNumber},
    {"System.Document.HiddenSlideCount", {kDocSummary, 9}, "Hidden slides", pdtNumber},
    {"System.Document.MultimediaClipCount", {kDocSummary, 10}, "Multimedia clips", pdtNumber},
    {"System.Document.Manager", {kDocSummary, 14}, "Manager", pdtString},
    {"System.Company", {kDocSummary, 15}, "Company", pdtString},
    {"System.ContentType", {kDocSummary, 26}, "Content type", pdtString},
    {"System.Language", {kDocSummary, 28}, "Language", pdtString},
    {"System.Document.Version", {kDocSummary, 29}, "Version number", pdtString},
    {"System.Document.ParagraphCount", {kDocSummary, 6}, "Paragraph count", pdtNumber},
    {"System.Document.LineCount", {kDocSummary, 5}, "Line count", pdtNumber},
    {"System.Rating", {kMediaSummary, 9}, "Rating", pdtNumber},
    {"System.Copyright", {kMediaSummary, 11}, "Copyright", pdtString},
    // Media properties.
    {"System.Media.Duration", {kAudioSummary, 3}, "Length", pdtNumber},
    {"System.Audio.EncodingBitrate", {kAudioSummary, 4}, "Bit rate", pdtNumber},
    {"System.Image.HorizontalSize", {kImageSummary, 3}, "Width", pdtNumber},
    {"System.Image.VerticalSize", {kImageSummary, 4}, "Height", pdtNumber},
    {"System.Image.Dimensions", {kImageSummary, 13}, "Dimensions", pdtString},
    {"System.Photo.DateTaken", C::Photo_DateTaken(), "Date taken", pdtDateTime},
    {"System.Photo.CameraManufacturer", {g::kPhoto, 271}, "Camera maker", pdtString},
    {"System.Photo.CameraModel", {g::kPhoto, 272}, "Camera model", pdtString},
    {"System.Photo.Orientation", {g::kPhoto, 274}, "Orientation", pdtNumber},
    {"System.Photo.CameraSerialNumber", {g::kPhoto, 273}, "Camera serial number", pdtString},
    {"System.Photo.ExposureTime", {g::kPhoto, 33434}, "Exposure time", pdtNumber},
    {"System.Photo.FNumber", {g::kPhoto, 33437}, "F-stop", pdtNumber},
    {"System.Photo.ExposureProgram", {g::kPhoto, 34850}, "Exposure program", pdtNumber},
    {"System.Photo.ISOSpeed", {g::kPhoto, 34855}, "ISO speed", pdtNumber},
    {"System.Photo.ShutterSpeed", {g::kPhoto, 37377}, "Shutter speed", pdtNumber},
    {"System.Photo.Aperture", {g::kPhoto, 37378}, "Aperture", pdtNumber},
    {"System.Photo.ExposureBias", {g::kPhoto, 37380}, "Exposure bias", pdtNumber},
    {"System.Photo.SubjectDistance", {g::kPhoto, 37382}, "Subject distance", pdtNumber},
    {"System.Photo.MeteringMode", {g::kPhoto, 37383}, "Metering mode", pdtNumber},
    {"System.Photo.LightSource", {g::kPhoto, 37384}, "Light source", pdtNumber},
    {"System.Photo.Flash", {g::kPhoto, 37385}, "Flash", pdtNumber},
    {"System.Photo.FocalLength", {g::kPhoto, 37386}, "Focal length", pdtNumber},
    {"System.Photo.LensManufacturer",
     {{0xE6DDCAF7, 0x29C5, 0x4F0A, {0x9A, 0x68, 0xD1, 0x94, 0x12, 0xEC, 0x70, 0x90}}, 100},
     "Lens maker",
     pdtString},
    {"System.Photo.LensModel",
     {{0xE1277516, 0x2B5F, 0x4869, {0x89, 0xB1, 0x2E, 0x58, 0x5B, 0xD3, 0x8B, 0x7A}}, 100},
     "Lens model",
     pdtString},
    {"System.Photo.FocalLengthInFilm",
     {{0xA0E74609, 0xB84D, 0x4F49, {0xB8, 0x60, 0x46, 0x2B, 0xD9, 0x97, 0x1F, 0x98}}, 100},
     "35mm focal length",
     pdtNumber},
    {"System.Photo.WhiteBalance",
     {{0xEE3D3D8A, 0x5381, 0x4CFA, {0xB1, 0x3B, 0xAA, 0xF6, 0x6B, 0x5F, 0x4E, 0xC9}}, 100},
     "White balance",
     pdtNumber},
    {"System.Photo.FlashText",
     {{0x6B8B68F6, 0x200B, 0x47EA, {0x8D, 0x25, 0xD8, 0x05, 0x0F, 0x57, 0x33, 0x9F}}, 100},
     "Flash mode",
     pdtString},
    {"System.Photo.MeteringModeText",
     {{0xF628FD8C, 0x7BA8, 0x465A, {0xA6, 0x5B, 0xC5, 0xAA, 0x79, 0x26, 0x3A, 0x9E}}, 100},
     "Metering mode text",
     pdtString},
    {"System.Photo.MaxAperture",
     {{0x08F6D7C2, 0xE3F2, 0x44FC, {0xAF, 0x1E, 0x5A, 0xA5, 0xC8, 0x1A, 0x2D, 0x3E}}, 100},
     "Max aperture",
     pdtNumber},
    {"System.Photo.DigitalZoom",
     {{0xF85BF840, 0xA925, 0x4BC2, {0xB0, 0xC4, 0x8E, 0x36, 0xB5, 0x98, 0x67, 0x9E}}, 100},
     "Digital zoom",
     pdtNumber},
    {"System.Photo.EXIFVersion",
     {{0xD35F743A, 0xEB2E, 0x47F2, {0xA2, 0x86, 0x84, 0x41, 0x32, 0xCB, 0x14, 0x27}}, 100},
     "EXIF version",
     pdtString},
    {"System.Photo.Contrast",
     {{0x2A785BA9, 0x8D23, 0x4DED, {0x82, 0xE6, 0x60, 0xA3, 0x50, 0xC8, 0x6A, 0x10}}, 100},
     "Contrast",
     pdtNumber},
    {"System.Photo.Saturation",
     {{0x49237325, 0xA95A, 0x4F67, {0xB2, 0x11, 0x81, 0x6B, 0x2D, 0x45, 0xD2, 0xE0}}, 100},
     "Saturation",
     pdtNumber},
    {"System.Photo.Sharpness",
     {{0xFC6976DB, 0x8349, 0x4970, {0xAE, 0x97, 0xB3, 0xC5, 0x31, 0x6A, 0x08, 0xF0}}, 100},
     "Sharpness",
     pdtNumber},
    {"System.Image.HorizontalResolution", {kImageSummary, 5}, "Horizontal resolution", pdtNumber},
    {"System.Image.VerticalResolution", {kImageSummary, 6}, "Vertical resolution", pdtNumber},
    {"System.GPS.Latitude",
     gps(0x8727CFFF, 0x4868, 0x4EC6, {0xAD, 0x5B, 0x81, 0xB9, 0x85, 0x21, 0xD1, 0xAB}), "Latitude",
     pdtNumber},
    {"System.GPS.LatitudeRef",
     gps(0x029C0252, 0x5B86, 0x46C7, {0xAC, 0xA0, 0x27, 0x69, 0xFF, 0xC8, 0xE3, 0xD4}),
     "Latitude reference", pdtString},
    {"System.GPS.LatitudeDecimal",
     gps(0x0F55CDE2, 0x4F49, 0x450D, {0x92, 0xC1, 0xDC, 0xD1, 0x63, 0x01, 0xB1, 0xB7}),
     "Latitude (decimal)", pdtNumber},
    {"System.GPS.Longitude",
     gps(0xC4C4DBB2, 0xB593, 0x466B, {0xBB, 0xDA, 0xD0, 0x3D, 0x27, 0xD5, 0xE4, 0x3A}), "Longitude",
     pdtNumber},
    {"System.GPS.LongitudeRef",
     gps(0x33DCF22B, 0x28D5, 0x464C, {0x80, 0x35, 0x1E, 0xE9, 0xEF, 0xD2, 0x52, 0x78}),
     "Longitude reference", pdtString},
    {"System.GPS.LongitudeDecimal",
     gps(0x4679C1B5, 0x844D, 0x4590, {0xBA, 0xF5, 0xF3, 0x22, 0x23, 0x1F, 0x1B, 0x81}),
     "Longitude (decimal)", pdtNumber},
    {"System.GPS.Altitude",
     gps(0x827EDB4F, 0x5B73, 0x44A7, {0x89, 0x1D, 0xFD, 0xFF, 0xAB, 0xEA, 0x35, 0xCA}), "Altitude",
     pdtNumber},
    {"System.GPS.AltitudeRef",
     gps(0x46AC629D, 0x75EA, 0x4515, {0x86, 0x7F, 0x6D, 0xC4, 0x32, 0x1C, 0x58, 0x44}),
     "Altitude reference", pdtNumber},
    {"System.GPS.Date",
     gps(0x3602C812, 0x0F3B, 0x45F0, {0x85, 0xAD, 0x60, 0x34, 0x68, 0xD6, 0x94, 0x23}), "GPS date",
     pdtDateTime},
    {"System.GPS.ImgDirection",
     gps(0x16473C91, 0xD017, 0x4ED9, {0xBA, 0x4D, 0xB6, 0xBA, 0xA5, 0x5D, 0xBC, 0xF8}),
     "Image direction", pdtNumber},
    {"System.GPS.ImgDirectionRef",
     gps(0xA4AAA5B7, 0x1AD0, 0x445F, {0x81, 0x1A, 0x0F, 0x8F, 0x6E, 0x67, 0xF6, 0xB5}),
     "Image direction reference", pdtString},
    {"System.GPS.MapDatum",
     gps(0x2CA2DAE6, 0xEDDC, 0x407D, {0xBE, 0xF1, 0x77, 0x39, 0x42, 0xAB, 0xFA, 0x95}), "Map datum",
     pdtString},
    {"System.Music.Artist", {kMusic, 2}, "Contributing artists", pdtString},
    {"System.Music.AlbumTitle", {kMusic, 4}, "Album", pdtString},
    {"System.Media.Year", {kMusic, 5}, "Year", pdtNumber},
    {"System.Music.TrackNumber", {kMusic, 7}, "#", pdtNumber},
    {"System.Music.Genre", {kMusic, 11}, "Genre", pdtString},
};

// Every key of the Windows headers (propkey.h of mingw-w64), generated.
const TPropertyDescription kHeaderKeys[] = {
#include "columns/property_keys.inc"
};

// Upper-cases ASCII letters only and ignores the locale, so "system.size" and "System.Size" both
// become "SYSTEM.SIZE"; this is what makes name lookups case-insensitive, and non-ASCII bytes pass
// through unchanged.
std::string upper(std::string_view pText) {
  std::string s(pText);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// Every lookup below goes through this one instance, so the full table is built on the first name
// or key query and reused after that.
const TPropertyCatalogue& TPropertyCatalogue::Instance() {
  static const TPropertyCatalogue instance;  // thread-safe first-use construction
  return instance;
}

// Fills the vector and both maps in a single pass; the two maps store vector indexes rather than
// pointers, so growing the vector while it is filled would not break them.
TPropertyCatalogue::TPropertyCatalogue() {
  // Reserving the combined size of both tables avoids repeated growth; skipped duplicates only
  // leave some of that capacity unused.
  fProperties.reserve(std::size(kOwnKeys) + std::size(kHeaderKeys));
  // A generated key that the program's own table already names keeps the own entry.
  auto add = [this](const TPropertyDescription& pProperty) {
    // The name key is upper-cased here just as FindByName upper-cases its argument, so the two
    // always agree on spelling.
    std::string name = upper(pProperty.fCanonicalName);
    // A clash on either map drops the whole entry: if a later entry shares a name but has a
    // different key, that key stays unknown to FindByKey, and if it shares a key but has a
    // different name, that name stays unknown to FindByName. Within kOwnKeys the first occurrence
    // also wins.
    if (fByName.contains(name) || fByKey.contains(pProperty.fKey)) return;
    // fProperties.size() is read before push_back, so both maps record the index the new entry is
    // about to take; moving push_back above these lines would make every index off by one.
    fByName.emplace(std::move(name), fProperties.size());
    fByKey.emplace(pProperty.fKey, fProperties.size());
    fProperties.push_back(pProperty);
  };
  // Own keys go in first so that their titles and display types take precedence over any generated
  // entry with the same name or key; swapping these two loops would reverse that.
  for (const auto& p : kOwnKeys) add(p);
  for (const auto& p : kHeaderKeys) add(p);
}

// For example, "system.itemnamedisplay" is upper-cased to "SYSTEM.ITEMNAMEDISPLAY" and finds the
// own Name entry; an empty or unknown name gives nullptr.
const TPropertyDescription* TPropertyCatalogue::FindByName(std::string_view pCanonicalName) const {
  auto it = fByName.find(upper(pCanonicalName));
  // The address points into fProperties, which no shown member changes after construction, so it
  // stays valid as long as the static instance lives.
  return it == fByName.end() ? nullptr : &fProperties[it->second];
}

// The key must match exactly in both GUID and property id, because the map uses TShellColumnIdHash
// and the defaulted equality.
const TPropertyDescription* TPropertyCatalogue::FindByKey(const TShellColumnId& pKey) const {
  auto it = fByKey.find(pKey);
  return it == fByKey.end() ? nullptr : &fProperties[it->second];
}

// The property-key operations of TShellColumnId are answered by the catalogue.

std::string TShellColumnId::ToString() const {
  // An id that is not in the catalogue, view-type ids included unless a table lists them, yields
  // the empty string rather than an error.
  const auto* p = TPropertyCatalogue::Instance().FindByKey(*this);
  return p ? std::string(p->fCanonicalName) : std::string();
}

// The name goes through FindByName, so case is ignored; an unknown name gives
// TShellColumns::Invalid(), and callers should test IsValid instead of comparing names.
TShellColumnId TShellColumnId::FromString(const std::string& pCanonicalName) {
  const auto* p = TPropertyCatalogue::Instance().FindByName(pCanonicalName);
  return p ? p->fKey : TShellColumns::Invalid();
}

// Returns the TPropertyDisplayType value as a plain byte, so 255 stands for unknown next to the
// codes 0 to 4.
std::uint8_t TShellColumnId::GetDisplayType() const {
  // An id with a null format GUID answers pdtUnknown at once, without a catalogue lookup.
  if (!IsValid()) return pdtUnknown;
  const auto* p = TPropertyCatalogue::Instance().FindByKey(*this);
  return p ? p->fDisplayType : pdtUnknown;
}

}  // namespace qor::metadata
