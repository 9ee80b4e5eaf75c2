// The sound-buffer mixer over the headless back end's null device, measured
// by sox where loudness and pitch matter.
#include "platform/audio/sound_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"

namespace {

namespace headless = plat::headless;
using plat::MixResult;
using plat::SoundBuffer;
using plat::WaveFormat;

WaveFormat Format(int channels, int rate, int bits) {
  WaveFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.bitsPerSample = static_cast<uint16_t>(bits);
  // Derived from the other fields so that the format is consistent; tests wanting a bad alignment
  // overwrite it afterwards.
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  return f;
}

// A sine of `hz` as PCM bytes of `f`, `seconds` long, at 0.5 of full scale.
std::vector<uint8_t> Tone(const WaveFormat& f, double hz, double seconds) {
  const size_t frames = static_cast<size_t>(f.samplesPerSec * seconds);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / f.samplesPerSec);
    for (int c = 0; c < f.channels; ++c) {
      if (f.bitsPerSample == 8) {
        out.push_back(static_cast<uint8_t>(std::lround(128 + v * 127)));
      } else {
        // Going through the unsigned type keeps the two's complement bits, which are then written
        // low byte first as the converter expects.
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767)));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>(s >> 8));
      }
    }
  }
  return out;
}

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The back end has to be chosen before Open, which creates the device.
    plat::UseBackend(plat::BackendKind::Headless);
    ASSERT_TRUE(mixer.Open());
  }
  // The failure switch lives outside the fixture, so it is cleared here even if a test stopped
  // halfway.
  void TearDown() override { headless::SetAudioFails(false); }

  std::unique_ptr<SoundBuffer> Filled(const WaveFormat& f, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<SoundBuffer> b;
    EXPECT_EQ(mixer.CreateBuffer(f, bytes.size(), &b), MixResult::Ok);
    std::span<uint8_t> block;
    // Offset 0 with length 0 locks the whole buffer, so the copy below fits exactly. EXPECT is
    // used because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(b->Lock(0, 0, &block), MixResult::Ok);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    EXPECT_EQ(b->Unlock(), MixResult::Ok);
    return b;
  }

  // sox's statistic `name` of the recording (channel 1 or 2, 0 both).
  std::optional<double> Stat(const std::vector<int16_t>& samples, const std::string& name, int channel = 0) {
    const std::string raw = tmp / "out.raw";
    // The temporary stream closes at the end of the statement, so the file is complete before sox
    // opens it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    const std::string wav = tmp / "out.wav";
    // Raw samples carry no header, so rate, width, channels and byte order are spelled out.
    if (!plat::testing::RunCommand("sox -t raw -r 22050 -e signed -b 16 -c 2 -L " + raw + " " + wav)) return {};
    const std::string remix = channel == 0 ? "" : " remix " + std::to_string(channel);
    // The stat effect prints to standard error, hence the redirection.
    auto out = plat::testing::RunCommand("sox " + wav + " -n" + remix + " stat 2>&1");
    if (!out) return {};
    std::smatch m;
    // The name becomes part of a regular expression, which is why callers write " +" to match
    // sox's column padding.
    if (!std::regex_search(*out, m, std::regex(name + ":\\s*(-?[0-9.e+-]+)"))) return {};
    return std::stod(m[1]);
  }

  plat::testing::TempFolder tmp;
  // As a fixture member it outlives the buffers and streams local to a test body, which must be
  // released first.
  plat::SoundMixer mixer;
};

