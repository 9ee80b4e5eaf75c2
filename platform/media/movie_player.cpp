#include "platform/media/movie_player.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/video/backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat {

namespace {

// Larger pictures are refused (a damaged header must not size the buffers).
constexpr int kMaxMovieSide = 4096;
// Sound rates a clip's track may have; outside them the header is damaged
// and the resampler must not be sized by it: the clip plays silent.
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = 192000;
// Frames decoded ahead of the picture.
constexpr size_t kQueuedFrames = 6;
// Sound kept beyond what was pushed; older sound is dropped.
constexpr size_t kMaxPendingSound = size_t{kMovieSoundRate} * 2 * 5;
constexpr int kIoBufferSize = 32768;
// Converted rows start 64-byte aligned, with room after the last row.
constexpr int kRowAlign = 64;
constexpr size_t kConvertSlack = 256;
int PaddedStride(int bytes) { return (bytes + kRowAlign - 1) / kRowAlign * kRowAlign; }

// The bytes a clip is read from: a file or memory.
struct Source {
  std::FILE* file = nullptr;
  std::vector<uint8_t> bytes;
  size_t position = 0;
  ~Source() {
    if (file != nullptr) std::fclose(file);
  }
};

int ReadSource(void* opaque, uint8_t* buffer, int size) {
  auto* s = static_cast<Source*>(opaque);
  if (size <= 0) return 0;
  if (s->file != nullptr) {
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), s->file);
    if (n == 0) return std::ferror(s->file) ? AVERROR(EIO) : AVERROR_EOF;
    return static_cast<int>(n);
  }
  if (s->position >= s->bytes.size()) return AVERROR_EOF;
  const size_t n = std::min(static_cast<size_t>(size), s->bytes.size() - s->position);
  std::memcpy(buffer, s->bytes.data() + s->position, n);
  s->position += n;
  return static_cast<int>(n);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<Source*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (s->file != nullptr) {
    if (whence == AVSEEK_SIZE) {
      const long here = std::ftell(s->file);
      if (here < 0 || std::fseek(s->file, 0, SEEK_END) != 0) return -1;
      const long size = std::ftell(s->file);
      std::fseek(s->file, here, SEEK_SET);
      return size;
    }
    if (std::fseek(s->file, static_cast<long>(offset), whence) != 0) return -1;
    return std::ftell(s->file);
  }
  const auto size = static_cast<int64_t>(s->bytes.size());
  int64_t to = 0;
  switch (whence) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = static_cast<int64_t>(s->position) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return -1;
  }
  if (to < 0 || to > size) return -1;
  s->position = static_cast<size_t>(to);
  return to;
}

// A demuxer never opens another file or address next to the clip.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

struct QueuedFrame {
  int64_t index = 0;
  std::vector<uint16_t> pixels;
};

}  // namespace

struct MoviePlayer::State {
  MovieOptions options;
  MovieInfo info;
  std::unique_ptr<Source> source;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  // The resampler's input, to notice a change of the sound's format.
  int swrFormat = -1, swrRate = 0, swrChannels = 0;
  bool direct = false;             // the picture is 24-bit RGB of the opened size
  std::vector<uint8_t> rgb;        // padded 24-bit rows, when the picture is not RGB
  std::vector<uint16_t> current;   // the last converted frame
  bool draining = false;
  bool videoDone = false;
  int64_t decoded = 0;  // frames handed out by the decoding step

  // Shared between the decoding thread and the caller, under `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QueuedFrame> queue;
  std::deque<int16_t> pending;   // sound not yet pushed
  int64_t pendingStart = 0;      // stereo frame number of pending's first
  bool ended = false;
  bool failed = false;
  bool stop = false;
  bool pauseAsked = false;
  bool threadIdle = false;
  std::atomic<bool> interrupt{false};
  std::thread thread;

  // The caller's clock (window thread only).
  bool running = false;
  bool started = false;
  uint32_t startMs = 0;
  uint32_t pausedAt = 0;
  int64_t pausedMs = 0;
  int64_t shown = -1;
  int64_t pushedTo = 0;  // stereo frames pushed to or dropped before the output
  bool unboundedWait = false;

