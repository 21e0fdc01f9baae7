// The audio property module (travanel_audio.so): the music tags (artists,
// album, title, year, genre, track, composer, ...) and the stream facts (duration, bit rate,
// sample rate, channels, sample size, format) through taglib.

// taglib's base headers first (a block of their own, so that sorting keeps them first): the
// properties headers rely on them.
#include <taglib/taglib.h>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

#include <taglib/aiffproperties.h>
#include <taglib/apeproperties.h>
#include <taglib/asfproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacproperties.h>
#include <taglib/mp4properties.h>
#include <taglib/mpegproperties.h>
#include <taglib/opusproperties.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisproperties.h>
#include <taglib/wavpackproperties.h>
#include <taglib/wavproperties.h>

#include <cstdio>
#include <string>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

std::string utf8(const TagLib::String& pText) { return pText.to8Bit(true); }

// Each tag name the formats share (taglib's property names) and the key it fills; several
// values of one tag (two ARTIST fields) make a list.
struct TTextTag {
  const char* fTag;
  const char* fName;
  bool fList;
};
constexpr TTextTag kTextTags[] = {
    {"TITLE", "System.Title", false},
    {"ARTIST", "System.Music.Artist", true},
    {"ALBUM", "System.Music.AlbumTitle", false},
    {"ALBUMARTIST", "System.Music.AlbumArtist", false},
    {"GENRE", "System.Music.Genre", true},
    {"COMPOSER", "System.Music.Composer", true},
    {"CONDUCTOR", "System.Music.Conductor", true},
    {"LYRICIST", "System.Media.Writer", true},
    {"LABEL", "System.Media.Publisher", false},
    {"PUBLISHER", "System.Media.Publisher", false},
    {"COPYRIGHT", "System.Copyright", false},
    {"COMMENT", "System.Comment", false},
    {"MOOD", "System.Music.Mood", false},
    {"SUBTITLE", "System.Media.SubTitle", false},
    {"ENCODEDBY", "System.Media.EncodedBy", false},
    {"ENCODING", "System.Media.EncodingSettings", false},
    {"GROUPING", "System.Music.ContentGroupDescription", false},
    {"INITIALKEY", "System.Music.InitialKey", false},
    {"LYRICS", "System.Music.Lyrics", false},
    {"ARTISTSORT", "System.Music.ArtistSortOverride", false},
    {"ALBUMSORT", "System.Music.AlbumTitleSortOverride", false},
    {"ALBUMARTISTSORT", "System.Music.AlbumArtistSortOverride", false},
    {"COMPOSERSORT", "System.Music.ComposerSortOverride", false},
    {"DISCNUMBER", "System.Music.PartOfSet", false},
};

// The leading decimal number of a tag ("7/12" gives 7, "2001-07-29" gives 2001); false when
// there is none or it is negative or absurdly large, so nothing wraps.
bool leading_number(const std::string& pText, long long& pValue) {
  std::size_t i = pText.find_first_not_of(' ');
  if (i == std::string::npos || pText[i] < '0' || pText[i] > '9') return false;
  long long value = 0;
  for (; i < pText.size() && pText[i] >= '0' && pText[i] <= '9'; ++i) {
    value = value * 10 + (pText[i] - '0');
    if (value > 0xFFFFFFFFLL) return false;
  }
  pValue = value;
  return true;
}

void tags(const TSink& pSink, const TagLib::PropertyMap& pMap) {
  for (const auto& tag : kTextTags) {
    auto it = pMap.find(tag.fTag);
    if (it == pMap.end()) continue;
    if (tag.fList) {
      for (const auto& value : it->second) pSink.List(tag.fName, utf8(value), "");
    } else if (!it->second.isEmpty()) {
      pSink.Text(tag.fName, utf8(it->second.front()));
    }
  }
  auto number = [&](const char* pTag, const char* pName) {
    auto it = pMap.find(pTag);
    long long value;
    if (it != pMap.end() && !it->second.isEmpty() &&
        leading_number(utf8(it->second.front()), value))
      pSink.Integer(pName, value);
  };
  number("TRACKNUMBER", "System.Music.TrackNumber");
  number("DATE", "System.Media.Year");
  number("DISCNUMBER", "System.Music.DiscNumber");
  number("BPM", "System.Music.BeatsPerMinute");
  if (auto it = pMap.find("COMPILATION"); it != pMap.end() && !it->second.isEmpty())
    pSink.Integer("System.Music.IsCompilation", utf8(it->second.front()) == "1" ? 1 : 0);
}

