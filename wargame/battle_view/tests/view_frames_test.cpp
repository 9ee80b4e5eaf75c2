// Whole frames of the view: a scripted sequence presented through the
// dirty rectangles gives the screen a whole present gives; the view pools
// and the draw list.
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/shell/display_device.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {
namespace view_frames_checks {

using plat::Rect;

// Draws into the view and checks the pixels, dirty rectangles, lists and pools that result. A
// frame passes in order through UpdateBattleView, drawing calls on the view port and
// ComposeBattleFrame, which brings the view to the display. ViewFrames covers that path and the
// pools behind it, while DrawListFrames queues items first and then draws them in a low and a high
// pass. The state is global, which is why lists are emptied and globals saved around the checks.
constexpr int kOutlineTypeSetting = 7;

class ViewFrames : public testing::ViewTest {
 protected:
  // One frame of the script: scrolls, streaks, moving store images, lines,
  // a moving block; then the update and the composition.
  void Frame(int n) {
    // n is the only input, with no clock or random number, because two runs of the script must
    // paint the same pixels.
    if (n == 6 || n == 13) ScrollView(n == 6 ? 37 : -12, n == 6 ? 20 : 9);
    if (n % 4 == 0) StartStreak(100 + n * 9, 500, 700 - n * 5, 80 + n * 3, n % 5, n % 3 ? 88 : 40, n % 2 ? 200 : 0);
    UpdateBattleView();
    DrawPort* view = GetBattleViewPort();
    DrawStoreImage(view, 60 + n * 13, 90 + n * 7, n % 8);
    DrawStoreImage(view, 400 - n * 11, 300, 17 + n % 4);
    DrawMapLineTracked(30 + n * 20, 40, 500, 400 - n * 10, 56);
    DrawRouteLine(700, 100 + n * 3, 200, 500, 300, 400, 600, 200, n % 2 ? 5 : 2);
    FillBlock(300 + n * 6, 200 + n * 2, 12, 88, view);
    FrameRectangle({120 + n, 150, 260 + n * 2, 210}, 24, view);
    ComposeBattleFrame();
  }
  std::vector<uint16_t> Screen() { return testing::PortPixels(GetDisplayPort()); }
};

TEST_P(ViewFrames, DirtyRectanglePresentsShowWhatWholePresentsShow) {
  constexpr int kFrames = 20;
  std::vector<std::vector<uint16_t>> whole;
  ResetDirtyRects();
  for (int n = 0; n < kFrames; ++n) {
    SetDirtyTrackingForTest(false, 0);
    Frame(n);
    whole.push_back(Screen());
  }
  // Again from the same start, tracking on.
  ReleaseBattleViewPools();
  SetBattleViewExtents(testing::kTestMapWidth, testing::kTestMapHeight);
  // The display is cleared as well: a dirty present leaves other pixels as they are, so remains of
  // the first run could hide a missing rectangle.
  testing::Paint(GetDisplayPort()->surface, {0, 0, 800, 600}, 0);
  ResetDirtyRects();
  int dirtyFrames = 0;
  for (int n = 0; n < kFrames; ++n) {
    // Read before Frame runs, while the list still describes the frame before.
    const bool tracked = IsTrackingDirtyRects() && !LastFrameDirtyRects().empty();
    Frame(n);
    if (tracked) ++dirtyFrames;
    ASSERT_TRUE(Screen() == whole[static_cast<size_t>(n)]) << "frame " << n;
  }
  // Without this floor the comparison could pass on whole presents alone.
  EXPECT_GT(dirtyFrames, kFrames / 2);
}

TEST_P(ViewFrames, CommandCirclesRingTheOwnTeamsInActionByTheirClass) {
  const auto savedSides = Sides;
  const auto savedRadii = CommandRadiusByRating;
  CommandRadiusByRating = {0, 15, 20, 25, 30, 35, 40, 45, 50};  // as the team tables' loader sets them
  for (BattleSide& side : Sides) side = {};
  CreateGameSettingsRecord();
  // Teams at sub-cell centres (tile column 2 + 4 i, row 5), classes 0, 2 and
  // 4; one more of class 3 out of action, one of the other side.
  const struct {
    int side, commandClass, state;
  } teams[] = {{0, 0, 0}, {0, 2, 0}, {0, 4, 0}, {0, 3, 2}, {1, 8, 0}};
  for (int i = 0; i < 5; ++i) {
    BattleSide& side = Sides[static_cast<size_t>(teams[i].side)];
    Team team;
    team.side = static_cast<int8_t>(teams[i].side);
    team.commandLevel = static_cast<uint8_t>(teams[i].commandClass);
    team.state = teams[i].state;
    // The location is a tile index counted along rows: with 40 columns, i = 1 gives 5 * 40 + 6 =
    // 206. Sub-cell 5 puts the centre 15 pixels into the tile both ways, at map pixel 255, 215.
    team.position = {static_cast<int16_t>(5 * Map.columns + 2 + 4 * i), 5};
    side.teams.push_back(team);
    side.teamCount = static_cast<int16_t>(side.teams.size());
  }
  UpdateBattleView();
  const std::vector<uint16_t> before = testing::PortPixels(GetBattleViewPort());
  DrawTeamCommandCircles();
  const std::vector<uint16_t> after = testing::PortPixels(GetBattleViewPort());
  const int width = GetBattleViewPort()->surface.width, height = GetBattleViewPort()->surface.height;
  auto at = [&](const std::vector<uint16_t>& p, int x, int y) { return p[static_cast<size_t>(y * width + x)]; };
  auto changed = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += at(before, x, y) != at(after, x, y);
    return n;
  };
  const int y = 5 * 40 + 15;
  // Class 2: radius 20 x 5 = 100 in colour 24; class 4: 30 x 5 = 150 in 88.
  for (const auto& [i, radius, colour] : {std::tuple{1, 100, 24}, {2, 150, 88}}) {
    const int x = MapToViewX((2 + 4 * i) * 40 + 15), cy = MapToViewY(y);
    SCOPED_TRACE(radius);
    // A ring fills a box of 2 * radius pixels whose right and bottom edges are left out, so it
    // touches -radius on one side and radius - 1 on the other. The unchanged centre shows that it
    // is not a filled disc.
    EXPECT_EQ(at(after, x, cy - radius), PaletteToPixel(colour));
    EXPECT_EQ(at(after, x, cy + radius - 1), PaletteToPixel(colour));
    EXPECT_EQ(at(after, x - radius, cy), PaletteToPixel(colour));
    EXPECT_EQ(at(after, x + radius - 1, cy), PaletteToPixel(colour));
    EXPECT_EQ(at(after, x, cy), at(before, x, cy));
  }
  // Class 0 has no radius: nothing around the first team but the others' rings.
  const int x0 = MapToViewX(2 * 40 + 15), cy = MapToViewY(y);
  EXPECT_EQ(changed(x0 - 20, cy - 20, x0 + 20, cy + 20), 0);
  // Outside every own ring in action nothing changed: the team out of action
  // and the other side's team (class 8, radius 250) draw none.
  const int x2 = MapToViewX(10 * 40 + 15), x4 = MapToViewX(18 * 40 + 15);
  // The class 4 ring ends 149 pixels right of x2, short of this strip. A ring for the class 3
  // team, radius 25 x 5 = 125, would cross the row 284 pixels right of x2.
  EXPECT_EQ(changed(x2 + 152, cy - 5, width, cy + 5), 0);
  // The left edge of a radius 250 ring would lie short of the strip above, so its lowest point, cy
  // + 249, is probed instead.
  EXPECT_EQ(changed(x4 - 3, cy + 247, x4 + 3, cy + 252), 0);
  EXPECT_EQ(CommandCircleColour(1), 255);
  EXPECT_EQ(CommandCircleColour(3), 56);
  EXPECT_EQ(CommandCircleColour(8), 88);
  FreeGameSettingsRecord();
  Sides = savedSides;
  CommandRadiusByRating = savedRadii;
}

TEST_P(ViewFrames, AnOverflowingDirtyListPresentsTheWholeView) {
  UpdateBattleView();
  ComposeBattleFrame();
  UpdateBattleView();
  // More rectangles than the list holds, and a change outside all of them.
  for (int i = 0; i < kDirtyRectCapacity + 10; ++i) AddDirtyRect({(i * 2) % 700, 10, (i * 2) % 700 + 2, 12});
  // Painted straight on the surface without a report. The rectangles added above lie in rows 10
  // and 11, so they cannot carry this patch to the display.
  testing::Paint(GetBattleViewPort()->surface, {700, 500, 720, 520}, 0x0F0F);
  ComposeBattleFrame();
  EXPECT_EQ(testing::PixelAt(GetDisplayPort()->surface, 710, 510), 0x0F0F);
}

// Animation records for the run tests: frame lists in the image's
// little-endian form.
struct Sequence {
  // Room for four 16-bit frame numbers; a longer list would write past the end.
  std::array<uint8_t, 8> values{};
  SpriteSequenceEntry entry;
  Sequence(int endRule, std::initializer_list<uint16_t> frames) {
    size_t i = 0;
    for (uint16_t f : frames) {
      values[i++] = static_cast<uint8_t>(f);
      values[i++] = static_cast<uint8_t>(f >> 8);
    }
    entry.stepCount = static_cast<uint16_t>(frames.size());
    entry.mode = static_cast<uint8_t>(endRule << 4);
    // Points into this same object, so a copied Sequence would still refer to the first one's
    // bytes, and the entry must not outlive its Sequence.
    entry.values = values.data();
  }
};

TEST_P(ViewFrames, RunsHoldRestartOrBounceAtTheirEnd) {
  struct Case {
    int endRule;
    // An advance steps before the sprite is read, so the first frame shown is 11, not 10. After
    // 13, rule 1 stays there and finishes, rule 2 wraps to 10, and rule 3 turns back to 12 without
    // showing 13 twice.
    std::vector<uint16_t> shown;
    bool finished;
  } const cases[] = {{1, {11, 12, 13, 13, 13}, true}, {2, {11, 12, 13, 10, 11}, false},
                     {3, {11, 12, 13, 12, 11}, false}};
  for (const Case& c : cases) {
    Sequence sequence(c.endRule, {10, 11, 12, 13});
    ViewObject* object = TakeViewObject();
    ASSERT_NE(object, nullptr);
    AnimationRun* run = TakeAnimationRun();
    run->record = &sequence.entry;
    AppendRun(object, run, 1);
    std::vector<uint16_t> shown;
    for (int i = 0; i < 5; ++i) {
      AdvanceViewObject(object);
      shown.push_back(object->sprite[0]);
    }
    EXPECT_EQ(shown, c.shown) << "end rule " << c.endRule;
    EXPECT_EQ(object->queue1.finished != 0, c.finished);
    // The run's record points at the local sequence, so the run comes off the queue before that
    // goes out of scope.
    ClearRuns(object, 1);
    ReleaseViewObject(object);
  }
}

TEST_P(ViewFrames, StreakStepsAndTheirLife) {
  const uint16_t before = FreeMovingNodeCount();
  StartStreak(100, 100, 130, 110, 0, 40, 0);  // 30 + 5 under 42: one step
  ASSERT_NE(ActiveStreaks(), nullptr);
  EXPECT_EQ(ActiveStreaks()->stepCount, 1);
  UpdateBattleView();
  EXPECT_EQ(ActiveStreaks(), nullptr);
  EXPECT_EQ(FreeMovingNodeCount(), before);
  // Only 10 pixels long, yet ten steps: with 200 as the last argument the count does not follow
  // from the length.
  StartStreak(100, 100, 110, 100, 0, 40, 200);
  EXPECT_EQ(ActiveStreaks()->stepCount, 10);
  // A long streak keeps to ten steps and makes each longer: 2000 / 10 = 200 pixels. It is read at
  // the head although the previous streak is still active, so new ones go in front.
  StartStreak(0, 0, 2000, 0, 0, 40, 0);
  EXPECT_EQ(ActiveStreaks()->stepCount, 10);
  EXPECT_EQ(ActiveStreaks()->stepX, 200);
  // A start that finds no free node must return without taking the count below 0.
  for (int i = 0; i < 300; ++i) StartStreak(0, 0, 500, 0, 0, 40, 0);
  EXPECT_EQ(FreeMovingNodeCount(), 0);
}

TEST_P(ViewFrames, KeyedMarkersReplaceRemoveAndAddZeroEntries) {
  SetKeyedMarker(7, 0);  // absent: a zero entry
  ASSERT_NE(KeyedMarkers(), nullptr);
  EXPECT_EQ(KeyedMarkers()->value, 0);
  SetKeyedMarker(7, 12);
  EXPECT_EQ(KeyedMarkers()->value, 12);
  SetKeyedMarker(0x10007, 5);  // the same key in 16 bits
  EXPECT_EQ(KeyedMarkers()->value, 5);
  EXPECT_EQ(KeyedMarkers()->link, nullptr);
  // Zero on a present key takes its entry out, whereas on an absent key it added one.
  SetKeyedMarker(7, 0);
  EXPECT_EQ(KeyedMarkers(), nullptr);
  for (int k = 0; k < kKeyedMarkerPool + 5; ++k) SetKeyedMarker(k, 1);
  int count = 0;
  for (const KeyedMarker* m = KeyedMarkers(); m != nullptr; m = m->link) ++count;
  EXPECT_EQ(count, kKeyedMarkerPool);
}

TEST_P(ViewFrames, AnEmptyViewObjectPoolAnswersNone) {
  std::vector<ViewObject*> taken;
  while (ViewObject* object = TakeViewObject()) taken.push_back(object);
  // The loop above ends on a null answer, so taken holds every object that was free, and giving
  // them all back must restore exactly that count.
  EXPECT_GE(taken.size(), 1000u);
  EXPECT_EQ(FreeViewObjectCount(), 0);
  for (ViewObject* object : taken) ReleaseViewObject(object);
  EXPECT_EQ(FreeViewObjectCount(), taken.size());
  EXPECT_GE(FreeAnimationRunCount(), 1000);
}

// A sprite of the given size and hotspot in a spare slot of the store.
class DrawListFrames : public ViewFrames {
 protected:
  void SetUp() override {
    ViewFrames::SetUp();
    SpriteSlot& slot = GetSpriteStore().slots[kSlot];
    slot.image.assign(12, 0);
    // Width 20, height 10, hotspot 5, 4: an item at x, y covers x - 5 to x + 15 and y - 4 to y +
    // 6.
    const SpriteFrameHeader header{20, 10, 5, 4, 0};
    WriteSpriteFrameHeader(header, std::span<uint8_t, kSpriteFrameHeaderSize>(slot.image.data(), 12));
    // The frame points into image's buffer, so image must not be resized after this.
    slot.frames = {slot.image.data()};
    // The view starts at map point 100, 100, so an item at map 300 is drawn at 200 on the surface.
    GetViewGeometry().visible = Rect::XYWH(100, 100, 800, 600);
    EmptyDrawList();
  }
  void TearDown() override {
    FreeSpriteSlot(GetSpriteStore().slots[kSlot]);
    ViewFrames::TearDown();
  }
  static constexpr int kSlot = 170;
};

TEST_P(DrawListFrames, EqualDepthsDrawTheLaterItemFirst) {
  const int depths[] = {3, 9, 3, 0, 150, 3};
  for (int i = 0; i < 6; ++i) AddSpriteItem(kSlot, 0, depths[i], 300 + i, 300, 0, kNoOutline);
  std::vector<int> order;
  for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next) order.push_back(item->x - 300);
  // Depth rises from head to tail: item 3 at depth 0, items 5, 2 and 0 at depth 3, item 1 at 9,
  // item 4 at 150. A new item goes in before its equals.
  EXPECT_EQ(order, (std::vector<int>{3, 5, 2, 0, 1, 4}));
}