  ~State() {
    StopThread();
    sws_freeContext(sws);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  void StopThread() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    interrupt = true;
    changed.notify_all();
    thread.join();
  }

  MovieOpenStep Open() {
    if (options.failAt == MovieOpenStep::Player) return MovieOpenStep::Player;
    format = avformat_alloc_context();
    if (format == nullptr) return MovieOpenStep::Player;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer != nullptr) io = avio_alloc_context(buffer, kIoBufferSize, 0, source.get(), &ReadSource, nullptr, &SeekSource);
    if (io == nullptr) av_free(buffer);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (io == nullptr || packet == nullptr || frame == nullptr || options.failAt == MovieOpenStep::SetUp)
      return MovieOpenStep::SetUp;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &RefuseNestedOpen;
    if (options.failAt == MovieOpenStep::File) return MovieOpenStep::File;
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
      format = nullptr;  // freed by the failed open
      return MovieOpenStep::File;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return MovieOpenStep::File;

    videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || options.failAt == MovieOpenStep::Decoder) return MovieOpenStep::Decoder;
    AVStream* vs = format->streams[videoIndex];
    if (!OpenDecoder(vs, &video)) return MovieOpenStep::Decoder;

    info.width = video->width;
    info.height = video->height;
    if (info.width <= 0 || info.height <= 0 || info.width > kMaxMovieSide || info.height > kMaxMovieSide ||
        options.failAt == MovieOpenStep::PictureStream)
      return MovieOpenStep::PictureStream;
    AVRational rate = av_guess_frame_rate(format, vs, nullptr);
    // A rate outside what a clip plays at is a damaged header: a steady 15.
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) < 1.0 || av_q2d(rate) > 120.0) rate = {15, 1};
    info.rateNum = rate.num;
    info.rateDen = rate.den;
    const size_t pixels = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
    current.assign(pixels, 0);

    audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (audioIndex >= 0 && !PlayableSoundRate(format->streams[audioIndex]->codecpar->sample_rate)) audioIndex = -1;
    if (audioIndex >= 0) {
      info.hasSound = true;
      if (options.failAt == MovieOpenStep::SoundStream || !OpenDecoder(format->streams[audioIndex], &audio))
        return MovieOpenStep::SoundStream;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex)
        format->streams[i]->discard = AVDISCARD_ALL;

    if (options.failAt == MovieOpenStep::Converter || !Converter(video->pix_fmt, info.width, info.height))
      return MovieOpenStep::Converter;
    return MovieOpenStep::None;
  }

  static bool PlayableSoundRate(int rate) { return rate >= kMinSoundRate && rate <= kMaxSoundRate; }

  static bool OpenDecoder(AVStream* stream, AVCodecContext** out) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return false;
    *out = avcodec_alloc_context3(codec);
    if (*out == nullptr || avcodec_parameters_to_context(*out, stream->codecpar) < 0) return false;
    // The decoder runs on the player's own thread only.
    (*out)->thread_count = 1;
    return avcodec_open2(*out, codec, nullptr) >= 0;
  }

  // Frames become the display's format by cutting each channel's low bits
  // of the 24-bit RGB picture. An RGB picture of the opened size is cut as it
  // stands; any other goes to 24-bit RGB first (a converter's own 16-bit
  // output dithers, and for narrow pictures even from RGB).
  bool Converter(int pixFmt, int width, int height) {
    if (pixFmt < 0 || width <= 0 || height <= 0) return false;
    direct = (pixFmt == AV_PIX_FMT_BGR24 || pixFmt == AV_PIX_FMT_RGB24) && width == info.width &&
             height == info.height;
    if (direct) return true;
    sws = sws_getCachedContext(sws, width, height, static_cast<AVPixelFormat>(pixFmt), info.width, info.height,
                               AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr,
                               nullptr);
    if (sws == nullptr) return false;
    rgb.resize(static_cast<size_t>(PaddedStride(info.width * 3)) * info.height + kConvertSlack);
    return true;
  }

  // One row of 24-bit pixels (red first, or blue first) into the display's
  // format.
  void PackRow(const uint8_t* from, bool blueFirst, uint16_t* to) const {
    const bool is555 = options.format == PixelFormat::RGB555;
    for (int x = 0; x < info.width; ++x, from += 3) {
      const unsigned r = from[blueFirst ? 2 : 0], g = from[1], b = from[blueFirst ? 0 : 2];
      to[x] = static_cast<uint16_t>(is555 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                                          : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    }
  }

  // Converts the decoded picture into `current`; false when it cannot be.
  bool ConvertFrame() {
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxMovieSide || frame->height > kMaxMovieSide)
      return false;
    if (!Converter(frame->format, frame->width, frame->height)) return false;
    const uint8_t* rows = frame->data[0];
    int stride = frame->linesize[0];
    bool blueFirst = frame->format == AV_PIX_FMT_BGR24;
    if (!direct) {
      // The converter writes whole vector widths, past a row's end and past
      // the last row: its rows are padded.
      stride = PaddedStride(info.width * 3);
      uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
      int dstStride[4] = {stride, 0, 0, 0};
      if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != info.height) return false;
      rows = rgb.data();
      blueFirst = false;
    }
    // A picture stored bottom up has a negative stride.
    if (rows == nullptr || (direct && std::abs(stride) < info.width * 3)) return false;
    for (int y = 0; y < info.height; ++y)
      PackRow(rows + static_cast<ptrdiff_t>(y) * stride, blueFirst, current.data() + static_cast<size_t>(y) * info.width);
    return true;
  }

  void TakeAudioFrames() {
    while (avcodec_receive_frame(audio, frame) == 0) {
      Resample();
      av_frame_unref(frame);
    }
  }

  void Resample() {
    const int channels = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || channels <= 0 || !PlayableSoundRate(frame->sample_rate)) return;
    if (swr == nullptr || swrFormat != frame->format || swrRate != frame->sample_rate || swrChannels != channels) {
      swr_free(&swr);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kMovieSoundRate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        swr_free(&swr);
        return;
      }
      swrFormat = frame->format;
      swrRate = frame->sample_rate;
      swrChannels = channels;
    }
    const int room = swr_get_out_samples(swr, frame->nb_samples);
    if (room <= 0) return;
    std::vector<int16_t> out(static_cast<size_t>(room) * 2);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int got = swr_convert(swr, outPlanes, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0) return;
    std::lock_guard lock(mutex);
    pending.insert(pending.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(got) * 2);
    while (pending.size() > kMaxPendingSound) {
      pending.pop_front();
      pending.pop_front();
      ++pendingStart;
    }
  }

  enum class Got { Frame, End, Interrupted };

  // Reads packets until a picture is decoded into `current`, the stream ends,
  // or (between packets) the caller asks the thread to stop.
  Got DecodeOne() {
    for (;;) {
      if (!videoDone) {
        const int r = avcodec_receive_frame(video, frame);
        if (r == 0) {
          const bool ok = ConvertFrame();
          av_frame_unref(frame);
          if (ok) return Got::Frame;
          continue;  // a picture that cannot be converted is skipped
        }
        if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && draining)) videoDone = true;
        // Any other failure of the decoder drops what it held; reading goes on.
      }
      if (videoDone) return Got::End;
      if (interrupt.load()) return Got::Interrupted;
      if (draining) {
        // The flush was sent and the decoder asks for more: it is done.
        videoDone = true;
        continue;
      }
      if (av_read_frame(format, packet) < 0) {
        // The end of the file and a read error both end the stream.
        draining = true;
        avcodec_send_packet(video, nullptr);
        if (audio != nullptr && avcodec_send_packet(audio, nullptr) >= 0) TakeAudioFrames();
        continue;
      }
      if (packet->stream_index == videoIndex) {
        // A packet that fails to decode is skipped.
        avcodec_send_packet(video, packet);
      } else if (audio != nullptr && packet->stream_index == audioIndex) {
        if (avcodec_send_packet(audio, packet) >= 0) TakeAudioFrames();
      }
      av_packet_unref(packet);
    }
  }

  void ThreadMain() {
    try {
      DecodeLoop();
    } catch (...) {
      // Out of memory on the decoding thread: the player cannot go on.
      std::lock_guard lock(mutex);
      failed = true;
      threadIdle = true;
      changed.notify_all();
    }
  }

  void DecodeLoop() {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        for (;;) {
          if (stop) return;
          if (pauseAsked || queue.size() >= kQueuedFrames) {
            threadIdle = true;
            changed.notify_all();
            changed.wait(lock);
            continue;
          }
          break;
        }
        threadIdle = false;
      }
      const Got got = DecodeOne();
      if (got == Got::Interrupted) {
        interrupt = false;
        continue;
      }
      if (got == Got::Frame && options.beforeFrame) options.beforeFrame(decoded);
      std::lock_guard lock(mutex);
      if (got == Got::End) {
        ended = true;
        threadIdle = true;
        changed.notify_all();
        return;
      }
      queue.push_back({decoded++, current});
      changed.notify_all();
    }
  }

  int64_t ElapsedMs() const {
    return static_cast<int64_t>(static_cast<uint32_t>(ClockMs() - startMs)) - pausedMs;
  }

  void PushSound(int64_t pictureMs) {
    if (!options.sound.push) {
      std::lock_guard lock(mutex);
      pending.clear();
      return;
    }
    const int64_t target = (pictureMs + kMovieSoundLeadMs) * kMovieSoundRate / 1000;
    const size_t queued = options.sound.queuedFrames ? options.sound.queuedFrames() : 0;
    const int64_t room = std::max<int64_t>(0, int64_t{kMovieSoundRate} * kMovieSoundLeadMs / 1000 - static_cast<int64_t>(queued));
    std::vector<int16_t> out;
    {
      std::lock_guard lock(mutex);
      // Sound older than what was pushed (dropped ahead of it) goes.
      while (pendingStart < pushedTo && !pending.empty()) {
        pending.pop_front();
        pending.pop_front();
        ++pendingStart;
      }
      const int64_t available = pendingStart + static_cast<int64_t>(pending.size() / 2);
      const int64_t until = std::min(target, available);
      if (until <= pendingStart) return;
      const int64_t count = until - pendingStart;
      const int64_t send = std::min(count, room);
      out.assign(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(send) * 2);
      // What the output cannot take now is dropped, so the picture never
      // waits for the sound.
      pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(count) * 2);
      pendingStart = until;
      pushedTo = until;
    }
    if (!out.empty()) options.sound.push(out);
  }
};

