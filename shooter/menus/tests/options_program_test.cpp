// The whole program, headless: a key bound on the options' second page and
// accepted reaches the next mission's command table and the saved profiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/backends/headless/headless.h"
#include "shooter/menus/profile.h"
#include "shooter/render/commands.h"
#include "shooter/system/app.h"
#include "shooter/system/tests/shell_fixture.h"

namespace ks2 {
namespace options_program_checks {

using namespace ks2::testing;

class OptionsProgramTest : public ShellTest {};

TEST_F(OptionsProgramTest, AKeyBoundOnThePageReachesTheMissionsCommandTable) {
  // A profile named "A", the main menu; Options, its second page, the first
  // row clicked and K pressed, Accept; then a quick mission.
  const std::string script = ScriptClick(1000, 160, 116) + ScriptKey(1300, 'A', 'A') + ScriptKey(1600, 13, 13) +
                             ScriptKey(2200, 27, 27) + ScriptClick(3000, 290, 295) + ScriptClick(3800, 590, 415) +
                             ScriptClick(4600, 300, 90) + ScriptKey(4900, 'K', 'k') + ScriptClick(5400, 590, 452) +
                             ScriptClick(6500, 290, 100) + ScriptKey(7500, 13, 13) + ScriptKey(8500, 13, 13) +
                             "13000 close\n";
  auto parsed = plat::headless::ParseScript(script);
  ASSERT_TRUE(parsed);
  plat::headless::UseScript(*parsed);
  WinMain("KS2.EXE", 1);
  EXPECT_EQ(CommandTable[CommandTable_Find("slide_left")].key, 'K');
  PlayerProfile saved[kProfiles];
  const std::vector<uint8_t> bytes = plat::ReadWholeFile("ks2plyrs.sav").value_or(std::vector<uint8_t>{});
  ASSERT_TRUE(profile_Decode(bytes, saved).has_value());
  EXPECT_EQ(saved[0].bindings[0].key, 'K');
}

}  // namespace options_program_checks
}  // namespace ks2