TEST_P(DrawListFrames, CullingAtTheVisibleEdges) {
  // Box left = x - 5, right = x + 15: right equal to the visible left is out.
  AddSpriteItem(kSlot, 0, 1, 85, 300, 0, kNoOutline);
  EXPECT_EQ(DrawListCount(), 0);
  AddSpriteItem(kSlot, 0, 1, 86, 300, 0, kNoOutline);
  EXPECT_EQ(DrawListCount(), 1);
  // Text is kept when its point lies right on the visible right and bottom edges, 900 and 700, and
  // dropped one pixel further. The marker at 99 is one pixel left of the view.
  AddTextItem(900, 700, "edge", 10, 24);
  EXPECT_EQ(DrawListCount(), 2);
  AddTextItem(901, 700, "out", 10, 24);
  AddMarkerItem(24, 255, 9, 99, 300);
  EXPECT_EQ(DrawListCount(), 2);
}

TEST_P(DrawListFrames, DepthOneHundredFiftyIsDrawnInTheHighPass) {
  AddSpriteItem(kSlot, 0, 150, 300, 300, 0, kNoOutline);
  EmptyDirtyList();
  DrawListLowPass();
  EXPECT_TRUE(DirtyRects().empty());
  DrawListHighPass();
  ASSERT_EQ(DirtyRects().size(), 1u);
  // The hotspot falls on 200, 200, so the image covers 195 to 215 by 196 to 206. The report is one
  // pixel wider at the left and at the right.
  EXPECT_EQ(DirtyRects()[0], (Rect{194, 196, 216, 206}));
}

