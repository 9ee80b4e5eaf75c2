/*
 * Checks the clip writer and the player against each other and against outside decoders. Clips are
 * built from computed pictures and tones, written as AVI bytes, then stepped through synchronously
 * or played by the player's thread. Uncompressed frames must match bit for bit, compressed ones
 * must match a separate decode with the codec libraries or lie close to their source pictures. The
 * playback tests run on the headless back end's virtual clock, so due times are compared as exact
 * milliseconds. Several tests run ffmpeg, ffprobe or sox through a shell and need them on the
 * path.
 */
#include "platform/media/movie_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <semaphore>
#include <string>
#include <string_view>

#include "platform/audio/sound_mixer.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/video/backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace plat {
namespace {

// A picture that differs in every frame: a gradient moved by the frame
// number and a bright bar at the frame number's place.
std::vector<uint8_t> Picture(int w, int h, int n) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The picture has w / 8 places of eight pixels and the bar moves one place per frame,
      // wrapping round. At width 64 frame 9 has 9 % 8 = 1, so the bar covers x 8 to 15. Below
      // eight pixels the divisor is held at 1, which avoids a division by zero and makes the whole
      // picture bar.
      const bool bar = (x / 8) == n % std::max(w / 8, 1);
      p[0] = static_cast<uint8_t>(bar ? 250 : (x * 255) / w);
      p[1] = static_cast<uint8_t>(bar ? 240 : (y * 255) / h);
      // The mask belongs to the gradient alone, not to the bar's 20. Blue shifts by 37 a frame, so
      // frames also differ outside the bar.
      p[2] = static_cast<uint8_t>(bar ? 20 : (n * 37 + x + y) & 0xFF);
    }
  return rgb;
}

// Interleaved samples with the same value in each channel of a frame. The frame count is cut to a
// whole number: 11025 Hz for 0.5 s gives 5512 frames.
std::vector<int16_t> Tone(int rate, int channels, double hz, double seconds) {
  std::vector<int16_t> out;
  const int frames = static_cast<int>(rate * seconds);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * hz * i / rate)));
  return out;
}

// Asks for B frames whenever the clip is MPEG-4; a test that wants none clears the flag
// afterwards. With `frames` 0 the picture list stays empty for the caller to fill, and the sound
// rate stays 0, so there is no sound track until one is set.
MovieClip Clip(MovieClip::Video video, int w, int h, int rate, int frames) {
  MovieClip c;
  c.video = video;
  c.width = w;
  c.height = h;
  c.rate = rate;
  c.bFrames = video == MovieClip::Video::Mpeg4;
  for (int n = 0; n < frames; ++n) c.frames.push_back(Picture(w, h, n));
  return c;
}

// The process number keeps test processes running side by side from overwriting each other's
// files. Within one process the same name gives the same path.
std::string TempPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "/movie_" + std::to_string(::getpid()) + "_" + name;
}

