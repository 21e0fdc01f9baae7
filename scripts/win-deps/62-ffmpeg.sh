# FFmpeg's demuxers for the video property module (travanel_video.dll): libavformat,
# libavcodec (codec descriptors and the parsers that find a stream's frame size) and libavutil
# only, with the demuxers of the video extensions the program reads. No decoders, programs,
# devices, filters, network or detected system libraries (LGPL build); zlib for compressed
# MP4 and Matroska headers.
dep_name=ffmpeg
dep_source=debian:ffmpeg=7:5.1.9-0+deb12u1
dep_build() {
  local demuxers=mov,matroska,avi,asf,mpegps,mpegts,flv,ogg,yuv4mpegpipe
  local parsers=h264,hevc,mpeg4video,mpegvideo,vc1,vp8,vp9,av1,aac,ac3,mpegaudio,dca,flac,opus,vorbis
  (
    cd "$src"
    ./configure --prefix="$out" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
      --cross-prefix=$triplet- --cc="$CC" --cxx="$CXX" --ar="$AR" --ranlib="$RANLIB" \
      --enable-static --disable-shared --disable-everything --disable-programs --disable-doc \
      --disable-network --disable-autodetect --disable-avdevice --disable-swscale \
      --disable-swresample --disable-postproc --disable-avfilter --disable-x86asm \
      --disable-pthreads --disable-debug --enable-zlib --enable-protocol=file \
      --enable-demuxer=$demuxers --enable-parser=$parsers >/dev/null
    make -j "$jobs" >/dev/null
    make install >/dev/null
  )
}
