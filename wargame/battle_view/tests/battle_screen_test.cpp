// The battle screen's frame: the panel layout at both screen sizes, what the
// repaint copies, scrolling by the screen edge and by key, the Escape rule of
// a network game, the hotkeys' refusals, the force-morale warnings and the
// colour helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/services_battle.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/net/session_state.h"

namespace hf4 {
namespace battle_screen_checks {
namespace {

using plat::Rect;

// Replaces the battle screen's services with ones that answer from this fixture's fields. A test
// sets a field such as cursorX, flags or now, calls the screen code and reads the counters back.
// The view geometry and the screen rectangle are global, so they are saved before a test and put
// back after it.
class BattleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedGeometry_ = GetViewGeometry();
    savedScreen_ = BattleScreenRect();
    BattleScreenServices s = DefaultBattleScreenServices();
    s.statusBarShown = [this] { return statusBar; };
    s.popupShown = [] { return false; };
    s.networkGame = [this] { return network; };
    s.sharedFlags = [this] { return flags; };
    s.confirmEscape = [this] { ++asked; return true; };
    s.requestBattleEnd = [this] { ++ends; };
    s.cursor = [this](int* x, int* y) { *x = cursorX; *y = cursorY; };
    s.now = [this] { return now; };
    s.frameRate = [this] { return frameRate; };
    s.secondPass = [] { return false; };
    s.mapViewShown = [this] { return mapView; };
    s.interfaceState = [this] { return interfaceState; };
    s.cancelInterface = [this] { ++cancels; interfaceState = 0; };
    s.interfaceKey = [this](uint32_t) { ++cancels; interfaceState = 0; };
    // Packs a call into one number: sound 36 for side 0 is recorded as 360. One list then checks
    // the sounds, the side and their order.
    s.voice = [this](int sound, int side) { voices.push_back(sound * 10 + side); };
    s.expanded = [this] { return expanded; };
    s.setExpanded = [this](int on) { expanded = on; };
    s.scrollSpeed = [this] { return speed; };
    s.battleMode = [] { return true; };
    // The services capture this, so they must not outlive the fixture. TearDown drops them
    // explicitly.
    scoped_ = std::make_unique<ScopedBattleScreenServices>(std::move(s));
  }
  // The panels go first, while the services installed in SetUp are still in place. The saved
  // geometry and screen rectangle are restored last.
  void TearDown() override {
    FreeBattlePanels();
    scoped_.reset();
    GetViewGeometry() = savedGeometry_;
    SetViewRectangles(savedScreen_);
  }
  // Lays the screen out without toggling, so the expanded field decides which layout results.
  // Tests that scroll set the map size before calling this.
  void LayOut(int width, int height) {
    SetViewRectangles({0, 0, width, height});
    CreateBattlePanels();
    LayoutBattleView(false);
  }

  // The inputs and counters behind the services. The defaults put the cursor at 400,300, away from
  // every edge of an 800 by 600 screen, so nothing scrolls until a test moves it.
  bool statusBar = false, network = false, mapView = false;
  uint8_t flags = 0;
  int asked = 0, ends = 0, cancels = 0;
  int cursorX = 400, cursorY = 300;
  uint32_t now = 10000;
  int frameRate = 20, interfaceState = 0, expanded = 0, speed = 1;
  std::vector<int> voices;

