// The option hooks that reach the sound thread (sounds, music, the voice
// bank) and the view layout hook. The hooks of the map layer ("ShowTrees",
// "DrawKIA") are checked with the map layer itself (map_sprites_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/settings_store.h"
#include "tools/lib/hf4_images.h"
#include "tools/lib/hf4_sfx_writer.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4::testing {
namespace option_hooks_checks {
namespace {

// The program's sound thread over the headless null output, in a menu mode
// that plays music, with the demo sound banks in the test's own folder.
class OptionHookSounds : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    OpenSettingsKey();
    LoadDefaultsForMissing();
    ResetSoundForTest();
    SoundServices services;
    services.fatal = [this](std::string_view text) { fatal.emplace_back(text); };
    services.bankPath = [this](const char* name) { return temp_ / name; };
    SetSoundServices(services);
    ASSERT_TRUE(demo::WriteHf4SoundBanks(temp_.path()));
    SoundThreadServices thread;
    thread.currentMode = [] { return 8; };
    thread.battleClockRunning = [] { return false; };
    thread.clockMs = [] { return 50000u; };
    thread.rand = [] { return 1234; };
    SetSoundThreadServicesForTest(thread);
    CreateGameSettingsRecord();
  }
  void TearDown() override {
    DestroySoundThread();
    SetSoundThreadServicesForTest({});
    FreeGameSettingsRecord();
    ResetSoundForTest();
    SetSoundServices({});
    CloseSettingsKey();
    ShellTest::TearDown();
  }
  static SoundThread& StartedThread() {
    CreateSoundThread();
    GetSoundThread()->WaitUntilIdle();
    return *GetSoundThread();
  }
  std::vector<std::string> fatal;
};

TEST_F(OptionHookSounds, SoundsAndMusicArePostedWithTheirNewValues) {
  SetSetting(kSetPlaySounds, 1);
  SetSetting(kSetPlayMusic, 1);
  SoundThread& thread = StartedThread();
  ASSERT_EQ(thread.state(), kSoundReady);
  // Music on in a menu: the thread starts the music.
  ApplyPlayMusicOption();
  thread.WaitUntilIdle();
  EXPECT_TRUE(thread.musicFlag());
  // Sounds off while the music plays keeps the device.
  SetSetting(kSetPlaySounds, 0);
  ApplyPlaySoundsOption();
  thread.WaitUntilIdle();
  EXPECT_EQ(thread.state(), kSoundReady);
  // Music off as well: the music stops and the device is paused.
  SetSetting(kSetPlayMusic, 0);
  ApplyPlayMusicOption();
  thread.WaitUntilIdle();
  EXPECT_FALSE(thread.musicFlag());
  EXPECT_EQ(thread.state(), kSoundPaused);
  // Sounds on opens it again; off again pauses it.
  SetSetting(kSetPlaySounds, 1);
  ApplyPlaySoundsOption();
  thread.WaitUntilIdle();
  EXPECT_EQ(thread.state(), kSoundReady);
  EXPECT_EQ(GetSetting(kSetPlaySounds), 1);
  SetSetting(kSetPlaySounds, 0);
  ApplyPlaySoundsOption();
  thread.WaitUntilIdle();
  EXPECT_EQ(thread.state(), kSoundPaused);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(OptionHookSounds, TheVoiceBankChangesOnlyOnceTheBattleStarted) {
  SoundThread& thread = StartedThread();
  // During deployment the side's bank is left to the battle's start.
  GetGameSettingsRecord()->battleStarted = 0;
  ApplyVoiceBankOption(1);
  ApplyVoiceBankOption(0);
  thread.WaitUntilIdle();
  EXPECT_EQ(GetSoundBank(kFirstVoiceBank), nullptr);
  EXPECT_EQ(GetSoundBank(kSecondVoiceBank), nullptr);
  // Started: the flag picks the bank the thread loads.
  GetGameSettingsRecord()->battleStarted = 1;
  ApplyVoiceBankOption(1);
  thread.WaitUntilIdle();
  EXPECT_NE(GetSoundBank(kSecondVoiceBank), nullptr);
  EXPECT_EQ(GetSoundBank(kFirstVoiceBank), nullptr);
  ApplyVoiceBankOption(0);
  thread.WaitUntilIdle();
  EXPECT_NE(GetSoundBank(kFirstVoiceBank), nullptr);
  EXPECT_TRUE(fatal.empty());
  // Without a sound thread there is nobody to tell.
  DestroySoundThread();
  ApplyVoiceBankOption(1);
  ApplyPlaySoundsOption();
  ApplyPlayMusicOption();
}

// The battle screen's panels at 800 x 600 in a battle, with the map view
// panel made (closed), settings in a store of the test's own.
class OptionHookLayout : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    config_ = std::filesystem::temp_directory_path() / ("hf4_option_hooks_" + std::to_string(::getpid()));
    plat::SetConfigFolderForTests(config_.string());
    OpenSettingsKey();
    auto bytes = demo::ImageArchiveBytes(demo::Hf4DemoPictures());
    const uint64_t size = bytes.size();
    ASSERT_EQ(OpenImageArchiveFile(GraphicsFileFromBytes(std::move(bytes)), size), 1);
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->battleStarted = 1;
    GetBattleFlags().battleActive = true;
    savedGeometry_ = GetViewGeometry();
    savedScreen_ = BattleScreenRect();
    SetSetting(kSetExpanded, 0);
    SetViewRectangles({0, 0, 800, 600});
    CreateBattlePanels();
    LayoutBattleView(false);
    CreateMapViewPanel();
  }
  void TearDown() override {
    ReleaseMapPanels();
    FreeBattlePanels();
    GetViewGeometry() = savedGeometry_;
    SetViewRectangles(savedScreen_);
    GetBattleFlags().battleActive = false;
    FreeGameSettingsRecord();
    FreeImageArchive();
    CloseSettingsKey();
    plat::SetConfigFolderForTests("");
    std::filesystem::remove_all(config_);
    ViewTest::TearDown();
  }
  std::filesystem::path config_;
  BattleViewGeometry savedGeometry_;
  plat::Rect savedScreen_;
};

TEST_P(OptionHookLayout, TheLayoutWaitsWhileTheMapViewPanelIsShown) {
  ASSERT_NE(GetMapViewPanel(), nullptr);
  const plat::Rect normal = GetBattleViewRect();
  ASSERT_EQ(normal, (plat::Rect{0, 0, 800, 462}));
  // The panel takes the view's place: the view keeps its layout.
  GetMapViewPanel()->shown = true;
  SetSetting(kSetExpanded, 1);
  ApplyViewLayoutOption();
  EXPECT_FALSE(IsBattleLayoutExpanded());
  EXPECT_EQ(GetBattleViewRect(), normal);
  // Closed: the option takes effect.
  GetMapViewPanel()->shown = false;
  ApplyViewLayoutOption();
  EXPECT_TRUE(IsBattleLayoutExpanded());
  EXPECT_EQ(GetBattleViewRect(), (plat::Rect{0, 0, 800, 558}));
}

INSTANTIATE_TEST_SUITE_P(Formats, OptionHookLayout, ::testing::Bool(), FormatName);

}  // namespace
}  // namespace option_hooks_checks
}  // namespace hf4::testing
