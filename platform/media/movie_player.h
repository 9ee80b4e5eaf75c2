// Movie clips: a player that decodes a clip (a file or bytes in memory) on a
// thread of its own into frames of the display's 16-bit format and hands its
// sound track to a stream input, and a writer of AVI clips. The only code
// that includes the codec libraries' headers.
//
// Frames are 5-5-5 or 5-6-5 made by cutting each channel's low bits of the
// picture in 24-bit RGB, so an uncompressed clip's frames come out exact (an
// RGB picture is converted in one step, any other through 24-bit RGB).
// Sound is resampled to 16-bit stereo at 22050 Hz.
//
// Timing: frame n is due n / rate seconds after Run, on the platform clock
// (the virtual clock on the headless back end), time spent paused left out.
// WaitFrame sleeps until the next frame is due and copies it; frames whose
// time has passed are dropped, so the clip keeps time when its caller comes
// late. A frame the decoder has not finished one interval after its time
// ends the wait (Late). On the headless back end the wait for the decoder
// costs no virtual time and lasts until the frame is there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/video/pixels.h"

namespace plat {

// The step of opening a clip that failed.
enum class MovieOpenStep : uint8_t {
  None,           // opened
  Player,         // the container context could not be made
  SetUp,          // the reader or the decoding objects could not be made
  PictureStream,  // the picture's size is unusable or its buffers could not be made
  SoundStream,    // the sound track has no decoder or resampler
  File,           // missing, unreadable, or no container the libraries read
  Decoder,        // no picture stream, or no decoder for it
  Converter,      // the frame converter could not be made
};

struct MovieInfo {
  int width = 0;
  int height = 0;
  int rateNum = 0;  // frames per second = rateNum / rateDen
  int rateDen = 1;
  bool hasSound = false;
  // Milliseconds from the clip's start to frame n.
  int64_t FrameDueMs(int64_t n) const { return n * 1000 * rateDen / rateNum; }
  // The frame due at `ms` (the last whose time has come).
  int64_t FrameAt(int64_t ms) const { return ms * rateNum / (int64_t{1000} * rateDen); }
  int64_t IntervalMs() const { return std::max<int64_t>(1, FrameDueMs(1)); }
};

// Where the sound track goes: 16-bit stereo frames at kMovieSoundRate.
struct MovieSoundOutput {
  std::function<size_t()> queuedFrames;  // frames waiting in the output
  std::function<void(std::span<const int16_t> samples)> push;
};
inline constexpr int kMovieSoundRate = 22050;
// Sound is queued at most this far ahead of the picture; what the output
// does not take beyond it is dropped.
inline constexpr int kMovieSoundLeadMs = 500;

struct MovieOptions {
  PixelFormat format = PixelFormat::RGB565;  // RGB555 or RGB565
  MovieSoundOutput sound;                     // empty: the sound is dropped
  // Whether WaitFrame waits for the decoder without a limit (the headless
  // back end's way; nullopt-like default decided at Open from the back end).
  enum class DecoderWait : uint8_t { ByBackend, Unbounded, OneInterval } decoderWait = DecoderWait::ByBackend;
  // Tests: the step that fails on purpose, and a call on the decoding thread
  // before frame n is handed over (a slow decoder).
  MovieOpenStep failAt = MovieOpenStep::None;
  std::function<void(int64_t frame)> beforeFrame;
};

enum class MovieStep : uint8_t { Frame, End, Failed };
enum class MovieWait : uint8_t {
  Frame,   // the frame was copied
  Late,    // the decoder is behind: show the last frame again
  End,     // no frame is left
  Failed,  // the decoding thread failed; the player cannot go on
  Paused,  // not running: nothing to show
};

class MoviePlayer {
 public:
  MoviePlayer();
  ~MoviePlayer();  // stops the thread
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Opens a clip; None, or the step that failed (the player is then empty).
  MovieOpenStep Open(const std::string& path, MovieOptions options);
  MovieOpenStep OpenBytes(std::vector<uint8_t> bytes, MovieOptions options);
  const MovieInfo& info() const;

  // The synchronous step (no thread may run): decodes the next frame into
  // the player's frame buffer and the sound into its pending sound.
  MovieStep Step();
  // The frame buffer (width x height in the display's format).
  std::span<const uint16_t> Frame() const;
  // The sound decoded so far and not handed out (16-bit stereo, 22050 Hz).
  std::vector<int16_t> TakeSound();

  // Starts or goes on (the thread starts at the first Run).
  void Run();
  // Stops the clock and asks the thread to stop between packets; it keeps
  // its position.
  void Pause();
  bool running() const;
  // Waits for the next frame and copies it into `dst` (at most the frame's
  // size; nothing outside `dst`).
  MovieWait WaitFrame(const PixelView& dst);
  // Ends the thread and closes the clip.
  void Close();
  // The number of the frame last copied (-1 none).
  int64_t shownFrame() const;

  struct State;

 private:
  MovieOpenStep OpenWith(std::unique_ptr<State> state, MovieOptions options);
  std::unique_ptr<State> s_;
};

// An AVI clip made in memory.
struct MovieClip {
  enum class Video : uint8_t { RawBgr24, Mpeg4 } video = Video::RawBgr24;
  int width = 0;
  int height = 0;
  int rate = 10;           // frames per second
  bool bFrames = false;    // MPEG-4 only
  // Each frame: width x height RGB triples, rows top to bottom.
  std::vector<std::vector<uint8_t>> frames;
  int soundRate = 0;      // 0: no sound track
  int soundChannels = 1;  // 1 or 2
  std::vector<int16_t> sound;  // interleaved
};
// The clip's file bytes; empty and `error` on failure.
std::vector<uint8_t> WriteMovieClip(const MovieClip& clip, std::string* error = nullptr);

}  // namespace plat