std::string Save(const std::vector<uint8_t>& bytes, const std::string& name) {
  const std::string path = TempPath(name);
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before another program or the player opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Returns what the command writes to standard output, read until it ends. Error text is included
// only if the command redirects it, the exit status is not passed on, and a pipe that cannot be
// opened gives an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Cuts low bits without rounding, the rule the player's frames are held to. The bar's colour 250,
// 240, 20 becomes 31, 60, 2 in 5-6-5, which is 0xFF82, and 31, 30, 2 in 5-5-5, which is 0x7FC2.
uint16_t Pack(const uint8_t* p, PixelFormat f) {
  return f == PixelFormat::RGB555 ? static_cast<uint16_t>(((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3))
                                  : static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

// Peak signal-to-noise ratio of a 5-6-5 frame against an RGB picture.
double Psnr(std::span<const uint16_t> frame, const std::vector<uint8_t>& rgb) {
  double sum = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const uint16_t v = frame[i];
    // Each field is stretched to the full 0 to 255 range, so 31 of 31 counts as 255 rather than
    // 248.
    const double r = ((v >> 11) & 31) * 255.0 / 31, g = ((v >> 5) & 63) * 255.0 / 63, b = (v & 31) * 255.0 / 31;
    sum += (r - rgb[i * 3]) * (r - rgb[i * 3]) + (g - rgb[i * 3 + 1]) * (g - rgb[i * 3 + 1]) +
           (b - rgb[i * 3 + 2]) * (b - rgb[i * 3 + 2]);
  }
  const double mse = sum / (static_cast<double>(frame.size()) * 3);
  // An exact match has no finite ratio, so 99 stands for it. As a scale for the results, a mean
  // squared error of 65 is about 30 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(MovieClipTest, UncompressedClipReadsBackExactlyInFfmpegAndThePlayer) {
  MovieClip clip = Clip(MovieClip::Video::RawBgr24, 160, 120, 10, 12);
  clip.soundRate = 22050;
  clip.soundChannels = 2;
  // 1.2 seconds of sound, as long as the 12 frames at 10 a second.
  clip.sound = Tone(22050, 2, 440, 1.2);
  std::string error;
  const auto bytes = WriteMovieClip(clip, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  const std::string path = Save(bytes, "raw.avi");

  // Counting the frames makes ffprobe decode the whole stream, so the 12 comes from the frames
  // themselves and not from a header field.
  EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " + path),
            "rawvideo,160,120,10/1,12\n");
  std::string expected;
  for (const auto& f : clip.frames) expected.append(f.begin(), f.end());
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate; either would
  // shift each byte that follows.
  const std::string decoded =
      Shell("ffmpeg -v error -i " + path + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  // Compared as a truth value so that a mismatch prints the two sizes and not both strings of
  // 691200 bytes.
  EXPECT_TRUE(decoded == expected) << decoded.size() << " bytes against " << expected.size();

  for (PixelFormat format : {PixelFormat::RGB555, PixelFormat::RGB565}) {
    MoviePlayer player;
    ASSERT_EQ(player.Open(path, {.format = format}), MovieOpenStep::None);
    EXPECT_EQ(player.info().width, 160);
    EXPECT_EQ(player.info().height, 120);
    // Compared as a quotient, since the same rate can be stored as different fractions.
    EXPECT_EQ(player.info().rateNum * 1.0 / player.info().rateDen, 10.0);
    EXPECT_TRUE(player.info().hasSound);
    size_t n = 0;
    for (; player.Step() == MovieStep::Frame; ++n) {
      ASSERT_LT(n, clip.frames.size());
      const auto frame = player.Frame();
      size_t wrong = 0;
      // Differences are counted and checked once a frame, so a wrong conversion gives one message
      // and not up to 19200.
      for (size_t i = 0; i < frame.size(); ++i) wrong += frame[i] != Pack(&clip.frames[n][i * 3], format);
      EXPECT_EQ(wrong, 0u) << "frame " << n;
    }
    EXPECT_EQ(n, clip.frames.size());
    // Sound gathers in the player while the pictures are stepped, so one call at the end takes the
    // whole track: 1.2 s of 22050 stereo frames, 52920 values.
    EXPECT_EQ(player.TakeSound().size(), size_t{22050} * 2 * 12 / 10);
  }
  std::remove(path.c_str());
}

// Frames as they were converted before the converter wrote the display's
// format itself: every decoded picture to 24-bit RGB, then each channel's
// low bits cut.
std::vector<std::vector<uint16_t>> ReferenceFrames(const std::string& path, PixelFormat format) {
  // Decodes the file with the codec libraries directly, without the player, and returns its frames
  // in display order. A file that cannot be opened gives an empty list, which the caller's count
  // check catches.
  std::vector<std::vector<uint16_t>> frames;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return frames;
  avformat_find_stream_info(fmt, nullptr);
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
  dec->thread_count = 1;
  avcodec_open2(dec, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  auto take = [&] {
    // One packet may yield no frame or several, so frames are taken until the decoder wants more
    // input or has ended.
    while (avcodec_receive_frame(dec, frame) == 0) {
      const int w = frame->width, h = frame->height;
      // The context is kept while size and format stay the same and rebuilt when they change.
      // Source and target sizes are equal, so nothing is scaled; only the pixel format changes.
      sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                                 SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
      // Room after the last row: the converter writes whole vector widths.
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3 + 256);
      uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
      // Rows are packed without padding, so pixel i of the whole picture starts at byte i * 3 in
      // the loop below.
      int stride[4] = {w * 3, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
      std::vector<uint16_t> out(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < out.size(); ++i) out[i] = Pack(&rgb[i * 3], format);
      frames.push_back(std::move(out));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, packet) >= 0) {
    // Packets of other streams are skipped, but they too must be released below before the next
    // read.
    if (packet->stream_index == stream && avcodec_send_packet(dec, packet) >= 0) take();
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input has ended, and it gives up the frames it held
  // back for reordering. Without this a clip with B frames would come out short.
  avcodec_send_packet(dec, nullptr);
  take();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return frames;
}

TEST(MovieClipTest, RandomClipsComeOutAsTheirPicturesInRgbWithTheLowBitsCut) {
  // A fixed seed gives the same sizes and noise on each run, so a failing round can be repeated.
  std::mt19937 rng(4242);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // After the random sizes, uncompressed pictures narrower than eight
  // pixels: a converter's own 16-bit output of these dithered, and it writes
  // past their rows.
  constexpr int kNarrow[][2] = {{1, 6}, {3, 1}, {5, 7}};
  for (int round = 0; round < 11; ++round) {
    // Rounds 0, 2, 4 and 6 are MPEG-4, the odd ones up to 7 uncompressed, and rounds 8 to 10 take
    // the narrow sizes.
    const bool mpeg = round < 8 && round % 2 == 0;
    // Compressed pictures keep even sides; uncompressed ones may be odd.
    int w = mpeg ? 2 * pick(8, 60) : pick(9, 121), h = mpeg ? 2 * pick(6, 40) : pick(7, 91);
    if (round >= 8) w = kNarrow[round - 8][0], h = kNarrow[round - 8][1];
    MovieClip clip = Clip(mpeg ? MovieClip::Video::Mpeg4 : MovieClip::Video::RawBgr24, w, h, 10, 0);
    for (int n = 0; n < 6; ++n) {
      // Noise over a gradient: every channel value, sharp chroma edges.
      std::vector<uint8_t> rgb = Picture(w, h, n);
      const int noise = pick(0, 255);
      // The sum wraps at 256 instead of stopping at the limit: 250 plus 20 gives 14. That jump
      // from bright to dark is what makes the sharp edges.
      for (uint8_t& b : rgb) b = static_cast<uint8_t>(b + pick(-noise / 2, noise / 2));
      clip.frames.push_back(std::move(rgb));
    }
    std::string error;
    const auto bytes = WriteMovieClip(clip, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const std::string path = Save(bytes, "random.avi");
    for (PixelFormat format : {PixelFormat::RGB555, PixelFormat::RGB565}) {
      // The expected frames come from the same file and not from the source pictures. Both sides
      // then carry the same compression loss, and MPEG-4 frames can be compared exactly too.
      const auto expected = ReferenceFrames(path, format);
      ASSERT_EQ(expected.size(), clip.frames.size());
      MoviePlayer player;
      ASSERT_EQ(player.Open(path, {.format = format}), MovieOpenStep::None);
      for (const auto& want : expected) {
        ASSERT_EQ(player.Step(), MovieStep::Frame);
        const auto frame = player.Frame();
        // The form with both ends also fails when the lengths differ.
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(), want.begin(), want.end()))
            << "round " << round << " " << w << "x" << h;
      }
      EXPECT_EQ(player.Step(), MovieStep::End);
    }
    std::remove(path.c_str());
  }
}

TEST(MovieClipTest, Mpeg4WithBFramesComesOutInOrderAndFlushed) {
  // At 320 pixels there are 40 bar places for 20 frames, so no two frames have the bar in the same
  // place.
  const MovieClip clip = Clip(MovieClip::Video::Mpeg4, 320, 240, 15, 20);
  const auto bytes = WriteMovieClip(clip);
  ASSERT_FALSE(bytes.empty());
  const std::string path = Save(bytes, "mpeg4.avi");
  EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " + path),
            "mpeg4,320,240,15/1,20\n");
  MoviePlayer player;
  // The default options give 5-6-5 frames, the only layout Psnr reads.
  ASSERT_EQ(player.Open(path, {}), MovieOpenStep::None);
  EXPECT_FALSE(player.info().hasSound);
  size_t n = 0;
  for (; player.Step() == MovieStep::Frame; ++n) {
    ASSERT_LT(n, clip.frames.size());
    const double own = Psnr(player.Frame(), clip.frames[n]);
    EXPECT_GE(own, 30.0) << "frame " << n;
    // Each frame must be closer to its own picture than to any other. Frames handed out in
    // decoding order would fail here, as B frames are stored after the later frame they refer to.
    for (size_t m = 0; m < clip.frames.size(); ++m) {
      if (m == n) continue;
      EXPECT_LT(Psnr(player.Frame(), clip.frames[m]), own) << "frame " << n << " like " << m;
    }
  }
  // Frames still held in the decoder at the end of the file would be missing from this count.
  EXPECT_EQ(n, clip.frames.size());
  std::remove(path.c_str());
}

TEST(MovieClipTest, OpeningReportsTheStepThatFailed) {
  MovieClip withSound = Clip(MovieClip::Video::RawBgr24, 16, 16, 10, 2);
  withSound.soundRate = 11025;
  withSound.sound = Tone(11025, 1, 300, 0.2);
  const auto bytes = WriteMovieClip(withSound);
  for (MovieOpenStep step : {MovieOpenStep::Player, MovieOpenStep::SetUp, MovieOpenStep::File,
                             MovieOpenStep::Decoder, MovieOpenStep::PictureStream, MovieOpenStep::SoundStream,
                             MovieOpenStep::Converter}) {
    MoviePlayer player;
    // The forced failure must come back as the same step, and the player left behind must answer
    // Failed to a step, not End.
    EXPECT_EQ(player.OpenBytes(bytes, {.failAt = step}), step);
    EXPECT_EQ(player.Step(), MovieStep::Failed);
  }
  // One player takes three failing opens in a row, so a failed open must leave it fit for another:
  // a missing file, a header cut off after six bytes, and no bytes at all.
  MoviePlayer player;
  EXPECT_EQ(player.Open(TempPath("missing.avi"), {}), MovieOpenStep::File);
  EXPECT_EQ(player.OpenBytes({'R', 'I', 'F', 'F', 0, 0}, {}), MovieOpenStep::File);
  EXPECT_EQ(player.OpenBytes({}, {}), MovieOpenStep::File);
}

// The clip's bytes with the sound track's rate field (the format block's
// samples per second) changed to `rate`.
std::vector<uint8_t> WithSoundRateField(std::vector<uint8_t> clip, uint32_t rate) {
  const std::string_view text(reinterpret_cast<const char*>(clip.data()), clip.size());
  // The search starts at the sound stream's "auds" mark, because the picture stream has a "strf"
  // block of its own earlier in the file. If either mark is missing the result is npos and an
  // empty clip is returned.
  const size_t format = text.find("strf", text.find("auds"));
  if (format == std::string_view::npos) return {};
  // The rate lies 12 bytes after the tag's start: four of tag, four of block size, two of format
  // and two of channel count. It is stored low byte first, so 4000 becomes A0 0F 00 00.
  for (int k = 0; k < 4; ++k) clip[format + 12 + static_cast<size_t>(k)] = static_cast<uint8_t>(rate >> (8 * k));
  return clip;
}

TEST(MovieClipTest, ASoundRateOutsideFourThousandTo192000HzPlaysThePictureSilent) {
  MovieClip clip = Clip(MovieClip::Video::RawBgr24, 16, 16, 10, 5);
  clip.soundRate = 11025;
  clip.sound = Tone(11025, 1, 300, 0.5);
  const auto bytes = WriteMovieClip(clip);
  struct Case {
    uint32_t rate;
    bool sound;
  };
  // Both limits are tried from each side, 3999 against 4000 and 192000 against 192001, and then a
  // rate far beyond them.
  for (const Case c : {Case{3999, false}, Case{4000, true}, Case{192000, true}, Case{192001, false},
                       Case{1400000000, false}}) {
    const auto damaged = WithSoundRateField(bytes, c.rate);
    ASSERT_FALSE(damaged.empty());
    MoviePlayer player;
    ASSERT_EQ(player.OpenBytes(damaged, {}), MovieOpenStep::None) << c.rate;
    EXPECT_EQ(player.info().hasSound, c.sound) << c.rate;
    int frames = 0;
    while (player.Step() == MovieStep::Frame) ++frames;
    // A refused sound track must not cost any picture, so all five frames are expected in each
    // case.
    EXPECT_EQ(frames, 5) << c.rate;
    EXPECT_EQ(player.TakeSound().empty(), !c.sound) << c.rate;
  }
}

TEST(MovieClipTest, DamagedClipsEndEarlyOrPlayOn) {
  const auto raw = WriteMovieClip(Clip(MovieClip::Video::RawBgr24, 64, 48, 10, 8));
  const auto mpeg = WriteMovieClip(Clip(MovieClip::Video::Mpeg4, 64, 48, 10, 8));
  std::vector<std::vector<uint8_t>> damaged;
  for (const auto* clip : {&raw, &mpeg}) {
    // Cut to two thirds, the file loses its last frames and whatever follows them.
    damaged.emplace_back(clip->begin(), clip->begin() + static_cast<ptrdiff_t>(clip->size() * 2 / 3));
    auto corrupt = *clip;
    // Starting at byte 300 leaves the beginning of the file intact. The exclusive or with a value
    // other than zero changes each byte it touches.
    for (size_t i = 300; i < corrupt.size(); i += 97) corrupt[i] ^= 0x5A;
    damaged.push_back(corrupt);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    MoviePlayer player;
    // Refusing a damaged clip is a valid outcome. One that opens must end within 100 frames,
    // though it was written with eight, and still have a frame buffer of the opened size.
    if (player.OpenBytes(damaged[i], {}) != MovieOpenStep::None) continue;
    int frames = 0;
    while (player.Step() == MovieStep::Frame) ASSERT_LT(++frames, 100) << "clip " << i;
    EXPECT_EQ(player.Frame().size(), static_cast<size_t>(player.info().width * player.info().height));
  }
}

TEST(MovieClipTest, AFrameSizeChangeHalfWayIsConvertedToTheOpenedSize) {
  // Two MPEG-4 clips of different sizes joined packet by packet by ffmpeg:
  // the second half's frames are 32x24 in a clip opened at 64x48.
  MovieClip small = Clip(MovieClip::Video::Mpeg4, 32, 24, 10, 5);
  small.bFrames = false;
  MovieClip large = Clip(MovieClip::Video::Mpeg4, 64, 48, 10, 5);
  large.bFrames = false;
  const std::string a = Save(WriteMovieClip(large), "large.avi");
  const std::string b = Save(WriteMovieClip(small), "small.avi");
  const std::string list = TempPath("list.txt");
  // The list is closed at the end of the statement, before ffmpeg reads it.
  std::ofstream(list) << "file '" << a << "'\nfile '" << b << "'\n";
  const std::string joined = TempPath("joined.avi");
  // Copying the packets keeps each half at its own size; encoding again would bring them to one.
  // The paths in the list are absolute, which the concat reader accepts only with its safe option
  // at 0.
  Shell("ffmpeg -v error -y -f concat -safe 0 -i " + list + " -c copy " + joined);
  // Confirms that the joined file really changes size after five frames; otherwise the checks
  // below could pass without a size change.
  ASSERT_EQ(Shell("ffprobe -v error -show_entries frame=width -of csv=p=0 " + joined), "64\n64\n64\n64\n64\n32\n32\n32\n32\n32\n");
  for (PixelFormat format : {PixelFormat::RGB555, PixelFormat::RGB565}) {
    MoviePlayer player;
    ASSERT_EQ(player.Open(joined, {.format = format}), MovieOpenStep::None);
    int frames = 0;
    while (player.Step() == MovieStep::Frame) {
      ++frames;
      // 3072 pixels for each frame, also for the five decoded at 32x24.
      EXPECT_EQ(player.Frame().size(), 64u * 48u);
    }
    EXPECT_EQ(frames, 10);
  }
  for (const std::string& path : {a, b, list, joined}) std::remove(path.c_str());
}

// Playback on the headless back end's virtual clock.
class MoviePacingTest : public ::testing::Test {
 protected:
  void SetUp() override { UseBackend(BackendKind::Headless); }
  void TearDown() override { headless::Reset(); }
  std::vector<uint16_t> pixels_ = std::vector<uint16_t>(64 * 48);
  // Looks into pixels_, which must be declared first because members are initialised in order. A
  // row is 64 pixels of two bytes, 128 bytes.
  PixelView view_{reinterpret_cast<uint8_t*>(pixels_.data()), 64 * 2, 64, 48, PixelFormat::RGB565};
  // Ten frames at 10 a second: frame n is due at n * 100 ms and the clip lasts 1000 ms.
  std::vector<uint8_t> clip_ = WriteMovieClip(Clip(MovieClip::Video::RawBgr24, 64, 48, 10, 10));
};

TEST_F(MoviePacingTest, FramesKeepTimeAcrossPausesAndLateCalls) {
  MoviePlayer player;
  ASSERT_EQ(player.OpenBytes(clip_, {}), MovieOpenStep::None);
  // Before the first Run there is no clock to wait on, so the call returns Paused.
  EXPECT_EQ(player.WaitFrame(view_), MovieWait::Paused);
  const uint64_t start = headless::Now();
  player.Run();
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(player.WaitFrame(view_), MovieWait::Frame);
    EXPECT_EQ(player.shownFrame(), n);
    EXPECT_EQ(headless::Now() - start, static_cast<uint64_t>(n * 100));
  }
  // Paused for a second: the clip keeps its place and goes on.
  player.Pause();
  headless::Advance(1000);
  EXPECT_EQ(player.WaitFrame(view_), MovieWait::Paused);
  player.Run();
  ASSERT_EQ(player.WaitFrame(view_), MovieWait::Frame);
  EXPECT_EQ(player.shownFrame(), 3);
  // Frame 3 is due at clip time 300, and the 1000 ms spent paused push it to 1300 on the virtual
  // clock.
  EXPECT_EQ(headless::Now() - start, 1300u);
  // The window thread comes two intervals after frame 3: frame 4 is dropped.
  headless::Advance(200);
  ASSERT_EQ(player.WaitFrame(view_), MovieWait::Frame);
  // Clip time is now 500. Frame 4 was due at 400 and has passed, while frame 5 is due right now
  // and is copied without a wait.
  EXPECT_EQ(player.shownFrame(), 5);
  while (player.WaitFrame(view_) == MovieWait::Frame) {
  }
  EXPECT_EQ(player.shownFrame(), 9);
  EXPECT_EQ(player.WaitFrame(view_), MovieWait::End);
  // The end comes when frame 9 has had its full interval, at clip time 1000, plus the 1000 ms
  // paused.
  EXPECT_EQ(headless::Now() - start, 2000u);
  // The last frame is in the view: the bar of frame 9.
  EXPECT_EQ(pixels_[9 * 8], Pack(Picture(64, 48, 9).data() + 9 * 8 * 3, PixelFormat::RGB565));
}

TEST_F(MoviePacingTest, ASlowDecoderShowsTheLastFrameAgainAndTheClipStillEnds) {
  // Declared before the player, so it outlives the decoding thread that waits on it; the player's
  // destructor ends that thread first.
  std::binary_semaphore gate(0);
  MoviePlayer player;
  MovieOptions options;
  // By default the headless back end waits for the decoder without limit. Here that would hang,
  // since the gate opens only after the wait has returned Late.
  options.decoderWait = MovieOptions::DecoderWait::OneInterval;
  options.beforeFrame = [&gate](int64_t n) {
    if (n == 2) gate.acquire();
  };
  ASSERT_EQ(player.OpenBytes(clip_, options), MovieOpenStep::None);
  player.Run();
  ASSERT_EQ(player.WaitFrame(view_), MovieWait::Frame);
  ASSERT_EQ(player.WaitFrame(view_), MovieWait::Frame);
  EXPECT_EQ(player.WaitFrame(view_), MovieWait::Late);
  // A late answer copies nothing, so the number stays at the last frame that was copied.
  EXPECT_EQ(player.shownFrame(), 1);
  gate.release();
  int shown = 0;
  MovieWait w;
  while ((w = player.WaitFrame(view_)) == MovieWait::Frame || w == MovieWait::Late) ++shown;
  // How many waits are late after the gate opens depends on the real speed of the thread, so both
  // answers are accepted until the end, and only the end and the last frame's number are checked.
  EXPECT_EQ(w, MovieWait::End);
  EXPECT_EQ(player.shownFrame(), 9);
}

// Writes 16-bit stereo samples as a WAV file for sox.
void WriteWav(const std::string& path, const std::vector<int16_t>& s, int rate) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<uint32_t>(s.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format block and 8 for
  // the data header make 36, plus the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  // A format block of 16 bytes: PCM, two channels, the rate, bytes per second at four per frame,
  // frame size 4, 16 bits a sample.
  u32(16), u16(1), u16(2), u32(static_cast<uint32_t>(rate)), u32(static_cast<uint32_t>(rate) * 4), u16(4), u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(s.data()), bytes);
}

double SoxFrequency(const std::string& wav) {
  // sox's rough frequency is meant for one channel.
  const std::string stat = Shell("sox " + wav + " -n remix 1 stat 2>&1");
  const size_t at = stat.find("Rough   frequency:");
  // 18 is the length of the label, and atof skips the blanks after it. A missing label gives 0,
  // which fails the caller's comparison.
  return at == std::string::npos ? 0 : std::atof(stat.c_str() + at + 18);
}

TEST_F(MoviePacingTest, SoundReachesTheMixerAtItsPitchAndStopsWhilePaused) {
  struct Case {
    int rate, channels;
    double hz;
  };
  // The first tone already has the output's form. The second must be doubled in rate and spread to
  // two channels; played without resampling, its 300 Hz would sound at 600.
  for (const Case c : {Case{22050, 2, 440}, Case{11025, 1, 300}}) {
    headless::Reset();
    headless::SetAudioClock(true);
    MovieClip clip = Clip(MovieClip::Video::RawBgr24, 64, 48, 10, 20);
    clip.soundRate = c.rate;
    clip.soundChannels = c.channels;
    clip.sound = Tone(c.rate, c.channels, c.hz, 2.0);
    SoundMixer mixer;
    ASSERT_TRUE(mixer.Open());
    auto stream = mixer.OpenStream();
    MovieOptions options;
    options.sound = {[&] { return stream->QueuedFrames(); }, [&](std::span<const int16_t> s) { stream->Push(s); }};
    MoviePlayer player;
    ASSERT_EQ(player.OpenBytes(WriteMovieClip(clip), options), MovieOpenStep::None);
    player.Run();
    for (int n = 0; n < 5; ++n) ASSERT_EQ(player.WaitFrame(view_), MovieWait::Frame);
    // Paused: the stream holds its sound and nothing new is pushed.
    player.Pause();
    // Pausing the player only stops new sound. The stream needs its own pause, or the mixer would
    // go on playing what is queued.
    stream->SetPaused(true);
    const size_t queued = stream->QueuedFrames();
    headless::Advance(500);
    EXPECT_EQ(player.WaitFrame(view_), MovieWait::Paused);
    EXPECT_EQ(stream->QueuedFrames(), queued);
    // Takes out what was recorded up to here, so the pitch is measured only on sound played after
    // the pause.
    const size_t before = headless::TakeAudio().size();
    stream->SetPaused(false);
    player.Run();
    while (player.WaitFrame(view_) == MovieWait::Frame) {
    }
    // Longer than the 500 ms of sound that may be queued ahead, so the rest of the track is played
    // before the recording is taken.
    headless::Advance(600);
    const auto out = headless::TakeAudio();
    ASSERT_GT(before + out.size(), 0u);
    const std::string wav = TempPath("tone.wav");
    WriteWav(wav, out, 22050);
    // One percent either way: 4.4 Hz for the 440 Hz tone and 3 Hz for the 300 Hz one.
    EXPECT_NEAR(SoxFrequency(wav), c.hz, c.hz / 100) << c.rate;
    std::remove(wav.c_str());
    stream.reset();
  }
}

// Unlike the test above, this one leaves the audio clock alone, so the queue never empties. The
// picture must not wait for it, and the queue must stop at 22050 * 500 / 1000 = 11025 frames, half
// of the clip's one second.
TEST_F(MoviePacingTest, WithTheOutputStoppedThePictureKeepsTime) {
  MovieClip clip = Clip(MovieClip::Video::RawBgr24, 64, 48, 10, 10);
  clip.soundRate = 22050;
  clip.sound = Tone(22050, 1, 440, 1.0);
  SoundMixer mixer;
  ASSERT_TRUE(mixer.Open());
  auto stream = mixer.OpenStream();
  MovieOptions options;
  options.sound = {[&] { return stream->QueuedFrames(); }, [&](std::span<const int16_t> s) { stream->Push(s); }};
  MoviePlayer player;
  ASSERT_EQ(player.OpenBytes(WriteMovieClip(clip), options), MovieOpenStep::None);
  const uint64_t start = headless::Now();
  player.Run();
  while (player.WaitFrame(view_) == MovieWait::Frame) {
  }
  // Ten intervals of 100 ms, the same time as for a clip without sound.
  EXPECT_EQ(headless::Now() - start, 1000u);
  // Nothing pulls the output: at most the lead is queued, the rest dropped.
  EXPECT_LE(stream->QueuedFrames(), size_t{kMovieSoundRate} * kMovieSoundLeadMs / 1000);
  stream.reset();
}

}  // namespace
}  // namespace plat