// The codec's name, the sample size and whether the bit rate varies, where the format says.
void stream_kind(const TSink& pSink, const TagLib::AudioProperties* pAudio) {
  const char* format = nullptr;
  int bits = 0;
  int variable = -1;
  if (auto* mpeg = dynamic_cast<const TagLib::MPEG::Properties*>(pAudio)) {
    // (Whether its bit rate varies is not told: encoders write the same header either way.)
    format = mpeg->layer() == 3 ? "MP3" : mpeg->layer() == 2 ? "MP2" : "MP1";
  } else if (auto* flac = dynamic_cast<const TagLib::FLAC::Properties*>(pAudio)) {
    format = "FLAC";
    bits = flac->bitsPerSample();
    variable = 1;
  } else if (dynamic_cast<const TagLib::Vorbis::Properties*>(pAudio)) {
    format = "Vorbis";
    variable = 1;
  } else if (dynamic_cast<const TagLib::Ogg::Opus::Properties*>(pAudio)) {
    format = "Opus";
    variable = 1;
  } else if (auto* wav = dynamic_cast<const TagLib::RIFF::WAV::Properties*>(pAudio)) {
    format = wav->format() == 1 ? "PCM" : wav->format() == 3 ? "IEEE float" : nullptr;
    bits = wav->bitsPerSample();
  } else if (auto* aiff = dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(pAudio)) {
    format = aiff->isAiffC() ? "AIFF-C" : "PCM";
    bits = aiff->bitsPerSample();
  } else if (auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(pAudio)) {
    format = mp4->codec() == TagLib::MP4::Properties::AAC    ? "AAC"
             : mp4->codec() == TagLib::MP4::Properties::ALAC ? "ALAC"
                                                             : nullptr;
    bits = mp4->bitsPerSample();
  } else if (auto* asf = dynamic_cast<const TagLib::ASF::Properties*>(pAudio)) {
    std::string name = utf8(asf->codecName());
    if (!name.empty()) pSink.Text("System.Audio.Format", name);
    bits = asf->bitsPerSample();
  } else if (auto* ape = dynamic_cast<const TagLib::APE::Properties*>(pAudio)) {
    format = "Monkey's Audio";
    bits = ape->bitsPerSample();
    variable = 1;
  } else if (auto* wavpack = dynamic_cast<const TagLib::WavPack::Properties*>(pAudio)) {
    format = "WavPack";
    bits = wavpack->bitsPerSample();
    variable = 1;
  }
  if (format) pSink.Text("System.Audio.Format", format);
  if (bits > 0) pSink.Integer("System.Audio.SampleSize", bits);
  if (variable >= 0) pSink.Integer("System.Audio.IsVariableBitRate", variable);
}

// A WAV file with a compressed stream (Vorbis in WAV) and no sample count: taglib gives no
// stream facts, the format chunk still has the rate, channels and bytes per second.
void wav_format_chunk(const TSink& pSink, const char* pPath) {
  std::FILE* file = travanel_module::OpenFile(pPath);
  if (!file) return;
  unsigned char head[12];
  bool found = false;
  unsigned char fmt[16];
  if (std::fread(head, 1, 12, file) == 12 &&
      std::string(reinterpret_cast<char*>(head), 4) == "RIFF" &&
      std::string(reinterpret_cast<char*>(head + 8), 4) == "WAVE") {
    unsigned char chunk[8];
    // A bounded walk over the chunks before the format chunk.
    for (int i = 0; i < 64 && std::fread(chunk, 1, 8, file) == 8; ++i) {
      const unsigned long size =
          chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<unsigned long>(chunk[7]) << 24;
      if (std::string(reinterpret_cast<char*>(chunk), 4) == "fmt ") {
        found = size >= 16 && std::fread(fmt, 1, 16, file) == 16;
        break;
      }
      if (std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
    }
  }
  std::fclose(file);
  if (!found) return;
  const int format = fmt[0] | fmt[1] << 8;
  const int channels = fmt[2] | fmt[3] << 8;
  const long rate = fmt[4] | fmt[5] << 8 | fmt[6] << 16 | static_cast<long>(fmt[7]) << 24;
  const long bytes = fmt[8] | fmt[9] << 8 | fmt[10] << 16 | static_cast<long>(fmt[11]) << 24;
  if (format == 1 || format == 3) return;  // taglib reads plain PCM itself
  if (channels > 0) pSink.Integer("System.Audio.ChannelCount", channels);
  if (rate > 0) pSink.Integer("System.Audio.SampleRate", rate);
  if (bytes > 0) pSink.Integer("System.Audio.EncodingBitrate", bytes * 8LL);
}

}  // namespace

extern "C" TRAVANEL_MODULE_EXPORT int travanel_read_properties(const char* pPath,
                                                               TravanelPropertySink pSink,
                                                               void* pContext) {
  try {
#ifdef _WIN32
    TagLib::FileRef file(travanel_module::WidePath(pPath).c_str(), true,
                         TagLib::AudioProperties::Average);
#else
    TagLib::FileRef file(pPath, true, TagLib::AudioProperties::Average);
#endif
    if (file.isNull()) return 1;
    TSink sink{pSink, pContext};
    tags(sink, file.file()->properties());
    const TagLib::AudioProperties* audio = file.audioProperties();
    if (audio && (audio->lengthInMilliseconds() > 0 || audio->sampleRate() > 0)) {
      // The duration counts 100-ns ticks, the bit rate bits per second.
      if (audio->lengthInMilliseconds() > 0)
        sink.Integer("System.Media.Duration", audio->lengthInMilliseconds() * 10000LL);
      if (audio->bitrate() > 0)
        sink.Integer("System.Audio.EncodingBitrate", audio->bitrate() * 1000LL);
      if (audio->sampleRate() > 0) sink.Integer("System.Audio.SampleRate", audio->sampleRate());
      if (audio->channels() > 0) sink.Integer("System.Audio.ChannelCount", audio->channels());
      stream_kind(sink, audio);
    } else {
      wav_format_chunk(sink, pPath);
    }
    return 0;
  } catch (...) {
    return 1;
  }
}