MoviePlayer::MoviePlayer() = default;
MoviePlayer::~MoviePlayer() = default;

MovieOpenStep MoviePlayer::Open(const std::string& path, MovieOptions options) {
  Close();
  auto state = std::make_unique<State>();
  state->source = std::make_unique<Source>();
  if (options.failAt != MovieOpenStep::Player && options.failAt != MovieOpenStep::SetUp) {
    state->source->file = std::fopen(NativePath(path).c_str(), "rb");
    if (state->source->file == nullptr) return MovieOpenStep::File;
  }
  return OpenWith(std::move(state), std::move(options));
}

MovieOpenStep MoviePlayer::OpenBytes(std::vector<uint8_t> bytes, MovieOptions options) {
  Close();
  auto state = std::make_unique<State>();
  state->source = std::make_unique<Source>();
  state->source->bytes = std::move(bytes);
  return OpenWith(std::move(state), std::move(options));
}

MovieOpenStep MoviePlayer::OpenWith(std::unique_ptr<State> state, MovieOptions options) {
  if (options.format != PixelFormat::RGB555) options.format = PixelFormat::RGB565;
  state->unboundedWait = options.decoderWait == MovieOptions::DecoderWait::Unbounded ||
                         (options.decoderWait == MovieOptions::DecoderWait::ByBackend &&
                          ActiveBackendKind() == BackendKind::Headless);
  state->options = std::move(options);
  const MovieOpenStep step = state->Open();
  if (step == MovieOpenStep::None) s_ = std::move(state);
  return step;
}