TEST_F(Mixer, VolumeAndPanFollowTheDecibelLaw) {
  if (!plat::testing::HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  const WaveFormat f = Format(2, 22050, 16);
  auto b = Filled(f, Tone(f, 1000, 1.0));
  // The tone lasts exactly the 22050 frames run below, so the buffer plays out and rewinds, and
  // each later Play measures the same second again.
  ASSERT_EQ(b->Play(false), MixResult::Ok);
  headless::RunAudio(22050);
  const auto full = Stat(headless::TakeAudio(), "RMS +amplitude");
  ASSERT_TRUE(full);
  ASSERT_EQ(b->SetVolume(-600), MixResult::Ok);
  ASSERT_EQ(b->Play(false), MixResult::Ok);
  headless::RunAudio(22050);
  const auto quiet = Stat(headless::TakeAudio(), "RMS +amplitude");
  ASSERT_TRUE(quiet);
  // 600 hundredths are 6 dB, and 10^(-600 / 2000) is 0.501.
  EXPECT_NEAR(*quiet / *full, 0.501, 0.003);

  // Back to full volume for the pan checks; the refused value after it must leave this setting in
  // place.
  EXPECT_EQ(b->SetVolume(0), MixResult::Ok);
  EXPECT_EQ(b->SetVolume(1), MixResult::BadParameter);
  EXPECT_EQ(b->SetPan(10001), MixResult::BadParameter);
  for (int pan : {-10000, 10000}) {
    SCOPED_TRACE(pan);
    ASSERT_EQ(b->SetPan(pan), MixResult::Ok);
    ASSERT_EQ(b->Play(false), MixResult::Ok);
    headless::RunAudio(22050);
    const auto rec = headless::TakeAudio();
    const auto left = Stat(rec, "Maximum amplitude", 1);
    const auto right = Stat(rec, "Maximum amplitude", 2);
    ASSERT_TRUE(left && right);
    // The far side is compared with exactly 0, since a full pan sets its gain to zero rather than
    // to a very small value.
    EXPECT_EQ(pan < 0 ? *right : *left, 0.0);
    EXPECT_GT(pan < 0 ? *left : *right, 0.45);
  }
  // Half way: the far side 10 dB down.
  ASSERT_EQ(b->SetPan(1000), MixResult::Ok);
  ASSERT_EQ(b->Play(false), MixResult::Ok);
  headless::RunAudio(22050);
  const auto rec = headless::TakeAudio();
  // Panning right lowers the left channel, so left over right is 10^(-1000 / 2000) = 0.3162.
  EXPECT_NEAR(*Stat(rec, "RMS +amplitude", 1) / *Stat(rec, "RMS +amplitude", 2), 0.3162, 0.003);
}

TEST_F(Mixer, EightBitMonoAtHalfTheRateComesOutAtTheOutputRateInStereo) {
  if (!plat::testing::HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  const WaveFormat f = Format(1, 11025, 8);
  auto b = Filled(f, Tone(f, 440, 1.0));
  ASSERT_EQ(b->Play(false), MixResult::Ok);
  headless::RunAudio(22050);
  const auto rec = headless::TakeAudio();
  for (int channel : {1, 2}) {
    const auto hz = Stat(rec, "Rough +frequency", channel);
    ASSERT_TRUE(hz);
    // The tolerance is one percent. A missed rate conversion would play the tone an octave too
    // high, near 880 Hz.
    EXPECT_NEAR(*hz, 440, 4.4);
  }
  // One 8-bit step is 1/128 of full scale, about 0.008, so the tolerance allows for the coarse
  // source samples.
  EXPECT_NEAR(*Stat(rec, "Maximum amplitude"), 0.5, 0.01);
}

TEST_F(Mixer, LoopsPlayOnUntilStoppedAndDuplicatesKeepTheirOwnPosition) {
  const WaveFormat f = Format(2, 22050, 16);
  // A ramp of 100 frames: 1, 2, ... 100 on both channels.
  std::vector<uint8_t> ramp;
  // Values up to 100 fit the low byte, so the high byte is 0. Since every frame has its own value,
  // the output shows which frame was played.
  for (int i = 1; i <= 100; ++i)
    for (int c = 0; c < 2; ++c) ramp.insert(ramp.end(), {static_cast<uint8_t>(i), 0});
  auto b = Filled(f, ramp);
  ASSERT_EQ(b->Play(true), MixResult::Ok);
  EXPECT_EQ(b->GetStatus(), SoundBuffer::kPlaying | SoundBuffer::kLooping);
  // Two and a half rounds of the ramp: output frame 249 is ramp frame 49, whose value is 50.
  headless::RunAudio(250);
  auto rec = headless::TakeAudio();
  ASSERT_EQ(rec.size(), 500u);
  EXPECT_EQ(rec[2 * 99], 100);
  EXPECT_EQ(rec[2 * 100], 1);  // round again
  EXPECT_EQ(rec[2 * 249], 50);
  // Stop keeps the position, so the source will continue at value 51 below.
  EXPECT_EQ(b->Stop(), MixResult::Ok);
  EXPECT_EQ(b->GetStatus(), 0u);
  headless::RunAudio(10);
  EXPECT_EQ(headless::TakeAudio(), std::vector<int16_t>(20, 0));

  // A duplicate starts at its own start while the source goes on from 51,
  // and at its own volume.
  std::unique_ptr<SoundBuffer> dup;
  ASSERT_EQ(mixer.DuplicateBuffer(*b, &dup), MixResult::Ok);
  // Panned hard right, the duplicate is silent on the left, which leaves that channel to the
  // source alone.
  ASSERT_EQ(dup->SetPan(10000), MixResult::Ok);
  ASSERT_EQ(b->Play(false), MixResult::Ok);
  ASSERT_EQ(dup->Play(false), MixResult::Ok);
  // The source has 50 frames left, 51 to 100, so this runs 10 frames past its end.
  headless::RunAudio(60);
  rec = headless::TakeAudio();
  EXPECT_EQ(rec[0], 51);           // left: the source alone
  EXPECT_EQ(rec[1], 51 + 1);       // right: both
  EXPECT_EQ(rec[2 * 49], 100);     // the source's last frame
  EXPECT_EQ(rec[2 * 50], 0);       // ... then it stopped
  EXPECT_EQ(rec[2 * 50 + 1], 51);  // the duplicate goes on
  EXPECT_EQ(b->GetStatus(), 0u);
  EXPECT_EQ(dup->GetStatus(), SoundBuffer::kPlaying);
  // Destroying a playing buffer must take it off the mixer's list; the next run then gives
  // silence.
  dup.reset();  // released while playing
  headless::RunAudio(10);
  EXPECT_EQ(headless::TakeAudio(), std::vector<int16_t>(20, 0));
}

TEST_F(Mixer, FormatsLostBuffersAndTheStream) {
  std::unique_ptr<SoundBuffer> b;
  struct Case {
    WaveFormat format;
    MixResult result;
  };
  WaveFormat adpcm = Format(1, 22050, 16);
  // Only the tag differs from a mixable format, so the refusal can come from nothing else.
  adpcm.formatTag = 2;
  WaveFormat misaligned = Format(2, 22050, 16);
  // Two channels of 16 bits need 4 bytes per frame.
  misaligned.blockAlign = 3;
  // The rates sit on and just outside the limits of 4000 and 48000.
  for (const Case& c : {Case{Format(1, 4000, 8), MixResult::Ok}, Case{Format(2, 48000, 16), MixResult::Ok},
                        Case{Format(1, 3999, 8), MixResult::BadFormat}, Case{Format(1, 48001, 16), MixResult::BadFormat},
                        Case{Format(3, 22050, 16), MixResult::BadFormat}, Case{Format(1, 22050, 24), MixResult::BadFormat},
                        Case{adpcm, MixResult::BadFormat}, Case{misaligned, MixResult::BadFormat}})
    EXPECT_EQ(mixer.CreateBuffer(c.format, 64, &b), c.result) << c.format.samplesPerSec << " " << c.format.channels;
  // The format is fine here, but 2 bytes are less than one 4-byte frame.
  EXPECT_EQ(mixer.CreateBuffer(Format(2, 22050, 16), 2, &b), MixResult::BadParameter);
  std::span<uint8_t> block;
  ASSERT_EQ(mixer.CreateBuffer(Format(2, 22050, 16), 8, &b), MixResult::Ok);
  EXPECT_EQ(b->Lock(4, 8, &block), MixResult::BadParameter);

  // Lost: stops, refuses to play until restored, then plays its refill.
  b = Filled(Format(1, 22050, 16), {0x10, 0, 0x10, 0});
  // Looping, so the buffer cannot have ended by itself before it is marked lost.
  ASSERT_EQ(b->Play(true), MixResult::Ok);
  b->MarkLost();
  // Comparing the whole value also shows that the playing and looping bits are gone.
  EXPECT_EQ(b->GetStatus(), SoundBuffer::kLost);
  EXPECT_EQ(b->Play(false), MixResult::BufferLost);
  EXPECT_EQ(b->Lock(0, 0, &block), MixResult::BufferLost);
  EXPECT_EQ(b->Restore(), MixResult::Ok);
  ASSERT_EQ(b->Play(false), MixResult::Ok);
  headless::RunAudio(2);
  // Two frames of two channels are zero instead of 16: restoring brings back the memory, not the
  // old contents.
  EXPECT_EQ(headless::TakeAudio(), std::vector<int16_t>(4, 0));  // restored as silence
  b = Filled(Format(1, 22050, 16), {0x10, 0, 0x10, 0});
  ASSERT_EQ(b->Play(false), MixResult::Ok);

  // The stream adds to the buffers; its queue shrinks as it plays.
  auto stream = mixer.OpenStream();
  // Three frames, of which the run below takes two. The buffer adds 16 to each sample: 1000
  // becomes 1016, -1000 becomes -984, and 32767 is clipped.
  stream->Push(std::vector<int16_t>{1000, -1000, 32767, 32767, 5, 6});
  EXPECT_EQ(stream->QueuedFrames(), 3u);
  headless::RunAudio(2);
  EXPECT_EQ(headless::TakeAudio(), (std::vector<int16_t>{1016, -984, 32767, 32767}));  // clipped
  EXPECT_EQ(stream->QueuedFrames(), 1u);

  // Without an output nothing can be made.
  mixer.Close();
  EXPECT_EQ(mixer.CreateBuffer(Format(2, 22050, 16), 8, &b), MixResult::NotStarted);
  headless::SetAudioFails(true);
  std::string error;
  EXPECT_FALSE(mixer.Open(&error));
  EXPECT_FALSE(error.empty());
  // Cleared first, so that the next failed Open can only be due to the script.
  headless::SetAudioFails(false);
  const auto script = headless::ParseScript("no-audio\n");
  ASSERT_TRUE(script);
  headless::UseScript(*script);
  EXPECT_FALSE(mixer.Open());
  // A word after the command makes the parse fail.
  EXPECT_FALSE(headless::ParseScript("no-audio now\n"));
}

}  // namespace
