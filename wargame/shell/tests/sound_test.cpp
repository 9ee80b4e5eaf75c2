// The sound banks, the channels over the mixer (headless null output) and
// the sound thread with recording stand-ins for the rest of the program.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/hf4_sfx_writer.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

namespace headless = plat::headless;

class Sound : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetSoundForTest();
    SoundServices services;
    services.fatal = [this](std::string_view text) { fatal.emplace_back(text); };
    services.deviceAlert = [this](bool probe) {
      alerts.push_back(probe);
      for (int id : {kSetPlaySounds, kSetPlayMusic, kSetPlayVideos}) SetSetting(id, 0);
      return 0;
    };
    services.warning = [this](std::string_view text) { warnings.emplace_back(text); };
    services.bankPath = [this](const char* name) { return temp_ / name; };
    services.beforePlay = [this](plat::SoundBuffer& b) {
      if (losses > 0) {
        --losses;
        b.MarkLost();
      }
    };
    SetSoundServices(services);
    OpenSettingsKey();
    LoadDefaultsForMissing();
    ASSERT_TRUE(demo::WriteHf4SoundBanks(temp_.path()));
  }
  void TearDown() override {
    ResetSoundForTest();
    SetSoundServices({});
    ShellTest::TearDown();
  }

  // Channels holding (bank, sound).
  static int Holding(int bank, int sound) {
    int n = 0;
    for (int i = 0; i < kSoundChannelCount; ++i)
      if (GetSoundChannel(i).bank == bank && GetSoundChannel(i).sound == sound) ++n;
    return n;
  }
  static bool Playing(int i) {
    const auto& b = GetSoundChannel(i).buffer;
    return b && (b->GetStatus() & plat::SoundBuffer::kPlaying);
  }

  std::vector<std::string> fatal, warnings;
  std::vector<bool> alerts;
  int losses = 0;
};

TEST_F(Sound, DamagedBanksAreRefusedWithoutReadingOutsideTheFile) {
  const auto good = demo::SoundBankFile({demo::ToneEntry(demo::PcmFormat(1, 11025, 8), 500, 0, 0.01)});
  std::vector<SoundBankEntry> entries;
  std::string why;
  ASSERT_TRUE(ParseSoundBank(good, &entries, &why));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].offset, 16u + 28u);
  auto with = [&](size_t at, uint32_t value) {
    auto bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  };
  const std::vector<std::vector<uint8_t>> damaged = {
      {1, 0, 0, 0},                                  // shorter than its header
      with(0, 2),                                    // a second entry past the end
      with(0, 0xFFFFFFFF),                           // a count that would overflow
      with(16, 111),                                 // a length past the end
      with(20, static_cast<uint32_t>(good.size())),  // data starting at the end
      with(20, 0xFFFFFFF0),                          // offset + length wrapping
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(ParseSoundBank(damaged[i], &entries, &why));
    EXPECT_TRUE(entries.empty());
    testing::WriteFile(temp_ / "Sound.sfx", damaged[i]);
    fatal.clear();
    EXPECT_EQ(OpenSoundBank(0, "Sound.sfx"), nullptr);
    EXPECT_EQ(fatal, std::vector<std::string>{GetResString(30652)});
  }
  std::remove((temp_ / "Music.sfx").c_str());
  fatal.clear();
  EXPECT_EQ(OpenSoundBank(3, "Music.sfx"), nullptr);
  EXPECT_EQ(fatal.size(), 1u);
}

