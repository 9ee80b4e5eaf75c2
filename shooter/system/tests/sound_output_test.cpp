// The sound output through a fake device (no device, an emulated one, one
// that refuses to play; its play cursor moves when the test pulls), the
// window's part in the queued path, the fatal boxes, a tone checked by sox,
// and the threads meeting in the mixer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/mem.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/timer.h"
#include "shooter/system/tests/mix_samples.h"
#include "shooter/system/window.h"
#include "tools/lib/wave_writer.h"

namespace ks2::testing {
namespace {

struct FakeSettings {
  bool missing = false;
  bool emulated = false;
  bool refusePlay = false;
  int opens = 0;
};
FakeSettings g_fake;
std::atomic<plat::NullAudioDevice*> g_device{nullptr};

class FakeDevice final : public SoundDevice {
 public:
  explicit FakeDevice(plat::AudioPull pull) : device_({22050, 2}, std::move(pull)) { g_device = &device_; }
  ~FakeDevice() override {
    plat::NullAudioDevice* mine = &device_;
    g_device.compare_exchange_strong(mine, nullptr);
  }
  bool Emulated() const override { return g_fake.emulated; }
  bool Play() override {
    if (g_fake.refusePlay) return false;
    device_.Start();
    return true;
  }

 private:
  plat::NullAudioDevice device_;
};

std::unique_ptr<SoundDevice> OpenFake(plat::AudioPull pull) {
  ++g_fake.opens;
  if (g_fake.missing) return nullptr;
  return std::make_unique<FakeDevice>(std::move(pull));
}

// Moves the fake's play cursor by pulling frames; returns what it played.
std::vector<int16_t> Pull(size_t frames) {
  plat::NullAudioDevice* device = g_device;
  if (device == nullptr) return {};
  device->TakeRecorded();
  device->Run(frames);
  return device->TakeRecorded();
}

void PrintBox(const char* caption, const char* text) { std::fprintf(stderr, "BOX[%s] %s\n", caption, text); }

class SoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    sys_ResetWindowState();
    SysMgr_Reset();
    mem_ReleaseAll();
    ASSERT_EQ(mem_InitSysPool(), 0);
    sys_InitRecord();
    g_fake = FakeSettings{};
    snd_ResetOutput();
    snd_SetDeviceOpener(OpenFake);
  }
  void TearDown() override {
    snd_ResetOutput();
    sys_SetHeapAlloc(nullptr);
    sys_ResetWindowState();
    mem_ReleaseAll();
    SysMgr_Reset();
  }
};

TEST_F(SoundOutputTest, RingPassesMixWhatThePlayCursorLeftTailFirstWhenItWrapped) {
  snd_Open(0);
  AudioOutputState state = snd_OutputState();
  EXPECT_EQ(state.active, 1);
  EXPECT_EQ(state.directSound, 1);
  EXPECT_EQ(state.mixBufferSize, 17640);
  EXPECT_TRUE(state.ringExists);

  const Sample longSound = Constant(100000, 228);
  ASSERT_NE(snd_PlaySample(longSound.get(), kLeft, 255, 0), 0u);
  // Set-up's two passes and these find the cursor where it was: nothing mixed.
  snd_MixPass();
  snd_MixPass();
  EXPECT_TRUE(snd_Mixer().PendingStart(0).active);

  Pull(1000);
  snd_MixPass();
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 4000);
  EXPECT_EQ(snd_Mixer().Live(0).position, (-99999 + 1000) * 1024);
  snd_MixPass();  // the cursor did not move
  EXPECT_EQ(snd_Mixer().Live(0).position, (-99999 + 1000) * 1024);

  // The cursor wraps to 2360: 3410 frames go to the tail, then 590 to the
  // head. The sound lasts exactly the tail.
  snd_StopAll();
  Pull(4000);
  const Sample tailSound = Constant(3412, 228);
  snd_PlaySample(tailSound.get(), kLeft, 255, 0);
  snd_MixPass();
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 2360);
  // A whole turn of the ring from the cursor (frame 590): frame i of it is
  // ring frame (590 + i) mod 4410.
  const std::vector<int16_t> ring = Pull(4410);
  ASSERT_EQ(ring.size(), 8820u);
  auto left = [&](size_t ringFrame) { return ring[2 * ((ringFrame + 4410 - 590) % 4410)]; };
  EXPECT_EQ(left(1000), 12400);   // first frame of the pass, at the old cursor
  EXPECT_EQ(left(4409), 16533);   // end of the ring, the sound settled
  EXPECT_EQ(left(0), 16533 / 4);  // the head follows on: the sound has ended
  EXPECT_EQ(left(100), 0);
  EXPECT_EQ(ring[2 * 410 + 1], 0);
}