TEST_P(DrawListFrames, LabelsAreDrawnWithAShadowAndReportedDirty) {
  testing::Paint(GetBattleViewPort()->surface, {0, 0, 800, 600}, 0x0842);
  AddTextItem(300, 300, "Hill 112", 12, 24);
  EmptyDirtyList();
  DrawListLowPass();
  ASSERT_EQ(DirtyRects().size(), 1u);
  const Rect dirty = DirtyRects()[0];
  EXPECT_LT(dirty.left, 200);
  EXPECT_GT(dirty.right, 210);
  EXPECT_LT(dirty.top, 200);
  EXPECT_EQ(dirty.bottom, 203);
  int label = 0, shadow = 0, outside = 0;
  const std::vector<uint16_t> pixels = testing::PortPixels(GetBattleViewPort());
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint16_t p = pixels[static_cast<size_t>(y * 800 + x)];
      if (p == 0x0842) continue;
      // A pixel outside the reported box would be missed by a dirty present and never reach the
      // display.
      if (!dirty.Contains(x, y)) ++outside;
      label += p == PaletteToPixel(24);
      shadow += p == PaletteToPixel(255);
    }
  EXPECT_GT(label, 10);
  EXPECT_GT(shadow, 0);
  EXPECT_EQ(outside, 0);
}