TEST_F(Sound, TheProbeTheDeviceAndTheBanks) {
  // "GerVox" picks the second voice bank.
  for (int gerVox : {0, 1}) {
    SetSetting(17, gerVox);
    ASSERT_NE(LoadSecondVoiceBank(), nullptr);
    EXPECT_EQ(GetSoundBank(2)->path, temp_ / (gerVox ? "GGerVox.sfx" : "EGerVox.sfx"));
  }
  // The probe opens the device and leaves it for the thread's InitSound.
  EXPECT_FALSE(InitSound(true));
  EXPECT_NE(GetSoundMixer(), nullptr);
  EXPECT_TRUE(InitSound(false));
  EXPECT_NE(GetSoundBank(0), nullptr);
  EXPECT_NE(GetSoundBank(3), nullptr);
  EXPECT_EQ(GetSoundBank(1), nullptr);
  EXPECT_NE(LoadBattleSoundBanks(), nullptr);
  EXPECT_EQ(GetSoundBank(3), nullptr);
  EXPECT_NE(GetSoundBank(1), nullptr);
  EXPECT_TRUE(CloseSoundDevice());
  EXPECT_EQ(GetSoundMixer(), nullptr);
  EXPECT_TRUE(ReopenSoundDevice());
  UnloadSoundBanks();
  UnloadSoundBanks();
  EXPECT_EQ(GetSoundBank(0), nullptr);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(fatal.empty());

  // A device that cannot open: the alert once, the settings off, and
  // nothing tries again.
  ResetSoundForTest();
  headless::SetAudioFails(true);
  EXPECT_FALSE(InitSound(true));
  EXPECT_EQ(alerts, std::vector<bool>{true});
  for (int id : {kSetPlaySounds, kSetPlayMusic, kSetPlayVideos}) EXPECT_EQ(GetSetting(id), 0);
  headless::SetAudioFails(false);
  EXPECT_FALSE(InitSound(false));
  EXPECT_FALSE(ReopenSoundDevice());
  EXPECT_EQ(GetSoundMixer(), nullptr);
  EXPECT_EQ(alerts.size(), 1u);

  // Losing the output between pause and resume: warning 30371.
  ResetSoundForTest();
  ASSERT_TRUE(InitSound(false));
  CloseSoundDevice();
  headless::SetAudioFails(true);
  EXPECT_FALSE(ReopenSoundDevice());
  EXPECT_EQ(warnings, std::vector<std::string>{GetResString(30371)});
  headless::SetAudioFails(false);
}