const MovieInfo& MoviePlayer::info() const {
  static const MovieInfo none;
  return s_ ? s_->info : none;
}

MovieStep MoviePlayer::Step() {
  if (!s_ || s_->thread.joinable()) return MovieStep::Failed;
  if (s_->DecodeOne() != State::Got::Frame) return MovieStep::End;
  ++s_->decoded;
  return MovieStep::Frame;
}

std::span<const uint16_t> MoviePlayer::Frame() const {
  if (!s_) return {};
  return s_->current;
}

std::vector<int16_t> MoviePlayer::TakeSound() {
  if (!s_) return {};
  std::lock_guard lock(s_->mutex);
  std::vector<int16_t> out(s_->pending.begin(), s_->pending.end());
  s_->pendingStart += static_cast<int64_t>(s_->pending.size() / 2);
  s_->pending.clear();
  return out;
}

void MoviePlayer::Run() {
  if (!s_ || s_->running) return;
  State& s = *s_;
  const uint32_t now = ClockMs();
  if (!s.started) {
    s.started = true;
    s.startMs = now;
    s.thread = std::thread([&s] { s.ThreadMain(); });
  } else {
    s.pausedMs += static_cast<uint32_t>(now - s.pausedAt);
    {
      std::lock_guard lock(s.mutex);
      s.pauseAsked = false;
    }
    s.changed.notify_all();
  }
  s.running = true;
}

