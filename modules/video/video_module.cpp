// The video property module (travanel_video.so): frame size, frame rate, four-CC, codec,
// bit rates and duration of video containers, through libavformat (FFmpeg). Only the
// container's headers and the first packets are read, as far as the stream facts need.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <mutex>

#include "module_values.hpp"

namespace {

using travanel_module::TSink;

// The container's own facts and those of its best video and audio streams.
void streams(const TSink& pSink, const AVFormatContext* pContext) {
  if (pContext->duration > 0)
    pSink.Integer("System.Media.Duration", pContext->duration * 10);  // microseconds to ticks
  if (pContext->bit_rate > 0) pSink.Integer("System.Video.TotalBitrate", pContext->bit_rate);
  const int video = av_find_best_stream(const_cast<AVFormatContext*>(pContext), AVMEDIA_TYPE_VIDEO,
                                        -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVStream* stream = pContext->streams[video];
    const AVCodecParameters* codec = stream->codecpar;
    if (codec->width > 0 && codec->height > 0) {
      pSink.Integer("System.Video.FrameWidth", codec->width);
      pSink.Integer("System.Video.FrameHeight", codec->height);
    }
    // Frames per 1,000 seconds, as the system counts them.
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
      pSink.Integer("System.Video.FrameRate",
                    static_cast<std::int64_t>(rate.num) * 1000 / rate.den);
    if (codec->bit_rate > 0) pSink.Integer("System.Video.EncodingBitrate", codec->bit_rate);
    if (codec->codec_tag != 0) pSink.Integer("System.Video.FourCC", codec->codec_tag);
    if (const char* name = avcodec_get_name(codec->codec_id))
      pSink.Text("System.Video.Compression", name);
    if (codec->bits_per_coded_sample > 0)
      pSink.Integer("System.Video.SampleSize", codec->bits_per_coded_sample);
    const AVRational aspect = codec->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && codec->width > 0 && codec->height > 0) {
      pSink.Integer("System.Video.HorizontalAspectRatio", aspect.num);
      pSink.Integer("System.Video.VerticalAspectRatio", aspect.den);
    }
  }
  const int audio = av_find_best_stream(const_cast<AVFormatContext*>(pContext), AVMEDIA_TYPE_AUDIO,
                                        -1, -1, nullptr, 0);
  if (audio >= 0) {
    const AVCodecParameters* codec = pContext->streams[audio]->codecpar;
    if (codec->sample_rate > 0) pSink.Integer("System.Audio.SampleRate", codec->sample_rate);
    if (codec->ch_layout.nb_channels > 0)
      pSink.Integer("System.Audio.ChannelCount", codec->ch_layout.nb_channels);
    if (codec->bit_rate > 0) pSink.Integer("System.Audio.EncodingBitrate", codec->bit_rate);
    if (const char* name = avcodec_get_name(codec->codec_id))
      pSink.Text("System.Audio.Format", name);
  }
}

// The container's title tag, when it has one.
void tags(const TSink& pSink, const AVFormatContext* pContext) {
  for (auto [tag, name] :
       {std::pair{"title", "System.Title"}, std::pair{"comment", "System.Comment"},
        std::pair{"copyright", "System.Copyright"}}) {
    const AVDictionaryEntry* entry = av_dict_get(pContext->metadata, tag, nullptr, 0);
    if (entry && entry->value) pSink.Text(name, entry->value);
  }
}

}  // namespace

extern "C" TRAVANEL_MODULE_EXPORT int travanel_read_properties(const char* pPath,
                                                               TravanelPropertySink pSink,
                                                               void* pContext) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, pPath, nullptr, nullptr) != 0) return 1;
  // A short look at the packets: enough for the frame rate and the codecs' bit rates.
  context->max_analyze_duration = AV_TIME_BASE;
  const bool known = avformat_find_stream_info(context, nullptr) >= 0;
  TSink sink{pSink, pContext};
  if (known) {
    tags(sink, context);
    streams(sink, context);
  }
  avformat_close_input(&context);
  return known ? 0 : 1;
}
