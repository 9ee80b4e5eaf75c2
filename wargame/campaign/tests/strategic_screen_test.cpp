// The strategic map over the demo installation's six-map operation, started
// from the game set-up screen: what it shows on opening, group drags and
// their refusals, support drags, the day view, and phases resolved and
// ended to the operation's debrief with each battle given a fixed outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/campaign/strategic_layout.h"
#include "wargame/campaign/strategic_screen.h"
#include "wargame/campaign/tests/front_end_fixture.h"
#include "wargame/campaign/turn_manager.h"

namespace hf4::testing {
namespace strategic_screen_checks {

namespace layout = strategic_layout;
constexpr plat::Rect kScreenAreaForTest{0, 0, 800, 600};

class StrategicMap : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ScreenNeighbours n = GetScreenNeighbours();
    n.createScreen = [](ScreenClass c) -> HFScreen* {
      switch (c) {
        case ScreenClass::Command: return new CommandScreen;
        case ScreenClass::Strategic: return new StrategicScreen;
        case ScreenClass::Map: return new MapScreen;
        // The battle-group screen and the debrief only record the mode here.
        default: return new BlankScreen;
      }
    };
    SetScreenNeighbours(n);
    SetOperationTurnManagerForTest(&manager_);
    plat::headless::SetDefaultAnswer(plat::MessageResult::Ok);
  }
  void TearDown() override {
    plat::headless::SetDefaultAnswer(std::nullopt);
    FrontEndTest::TearDown();
    SetOperationTurnManagerForTest(nullptr);
  }

