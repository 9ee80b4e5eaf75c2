// The HUD in the whole program: the demo Quick Mission played through its
// menus, with frames of the bars with the radar's map view, the objectives
// notice and the message log, each held in a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/video/png.h"
#include "shooter/render/commands.h"
#include "shooter/system/app.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/shell_fixture.h"

namespace ks2::testing {
namespace hud_program_checks {
namespace {

constexpr int kKeyGoals = 'G', kKeyMessageLog = 'R';

class HudProgramTest : public ShellTest {
 protected:
  // The program binds its keys into the command table; the suites after
  // this one expect the table as it was.
  void SetUp() override {
    ShellTest::SetUp();
    std::copy(std::begin(CommandTable), std::end(CommandTable), commands_.begin());
  }
  void TearDown() override {
    std::copy(commands_.begin(), commands_.end(), std::begin(CommandTable));
    ShellTest::TearDown();
  }
  std::array<CommandRow, kCommandRows> commands_;
};

TEST_F(HudProgramTest, TheHudOfTheDemoMissionShowsBarsMapViewAndNotices) {
  const std::string folder = plat::CurrentFolder();
  const std::string names[3] = {"ks2_hud_program_bars", "ks2_hud_program_goals", "ks2_hud_program_log"};
  const std::string lines = ScriptToQuickMission() + "8500 frame " + folder + "/" + names[0] + ".png\n" +
                            ScriptKey(8700, kKeyGoals, 'g') + "9000 frame " + folder + "/" + names[1] + ".png\n" +
                            ScriptKey(9200, kKeyGoals, 'g') + ScriptKey(9300, kKeyMessageLog, 'r') + "9600 frame " +
                            folder + "/" + names[2] + ".png\n" + ScriptKey(10000, 27, 27) +
                            ScriptKey(10200, 27, 27) + ScriptKey(10280, 'Y', 'y') + ScriptKey(12500, 27, 27) +
                            ScriptKey(14000, 27, 27) + "26000 close\n";
  auto script = plat::headless::ParseScript(lines);
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
  for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  for (const std::string& name : names) {
    std::string error;
    auto png = plat::LoadPng(folder + "/" + name + ".png", &error);
    ASSERT_TRUE(png) << name << ": " << error;
    ExpectGolden(plat::PixelView{reinterpret_cast<uint8_t*>(png->pixels.data()), png->width * 4, png->width,
                                 png->height, plat::PixelFormat::XRGB8888},
                 name);
  }
}

}  // namespace
}  // namespace hud_program_checks
}  // namespace ks2::testing
