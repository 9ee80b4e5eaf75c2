// AVI clips written in memory: the demo data's movies and the player's test
// and fuzz seeds.
#include <cstring>
#include <memory>

#include "platform/media/movie_player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace plat {

namespace {

// A growing file in memory. The position is separate from the size because the muxer goes back to
// fill in header fields once it knows them.
struct Sink {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

// Overwrites in place and grows only past the end: with 100 bytes held, 8 written at 96 make 104,
// while 4 written at 4 leave 100.
int WriteSink(void* opaque, uint8_t* buffer, int size) {
  auto* s = static_cast<Sink*>(opaque);
  if (size <= 0) return 0;
  const size_t end = s->position + static_cast<size_t>(size);
  if (end > s->bytes.size()) s->bytes.resize(end);
  std::memcpy(s->bytes.data() + s->position, buffer, static_cast<size_t>(size));
  s->position = end;
  return size;
}

// AVSEEK_SIZE reports the size without moving. A position past the end is accepted; the next
// write's resize fills the gap with zeros.
int64_t SeekSink(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<Sink*>(opaque);
  whence &= ~AVSEEK_FORCE;
  int64_t to = 0;
  switch (whence) {
    case AVSEEK_SIZE: return static_cast<int64_t>(s->bytes.size());
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = static_cast<int64_t>(s->position) + offset; break;
    case SEEK_END: to = static_cast<int64_t>(s->bytes.size()) + offset; break;
    default: return -1;
  }
  if (to < 0) return -1;
  s->position = static_cast<size_t>(to);
  return to;
}

// Owns every FFmpeg object of one clip, so WriteMovieClip can return at any step. Members not yet
// made are null, which the free functions accept.
struct Writer {
  Sink sink;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  std::string error;

  ~Writer() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_free_context(format);
    if (io != nullptr) {
      // The buffer is freed through the context, as libavformat may have replaced the one first
      // given, and avio_context_free does not free it.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // The first message wins, so a general one reported further up cannot hide the encoder's own.
  bool Fail(const char* what) {
    if (error.empty()) error = what;
    return false;
  }

  // Hands every packet the encoder has ready to the muxer.
  bool Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("the encoder failed");
      // The muxer may choose another time base for the stream when the header is written, so times
      // are converted from the codec's.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return Fail("a packet could not be written");
    }
  }

  // A null frame starts the flush: Drain then collects the delayed packets until the encoder
  // reports its end.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* f) {
    if (avcodec_send_frame(codec, f) < 0) return Fail("the encoder refused a frame");
    return Drain(codec, stream);
  }
};

}  // namespace