  // The demo operation started for side 0 from the set-up screen.
  StrategicScreen& Start() {
    OpenSetUp(0).Command(kCmdOperations, 1);
    names_ = {"Fresh"};
    GetCommandScreen()->Command(kCmdStart, 0);
    EXPECT_EQ(GetCurrentMode(), kModeStrategic);
    return *GetStrategicScreen();
  }
  // A point inside an area's picture: its icon anchor.
  static plat::Point AreaPoint(int map) { return layout::kIconAnchors[map]; }
  static plat::Point Centre(const plat::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  ScreenInputEvent At(uint16_t kind, plat::Point p) {
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    ScreenInputEvent e{};
    e.kind = kind;
    e.x = p.x + ox;
    e.y = p.y + oy;
    return e;
  }
  // The left button scripted down at `from` now and up at `to` later.
  static void HoldButton(plat::Point from, plat::Point to) {
    const uint64_t now = plat::headless::Now();
    plat::Event down{}, up{};
    down.kind = plat::EventKind::MouseDown;
    down.buttons = plat::ButtonBit(plat::MouseButton::Left);
    down.x = from.x;
    down.y = from.y;
    up.kind = plat::EventKind::MouseUp;
    up.x = to.x;
    up.y = to.y;
    plat::headless::SetScript({{now, down}, {now + 600, up}});
  }
  // A press held past the drag delay at `from`, released at `to`.
  void Drag(StrategicScreen& screen, plat::Point from, plat::Point to) {
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    HoldButton({from.x + ox, from.y + oy}, {to.x + ox, to.y + oy});
    ScreenInputEvent down = At(ScreenInputEvent::kButtonDown, from);
    screen.Mouse(&down);
    screen.OnMouseUp(At(ScreenInputEvent::kButtonUp, to));
  }
  int OwnSlot(const StrategicScreen& screen) {
    for (int slot = 0; slot < kIconSlots; ++slot)
      if (screen.Icons()[size_t(slot)].map >= 0 && screen.Icons()[size_t(slot)].own) return slot;
    return -1;
  }
  // The first morning resolved and ended, its battles given a fixed
  // outcome (fought, nothing else changed): side 0 may move from now on.
  void PastTheFirstMorning(StrategicScreen& screen) {
    screen.Command(kStResolve, 1);
    int map = -1, own = -1, enemy = -1;
    while (manager_.NextContestedArea(&map, &own, &enemy)) manager_.RecordBattle();
    screen.Command(kStContinue, 1);
    ASSERT_EQ(screen.Phase(), kStOrders);
    if (screen.PopupCode() != -1) {
      ScreenInputEvent click = At(ScreenInputEvent::kButtonDown, {790, 590});
      screen.Mouse(&click);
    }
  }
  static std::vector<plat::headless::MessageBoxRecord> Boxes() { return plat::headless::Recorded().messageBoxes; }

  OperationTurnManager manager_;
};

TEST(StrategicMapRules, StrengthMarksAndDateBoxes) {
  const int ratings[][2] = {{0, 0}, {1, 0}, {4, 2}, {7, 3}, {9, 4}, {10, 4}, {11, 4}, {-1, 0}};
  for (const auto& r : ratings) EXPECT_EQ(StrengthMarkIndex(r[0]), r[1]) << r[0];
  for (int day = 0; day < kCalendarDays; ++day) {
    const int x = day == 0 || day == 7 || day == 14 ? 133 : day == 15 ? 6 : 6 + 21 * ((day - 1) % 7);
    const int y = day == 0 ? 32 : day == 15 ? 67 : day <= 7 ? 44 : 56;
    if (day != 7 && day != 14) {
      EXPECT_EQ(CalendarDayAt(x, y), day) << day;
    }
  }
  EXPECT_EQ(CalendarDayAt(160, 100), -1);
}

TEST_P(StrategicMap, DateBoxesStopAfterTheThirtyFirst) {
  Start();
  std::string text;
  ASSERT_TRUE(DateBoxText(15, 1, &text));
  EXPECT_EQ(text, "June 31th   4:00 pm");
  ASSERT_TRUE(DateBoxText(2, 0, &text));
  EXPECT_EQ(text, "June 18th   8:00 am");
  EXPECT_FALSE(DateBoxText(16, 0, &text));
}

TEST_P(StrategicMap, OpensOnTheOperationsAreasGroupsAndCalendar) {
  StrategicScreen& screen = Start();
  EXPECT_EQ(screen.Phase(), kStOrders);
  EXPECT_FALSE(screen.DayView());
  const Operation* op = CurrentOperation();
  ASSERT_NE(op, nullptr);
  // Every group of the player on the map has its icon on its area, by its
  // map's anchor; an enemy group out of sight has none.
  int own = 0;
  for (const OperationArea* a = manager_.Areas(); a; a = a->next) {
    for (int side = 0; side < 2; ++side) {
      const int g = a->groups[size_t(side)];
      if (g < 0) continue;
      const StrategicIcon& icon = screen.Icons()[size_t(op->battleGroups.groups[size_t(g)].definition)];
      if (side == 1 && a->VisibleEnemyGroup(0) == -1) {
        EXPECT_EQ(icon.map, -1);
        continue;
      }
      EXPECT_EQ(icon.map, a->map);
      const plat::Point anchor = layout::kIconAnchors[a->map];
      EXPECT_EQ(icon.rect.left, side == 0 ? anchor.x - 23 : anchor.x + 3);
      EXPECT_EQ(icon.own, side == 0);
      own += side == 0;
    }
  }
  EXPECT_GE(own, 1);
  const int turn = manager_.Turn();
  EXPECT_EQ(screen.DayState(turn), 3);
  for (int day = 0; day < kCalendarDays; ++day) {
    const bool inside = day >= op->definition.startTurn && day < op->definition.startTurn + op->definition.turnCount;
    if (day != turn) {
      EXPECT_EQ(screen.DayState(day), inside ? 0 : 4) << day;
    }
  }
  EXPECT_TRUE(IsGadgetHidden(GetGadget(screen.gadgets, kStContinue)));
  EXPECT_FALSE(IsGadgetHidden(GetGadget(screen.gadgets, kStResolve)));
  ExpectScreenGolden("strategic_map");
  // The areas are found by their pictures' pixels: (144, 60) is the corner
  // of map 6's box, in map 0's picture; an area of a map outside the
  // operation is never found.
  for (const OperationArea* a = manager_.Areas(); a; a = a->next) {
    const plat::Point p = AreaPoint(a->map);
    EXPECT_EQ(screen.AreaAt(p.x, p.y), a->map);
  }
  EXPECT_EQ(screen.AreaAt(144, 60), 0);
  EXPECT_EQ(screen.AreaAt(150, 70), 0);
  const plat::Point outside = AreaPoint(29);
  EXPECT_EQ(screen.AreaAt(outside.x, outside.y), -1);
}

TEST_P(StrategicMap, AGroupDroppedOnAnAreaMovesThereOrTheRefusalIsShown) {
  StrategicScreen& screen = Start();
  ASSERT_EQ(manager_.Turn(), 0);
  ASSERT_EQ(manager_.Phase(), 0);
  // On the first morning side 0 stays where it is.
  {
    const int slot = OwnSlot(screen);
    ASSERT_GE(slot, 0);
    const OperationArea* at = manager_.Areas()->FindAreaOfMap(screen.Icons()[size_t(slot)].map);
    const OperationArea* next = nullptr;
    for (const OperationArea* n : at->neighbours)
      if (n) next = n;
    ASSERT_NE(next, nullptr);
    Drag(screen, Centre(screen.Icons()[size_t(slot)].rect), AreaPoint(next->map));
    EXPECT_EQ(screen.PopupCode(), kErrFirstMorning);
    ScreenInputEvent click = At(ScreenInputEvent::kButtonDown, {790, 590});
    screen.Mouse(&click);
  }
  PastTheFirstMorning(screen);
  const int slot = OwnSlot(screen);
  ASSERT_GE(slot, 0);
  const plat::Point icon = Centre(screen.Icons()[size_t(slot)].rect);
  OperationArea* from = manager_.Areas()->FindAreaOfMap(screen.Icons()[size_t(slot)].map);
  ASSERT_NE(from, nullptr);
  const int group = from->groups[0];
  // An area that is no neighbour.
  int far = -1;
  for (const OperationArea* a = manager_.Areas(); a; a = a->next)
    if (from->Distance(a->map) >= 2) far = a->map;
  ASSERT_GE(far, 0);
  Drag(screen, icon, AreaPoint(far));
  EXPECT_EQ(screen.PopupCode(), kErrNoNeighbour);
  ScreenInputEvent click = At(ScreenInputEvent::kButtonDown, {790, 590});
  screen.Mouse(&click);  // the popup goes
  EXPECT_EQ(screen.PopupCode(), -1);

  // A neighbour over a road the other side holds.
  const OperationArea* next = nullptr;
  for (const OperationArea* n : from->neighbours)
    if (n) next = n;
  ASSERT_NE(next, nullptr);
  Operation* op = CurrentOperation();
  const int exit = from->ExitLocationTo(next->map);
  ASSERT_NE(exit, 255);
  const uint8_t held = op->owners[from->map][size_t(exit)];
  op->owners[from->map][size_t(exit)] = 1;
  Drag(screen, icon, AreaPoint(next->map));
  EXPECT_EQ(screen.PopupCode(), kErrLinkNotHeld);
  screen.Mouse(&click);
  // Held again: the order is taken, its arrow drawn and the group's panel shown.
  op->owners[from->map][size_t(exit)] = held;
  Drag(screen, icon, AreaPoint(next->map));
  EXPECT_EQ(screen.PopupCode(), -1);
  EXPECT_EQ(from->moveTarget[0], next->map);
  const int border = BorderSlot(from->map, next->map);
  EXPECT_EQ(screen.ArrowKind(border), from->ArrowKind(0));
  // Its arrow is the border slot's picture, showing the order's kind; no
  // other arrow shows.
  for (int i = 0; i <= layout::kBorderSlots; ++i) {
    const Gadget* arrow = GetGadget(screen.ArrowGadgets(), i);
    ASSERT_NE(arrow, nullptr);
    const bool ours = i == border || (i == layout::kBorderSlots && border == layout::kBorderSlots - 1);
    EXPECT_EQ(IsGadgetHidden(arrow), !ours) << i;
    if (ours) {
      EXPECT_EQ(arrow->image, from->ArrowKind(0) - 1);
    }
  }
  EXPECT_EQ(screen.PanelSlot(), slot);
  EXPECT_TRUE(IsGadgetEnabled(GetGadget(screen.gadgets, kStCancelMove)));
  ExpectScreenGolden("strategic_move");
  screen.Command(kStCancelMove, 1);
  EXPECT_EQ(from->moveTarget[0], kNoMap);
  EXPECT_EQ(screen.ArrowKind(BorderSlot(from->map, next->map)), 0);
  EXPECT_TRUE(IsGadgetHidden(GetGadget(screen.ArrowGadgets(), border)));
  EXPECT_EQ(from->groups[0], group);
}

TEST_P(StrategicMap, ASupportSourceWithNothingLeftCannotBeDragged) {
  StrategicScreen& screen = Start();
  const int slot = OwnSlot(screen);
  ASSERT_GE(slot, 0);
  const plat::Point icon = Centre(screen.Icons()[size_t(slot)].rect);
  const plat::Point air = Centre(GetGadget(screen.gadgets, kStAir)->rect);
  SideSupport& support = manager_.SupportForTest(0);
  support.remaining[kAirSupport] = 0;
  screen.Redraw();
  EXPECT_FALSE(IsGadgetEnabled(GetGadget(screen.gadgets, kStAir)));
  Drag(screen, air, icon);
  EXPECT_EQ(support.slots[kAirSupport][0], -1);
  EXPECT_TRUE(screen.Markers().empty());

  support.remaining[kAirSupport] = 1;
  screen.Redraw();
  EXPECT_TRUE(IsGadgetEnabled(GetGadget(screen.gadgets, kStAir)));
  Drag(screen, air, icon);
  const int group = CurrentOperation()->battleGroups.FindByDefinition(slot);
  EXPECT_EQ(support.slots[kAirSupport][0], group);
  ASSERT_EQ(screen.Markers().size(), 1u);
  EXPECT_EQ(screen.Markers()[0].kind, kAirSupport);
  EXPECT_EQ(screen.Markers()[0].rect.bottom, screen.Icons()[size_t(slot)].rect.top);
  // Nothing left: a second drag is refused before it starts; a click on
  // the marker takes the support back.
  Drag(screen, air, icon);
  EXPECT_EQ(screen.PopupCode(), -1);
  ScreenInputEvent onMarker = At(ScreenInputEvent::kButtonDown, Centre(screen.Markers()[0].rect));
  screen.Mouse(&onMarker);
  EXPECT_EQ(support.slots[kAirSupport][0], -1);
  EXPECT_EQ(support.remaining[kAirSupport], 1);
}

// A support dragged from its source: the image follows the cursor over
// what lay under it, and the drop puts the screen back as it was.
TEST_P(StrategicMap, TheDragImageMovesOverWhatLiesUnderIt) {
  StrategicScreen& screen = Start();
  manager_.SupportForTest(0).remaining[kAirSupport] = 1;
  screen.Redraw();
  const std::vector<uint16_t> before = PortPixels(GetScreenPort());
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  auto moveTo = [&](plat::Point p) {
    plat::Event move{};
    move.kind = plat::EventKind::MouseMove;
    move.x = p.x + ox;
    move.y = p.y + oy;
    plat::headless::SetScript({{plat::headless::Now(), move}});
    plat::headless::Advance(1);
  };
  // Both points lie in the panel below the map, over no area.
  const plat::Point air = Centre(GetGadget(screen.gadgets, kStAir)->rect);
  moveTo(air);
  ScreenInputEvent down = At(ScreenInputEvent::kButtonDown, air);
  screen.Mouse(&down);
  ASSERT_EQ(screen.Drag(), kDragAir);
  const std::vector<plat::Point> path{{300, 500}, {340, 520}, {799, 599}};
  for (const plat::Point p : path) {
    moveTo(p);
    screen.Tick();
    const plat::Rect image = screen.DragImageRect();
    ASSERT_FALSE(image.empty()) << p.x;
    EXPECT_TRUE(plat::Rect(kScreenAreaForTest).Contains(image.left, image.top));
    EXPECT_LE(image.right, 800);
    EXPECT_LE(image.bottom, 600);
    // Everything but the image is the screen as it was.
    const std::vector<uint16_t> now = PortPixels(GetScreenPort());
    size_t changed = 0, outside = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const size_t i = size_t(y * 800 + x);
        if (now[i] == before[i]) continue;
        ++changed;
        outside += !image.Contains(x, y);
      }
    EXPECT_GT(changed, 0u) << p.x;
    EXPECT_EQ(outside, 0u) << p.x;
  }
  // Dropped on no group: nothing given, the screen as before the drag.
  screen.OnMouseUp(At(ScreenInputEvent::kButtonUp, path.back()));
  EXPECT_EQ(screen.Drag(), kDragNone);
  EXPECT_TRUE(screen.DragImageRect().empty());
  EXPECT_EQ(manager_.Support(0).slots[kAirSupport][0], -1);
  EXPECT_TRUE(PortPixels(GetScreenPort()) == before);
}

