// Presses on the gadgets of kinds 9-12, followed by the interface tick over
// the frames with the devices read live.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/tests/gadget_fixture.h"

namespace hf4 {
namespace gadget_press_checks {

using plat::EventKind;
using testing::GadgetTest;
using testing::kButtonSet;

// What the callbacks and repeat routines saw.
struct Seen {
  std::vector<bool> accepted;
  // What GetPressedGadget answered during the callback, which shows that the press is cleared only
  // after the callback has run.
  std::vector<Gadget*> pressedInCallback;
  // Virtual times in milliseconds at which the hold routine ran.
  std::vector<uint64_t> repeats;
};
// The callback is a plain function and the hold routine a lambda without captures, so neither can
// carry a pointer to the test. They share this one log, which each case has to empty first.
Seen& Log() {
  static Seen seen;
  return seen;
}

void Record(Gadget*, bool accepted) {
  Log().accepted.push_back(accepted);
  Log().pressedInCallback.push_back(GetPressedGadget());
}

// Runs the interface tick until the press ends (bounded).
void TickUntilIdle() {
  // The bound turns a press that never ends into failed expectations instead of a hung test.
  for (int pass = 0; pass < 100000 && GetInterfaceState() != kInterfaceIdle; ++pass) InterfaceTick();
}

using GadgetPresses = GadgetTest;

TEST_P(GadgetPresses, EndOnReleaseWithTheirCallbackSoundAndToggle) {
  // The press at (12, 12) lies inside this rectangle, and the scripts use (60, 60) as the point
  // outside it.
  const plat::Rect r{10, 10, 18, 16};
  struct Case {
    const char* what;
    int kind;
    bool repeat;
    std::vector<GadgetTest::Step> script;
    std::vector<bool> accepted;
    bool checkedAfter;
    // Repeats happen only in (from, to] ms after the press.
    uint64_t repeatFrom, repeatTo;
  };
  // What counts is where the button comes up: leaving and coming back still accepts, while a
  // release outside gives a callback with false. Only kind 12 in the table ends checked, because
  // kind 11 is released outside and so does not flip.
  const Case cases[] = {
      {"kind 10 released inside", kGadgetShapedPressHover, false, {{40, EventKind::MouseUp, 12, 12}}, {true}, false,
       0, 0},
      {"kind 10 released outside",
       kGadgetShapedPressHover,
       false,
       {{20, EventKind::MouseMove, 60, 60}, {40, EventKind::MouseUp, 60, 60}},
       {false},
       false,
       0,
       0},
      {"kind 9 moved out and back in", kGadgetShapedPress, false,
       {{20, EventKind::MouseMove, 60, 60}, {30, EventKind::MouseMove, 12, 12}, {40, EventKind::MouseUp, 12, 12}},
       {true}, false, 0, 0},
      {"kind 12 released inside flips its on bit", kGadgetRepeatToggleHover, false,
       {{40, EventKind::MouseUp, 12, 12}}, {true}, true, 0, 0},
      {"kind 11 released outside keeps its on bit", kGadgetRepeatToggle, false,
       {{20, EventKind::MouseMove, 60, 60}, {40, EventKind::MouseUp, 60, 60}}, {false}, false, 0, 0},
      {"a push gadget held 700 ms repeats only while the cursor is inside", kGadgetShapedPressHover, true,
       {{800, EventKind::MouseMove, 60, 60}, {1000, EventKind::MouseUp, 60, 60}}, {false}, false, 600, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log() = {};
    sounds.clear();
    GadgetList* list = CreateGadgetList(port, 1);
    auto* gadget = new Gadget(c.kind, r, kButtonSet, nullptr);
    gadget->port = port;
    SetGadgetCallback(gadget, &Record);
    if (c.repeat) gadget->hold = [](Gadget*) { Log().repeats.push_back(plat::headless::Now()); };
    AddGadgetToList(gadget, list, 0);
    // Press also takes the button-down event from the queue, so the script's times and the start
    // time below count from the same moment.
    Press(12, 12, c.script);
    const uint64_t start = plat::headless::Now();
    // The answer -1 means no slot was chosen yet. The press has been handed to the interface
    // state, and the ticks finish it.
    EXPECT_EQ(DispatchGadgetMouse(list, 12, 12, 1), -1);
    ASSERT_NE(GetInterfaceState(), kInterfaceIdle);
    EXPECT_EQ(GetPressedGadget(), gadget);
    TickUntilIdle();
    EXPECT_EQ(Log().accepted, c.accepted);
    EXPECT_EQ(Log().pressedInCallback, std::vector<Gadget*>(c.accepted.size(), gadget));
    EXPECT_EQ(GetPressedGadget(), nullptr);
    EXPECT_EQ((gadget->flags & kGadgetChecked) != 0, c.checkedAfter);
    EXPECT_FALSE(gadget->flags & kGadgetPressed);
    // The release sound plays once, for a refused press as well.
    EXPECT_EQ(sounds, std::vector<int>{kSoundRelease});
    if (c.repeat) {
      ASSERT_FALSE(Log().repeats.empty());
      // The button goes down at 0, the cursor leaves at 800 and the button comes up at 1000. The
      // first repeat must come after 600 ms and the last no later than 800, so the final 200 ms
      // are silent.
      EXPECT_GT(Log().repeats.front() - start, c.repeatFrom);
      EXPECT_LE(Log().repeats.back() - start, c.repeatTo);
    } else {
      EXPECT_TRUE(Log().repeats.empty());
    }
    DeleteGadgetList(list);
  }
}

TEST_P(GadgetPresses, StartOnlyFromIdleAndEndWhenTheirGadgetGoes) {
  GadgetList* list = CreateGadgetList(port, 2);
  auto* first = new Gadget(kGadgetShapedPressHover, {10, 10, 18, 16}, kButtonSet, nullptr);
  auto* second = new Gadget(kGadgetRepeatToggleHover, {30, 10, 38, 16}, kButtonSet, nullptr);
  AddGadgetToList(first, list, 0);
  AddGadgetToList(second, list, 1);
  // The first press takes the state out of idle, so the next two calls are ignored and the first
  // gadget stays pressed.
  BeginGadgetPress(first, 12, 12);
  BeginGadgetRepeatPress(second, 32, 12);
  BeginGadgetPress(second, 32, 12);
  EXPECT_EQ(GetInterfaceState(), kInterfacePushHeld);
  EXPECT_EQ(GetPressedGadget(), first);
  // A screen closing under the press leaves nothing for the tick to touch.
  DeleteGadget(first);
  // DeleteGadget freed the object but left the list's pointer, so the slot is emptied before
  // DeleteGadgetList would free it again.
  list->slots[0] = nullptr;
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
  EXPECT_EQ(GetPressedGadget(), nullptr);
  InterfaceTick();
  BeginGadgetRepeatPress(second, 32, 12);
  EXPECT_EQ(GetInterfaceState(), kInterfaceToggleHeld);
  // This checks the state alone. The pressed gadget is checked only after ClearInterfaceState.
  ResetInterfaceState();
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
  ClearInterfaceState();
  EXPECT_EQ(GetPressedGadget(), nullptr);
  DeleteGadgetList(list);
}

// A held press finished at once (a popup or the network needs the screen)
// ends as a release there: the callback, the toggle's flip and the sound.
TEST_P(GadgetPresses, FinishingTheActionEndsAHeldPressAsItsRelease) {
  for (const int kind : {int(kGadgetShapedPressHover), int(kGadgetRepeatToggleHover)}) {
    SCOPED_TRACE(kind);
    Log() = {};
    sounds.clear();
    GadgetList* list = CreateGadgetList(port, 1);
    auto* gadget = new Gadget(kind, {10, 10, 18, 16}, kButtonSet, nullptr);
    gadget->port = port;
    SetGadgetCallback(gadget, &Record);
    AddGadgetToList(gadget, list, 0);
    // The release is scripted 5000 ms away, so the press cannot have ended through it when
    // FinishInterfaceAction returns.
    Press(12, 12, {{5000, EventKind::MouseUp, 12, 12}});
    EXPECT_EQ(DispatchGadgetMouse(list, 12, 12, 1), -1);
    ASSERT_NE(GetInterfaceState(), kInterfaceIdle);
    FinishInterfaceAction();
    EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
    EXPECT_EQ(Log().accepted, std::vector<bool>{true});
    EXPECT_EQ(Log().pressedInCallback, std::vector<Gadget*>{gadget});
    EXPECT_EQ(GetPressedGadget(), nullptr);
    EXPECT_FALSE(gadget->flags & kGadgetPressed);
    // Only the toggle kind flips its bit, while the push kind ends unchecked although both
    // callbacks get true.
    EXPECT_EQ((gadget->flags & kGadgetChecked) != 0, kind == kGadgetRepeatToggleHover);
    EXPECT_EQ(sounds, std::vector<int>{kSoundRelease});
    // Nothing under way: nothing happens.
    FinishInterfaceAction();
    EXPECT_EQ(Log().accepted.size(), 1u);
    TickUntilIdle();
    DeleteGadgetList(list);
  }
}

// The parameter picks the display's pixel format: true keeps the file's 5-5-5 pixels, and false
// has them converted to 5-6-5.
INSTANTIATE_TEST_SUITE_P(Formats, GadgetPresses, ::testing::Bool(), ::hf4::testing::FormatName);

}  // namespace gadget_press_checks
}  // namespace hf4