// The clip is checked in full before anything is allocated. All exits go through `done`, which
// gives an empty vector on failure and sets `error` only then.
std::vector<uint8_t> WriteMovieClip(const MovieClip& clip, std::string* error) {
  Writer w;
  auto done = [&](bool ok) {
    if (!ok && error != nullptr) *error = w.error;
    return ok ? std::move(w.sink.bytes) : std::vector<uint8_t>{};
  };
  const bool raw = clip.video == MovieClip::Video::RawBgr24;
  // Rows are packed without padding: a 4 x 2 picture takes 24 bytes. The value is used only after
  // the sizes are known to be positive.
  const size_t frameBytes = static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height) * 3;
  if (clip.width <= 0 || clip.height <= 0 || clip.rate <= 0 || clip.frames.empty())
    return done(w.Fail("the clip has no picture"));
  for (const auto& f : clip.frames)
    if (f.size() != frameBytes) return done(w.Fail("a frame is not width x height RGB"));
  const bool sound = clip.soundRate > 0;
  if (sound && clip.soundChannels != 1 && clip.soundChannels != 2) return done(w.Fail("bad sound channels"));

  if (avformat_alloc_output_context2(&w.format, nullptr, "avi", nullptr) < 0) return done(w.Fail("no AVI muxer"));
  auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
  w.io = avio_alloc_context(buffer, 32768, 1, &w.sink, nullptr, &WriteSink, &SeekSink);
  if (w.io == nullptr) {
    // A failed avio_alloc_context does not take the buffer, and the Writer can only free it
    // through `io`.
    av_free(buffer);
    return done(w.Fail("no memory"));
  }
  w.format->pb = w.io;
  // The custom flag marks `pb` as the caller's to free; the bit-exact one keeps volatile data such
  // as library versions out of the clip.
  w.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

  const AVCodec* vc = avcodec_find_encoder(raw ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_MPEG4);
  if (vc == nullptr) return done(w.Fail("no picture encoder"));
  w.video = avcodec_alloc_context3(vc);
  w.video->width = clip.width;
  w.video->height = clip.height;
  w.video->time_base = {1, clip.rate};
  w.video->framerate = {clip.rate, 1};
  w.video->pix_fmt = raw ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
  w.video->thread_count = 1;
  w.video->flags |= AV_CODEC_FLAG_BITEXACT;
  if (!raw) {
    w.video->gop_size = 12;
    w.video->max_b_frames = clip.bFrames ? 2 : 0;
    // A fixed quantiser of 3, scaled to lambda units, replaces a bit rate target.
    w.video->flags |= AV_CODEC_FLAG_QSCALE;
    w.video->global_quality = FF_QP2LAMBDA * 3;
  }
  // Must precede avcodec_open2: the encoder then puts its headers in the extradata, which is
  // copied to the stream after opening.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, vc, nullptr) < 0) return done(w.Fail("the picture encoder could not be opened"));
  w.videoStream = avformat_new_stream(w.format, nullptr);
  if (w.videoStream == nullptr) return done(w.Fail("no memory"));
  w.videoStream->time_base = w.video->time_base;
  w.videoStream->avg_frame_rate = w.video->framerate;
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);

  if (sound) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    w.audio = avcodec_alloc_context3(ac);
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w.audio->sample_rate = clip.soundRate;
    av_channel_layout_default(&w.audio->ch_layout, clip.soundChannels);
    // One tick is one sample per channel, so sound times are plain sample counts.
    w.audio->time_base = {1, clip.soundRate};
    if (avcodec_open2(w.audio, ac, nullptr) < 0) return done(w.Fail("the sound encoder could not be opened"));
    w.audioStream = avformat_new_stream(w.format, nullptr);
    if (w.audioStream == nullptr) return done(w.Fail("no memory"));
    w.audioStream->time_base = w.audio->time_base;
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
  }
  if (avformat_write_header(w.format, nullptr) < 0) return done(w.Fail("the header could not be written"));

  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (w.frame == nullptr || w.packet == nullptr) return done(w.Fail("no memory"));
  w.frame->format = w.video->pix_fmt;
  w.frame->width = clip.width;
  w.frame->height = clip.height;
  if (av_frame_get_buffer(w.frame, 0) < 0) return done(w.Fail("no memory"));
  w.sws = sws_getContext(clip.width, clip.height, AV_PIX_FMT_RGB24, clip.width, clip.height, w.video->pix_fmt,
                         SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (w.sws == nullptr) return done(w.Fail("no frame converter"));

  AVFrame* pcm = nullptr;
  // Counts samples per channel; an incomplete last group is left out, so 5 stereo values give 2.
  const size_t soundFrames = sound ? clip.sound.size() / static_cast<size_t>(clip.soundChannels) : 0;
  size_t soundDone = 0;
  for (size_t n = 0; n < clip.frames.size(); ++n) {
    // The encoder may still hold the previous picture, as with B-frames. This gives the frame its
    // own buffer then, so the held picture is not overwritten.
    if (av_frame_make_writable(w.frame) < 0) return done(w.Fail("no memory"));
    const uint8_t* src[4] = {clip.frames[n].data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {clip.width * 3, 0, 0, 0};
    sws_scale(w.sws, src, srcStride, 0, clip.height, w.frame->data, w.frame->linesize);
    w.frame->pts = static_cast<int64_t>(n);
    if (!w.Encode(w.video, w.videoStream, w.frame)) return done(false);
    if (sound) {
      // The sound of this frame's interval follows its picture.
      const size_t until = std::min(soundFrames, (n + 1) * static_cast<size_t>(clip.soundRate) / static_cast<size_t>(clip.rate));
      // `until` is worked out from the clip's start, so rounding does not add up: 22050 Hz at 12
      // pictures a second gives 1837, then 3675 - 1837 = 1838. The last picture takes all the
      // sound left, however long.
      const size_t count = n + 1 == clip.frames.size() ? soundFrames - soundDone : until - soundDone;
      if (count > 0) {
        pcm = av_frame_alloc();
        if (pcm == nullptr) return done(w.Fail("no memory"));
        pcm->format = AV_SAMPLE_FMT_S16;
        pcm->sample_rate = clip.soundRate;
        av_channel_layout_copy(&pcm->ch_layout, &w.audio->ch_layout);
        pcm->nb_samples = static_cast<int>(count);
        bool ok = av_frame_get_buffer(pcm, 0) >= 0;
        if (ok) {
          // The offset counts 16-bit values and the length counts bytes, hence the 2 in the length
          // only.
          std::memcpy(pcm->data[0], clip.sound.data() + soundDone * static_cast<size_t>(clip.soundChannels),
                      count * static_cast<size_t>(clip.soundChannels) * 2);
          pcm->pts = static_cast<int64_t>(soundDone);
          ok = w.Encode(w.audio, w.audioStream, pcm);
        }
        // `pcm` is not owned by the Writer, so it is freed here before the failure return.
        av_frame_free(&pcm);
        if (!ok) return done(w.Fail("no memory"));
        soundDone += count;
      }
    }
  }
  // Both encoders are flushed before the trailer, or the packets they still hold would be missing
  // from the clip.
  if (!w.Encode(w.video, w.videoStream, nullptr)) return done(false);
  if (sound && !w.Encode(w.audio, w.audioStream, nullptr)) return done(false);
  if (av_write_trailer(w.format) < 0) return done(w.Fail("the index could not be written"));
  // What is left in the I/O buffer must reach the sink before `done` moves its bytes out.
  avio_flush(w.io);
  return done(true);
}

}  // namespace plat