 private:
  BattleViewGeometry savedGeometry_;
  Rect savedScreen_;
  std::unique_ptr<ScopedBattleScreenServices> scoped_;
};

// The control panel takes the bottom 42 rows, and the log and team bars the 96 above it: 600 - 42
// = 558 and 558 - 96 = 462. The expanded layout hides the log and bars and lets the view run down
// to the control panel, but their rectangles stay as they were.
TEST_F(BattleScreenTest, PanelsViewAndCopiesAtBothSizesNormalAndExpanded) {
  struct Case {
    int width, height, expanded;
    bool mapView;
    Rect view, control, log, bars;
    bool barsShown;
    RepaintCopies copies;
  };
  // In the expected copies, 800 wide means one copy of the whole screen. At 1024 there are two
  // that meet at the view's lower edge: in the normal layout rows 0 to 630, then the band from 630
  // to 768.
  const Case cases[] = {
      {800, 600, 0, false, {0, 0, 800, 462}, {0, 558, 800, 600}, {621, 462, 800, 558}, {0, 462, 620, 558}, true,
       {{0, 0, 800, 600}, {}, true}},
      {800, 600, 1, false, {0, 0, 800, 558}, {0, 558, 800, 600}, {621, 462, 800, 558}, {0, 462, 620, 558}, false,
       {{0, 0, 800, 600}, {}, true}},
      {1024, 768, 0, false, {0, 0, 1024, 630}, {0, 726, 1024, 768}, {621, 630, 800, 726}, {0, 630, 620, 726}, true,
       {{0, 0, 1024, 630}, {0, 630, 1024, 768}, false}},
      {1024, 768, 1, false, {0, 0, 1024, 726}, {0, 726, 1024, 768}, {621, 630, 800, 726}, {0, 630, 620, 726}, false,
       {{0, 0, 1024, 726}, {0, 726, 1024, 768}, false}},
      // The map view panel open in the expanded layout: the view's inner clip is copied.
      {1024, 768, 1, true, {0, 0, 1024, 726}, {0, 726, 1024, 768}, {621, 630, 800, 726}, {0, 630, 620, 726}, false,
       {{0, 0, 1024, 726}, {0, 726, 1024, 768}, false}},
  };
  // The cases run in one fixture, so each layout is made over the panels of the previous one.
  // Creating and laying out again must leave nothing of the old size or the old layout behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.expanded ? " expanded" : " normal") + (c.mapView ? " map view" : ""));
    expanded = c.expanded;
    mapView = c.mapView;
    // Larger than the largest view here, 1024 by 726, so the visible part of the map can match the
    // view's full size.
    GetViewGeometry().mapWidth = 2000;
    GetViewGeometry().mapHeight = 2000;
    LayOut(c.width, c.height);
    EXPECT_EQ(GetBattleViewRect(), c.view);
    EXPECT_EQ(GetViewGeometry().visible.width(), c.view.width());
    EXPECT_EQ(GetViewGeometry().visible.height(), c.view.height());
    ASSERT_NE(FindBattlePanel(kPanelControl), nullptr);
    EXPECT_EQ(FindBattlePanel(kPanelControl)->rect, c.control);
    // The title stops at 788 at both screen widths, even where the panel itself reaches 1024.
    EXPECT_EQ(FindBattlePanel(kPanelControl)->titleRect, (Rect{0, c.control.top, 788, c.control.bottom}));
    EXPECT_EQ(FindBattlePanel(kPanelLog)->rect, c.log);
    EXPECT_EQ(FindBattlePanel(kPanelTeamBars)->rect, c.bars);
    // The clip reaches down to the control panel in both layouts. At 800 by 600 it ends at 558
    // even while the normal view ends at 462.
    EXPECT_EQ(FindBattlePanel(kPanelView)->clipRect, (Rect{0, 0, c.width, c.height - 42}));
    EXPECT_EQ(FindBattlePanel(kPanelTeamBars)->shown != 0, c.barsShown);
    EXPECT_EQ(FindBattlePanel(kPanelLog)->shown != 0, c.barsShown);
    EXPECT_EQ(GetBattleBarTop(), c.control.top);
    const RepaintCopies copies = PlanRepaintCopies();
    EXPECT_EQ(copies.whole, c.copies.whole);
    EXPECT_EQ(copies.view, c.copies.view);
    // With a single whole-screen copy the band has no part to play, so it is compared only when
    // the repaint is split.
    if (!c.copies.whole) {
      EXPECT_EQ(copies.band, c.copies.band);
    }
  }
}

// LayOut passes false and leaves the layout normal; passing true flips it to expanded. With the
// map view open the same call must leave expanded at 1 instead of flipping it back to 0.
TEST_F(BattleScreenTest, TheLayoutToggleFlipsExpandedUnlessTheMapViewIsOpen) {
  LayOut(800, 600);
  LayoutBattleView(true);
  EXPECT_EQ(expanded, 1);
  EXPECT_TRUE(IsBattleLayoutExpanded());
  mapView = true;
  LayoutBattleView(true);
  EXPECT_EQ(expanded, 1);
}

