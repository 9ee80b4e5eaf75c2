// The battle group and map screens over a demo installation with its
// campaign data loaded, in either pixel format: the game set-up screen
// starts a demo single battle, whose operation the screens then show.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "platform/video/png.h"
#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_gadget_writer.h"
#include "tools/lib/hf4_help_writer.h"
#include "tools/lib/hf4_images.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_group_screen.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/command_screen.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/map_screen.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/tests/blank_screen.h"
#include "wargame/shell/tests/display_fixture.h"
#include "wargame/shell/tests/fake_dialog.h"
#include "wargame/shell/window.h"

namespace hf4::testing {

struct FrontEndFatal {
  std::string text;
};

class FrontEndTest : public ::testing::TestWithParam<bool> {
 protected:
  bool is555() const { return GetParam(); }
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    plat::SetConfigFolderForTests(temp_ / "config");
    root_ = temp_ / "demo";
    const std::string program = root_ + "/Program";
    ASSERT_TRUE(demo::WriteHf4Installation(root_));
    ASSERT_TRUE(demo::WriteHf4Images(root_));
    ASSERT_TRUE(demo::WriteHf4Gadgets(root_));
    ASSERT_TRUE(demo::WriteHf4HelpFiles(program + "/Data/HELP"));
    ASSERT_TRUE(demo::WriteHf4Databases(program + "/Data/Base"));
    ASSERT_TRUE(demo::WriteHf4NameLists(program + "/Data/Base"));
    ASSERT_TRUE(demo::WriteHf4Maps(program + "/Maps"));
    ASSERT_TRUE(demo::WriteHf4BattleFiles(program + "/Maps"));
    ASSERT_TRUE(demo::WriteHf4CampaignDatabases(program));
    ASSERT_TRUE(demo::WriteHf4Definitions(program));
    ASSERT_TRUE(demo::SealHf4Media(root_));
    ASSERT_TRUE(plat::SetCurrentFolder(program));
    StartDisplay(is555(), &fatals_, &reports_);
    OpenSettingsKey();
    LoadSettings(false);
    SetSetting(kSetPlayVideos, 0);
    InitFolderTable();
    ASSERT_EQ(SetUpDataFolders(), 0);
    SetCampaignLoadStepsForTest({});
    ASSERT_EQ(LoadCampaignData(), 1);
    ASSERT_TRUE(CreatePlatformWindow("front end", 800, 600));
    MainWindowProc(Message{WindowMessage::SetFocus});
    MainWindowProc(Message{WindowMessage::ActivateApp, 1});
    MainWindowProc(Message{WindowMessage::ActivateApp, 1});
    CreateStatusBar();
    CreateScreenSurface();
    ResetScreenManager();
    SetGraphicsFolderForTest(program + "/Graphics");
    ASSERT_EQ(OpenImageArchive(), 1);
    LoadGadgetImages(0);
    ScreenNeighbours n = DefaultScreenNeighbours();
    n.createScreen = [](ScreenClass c) -> HFScreen* {
      switch (c) {
        case ScreenClass::Command: return new CommandScreen;
        case ScreenClass::BattleGroup: return new BattleGroupScreen;
        case ScreenClass::Map: return new MapScreen;
        default: return new BlankScreen;
      }
    };
    // Battle loading is the battle lifecycle's: here it only records the mode.
    n.loadAndStartBattle = [] {};
    SetScreenNeighbours(n);
    SetFatalExitHook([](std::string_view text) { throw FrontEndFatal{std::string(text)}; });
    GetGameSetupSelection() = GameSetupSelection{};
    SetDialogRunnerForTest([this](const plat::DialogLayout& layout, AppWindow*, plat::DialogHandlers h) {
      FakeDialog d(layout);
      if (h.init) h.init(d);
      ++dialogs_;
      if (names_.empty()) return 2;
      const std::string name = names_.front();
      names_.erase(names_.begin());
      if (name.empty()) return 2;  // cancelled
      d.SetText(1030, name);  // the file name field
      d.SetText(1031, name);  // a save name field
      d.SetText(1091, name);  // the unit name field
      if (!(h.command && h.command(d, 1))) d.End(1);
      return d.result;
    });
  }
  void TearDown() override {
    SetBattleGroupServices(nullptr);
    SetDialogRunnerForTest({});
    SetFatalExitHook(nullptr);
    DestroyGameFileLists();
    GetGameSetupSelection() = GameSetupSelection{};
    GoToMode(0);
    ResetScreenManager();
    SetScreenNeighbours(DefaultScreenNeighbours());
    UnloadGadgetImages();
    SetGraphicsFolderForTest("");
    DestroyStatusBar();
    MainWindowProc(Message{WindowMessage::KillFocus});
    DestroyPlatformWindow();
    FreeCampaignData();
    FreeFolders();
    CloseSettingsKey();
    StopDisplay();
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    plat::SetConfigFolderForTests("");
  }