TEST_F(SoundOutputTest, MasterVolumeIsTheRingsGainInHundredthsOfADecibel) {
  snd_Open(0);
  const Sample s = Constant(100000, 228);
  snd_PlaySample(s.get(), kLeft, 255, 0);
  Pull(1000);
  snd_MixPass();  // ring frames 0..999: 12400 first
  snd_SetMasterVolume(128);
  EXPECT_EQ(snd_OutputState().ringVolume, -4980);
  Pull(3410);
  EXPECT_EQ(Pull(1)[0], 40);  // 12400 x 10^(-4980 / 2000)
  snd_SetMasterVolume(300);
  EXPECT_EQ(snd_OutputState().ringVolume, 0);
  snd_SetMasterVolume(0);
  EXPECT_EQ(snd_OutputState().ringVolume, -10000);
  Pull(4409);
  EXPECT_EQ(Pull(1)[0], 0);
  snd_SetWaveFill(25);  // ring path: nothing
  EXPECT_EQ(snd_OutputState().mixBufferSize, 17640);
}

TEST_F(SoundOutputTest, EmulatedDeviceTakesTheQueuedPathRefilledThroughTheWindow) {
  g_fake.emulated = true;
  snd_Open(0);
  EXPECT_EQ(g_fake.opens, 2);
  AudioOutputState state = snd_OutputState();
  EXPECT_EQ(state.active, 1);
  EXPECT_EQ(state.directSound, 0);
  EXPECT_TRUE(state.waveOpen);
  EXPECT_EQ(state.mixBufferSize, 8820);
  EXPECT_EQ(state.framesPerMix, 2205);
  snd_SetWaveFill(25);
  EXPECT_EQ(snd_OutputState().mixBufferSize, 88200);
  EXPECT_EQ(snd_OutputState().framesPerMix, 22050);
  snd_SetWaveFill(0);  // ignored
  EXPECT_EQ(snd_OutputState().mixBufferSize, 88200);
  snd_SetWaveFill(1);
  snd_SetMasterVolume(128);  // queued path: nothing
  EXPECT_EQ(snd_OutputState().ringVolume, 0);

  const Sample s = Constant(100000, 228);
  snd_PlaySample(s.get(), kLeft, 255, 0);
  Pull(22050);  // buffer 1 comes back
  EXPECT_EQ(snd_OutputState().nextBuffer, 1);
  EXPECT_EQ(sys_PumpMessages(), 0);
  EXPECT_EQ(snd_OutputState().nextBuffer, 2);
  // The first three buffers carry their silence; then the refill of buffer 1.
  const std::vector<int16_t> silence = Pull(44100);
  for (int16_t v : silence) ASSERT_EQ(v, 0);
  const std::vector<int16_t> refill = Pull(2205);
  EXPECT_EQ(refill[0], 12400);
  EXPECT_EQ(refill[2 * 2204], 16533);
  EXPECT_EQ(sys_PumpMessages(), 0);  // 2, 3 and 1 are back and refilled
  EXPECT_EQ(snd_OutputState().nextBuffer, 2);
  EXPECT_NE(Pull(3 * 2205)[2 * 2205 * 2 + 2], 0);

  const uint32_t before = mem_SysPool().Stats().count;
  snd_Shutdown();
  EXPECT_EQ(snd_OutputState().active, 0);
  EXPECT_FALSE(snd_OutputState().waveOpen);
  EXPECT_EQ(mem_SysPool().Stats().count, before - 3);
  snd_Shutdown();  // the second call does nothing
  EXPECT_EQ(mem_SysPool().Stats().count, before - 3);
}

TEST_F(SoundOutputTest, QueuedPathFailuresEndThroughTheFatalExit) {
  sys_SetBoxObserver(PrintBox);
  // The pool gives two of the three buffers.
  mem_ReleaseAll();
  SysMgr.sysPoolSize = 200000;
  ASSERT_EQ(mem_InitSysPool(), 0);
  EXPECT_EXIT(snd_Open(2), ::testing::ExitedWithCode(255), "BOX\\[Audio Error\\] Could not prep audio");
  mem_ReleaseAll();
  SysMgr.sysPoolSize = 0;
  ASSERT_EQ(mem_InitSysPool(), 0);
  g_fake.refusePlay = true;
  EXPECT_EXIT(snd_Open(2), ::testing::ExitedWithCode(255), "BOX\\[Audio Error\\] Could not play audio");
  g_fake.emulated = true;
  EXPECT_EXIT(snd_Open(0), ::testing::ExitedWithCode(255), "BOX\\[Audio Error\\] Could not play audio");
  sys_SetBoxObserver(nullptr);
}