// The codes follow a numeric keypad: 97 to 99 along the bottom, 100 and 102 at the sides, 103 to
// 105 along the top, and 0 for no scrolling. The edge strip is five wide: x of 4 still counts as
// left, 5 does not.
TEST_F(BattleScreenTest, ScreenEdgeCodesWithCornersAndTheBottomWhileATargetIsPicked) {
  LayOut(800, 600);
  struct Case {
    int x, y, state, code;
  };
  // In states 11, 16 and 17 the bottom strip moves from the screen's edge to the view's, which
  // ends at 462 here. So 460 scrolls down in state 11 but not in state 0, and 599, down on the
  // control panel, gives 0 in state 16.
  const Case cases[] = {
      {0, 300, 0, 100},   {4, 300, 0, 100},   {5, 300, 0, 0},    {799, 300, 0, 102}, {795, 300, 0, 102},
      {400, 0, 0, 104},   {0, 0, 0, 103},     {799, 2, 0, 105},  {400, 599, 0, 98},  {0, 599, 0, 97},
      {799, 599, 0, 99},  {400, 460, 0, 0},   {400, 460, 11, 98}, {400, 599, 16, 0}, {2, 458, 17, 97},
  };
  for (const Case& c : cases) {
    cursorX = c.x;
    cursorY = c.y;
    interfaceState = c.state;
    EXPECT_EQ(ScrollKeyAtCursor(), c.code) << c.x << "," << c.y << " state " << c.state;
  }
}

// The step climbs by one with each repeat that comes no more than 1000 ms after the last, and
// stays at 9. The distance is the step's table value times a factor taken from the frame rate.
TEST_F(BattleScreenTest, EdgeScrollingClimbsToNineWithinASecondAndRestartsOtherwise) {
  GetViewGeometry().mapWidth = 20000;
  GetViewGeometry().mapHeight = 20000;
  LayOut(800, 600);
  // The twelve repeats move the view 440 * 5 = 2200 to the left, so it starts far enough from the
  // map's edge that none of them is cut short.
  ScrollView(10000, 0);
  frameRate = 20;  // factor 5
  cursorX = 0;
  cursorY = 300;
  // Table values for speed 1, before the factor. The first repeat uses step 0 and moves 8 * 5 =
  // 40; the tenth reaches step 9 and moves 64 * 5 = 320, as do the two after it.
  const int expected[] = {8, 8, 16, 16, 24, 32, 40, 48, 56, 64, 64, 64};
  for (int i = 0; i < 12; ++i) {
    const int before = GetViewGeometry().visible.left;
    RepeatScrollKey();
    EXPECT_EQ(before - GetViewGeometry().visible.left, expected[i] * 5) << i;
    now += 1000;
  }
  EXPECT_EQ(ScrollStep(), 9);
  // The loop has already added 1000 since the last repeat, so the gap is 2001 ms and the climb
  // starts again from step 0.
  now += 1001;
  RepeatScrollKey();
  EXPECT_EQ(ScrollStep(), 0);
}

// Key scrolling counts its steps differently from edge scrolling: the first press already gives 1
// and the climb stops at 4. Another key, 40 after 39, starts again at 1.
TEST_F(BattleScreenTest, ARepeatedKeyClimbsOnlyToFour) {
  GetViewGeometry().mapWidth = 20000;
  GetViewGeometry().mapHeight = 20000;
  LayOut(800, 600);
  std::vector<int> steps;
  for (int i = 0; i < 6; ++i) {
    HandleBattleScrollKey(39);
    steps.push_back(ScrollStep());
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 4, 4}));
  HandleBattleScrollKey(40);
  EXPECT_EQ(ScrollStep(), 1);
}

TEST_F(BattleScreenTest, DistancesBySpeedStepAndFrameRateWithTheSpeedClamped) {
  struct Case {
    int speed, step, rate;
    bool second;
    int distance;
  };
  // A distance is a table value times a factor that grows as the frame rate falls. Speed 1 at step
  // 9 has 64, and at 8 frames 64 * 6 = 384; speed 2 has 88, and at 4 frames 88 * 7 = 616. The
  // second-pass case moves the bare table value, 24. Speed 7 is held to row 2, so 88 * 5 = 440.
  const Case cases[] = {
      {0, 0, 20, false, 40},  {0, 9, 20, false, 160}, {1, 9, 8, false, 384}, {2, 9, 4, false, 616},
      {2, 0, 5, false, 96},   {1, 4, 30, true, 24},
      // A stored speed outside the table's rows is held to them.
      {7, 9, 20, false, 440}, {-3, 9, 20, false, 160}, {1000000, 0, 20, false, 80},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScrollDistance(c.speed, c.step, c.rate, c.second), c.distance) << c.speed << " " << c.step;
}