TEST_P(StrategicMap, TheDayViewShowsTheDaysArrivalsAndTakesNoOrders) {
  StrategicScreen& screen = Start();
  const Operation* op = CurrentOperation();
  int day = -1;
  for (int d = manager_.Turn() + 1; d < kCalendarDays && day < 0; ++d)
    if (screen.DayState(d) == 0) day = d;
  if (day < 0) GTEST_SKIP() << "the demo operation has no later day";
  const int current = manager_.Turn();
  ScreenInputEvent click = At(ScreenInputEvent::kButtonDown, {6 + 21 * ((day - 1) % 7), day <= 7 ? 44 : 56});
  if (day == 15) click = At(ScreenInputEvent::kButtonDown, {6, 67});
  if (day == 0 || day == 7 || day == 14) click = At(ScreenInputEvent::kButtonDown, {133, day == 0 ? 32 : day == 7 ? 44 : 56});
  screen.Mouse(&click);
  ASSERT_TRUE(screen.DayView());
  EXPECT_EQ(screen.DayState(day), 1);
  EXPECT_EQ(screen.DayState(current), 2);
  std::array<int32_t, kCampaignGroups> arrivals;
  manager_.PreviewArrivals(day, arrivals);
  for (int m = 0; m < 43; ++m) {
    if (arrivals[size_t(m)] < 0) continue;
    EXPECT_EQ(screen.Icons()[size_t(op->battleGroups.groups[size_t(arrivals[size_t(m)])].definition)].map, m);
  }
  // No support can be dragged and no group moved.
  const plat::Point air = Centre(GetGadget(screen.gadgets, kStAir)->rect);
  Drag(screen, air, {400, 300});
  EXPECT_EQ(screen.Drag(), kDragNone);
  for (const SideSupport& s : {manager_.Support(0)})
    for (int32_t g : s.slots[kAirSupport]) EXPECT_EQ(g, -1);
  const int slot = OwnSlot(screen);
  if (slot >= 0) {
    ScreenInputEvent press = At(ScreenInputEvent::kButtonDown, Centre(screen.Icons()[size_t(slot)].rect));
    HoldButton({press.x, press.y}, {press.x, press.y});
    screen.Mouse(&press);
    EXPECT_EQ(screen.Drag(), kDragNone);
    EXPECT_FALSE(IsGadgetEnabled(GetGadget(screen.gadgets, kStWithdraw)));
  }
  // The current day's box brings the map back.
  click = At(ScreenInputEvent::kButtonDown, {current == 0 || current == 7 || current == 14 ? 133 : current == 15 ? 6 : 6 + 21 * ((current - 1) % 7),
                                             current == 0 ? 32 : current == 15 ? 67 : current <= 7 ? 44 : 56});
  screen.Mouse(&click);
  EXPECT_FALSE(screen.DayView());
  EXPECT_EQ(screen.DayState(current), 3);
}

