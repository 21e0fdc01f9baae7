// The audio and video property module (travanel_audio.so): artist, album, title, year,
// genre, track, duration and bit rate through taglib.
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <string>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

std::string utf8(const TagLib::String& pText) { return pText.to8Bit(true); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int travanel_read_properties(
    const char* pPath, TravanelPropertySink pSink, void* pContext) {
  try {
    TagLib::FileRef file(pPath, true, TagLib::AudioProperties::Fast);
    if (file.isNull()) return 1;
    TSink sink{pSink, pContext};
    if (const TagLib::Tag* tag = file.tag()) {
      sink.List("System.Music.Artist", utf8(tag->artist()), ";");
      sink.Text("System.Music.AlbumTitle", utf8(tag->album()));
      sink.Text("System.Title", utf8(tag->title()));
      sink.List("System.Music.Genre", utf8(tag->genre()), ";");
      if (tag->year() > 0) sink.Integer("System.Media.Year", tag->year());
      if (tag->track() > 0) sink.Integer("System.Music.TrackNumber", tag->track());
    }
    if (const TagLib::AudioProperties* audio = file.audioProperties()) {
      // The duration counts 100-ns ticks, the bit rate bits per second.
      if (audio->lengthInMilliseconds() > 0)
        sink.Integer("System.Media.Duration", audio->lengthInMilliseconds() * 10000LL);
      if (audio->bitrate() > 0) sink.Integer("System.Audio.EncodingBitrate", audio->bitrate() * 1000LL);
    }
    return 0;
  } catch (...) {
    return 1;
  }
}