// ScrollViewByKey reports whether the view moved at all. Plain left is blocked and gives false,
// while up-left loses only its horizontal part, so it still moves up and gives true.
TEST_F(BattleScreenTest, AtTheMapsLeftEdgeUpLeftStillScrollsUp) {
  GetViewGeometry().mapWidth = 4000;
  GetViewGeometry().mapHeight = 4000;
  LayOut(800, 600);
  ScrollView(0, 1000);
  const Rect before = GetViewGeometry().visible;
  EXPECT_FALSE(ScrollViewByKey(100));
  EXPECT_TRUE(ScrollViewByKey(103));
  EXPECT_EQ(GetViewGeometry().visible.left, before.left);
  EXPECT_LT(GetViewGeometry().visible.top, before.top);
}

// The frame repeats edge scrolling only while the view still moves: with the
// cursor at the left edge of a view already at the map's left edge the
// repeat ends at once instead of holding the frame.
TEST_F(BattleScreenTest, TheEdgeScrollRepeatEndsWhereTheViewCannotMove) {
  GetViewGeometry().mapWidth = 4000;
  GetViewGeometry().mapHeight = 4000;
  LayOut(800, 600);
  // A step at speed 1 and 20 frames is at least 8 * 5 = 40, so one repeat from here reaches the
  // map's edge and the second has nowhere to go.
  ScrollView(40, 1000);
  cursorX = 0;
  cursorY = 300;
  RepeatScrollKey();
  EXPECT_EQ(GetViewGeometry().visible.left, 0);
  EXPECT_TRUE(ShouldEdgeScroll()) << "the last step moved the view";
  RepeatScrollKey();
  EXPECT_FALSE(ShouldEdgeScroll()) << "at the map's edge the view no longer moves";
}

// The flags are compared as a whole value, not bit by bit: 2, 4, 8 and 255 ask, while 3 and 254 do
// not, though they contain those bits. The status bar makes no difference. Since confirmEscape
// answers true here, each question also leads to one request to end the battle.
TEST_F(BattleScreenTest, EscapeInANetworkGameAsksOnlyForTheHoldingReasons) {
  LayOut(800, 600);
  network = true;
  for (int value : {0, 1, 2, 3, 4, 8, 16, 254, 255}) {
    for (bool bar : {false, true}) {
      asked = ends = 0;
      flags = uint8_t(value);
      statusBar = bar;
      HandleBattleKeyCode(27);
      const bool holding = value == 2 || value == 4 || value == 8 || value == 255;
      EXPECT_EQ(asked, holding ? 1 : 0) << value << (bar ? " with the status bar" : "");
      EXPECT_EQ(ends, holding ? 1 : 0) << value;
    }
  }
  // Outside a network game even 255, which asks above, must not bring up the question.
  network = false;
  flags = 255;
  asked = 0;
  HandleBattleKeyCode(27);
  EXPECT_EQ(asked, 0);
}