TEST_P(StrategicMap, PhasesResolveAndEndUntilTheOperationsDebrief) {
  StrategicScreen& screen = Start();
  SetCampaignRandomForTest(&ScriptedDraw);
  size_t boxes = Boxes().size();
  for (int phase = 0; phase < 40 && GetCurrentMode() == kModeStrategic; ++phase) {
    SCOPED_TRACE(::testing::Message() << "phase " << phase);
    ASSERT_EQ(screen.Phase(), kStOrders);
    // An area's text window open in the orders gives way to the reports.
    const int shownMap = manager_.Areas()->map;
    ScreenInputEvent onArea = At(ScreenInputEvent::kButtonDown, {AreaPoint(shownMap).x, AreaPoint(shownMap).y - 5});
    screen.Mouse(&onArea);
    ASSERT_EQ(screen.TextWindowMap(), shownMap);
    screen.Command(kStResolve, 1);
    EXPECT_EQ(screen.TextWindowMap(), -1);
    EXPECT_EQ(screen.Phase(), kStReview);
    EXPECT_FALSE(IsGadgetHidden(GetGadget(screen.gadgets, kStContinue)));
    EXPECT_TRUE(IsGadgetHidden(GetGadget(screen.gadgets, kStResolve)));
    EXPECT_FALSE(screen.BattleListShown());
    const int battles = manager_.PendingCount();
    if (battles == 0) {
      // Continue ends the phase at once and shows the next one's date box,
      // captioned with its weather, or the operation's debrief.
      screen.Command(kStContinue, 1);
      if (GetCurrentMode() != kModeStrategic) break;
      EXPECT_EQ(screen.Phase(), kStOrders);
      std::string text;
      if (DateBoxText(manager_.Turn(), manager_.Phase(), &text)) {
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().back().text, text);
        EXPECT_EQ(Boxes().back().caption, GetResString(uint32_t(kMsgWeatherBase + manager_.Weather(-1))));
      }
      boxes = Boxes().size();
      continue;
    }
    // The reports, then the battle list, then each battle on the
    // battle-group screen.
    screen.Command(kStContinue, 1);
    EXPECT_TRUE(screen.BattleListShown());
    EXPECT_EQ(GetCurrentMode(), kModeStrategic);
    for (int b = 0; b < battles; ++b) {
      screen.Command(kStContinue, 1);
      ASSERT_EQ(GetCurrentMode(), kModeBattleGroups);
      // The battle ends with a fixed outcome: fought, nothing else changed.
      manager_.RecordBattle();
      if (b + 1 < battles) {
        GoToMode(kModeStrategic);
        ASSERT_EQ(GetCurrentScreen(), &screen);
        EXPECT_EQ(screen.Phase(), kStReview);
        EXPECT_TRUE(screen.BattleListShown());
        continue;
      }
      // The debrief's Continue ends the phase after its last battle.
      ASSERT_TRUE(manager_.EndTurn(CurrentOperation()));
      if (manager_.operationOver) {
        GoToMode(kModeDebrief);
        break;
      }
      manager_.BeginTurn();
      GoToMode(kModeStrategic);
      ASSERT_EQ(GetCurrentScreen(), &screen);
    }
    boxes = Boxes().size();
  }
  EXPECT_EQ(GetCurrentMode(), kModeDebrief);
  EXPECT_TRUE(manager_.operationOver);
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, StrategicMap, ::testing::Values(false, true));

}  // namespace strategic_screen_checks
}  // namespace hf4::testing