TEST_F(Sound, PlayBankSoundTakesChannelsAsTheRulesSay) {
  ASSERT_TRUE(InitSound(false));
  ASSERT_NE(LoadBattleSoundBanks(), nullptr);
  ASSERT_NE(LoadMenuSoundBanks(), nullptr);
  LoadFirstVoiceBank();
  struct Case {
    const char* what;
    int bank, sound;
    bool looping;
    int copies;  // channels holding it after two plays
  };
  for (const Case& c : {Case{"an effect overlaps itself", 0, 10, false, 2}, Case{"a voice", 1, 10, false, 1},
                        Case{"a music track", 3, 0, true, 1}, Case{"a looped effect", 0, 11, true, 1}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(PlayBankSound(c.bank, c.sound, nullptr, c.looping));
    PlayBankSound(c.bank, c.sound, nullptr, c.looping);
    EXPECT_EQ(Holding(c.bank, c.sound), c.copies);
  }
  // The duplicate shares the samples but plays at its own record.
  const SoundRecord quiet{-2000, -600, 22050};
  FreeAllChannels();
  ASSERT_TRUE(PlayBankSound(0, 12, nullptr, false));
  ASSERT_TRUE(PlayBankSound(0, 12, &quiet, false));
  EXPECT_EQ(GetSoundChannel(34).buffer->volume(), -600);
  EXPECT_EQ(GetSoundChannel(35).buffer->volume(), 0);

  // Played out, a channel is idle and replays without a new buffer.
  FreeAllChannels();
  ASSERT_TRUE(PlayBankSound(0, 20, nullptr, false));
  const plat::SoundBuffer* made = GetSoundChannel(35).buffer.get();
  headless::RunAudio(22050);
  EXPECT_FALSE(Playing(35));
  ASSERT_TRUE(PlayBankSound(0, 20, &quiet, false));
  EXPECT_EQ(GetSoundChannel(35).buffer.get(), made);
  EXPECT_EQ(GetSoundChannel(35).record, quiet);
  EXPECT_TRUE(Playing(35));

  // 36 playing: the next is dropped; once they are idle, the first idle
  // channel is released and taken for another sound.
  FreeAllChannels();
  for (int s = 0; s < kSoundChannelCount; ++s) ASSERT_TRUE(PlayBankSound(0, s, nullptr, true));
  EXPECT_FALSE(PlayBankSound(0, 50, nullptr, false));
  EXPECT_EQ(Holding(0, 50), 0);
  StopAllChannels();
  ASSERT_TRUE(PlayBankSound(0, 50, nullptr, false));
  EXPECT_EQ(GetSoundChannel(0).sound, 50);
  EXPECT_FALSE(GetSoundChannel(0).looping);
  EXPECT_EQ(Holding(0, 35), 0);  // the last free channel was taken first

  // Requests past a bank's entries or for a bank not loaded are ignored.
  EXPECT_FALSE(PlayBankSound(0, 99, nullptr, false));
  EXPECT_FALSE(PlayBankSound(2, 0, nullptr, false));
  FreeBankSound(0, 50);
  EXPECT_EQ(GetSoundChannel(0).sound, kFreeChannelSound);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(Sound, ALostBufferIsReplayedTwiceAtMostBeforeTheFatalPath) {
  ASSERT_TRUE(InitSound(false));
  losses = 2;
  ASSERT_TRUE(PlayBankSound(0, 30, nullptr, false));
  EXPECT_TRUE(Playing(35));
  EXPECT_EQ(losses, 0);
  // The refill is the bank's sample, not the silence of the restore.
  headless::TakeAudio();
  headless::RunAudio(100);
  const auto rec = headless::TakeAudio();
  EXPECT_NE(std::count(rec.begin(), rec.end(), 0), static_cast<ptrdiff_t>(rec.size()));
  EXPECT_TRUE(fatal.empty());

  losses = 3;
  EXPECT_FALSE(PlayBankSound(0, 31, nullptr, false));
  EXPECT_EQ(losses, 0);
  EXPECT_EQ(fatal, std::vector<std::string>{"The buffer memory has been lost, and must be Restored."});
  // After the fatal path nothing more plays.
  EXPECT_FALSE(PlayBankSound(0, 32, nullptr, false));
  EXPECT_STREQ(SoundErrorText(0x12345678), "Unknown Sound Error.");
  EXPECT_STREQ(SoundErrorText(SoundResultCode(plat::MixResult::BadFormat)), "The specified WAVE format is not supported.");
}

TEST(SoundListenerTest, ComputeFollowsTheViewAsATable) {
  SetSoundMapSize(1200, 1000);
  SoundListener listener;
  EXPECT_EQ(listener.Compute(10, 10, false), (SoundRecord{}));  // disabled
  const plat::Rect view{100, 100, 500, 400};                  // centre (300, 250)
  listener.SetView(&view);
  struct Case {
    int x, y;
    bool other;
    SoundRecord want;
  };
  // x range 1000, y range 800.
  for (const Case& c : {Case{-1, -1, false, {}}, Case{400, 250, false, {}}, Case{200, 250, false, {}},
                        Case{900, 250, false, {5000, -125, 22050}}, Case{-300, 250, false, {-5000, -125, 22050}},
                        Case{300, 590, false, {0, -500, 22050}}, Case{300, 590, true, {0, -550, 22050}},
                        Case{1300, 1250, false, {9000, -1800, 22050}}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(listener.Compute(c.x, c.y, c.other), c.want);
  }
  listener.SetView(nullptr);
  EXPECT_EQ(listener.Compute(900, 250, false), (SoundRecord{}));
  SetSoundMapSize(0, 0);
}

// The thread over the real channels, with the mode, clock, battle clock and
// generator scripted.
class SoundThreadTest : public Sound {
 protected:
  void SetUp() override {
    Sound::SetUp();
    services.currentMode = [this] { return mode; };
    services.battleClockRunning = [] { return true; };
    services.clockMs = [this] {
      std::unique_lock lock(gate);
      ++clockCalls;
      opened.notify_all();
      opened.wait(lock, [&] { return !held; });
      return now;
    };
    services.rand = [this] { return nextRand; };
  }
  void Start() {
    thread = std::make_unique<SoundThread>(services);
    thread->WaitUntilIdle();
  }
  void Post(int message, int sound = 0, int64_t value = 0, int side = -1) {
    auto r = std::make_unique<SoundRequest>();
    r->sound = sound;
    r->side = side;
    thread->Post(message, std::move(r), value);
  }
  void Idle() { thread->WaitUntilIdle(); }

  SoundThreadServices services;
  std::unique_ptr<SoundThread> thread;
  int mode = 3;
  uint32_t now = 50000;
  int nextRand = 1234;
  std::mutex gate;
  std::condition_variable opened;
  bool held = false;
  int clockCalls = 0;
};

TEST_F(SoundThreadTest, PauseResumeAndTheSettings) {
  Start();
  EXPECT_EQ(thread->state(), kSoundReady);
  EXPECT_EQ(thread->ambientDelay(), 1234 % 5000 + 1000);
  thread->Post(kSoundResumeMsg);  // without a pause: nothing
  Idle();
  EXPECT_EQ(thread->state(), kSoundReady);
  thread->Post(kSoundPauseMsg);
  thread->Post(kSoundPauseMsg);
  Idle();
  EXPECT_EQ(thread->state(), kSoundPaused);
  EXPECT_EQ(GetSoundMixer(), nullptr);
  thread->Post(kSoundResumeMsg);
  Idle();
  EXPECT_EQ(thread->state(), kSoundReady);

  // Sounds off with music on keeps the device; both off pause it.
  thread->Post(kSoundPlaySoundsMsg, nullptr, 0);
  Idle();
  EXPECT_EQ(GetSetting(kSetPlaySounds), 0);
  EXPECT_EQ(thread->state(), kSoundReady);
  EXPECT_NE(GetSoundMixer(), nullptr);
  thread->Post(kSoundPlayMusicMsg, nullptr, 0);
  Idle();
  EXPECT_EQ(GetSetting(kSetPlayMusic), 0);
  EXPECT_EQ(thread->state(), kSoundPaused);
  thread->Post(kSoundPlaySoundsMsg, nullptr, 1);
  Idle();
  EXPECT_EQ(thread->state(), kSoundReady);
  EXPECT_EQ(GetSetting(kSetPlaySounds), 1);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(SoundThreadTest, APauseBehindPlaysDropsThemAndFreesTheirRequests) {
  Start();
  held = true;
  Post(kSoundEffectMsg, 5);  // takes the clock, and waits there
  {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return clockCalls == 1; });
  }
  for (int s = 6; s < 10; ++s) Post(kSoundEffectMsg, s);
  thread->Post(kSoundPauseMsg);
  {
    std::lock_guard lock(gate);
    held = false;
  }
  opened.notify_all();
  Idle();
  EXPECT_EQ(clockCalls, 1);
  EXPECT_EQ(thread->state(), kSoundPaused);
  EXPECT_EQ(thread->ambientDelay(), 1234 % 5000 + 11000);  // an effect below 73 postpones
  EXPECT_EQ(thread->lastAmbientTime(), 50000u);
}

TEST_F(SoundThreadTest, MusicOnlyInItsModesAndVoicesVaryByTheirCounters) {
  Start();
  Post(kSoundMusicMsg, 0, 1);
  Idle();
  EXPECT_FALSE(thread->musicFlag());
  EXPECT_EQ(Holding(3, 0), 0);
  for (int m : {8, 19}) {
    mode = m;
    Post(kSoundMusicMsg, 0, 1);
    Idle();
    EXPECT_TRUE(thread->musicFlag());
    EXPECT_EQ(Holding(3, 0), 1);
    Post(kSoundMusicMsg, 0, 0);
    Idle();
    EXPECT_FALSE(thread->musicFlag());
    EXPECT_EQ(Holding(3, 0), 0);
  }

  thread->Post(kSoundBattleBanksMsg);
  Post(kSoundVoiceMsg, 3, 0, 0);
  Post(kSoundVoiceMsg, 3, 0, 0);
  Idle();
  EXPECT_EQ(Holding(1, 3), 1);
  EXPECT_EQ(Holding(1, 4), 1);
  // Counters advanced by two voices: alternating 0, three-step 2.
  Post(kSoundVoiceMsg, 1, 0, 1);   // unvaried, advances them
  Post(kSoundVoiceMsg, 14, 0, 1);  // three-step now 0
  Post(kSoundVoiceMsg, 14, 0, 1);  // ... then 1
  Idle();
  EXPECT_EQ(Holding(2, 1), 1);
  EXPECT_EQ(Holding(2, 14), 1);
  EXPECT_EQ(Holding(2, 15), 1);

  // The ambient tick after its delay: 84 + r % 15 from the effects bank.
  nextRand = 20;
  now = 50000 + 1234 % 5000 + 1000 + 1;
  thread->Post(kSoundAmbientMsg);
  Idle();
  EXPECT_EQ(Holding(0, 84 + 20 % 15), 1);
  EXPECT_EQ(thread->ambientDelay(), 20 % 5000 + 1000);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(SoundThreadTest, TheWrappersPostOnlyToAReadyThreadAndKeepOwnSideVoices) {
  SetSoundThreadServicesForTest(services);
  PlaySoundEffect(1, 0);  // no thread: nothing
  CreateSoundThread();
  CreateSoundListener();
  GetSoundThread()->WaitUntilIdle();
  GetSoundThread()->Post(kSoundBattleBanksMsg);
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->battleStarted = 1;
  GetGameSettingsRecord()->playerSide = 0;
  PlayBattleVoice(13, 1);  // flagged, other side: not played
  PlayBattleVoice(13, 0);
  PlayBattleVoice(2, 1);
  PlaySoundEffect(40, 0);
  GetSoundThread()->WaitUntilIdle();
  EXPECT_EQ(Holding(2, 13), 0);
  EXPECT_EQ(Holding(1, 13), 1);
  EXPECT_EQ(Holding(2, 2), 1);
  EXPECT_EQ(Holding(0, 40), 1);
  EXPECT_TRUE(IsOwnSideOnlyVoice(100));
  EXPECT_FALSE(IsOwnSideOnlyVoice(99));
  DestroySoundThread();
  DestroySoundListener();
  FreeGameSettingsRecord();
  SetSoundThreadServicesForTest({});
  PlaySoundEffect(1, 0);
}

}  // namespace
}  // namespace hf4