  // The debrief and details screens are the program's own too.
  static void UseResultScreens() {
    ScreenNeighbours n = GetScreenNeighbours();
    n.createScreen = [](ScreenClass c) -> HFScreen* {
      switch (c) {
        case ScreenClass::Command: return new CommandScreen;
        case ScreenClass::BattleGroup: return new BattleGroupScreen;
        case ScreenClass::Map: return new MapScreen;
        case ScreenClass::Debrief: return new DebriefScreen;
        case ScreenClass::Details: return new DetailsScreen;
        default: return new BlankScreen;
      }
    };
    SetScreenNeighbours(n);
  }

  // The set-up screen with the first single battle chosen, for side `side`.
  CommandScreen& OpenSetUp(int side) {
    // The soldiers a battle is built with come from the generator.
    SetRandomState(1);
    SetSetting(kSetPlayerSide, side);
    GoToMode(kModeMainMenu);
    GoToMode(kModeGameSetUp);
    GetGameSettingsRecord()->SetPlayerSide(side, true);
    GetCommandScreen()->Command(kCmdSingleBattles, 1);
    return *GetCommandScreen();
  }
  // Starts the first single battle from the set-up screen: the battle group
  // screen opens on the player's group.
  BattleGroupScreen& StartSingleBattle(int side = 0) {
    OpenSetUp(side).Command(kCmdStart, 0);
    EXPECT_EQ(GetCurrentMode(), kModeBattleGroups);
    return *GetBattleGroupScreen();
  }
  // A press and release of the left button at a screen-port point.
  void Click(HFScreen& screen, int x, int y) {
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    ScreenInputEvent e{};
    e.kind = ScreenInputEvent::kButtonDown;
    e.x = x + ox;
    e.y = y + oy;
    screen.Mouse(&e);
  }
  static uint16_t Pixel(DrawPort* port, int x, int y) {
    const std::vector<uint16_t> p = PortPixels(port);
    return p.at(static_cast<size_t>(y * port->surface.width + x));
  }
  // The pixel at (x, y) of a gadget image, in the display's form.
  static uint16_t GadgetPixel(int set, int x, int y, int image = 0) {
    int32_t w = 0, h = 0;
    if (!GetGadgetImageSize(set, image, &w, &h)) return 0;
    const uint8_t* pixels = GetGadgetImagePixels(set, image);
    uint16_t value = 0;
    std::memcpy(&value, pixels + 2 * static_cast<size_t>(y * w + x), 2);
    return value;
  }

  // The screen port compared with a golden picture beside the tests
  // (written instead when HF4_WRITE_GOLDEN is set).
  void ExpectScreenGolden(const std::string& name) {
    ExpectGoldenIn(HFKS_SOURCE_DIR "/wargame/campaign/tests/golden/", PortPixels(GetScreenPort()), 800, 600, is555(),
                   name);
  }

  plat::testing::TempFolder temp_;
  std::string root_;
  std::vector<std::string> fatals_, reports_;
  std::vector<std::string> names_;
  int dialogs_ = 0;
};

}  // namespace hf4::testing
