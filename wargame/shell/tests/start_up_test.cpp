// The start-up sequence run in this process, in a demo installation, with a
// fake in place of a neighbour whose answer decides how start-up ends. Each
// run happens in a child process (start-up leaves the whole program set up),
// whose exit code tells the outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "tools/lib/demo_hf4.h"
#include "wargame/Tools/resource_file.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

class StartUp : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(demo::WriteHf4DataSet(temp_ / "demo"));
    ASSERT_TRUE(programResources_.Load(testing::BuiltResource("HF4.rsrc"))) << programResources_.error();
    SetProgramResourcesForTest([this](uint32_t type, uint32_t id) { return programResources_.Find(type, id); });
  }
  void TearDown() override {
    SetProgramResourcesForTest({});
    ShellTest::TearDown();
  }

  // Runs InitGame from the installation's program folder; in the child only.
  int RunInitGame() {
    std::filesystem::current_path(temp_ / "demo/Program");
    // A later event keeps the back end from asking to close while start-up
    // pumps its messages.
    plat::headless::UseScript(*plat::headless::ParseScript("600000 paint\n"));
    return InitGame();
  }

  ResourceFile programResources_;
};

constexpr int kStoppedWithoutShutdown = 10;

TEST_F(StartUp, FailingCampaignDataStopsStartUpWithoutAShutdown) {
  EXPECT_EXIT(
      {
        SetStartUpServices({[] { return -1; }});
        const int result = RunInitGame();
        std::_Exit(result == 0 && !HasShutdownStarted() ? kStoppedWithoutShutdown : 1);
      },
      ::testing::ExitedWithCode(kStoppedWithoutShutdown), "");
}

TEST_F(StartUp, LoadsEveryCampaignDatabaseAndADamagedOneEndsItWithThePath) {
  EXPECT_EXIT(
      {
        const int result = RunInitGame();
        std::_Exit(result == 1 && OperationMapNames[1][0] == 'V' && BattleGroupDefs.size() == 42 &&
                           ForcePoolTable.size() == 3
                       ? kStoppedWithoutShutdown
                       : 1);
      },
      ::testing::ExitedWithCode(kStoppedWithoutShutdown), "");
  std::filesystem::resize_file(temp_ / "demo/Program/Data/Base/BGroups.adb", 45);
  EXPECT_EXIT(RunInitGame(), [](int) { return true; }, "The file \".*BGroups\\.adb\" is damaged");
}

TEST_F(StartUp, TheFirstModeIsNetworkSetUpWhenALobbyStartedTheProgramElseTheLogoMovie) {
  // Videos are on by default; the lobby still comes first.
  for (const bool lobby : {true, false}) {
    EXPECT_EXIT(
        {
          SetLobbyLaunchedForTest(lobby);
          const int result = RunInitGame();
          std::_Exit(result == 1 && !HasShutdownStarted() ? GetCurrentMode() : 99);
        },
        ::testing::ExitedWithCode(lobby ? 6 : 1), "")
        << (lobby ? "lobby" : "no lobby");
  }
}

TEST_F(StartUp, MapsTheScreenGadgetFileInEitherPixelFormat) {
  for (const bool is555 : {true, false}) {
    EXPECT_EXIT(
        {
          SetDisplayPixelFormatForTest(is555 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565);
          RunInitGame();
          // A button of the demo set: its first pixel is a white corner.
          const uint8_t* pixels = GetGadgetImagePixels(335, 0);
          uint16_t corner = 0;
          if (pixels) std::memcpy(&corner, pixels, 2);
          // The network status line's background lies under the whole line
          // (from (7, 577) to the screen's bottom right), so a status text
          // never shows through the next.
          int32_t width = 0;
          int32_t height = 0;
          const bool strip = GetGadgetImageSize(329, 0, &width, &height) && width >= 793 - 7 && height >= 600 - 577;
          std::_Exit(corner == (is555 ? 0x7FFF : 0xFFFF) && strip ? kStoppedWithoutShutdown : 1);
        },
        ::testing::ExitedWithCode(kStoppedWithoutShutdown), "")
        << (is555 ? "5-5-5" : "5-6-5");
  }
}

}  // namespace
}  // namespace hf4