TEST_P(DrawListFrames, AFullListDropsAndCounts) {
  const int dropsBefore = DrawListDrops();
  // One visible point for all keeps culling out of the count, so the three markers beyond the
  // capacity are the drops.
  for (int i = 0; i < kDrawListCapacity + 3; ++i) AddMarkerItem(24, 255, i % 7, 300, 300);
  EXPECT_EQ(DrawListCount(), kDrawListCapacity);
  EXPECT_EQ(DrawListDrops() - dropsBefore, 3);
}

TEST_P(DrawListFrames, TeamMarkersTakeTheirColoursImage) {
  const int colours[] = {24, 40, 56, 88, 0};
  for (int i = 0; i < 5; ++i) AddMarkerItem(colours[i], 255, 9, 150 + i * 40, 150);
  EmptyDirtyList();
  testing::Paint(GetBattleViewPort()->surface, {0, 0, 800, 600}, 0);
  DrawListLowPass();
  // The fill of each bar is its palette colour (the plain one grey).
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(testing::PixelAt(GetBattleViewPort()->surface, 50 + i * 40 + 10, 53), PaletteToPixel(colours[i]));
  EXPECT_EQ(DirtyRects().size(), 5u);
}

// The host colours markers and outlines for its client by the kinds the
// client chose; wounds and cover are the soldier's own; a client shows the
// outline colour the host sent.
TEST_P(DrawListFrames, MarkersAndOutlinesFollowThePeersKindsAndAClientShowsTheHostsColour) {
  const bool createdGame = GetGameSettingsRecord() == nullptr;
  if (createdGame) CreateGameSettingsRecord();
  PeerSlot& peer = net_PeerSlot(0);
  const int savedBar = peer.barType, savedOutline = peer.outlineType;
  Team team;
  team.contactState = 1;
  Soldier man;
  ViewObject object;
  object.soldier = &man;
  struct Case {
    int barType, outlineType, health, cover;
    int bar, outline;
  } const cases[] = {
      {6, 7, 1, 0, 24, 88},     // contact state 1; a healthy man
      {6, 7, 3, 0, 24, 24},     // incapacitated: 114
      {0, 7, 4, 0, 255, 255},   // dead: nothing
      {0, 8, 1, 511, 255, 88},  // full cover where his team watches
      {0, 8, 1, 0, 255, 255},   // none
  };
  for (const Case& c : cases) {
    peer.barType = c.barType;
    peer.outlineType = c.outlineType;
    man.healthState = c.health;
    man.cover.fill(c.cover);
    man.protection.fill(c.cover);
    // A null object asks for the bar colour, chosen by barType; with the soldier's object the same
    // function answers the outline colour, chosen by outlineType.
    EXPECT_EQ(MarkerColour(&team, nullptr, 0), c.bar) << c.barType;
    EXPECT_EQ(MarkerColour(&team, &object, 0), c.outline) << c.outlineType << "," << c.health;
  }
  peer.barType = savedBar;
  peer.outlineType = savedOutline;

  plat::testing::TempFolder config;
  // A setting is written below, so the temporary folder is in place before the key opens, and the
  // key is closed before the folder is reset.
  plat::SetConfigFolderForTests(config / "config");
  OpenSettingsKey();
  SetSetting(kOutlineTypeSetting, 7);
  man.healthState = 1;
  man.markerColour = 0x1234;
  GetGameSettingsRecord()->playerSide = 0;
  GetGameSettingsRecord()->networkGame = 1;
  NetSession().isHost = 0;
  // Kind 7 with health 1 gave 88 in the first case, so 0x1234 shows that a client takes
  // markerColour over its own rule.
  EXPECT_EQ(SoldierOutlineColour(&object), 0x1234);
  GetGameSettingsRecord()->networkGame = 0;
  NetSession() = NetSessionState{};
  CloseSettingsKey();
  plat::SetConfigFolderForTests("");
  if (createdGame) FreeGameSettingsRecord();
}