void MoviePlayer::Pause() {
  if (!s_ || !s_->running) return;
  State& s = *s_;
  s.running = false;
  s.pausedAt = ClockMs();
  std::unique_lock lock(s.mutex);
  s.pauseAsked = true;
  s.interrupt = true;
  s.changed.notify_all();
  // The thread answers between packets.
  s.changed.wait(lock, [&s] { return s.threadIdle || s.ended || s.failed; });
  s.interrupt = false;
}

bool MoviePlayer::running() const { return s_ && s_->running; }

int64_t MoviePlayer::shownFrame() const { return s_ ? s_->shown : -1; }

MovieWait MoviePlayer::WaitFrame(const PixelView& dst) {
  if (!s_) return MovieWait::Failed;
  State& s = *s_;
  if (!s.running) return MovieWait::Paused;
  const MovieInfo& info = s.info;
  const int64_t next = s.shown + 1;
  int64_t elapsed = s.ElapsedMs();
  if (elapsed < info.FrameDueMs(next)) {
    SleepMs(static_cast<uint32_t>(info.FrameDueMs(next) - elapsed));
    elapsed = s.ElapsedMs();
  }
  const int64_t target = std::max(next, info.FrameAt(elapsed));
  std::unique_lock lock(s.mutex);
  bool waited = false;
  for (;;) {
    bool dropped = false;
    while (!s.queue.empty() && s.queue.front().index < target) {
      s.queue.pop_front();
      dropped = true;
    }
    if (dropped) s.changed.notify_all();
    if (!s.queue.empty()) {
      QueuedFrame f = std::move(s.queue.front());
      s.queue.pop_front();
      s.changed.notify_all();
      lock.unlock();
      s.shown = f.index;
      if (!dst.empty()) {
        const int w = std::min(dst.width, info.width);
        const int h = std::min(dst.height, info.height);
        for (int y = 0; y < h; ++y)
          std::memcpy(dst.Row(y), f.pixels.data() + static_cast<size_t>(y) * info.width, static_cast<size_t>(w) * 2);
      }
      s.PushSound(elapsed);
      return MovieWait::Frame;
    }
    if (s.failed) return MovieWait::Failed;
    if (s.ended) return MovieWait::End;
    if (s.unboundedWait) {
      s.changed.wait(lock);
    } else {
      if (waited) return MovieWait::Late;
      waited = true;
      s.changed.wait_for(lock, std::chrono::milliseconds(info.IntervalMs()));
    }
  }
}

void MoviePlayer::Close() { s_.reset(); }

}  // namespace plat