// An order is refused while it is itself being picked or having its facing chosen, but another
// order may replace it: fast move is accepted during the picking of a move. A vehicle that cannot
// move loses move and sneak, yet keeps fire and defend.
TEST_F(BattleScreenTest, HotkeyRefusals) {
  struct Case {
    int order;
    HotkeyContext context;
    bool refused;
  };
  // Each context differs from the default in one field, so a refusal can have only one cause.
  HotkeyContext none;
  HotkeyContext immobile;
  immobile.vehicleCannotMove = true;
  HotkeyContext pickingMove;
  pickingMove.pickedOrder = kHotkeyMove;
  HotkeyContext pickingFire;
  pickingFire.pickedOrder = kHotkeyFire;
  HotkeyContext noAmmo;
  noAmmo.hasAmmo = false;
  HotkeyContext noSmoke;
  noSmoke.canFireSmoke = false;
  HotkeyContext pickingSmoke;
  pickingSmoke.pickedOrder = kHotkeySmoke;
  HotkeyContext facingDefend;
  facingDefend.facingChoosing = kHotkeyDefend;
  const Case cases[] = {
      {kHotkeyMove, none, false},          {kHotkeyMove, immobile, true},       {kHotkeySneak, immobile, true},
      {kHotkeyMove, pickingMove, true},    {kHotkeyMoveFast, pickingMove, false}, {kHotkeyFire, noAmmo, true},
      {kHotkeyFire, pickingFire, true},    {kHotkeyFire, immobile, false},      {kHotkeySmoke, noSmoke, true},
      {kHotkeySmoke, pickingSmoke, true},  {kHotkeySmoke, pickingFire, false},  {kHotkeyDefend, facingDefend, true},
      {kHotkeyHide, facingDefend, false},  {kHotkeyDefend, immobile, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HotkeyRefused(c.order, c.context), c.refused) << c.order;
}

// Adds a settings record, an operation, a one-team side and a message log, so that
// CheckForceMorale can run. Sides and SideCohesion are globals and are restored afterwards.
class MoraleTest : public BattleScreenTest {
 protected:
  void SetUp() override {
    BattleScreenTest::SetUp();
    // Saved before the assertion below: gtest runs TearDown even when SetUp fails fatally, and
    // TearDown writes these copies back.
    savedSides_ = Sides;
    savedCohesion_ = SideCohesion;
    CreateGameSettingsRecord();
    Operation* operation = CreateOperation();
    ASSERT_NE(operation, nullptr);
    Sides[0].teams.assign(1, Team{});
    Sides[0].teamCount = 1;
    GameSettingsRecord& game = *GetGameSettingsRecord();
    game.playerSide = 0;
    game.battleStarted = 0;
    game.moraleReference = 1000;  // 10 % of it: 100
    game.moraleWarning = {};
    // Each threshold is the side's limit plus the tenth of the reference: 200 + 100 = 300 for low
    // and 100 + 100 = 200 for critical.
    ForceMoraleLimit(*operation, 0, 0) = 200;  // low below 300
    ForceMoraleLimit(*operation, 0, 1) = 100;  // critical below 200
    CreateMessageLog();
    LayOut(800, 600);
  }
  void TearDown() override {
    FreeMessageLog();
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    Sides = savedSides_;
    SideCohesion = savedCohesion_;
    BattleScreenTest::TearDown();
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const MessageLogEntry* e : ListedLogEntries()) out.emplace_back(e->text);
    return out;
  }

 private:
  std::array<BattleSide, 2> savedSides_;
  std::array<int32_t, 2> savedCohesion_{};
};

// A check before the start neither warns nor counts as the silent first one. Afterwards 250 falls
// below 300 and gives the low warning, then 150 falls below 200 and gives the critical one. The
// doubled calls show that neither repeats while the morale stays where it is.
TEST_F(MoraleTest, WarningsComeOnceAfterTheStartAndNotAtTheFirstCheck) {
  SideCohesion[0] = 150;  // critical, but not started yet
  CheckForceMorale();
  EXPECT_TRUE(Texts().empty());
  GetGameSettingsRecord()->battleStarted = 1;
  // Well above both thresholds, so the silent check marks nothing and both warnings are still to
  // come.
  SideCohesion[0] = 1000;
  CheckForceMorale();  // the first check after the start: silent
  SideCohesion[0] = 250;
  CheckForceMorale();
  CheckForceMorale();
  SideCohesion[0] = 150;
  CheckForceMorale();
  CheckForceMorale();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Our force morale is getting low.", "Force morale is almost critical!"}));
  EXPECT_EQ(voices, (std::vector<int>{360, 350}));
  EXPECT_EQ(ListedLogEntries()[0]->kind, 2);
}

// At 150 the first check marks low together with critical, though it says nothing. The later rise
// to 250, which is still low, therefore finds its warning already used.
TEST_F(MoraleTest, CriticalMarksLowAndABadStartGivesNothing) {
  GetGameSettingsRecord()->battleStarted = 1;
  SideCohesion[0] = 150;
  CheckForceMorale();  // silent, yet both are marked
  SideCohesion[0] = 250;
  CheckForceMorale();
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(GetGameSettingsRecord()->moraleWarning, (std::array<uint8_t, 2>{1, 1}));
}