TEST_F(SoundOutputTest, WithoutADeviceEveryEntryReturnsZeroAfterPacedRetries) {
  g_fake.missing = true;
  const uint64_t start = plat::headless::Now();
  snd_Open(0);
  EXPECT_EQ(snd_OutputState().active, 0);
  // The queued path tried for 3 s of the clock, pausing between tries.
  EXPECT_GE(plat::headless::Now() - start, 3000u);
  EXPECT_LE(g_fake.opens, 1 + 3000 / 50 + 1);

  const Sample s = Constant(100, 200);
  std::vector<uint8_t> pairs(64, 128);
  EXPECT_EQ(snd_PlaySample(s.get(), 0, 255, 0), 0u);
  EXPECT_EQ(snd_PlaySampleOnChannel(0, s.get(), 0, 255, 0), 0u);
  EXPECT_EQ(snd_SetChannelLoop(s.get(), 0, 255, 0, 0), 0u);
  EXPECT_EQ(snd_UpdateVoice(1, 0, 0, 0), 0u);
  EXPECT_EQ(snd_IsVoicePlaying(1), 0);
  EXPECT_EQ(snd_CountSampleUses(s.get()), 0);
  EXPECT_EQ(snd_QueueStreamBuffer(pairs.data(), 64, 0, 0), 0);
  EXPECT_EQ(snd_StreamQueueCount(), 0);
  EXPECT_EQ(snd_IsActive(), 0);
  snd_Shutdown();
  snd_Shutdown();

  // Ring path only: 3 s of tries, and the queued path is not tried.
  g_fake.opens = 0;
  snd_Open(1);
  EXPECT_EQ(snd_IsActive(), 0);
  EXPECT_LE(g_fake.opens, 3000 / 50 + 1);
  g_fake.missing = false;
  snd_Open(1);
  EXPECT_EQ(snd_OutputState().directSound, 1);
  snd_Open(2);
  EXPECT_EQ(snd_OutputState().directSound, 0);
  EXPECT_EQ(snd_IsActive(), 1);
}

TEST_F(SoundOutputTest, RingWithoutMemoryLeavesTheOutputActiveWithNothingMixed) {
  sys_SetHeapAlloc([](size_t, size_t) -> void* { return nullptr; });
  snd_Open(0);
  sys_SetHeapAlloc(nullptr);
  EXPECT_EQ(snd_IsActive(), 1);
  EXPECT_FALSE(snd_OutputState().ringExists);
  const Sample s = Constant(100, 200);
  for (int k = 0; k < 16; ++k) EXPECT_NE(snd_PlaySample(s.get(), 0, 255, 0), 0u) << k;
  EXPECT_EQ(snd_PlaySample(s.get(), 0, 255, 0), 0u);
  snd_MixPass();
  EXPECT_TRUE(snd_Mixer().PendingStart(0).active);
  snd_SetMasterVolume(0);
  EXPECT_EQ(snd_OutputState().ringVolume, 0);
  snd_Shutdown();
  EXPECT_EQ(snd_IsActive(), 0);
  snd_Shutdown();
}

TEST_F(SoundOutputTest, MixingTimerRunsOnTheClockWithTheStartStampAsItsValue) {
  snd_Open(0);
  Pull(1000);
  plat::headless::Advance(99);
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 0);
  plat::headless::Advance(1);
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 4000);
  Pull(10);
  snd_MixTimerProc(sys_Timer.startTime + 1);  // not this timer's stamp
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 4000);
  snd_MixTimerProc(sys_Timer.startTime);
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 4040);
  snd_Shutdown();
  Pull(10);
  plat::headless::Advance(500);  // the timer is gone
  EXPECT_EQ(snd_OutputState().lastPlayPosition, 4040);
}

struct SoxStat {
  double frequency = 0, maximum = 0;
};

// sox's rough frequency is meant for one channel.
std::optional<SoxStat> StatOf(const std::string& path, int channel) {
  const auto out =
      plat::testing::RunCommand("sox '" + path + "' -n remix " + std::to_string(channel) + " stat 2>&1");
  if (!out) return std::nullopt;
  std::smatch m;
  SoxStat stat;
  if (!std::regex_search(*out, m, std::regex(R"(Rough\s+frequency:\s+(\d+))"))) return std::nullopt;
  stat.frequency = std::stod(m[1]);
  if (!std::regex_search(*out, m, std::regex(R"(Maximum amplitude:\s+([0-9.]+))"))) return std::nullopt;
  stat.maximum = std::stod(m[1]);
  return stat;
}

