// The main menu and the game set-up screen over the demo installation: their
// pictures, and the end on force morale a started game carries.
#include <gtest/gtest.h>

#include "wargame/campaign/main_screen.h"
#include "wargame/campaign/tests/front_end_fixture.h"

namespace hf4::testing {
namespace main_and_set_up_checks {

using MainAndSetUp = FrontEndTest;

TEST_P(MainAndSetUp, BothScreensMatchTheirGoldenPictures) {
  GoToMode(kModeMainMenu);
  ExpectScreenGolden("main_screen");
  OpenSetUp(0);
  ExpectScreenGolden("set_up_screen");
}

// A single battle never ends on force morale; an operation's battles do.
TEST_P(MainAndSetUp, OnlyOperationsEndOnForceMorale) {
  GameSettingsRecord& r = *GetGameSettingsRecord();
  r.end[kEndBattleMorale] = 1;
  StartSingleBattle();
  EXPECT_EQ(r.gameMode, 1);
  EXPECT_EQ(r.end[kEndBattleMorale], 0);
  CommandScreen& screen = OpenSetUp(0);
  screen.Command(kCmdOperations, 1);
  names_ = {"Morale check"};
  screen.Command(kCmdStart, 0);
  EXPECT_EQ(r.gameMode, 2);
  EXPECT_EQ(r.end[kEndBattleMorale], 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, MainAndSetUp, ::testing::Bool(), FormatName);

}  // namespace main_and_set_up_checks
}  // namespace hf4::testing