TEST_F(BattleScreenTest, ColourHelpers) {
  // The pairs sit on both sides of each change of colour, so a limit shifted by one fails: 113
  // still gives 255 and 114 gives 24.
  const std::pair<int, int> cover[] = {{0, 255}, {113, 255}, {114, 24}, {197, 24}, {198, 56}, {282, 56}, {283, 88}};
  for (const auto& [value, colour] : cover) EXPECT_EQ(CoverColour(value), colour) << value;
  // Levels outside 0 to 10 give colour 6. The -1 put into out beforehand shows that the function
  // writes a result for those levels too.
  const std::pair<int, int> fire[] = {{-1, 6}, {0, 255}, {1, 255}, {2, 24}, {3, 24}, {4, 56}, {6, 56}, {7, 88}, {10, 88}, {11, 6}};
  for (const auto& [level, colour] : fire) {
    int out = -1;
    FirepowerColour(level, &out);
    EXPECT_EQ(out, colour) << level;
  }
  const std::pair<int32_t, int16_t> bands[] = {{-5, 0},  {162, 0}, {163, 1}, {214, 1},
                                               {215, 2}, {257, 3}, {350, 4}, {351, 5}};
  for (const auto& [value, band] : bands) EXPECT_EQ(RatingBand(value), band) << value;
  // A negative count sums nothing, and a count beyond four is held to four: 4 - 1 + 7 + 100 = 110
  // for both 4 and 9. Without that limit a count of 9 would read past this array.
  const int32_t row[] = {4, -1, 7, 100};
  const std::pair<int, int> sums[] = {{0, 0}, {-2, 0}, {1, 4}, {3, 10}, {4, 110}, {9, 110}};
  for (const auto& [count, sum] : sums) EXPECT_EQ(SumRowValues(row, count), sum) << count;
}

// The first nine markers are the centre, four diagonals at 6 and four sides at 8. From index 9 the
// pattern starts over, shifted by 3 both ways: index 10 is -6 + 3 = -3 on each axis, and index 11
// is 6 + 3 = 9 across and -6 + 3 = -3 down.
TEST(OrderMarkers, FireOrdersAtOneTargetSpreadFromTheTenthByThreeMore) {
  const int dx[] = {0, -6, 6, -6, 6, -8, 0, 8, 0, 3, -3, 9};
  const int dy[] = {0, -6, -6, 6, 6, 0, -8, 0, 8, 3, -3, -3};
  for (int i = 0; i < 12; ++i) {
    int x = 0, y = 0;
    FireMarkerOffset(i, &x, &y);
    EXPECT_EQ(x, dx[i]) << i;
    EXPECT_EQ(y, dy[i]) << i;
  }
}

}  // namespace
}  // namespace battle_screen_checks
}  // namespace hf4