TEST(ViewClock, DigitsAndGaugesStayInsideTheirImages) {
  struct Case {
    int32_t seconds;
    std::array<int, 4> digits;
  } const cases[] = {{-35, {0, 0, 0, 0}}, {0, {0, 0, 0, 0}}, {754, {1, 2, 3, 4}}, {5999, {9, 9, 5, 9}},
                     {6000, {9, 9, 5, 9}}, {99999, {9, 9, 5, 9}}};
  for (const Case& c : cases) {
    int digits[4];
    // Two digits of minutes and two of seconds: 754 = 12 * 60 + 34 gives 1 2 3 4. Negative times
    // read 00:00 and anything from 6000 up stays at 99:59, so no digit leaves 0 to 9.
    ClockDigits(c.seconds, digits);
    EXPECT_EQ((std::array<int, 4>{digits[0], digits[1], digits[2], digits[3]}), c.digits) << c.seconds;
  }
  // A total of zero must not be divided by. Otherwise tenths of the total pick the image, 50 of
  // 100 giving 5, held within 0 to 9.
  EXPECT_EQ(ForceGaugeImage(50, 0), 0);
  EXPECT_EQ(ForceGaugeImage(50, 100), 5);
  EXPECT_EQ(ForceGaugeImage(500, 100), 9);
  EXPECT_EQ(ForceGaugeImage(-3, 100), 0);
}

// Bool() runs the suite once for each pixel format. DrawListFrames needs its own line, since a
// derived suite does not inherit its parent's instantiation.
INSTANTIATE_TEST_SUITE_P(Formats, ViewFrames, ::testing::Bool(), testing::FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, DrawListFrames, ::testing::Bool(), testing::FormatName);

}  // namespace view_frames_checks
}  // namespace hf4