TEST_F(SoundOutputTest, ToneThroughTheNullDeviceHasTheFrequencyAndPeakSoxMeasures) {
  if (!plat::testing::HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  snd_SetDeviceOpener(nullptr);  // the headless back end's null device
  plat::testing::TempFolder tmp;
  // 441 Hz, amplitude 100, two seconds at 22050 Hz.
  std::vector<uint8_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(2 * 3.14159265358979 * 441 * i / 22050.0)));
  const Sample s(tone);
  // Straight ahead both gains act as 62; the quarter feedback lifts a tone of
  // w radians a frame by 1 / |1 - e^(-iw) / 4|.
  const struct {
    uint32_t pitch;
    double frequency;
  } rows[] = {{0x10000, 441}, {0x20000, 882}};
  for (const auto& row : rows) {
    plat::headless::SetAudioClock(true);
    snd_Open(0);
    ASSERT_TRUE(plat::headless::AudioOpen());
    ASSERT_NE(snd_PlaySample(s.get(), 0, 255, row.pitch), 0u);
    plat::headless::Advance(1000);
    const std::vector<int16_t> all = plat::headless::TakeAudio();
    snd_ResetOutput();
    plat::headless::SetAudioClock(false);
    ASSERT_EQ(all.size(), 22050u * 2);
    // The ring puts 0.2 s between mixing and hearing: keep 0.3 s to 0.9 s.
    const std::vector<int16_t> heard(all.begin() + 2 * 6615, all.begin() + 2 * 19845);
    const std::string path = tmp / ("tone" + std::to_string(row.pitch) + ".wav");
    ASSERT_TRUE(plat::WriteFileAtomic(path, demo::WaveFile16(2, 22050, heard)));

    const auto info = plat::testing::RunCommand("soxi '" + path + "'");
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Channels       : 2"), std::string::npos) << *info;
    EXPECT_NE(info->find("Sample Rate    : 22050"), std::string::npos) << *info;
    EXPECT_NE(info->find("Precision      : 16-bit"), std::string::npos) << *info;
    const double w = 2 * 3.14159265358979 * row.frequency / 22050;
    const double lift = 1 / std::hypot(1 - std::cos(w) / 4, std::sin(w) / 4);
    for (int channel : {1, 2}) {
      const auto stat = StatOf(path, channel);
      ASSERT_TRUE(stat);
      EXPECT_NEAR(stat->frequency, row.frequency, row.frequency * 0.03) << channel;
      EXPECT_NEAR(stat->maximum, 100 * 62 * lift / 32768, 0.01) << channel;
    }
  }
}

// The window thread plays, updates, stops and frees while the timer thread
// mixes and the device pulls; then the same with the queued path, whose
// device thread posts to the window. Run under ThreadSanitizer too.
TEST_F(SoundOutputTest, WindowThreadRequestsMeetTheMixingAndPullingThreads) {
  for (const bool emulated : {false, true}) {
    g_fake.emulated = emulated;
    snd_Open(0);
    ASSERT_EQ(snd_IsActive(), 1);
    std::atomic<bool> done{false};
    std::thread device([&] {
      while (!done) Pull(emulated ? 4410 : 441);
    });
    std::thread timer([&] {
      while (!done) snd_MixTimerProc(sys_Timer.startTime);
    });
    for (int round = 0; round < 300; ++round) {
      auto sample = std::make_unique<Sample>(std::vector<uint8_t>(500 + 7 * round, static_cast<uint8_t>(round)));
      const uint32_t a = snd_PlaySample(sample->get(), round & 255, 200, 0x10000 + 0x100 * round);
      const uint32_t b = snd_SetChannelLoop(sample->get(), 0, 100, 0, 12);
      snd_UpdateVoice(a, 32, 150, 0x18000);
      snd_IsVoicePlaying(b);
      if (round % 3 == 0) snd_StopVoice(a);
      if (emulated) sys_PumpMessages();
      // The mixing may be reading the sample right now: once this returns it
      // is not, and the sample can go.
      snd_StopAll();
      sample.reset();
    }
    done = true;
    device.join();
    timer.join();
    snd_Shutdown();
  }
}

}  // namespace
}  // namespace ks2::testing