namespace hf4 {
namespace battle_screen_checks {
namespace {

// Provides the settings record, operation and order queues that the control panel's buttons read
// and write. Every test starts before the battle has begun, and TearDown releases these in the
// reverse order.
class ControlPanelTest : public BattleScreenTest {
 protected:
  void SetUp() override {
    BattleScreenTest::SetUp();
    CreateGameSettingsRecord();
    CreateOperation();
    CreateOrderQueues();
    GetGameSettingsRecord()->battleStarted = 0;
  }
  void TearDown() override {
    ClearOrderQueues();
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    BattleScreenTest::TearDown();
  }
  // A missing button gives -1, so a test fails on the comparison instead of reading through a null
  // pointer.
  static int BattleButtonImage() {
    const Gadget* button = ControlPanelButton(kButtonBattle);
    return button != nullptr ? button->imageSet : -1;
  }
};

TEST_F(ControlPanelTest, TheBattleButtonGoesFromBeginToCeaseFireToWithdraw) {
  LayOut(1024, 768);
  CreateControlPanelGadgets();
  EXPECT_EQ(BattleButtonImage(), kImageBegin);
  GetGameSettingsRecord()->battleStarted = 1;
  // The start of the battle shows on the button only once the gadgets are created again. The
  // change to withdraw below needs no such step, as OfferCeaseFire alters the button itself and
  // also queues the order.
  CreateControlPanelGadgets();
  EXPECT_EQ(BattleButtonImage(), kImageCeaseFire);
  OfferCeaseFire(ControlPanelButton(kButtonBattle), false);  // a release outside does nothing
  EXPECT_EQ(BattleButtonImage(), kImageCeaseFire);
  OfferCeaseFire(ControlPanelButton(kButtonBattle), true);
  EXPECT_EQ(BattleButtonImage(), kImageWithdraw);
  EXPECT_TRUE(CeaseFireOffered());
  ASSERT_NE(FirstPendingOrder(), nullptr);
  EXPECT_EQ(FirstPendingOrder()->kind, kOrderCeaseFire);
}

// A network client cannot withdraw on its own: it asks the host how many of
// its men would leave, and nothing is queued until the answer.
TEST_F(ControlPanelTest, AClientsWithdrawalAsksTheHostFirst) {
  // Static so that the lambda below can reach it without a capture, and cleared because it would
  // otherwise keep its texts from an earlier run.
  static std::vector<std::string> statuses;
  statuses.clear();
  NetNeighbours neighbours = DefaultNetNeighbours();
  neighbours.showStatus = [](const char* text) { statuses.emplace_back(text); };
  SetNetNeighbours(neighbours);
  // Set in the settings record. The fixture's network field answers only the screen's own service
  // and stays false here.
  GetGameSettingsRecord()->networkGame = 1;
  GetGameSettingsRecord()->battleStarted = 1;
  NetSession().isHost = 0;
  LayOut(800, 600);
  CreateControlPanelGadgets();
  WithdrawFromBattle(ControlPanelButton(kButtonBattle), true);
  EXPECT_EQ(statuses, std::vector<std::string>{"Getting Flee Information..."});
  EXPECT_EQ(FirstPendingOrder(), nullptr);
  // The fixture does not restore these two globals, so the test does. The checks above are
  // EXPECTs, which let a failing test still get this far.
  SetNetNeighbours(DefaultNetNeighbours());
  NetSession() = NetSessionState{};
}

TEST_F(ControlPanelTest, BootCampDisablesTheMapViewToggleAndTheCeaseFire) {
  GetGameSettingsRecord()->gameMode = 4;
  // Once the battle has started this button offers the cease-fire, so the check below concerns
  // that offer and not the begin button.
  GetGameSettingsRecord()->battleStarted = 1;
  LayOut(800, 600);
  CreateControlPanelGadgets();
  EXPECT_FALSE(IsGadgetEnabled(ControlPanelButton(kButtonMapView)));
  EXPECT_FALSE(IsGadgetEnabled(ControlPanelButton(kButtonBattle)));
  EXPECT_FALSE(IsGadgetEnabled(ControlPanelButton(kButtonChat)));
}

// A change in readiness must force a full redraw even though both arguments are false; the first,
// unchanged redraw shows that they alone do not cause one. The air strike becoming ready must
// leave the barrage button disabled.
TEST_F(ControlPanelTest, AirStrikeAndBarrageFollowTheOperationWithAFullRedrawAndOnlyWideScreensGetLines) {
  for (const int width : {800, 1024}) {
    LayOut(width, width == 800 ? 600 : 768);
    CreateControlPanelGadgets();
    // The counter is compared with its value here, since creating the panel and the previous width
    // may already have raised it.
    const int before = ControlPanelFullRedraws();
    RedrawControlPanel(false, false);
    EXPECT_EQ(ControlPanelFullRedraws(), before);
    EXPECT_FALSE(IsGadgetEnabled(ControlPanelButton(kButtonAirStrike)));
    CurrentOperation()->airStrikeReady[0] = 1;
    RedrawControlPanel(false, false);
    EXPECT_EQ(ControlPanelFullRedraws(), before + 1);
    EXPECT_TRUE(IsGadgetEnabled(ControlPanelButton(kButtonAirStrike)));
    EXPECT_FALSE(IsGadgetEnabled(ControlPanelButton(kButtonBarrage)));
    EXPECT_EQ(ControlPanelDrewLines(), width > 800);
    // Cleared so that the second width also starts with the air strike not ready and sees the
    // change again.
    CurrentOperation()->airStrikeReady[0] = 0;
  }
}

}  // namespace
}  // namespace battle_screen_checks
}  // namespace hf4
