// The scope and the picture-in-picture window: their places by surface
// size, when the player counts as scoped, the scope's readouts and who is
// named in the sights, night vision in the scope, and the windows' subjects
// disappearing.
#include "shooter/render/inset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/render/hud.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/math.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"
#include "shooter/world/weapons.h"

namespace ks2 {
namespace inset_checks {
namespace {

// Sets up a local player with a scoped rifle on a small software surface, then checks the scope
// and the inset windows by the pixels and texts they leave. Drawing reads its input from globals,
// so a case changes those, calls the render or draw function and inspects the surface, the inset
// buffers or the traced texts. Rendering fills the inset buffer and drawing copies it to the
// surface, which lets a test fill the buffer with a flat colour and check the copy alone.
// Distances are 16.16 fixed point, with kUnit as one world unit.
constexpr int32_t kUnit = 0x10000;

// The player stands at the origin with the rifle raised. The globals outlive a test, so they are
// reset both before and after it.
class InsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    weapons_Init();  // the sight reads the weapon in hand from the tables
    game_Setup = GameSetup{};
    game_Options = GameOptions{};
    player_Local = LocalPlayer{};
    camera_State.mode = 0;
    hud_Colours = kHudDefaultColours;
    hud_View.top = 0;
    world_Tables.count[kOrganics] = 0;
    person_ = DCB{};
    // Must not be 0: a subject whose itemIndex is 0 counts as vanished.
    person_.itemIndex = 1;
    person_.team = 1;
    person_.weapon = 11;  // the marksman rifle, a scope of 6
    player_Local.kit[3] = person_.weapon;  // in hand: the kit's current slot
    player_Local.person = &person_;
    player_Local.sightRaised = 1;
    // Selects kit[3] above. The weapon is stored both in the person and in the kit, and a test
    // that changes it has to set the two together.
    player_Local.currentSlot = 3;
    Attach(640, 480);
    hud_Trace = &texts_;
  }
  void TearDown() override {
    // The trace points at a member of this fixture, so it must be cleared before the fixture is
    // destroyed.
    hud_Trace = nullptr;
    player_Local = LocalPlayer{};
    world_Tables.count[kOrganics] = 0;
    game_Setup = GameSetup{};
    game_Options = GameOptions{};
    // SetUp does not set the driver, so a test that switches it relies on this line.
    ModeTable.currentDriver = 0;
  }
  // Builds a surface of w x h and lays the insets out for it. The screen keeps plain pointers into
  // the two vectors, so resizing them anywhere else would leave it pointing at freed memory.
  void Attach(int w, int h) {
    // A background colour the tests look for afterwards to tell that a pixel was not drawn on.
    colour_.assign(size_t(w) * size_t(h), 0x0A0B0C);
    depth_.assign(size_t(w) * size_t(h), 0xFFFFFFFF);
    VScreenFrame frame{w, h, 0, colour_.data(), depth_.data()};
    vscreen_Attach(&game_Screen, &frame);
    vscreen_ResetClip(&game_Screen);
    view_SetupInsets(w, h);
  }
  // Does no range check: x and y must lie on the attached surface.
  uint32_t Pixel(int x, int y) const { return colour_[size_t(y) * size_t(game_Screen.width) + size_t(x)]; }
  // Keeps the order in which the texts were drawn, which the readout test compares.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const HudText& t : texts_) out.push_back(t.text);
    return out;
  }
  DCB person_{};
  std::vector<uint32_t> colour_, depth_;
  std::vector<HudText> texts_;
};

TEST_F(InsetTest, TheScopeCircleAndBuffersFollowTheSurface) {
  struct Case {
    int w, h;
    // The radius is 5/32 of the width and the centre lies at three quarters of the width and half
    // the height: 640 x 480 gives 100 and (480, 240). The buffer side is the next multiple of 8
    // above the diameter: 200 gives 208, 250 gives 256, 320 gives 328.
    int32_t radius, centreX, centreY, side;
  } const cases[] = {
      {640, 480, 100, 480, 240, 208},
      {800, 600, 125, 600, 300, 256},
      {1024, 768, 160, 768, 384, 328},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    view_SetupInsets(c.w, c.h);
    const InsetState& s = view_Insets;
    EXPECT_EQ(s.radius, c.radius);
    EXPECT_EQ(s.circleX, c.centreX);
    EXPECT_EQ(s.circleY, c.centreY);
    EXPECT_EQ(s.side, c.side);
    EXPECT_EQ(s.colour.size(), size_t(c.side) * size_t(c.side));
    EXPECT_EQ(s.depth.size(), s.colour.size());
    EXPECT_EQ(s.boxX % 2, 0);
    EXPECT_EQ(s.boxY % 2, 0);
  }
  view_SetupInsets(0, 0);
  EXPECT_EQ(view_Insets.side, 0) << "no surface, no buffers";
}

TEST_F(InsetTest, TheScopeViewNarrowsWithZoomButNeverToNothing) {
  // The field is 28 / zoom in whole numbers, held at 1 or more, and a zoom of 0 counts as 1: 28 /
  // 6 gives 4, 28 / 10 gives 2, and 28 / 29 would give 0 but is raised to 1.
  const int32_t cases[][2] = {{1, 28}, {4, 7}, {6, 4}, {10, 2}, {28, 1}, {29, 1}, {100, 1}, {0, 28}};
  for (const auto& c : cases) EXPECT_EQ(view_ScopeFov(c[0]), c[1]) << c[0];
  // The scope renders in software over its window even in the hardware
  // display, and reads the range at the window's centre (only sky there:
  // out of any range).
  ModeTable.currentDriver = 2;
  // Starts at 0, so the range check at the end can pass only if the render wrote a new value.
  view_Insets.scopeRange = 0;
  view_RenderScope(&game_Screen, 0);
  EXPECT_EQ(ModeTable.currentDriver, 2);
  EXPECT_EQ(view_Main.fov, 4) << "the marksman rifle's zoom of 6";
  // The view is the circle's diameter, 2 x 100, not the buffer's side of 208. view_Main is shared
  // and still describes the scope's window after the call.
  EXPECT_EQ(view_Main.width, 200);
  EXPECT_EQ(view_Main.height, 200);
  EXPECT_EQ(view_Main.colourPlane, reinterpret_cast<uint8_t*>(view_Insets.colour.data()));
  EXPECT_GE(view_Insets.scopeRange, kRangefinderLimit);
}

TEST_F(InsetTest, ScopedOnlyWithARaisedScopeInAFitState) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t action, weapon, raised, cameraMode, picInPic;
    // Each row after the first departs from the working case, so its result can be put down to
    // that change. The last row adds picture in picture to the chase camera, which makes the
    // player count as scoped again.
    int expected;
  } const cases[] = {
      {"rifle, sight raised", 0, 0, 11, 1, 0, 0, 1},
      {"sight down", 0, 0, 11, 0, 0, 0, 0},
      {"pistol: no scope", 0, 0, 4, 1, 0, 0, 0},
      {"dead", 0x4, 0, 11, 1, 0, 0, 0},
      {"flag 0x2000", 0x2000, 0, 11, 1, 0, 0, 0},
      {"flag 0x20000", 0x20000, 0, 11, 1, 0, 0, 0},
      {"action 0x8", 0, 0x8, 11, 1, 0, 0, 0},
      {"action 0x10", 0, 0x10, 11, 1, 0, 0, 0},
      {"chase camera", 0, 0, 11, 1, 1, 0, 0},
      {"chase camera, picture in picture", 0, 0, 11, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    person_.flags = c.flags;
    person_.action = c.action;
    person_.weapon = c.weapon;
    player_Local.kit[3] = person_.weapon;  // in hand: the kit's current slot
    player_Local.sightRaised = c.raised;
    camera_State.mode = c.cameraMode;
    game_Options.picInPic = c.picInPic;
    EXPECT_EQ(player_IsScoped(), c.expected) << c.what;
  }
  // Back to the first-person case, so that only the missing person can decide the result.
  camera_State.mode = 0;
  player_Local.person = nullptr;
  EXPECT_EQ(player_IsScoped(), 0) << "no person";
}

TEST_F(InsetTest, ScopeReadoutsByWeaponAndRange) {
  const std::string outOfRange = texttool_GetGameString("Misc", "STRMISC13");
  const std::string rangeWord = texttool_GetGameString("Misc", "STRMISC14");
  struct Case {
    int32_t weapon, zoomLevel;
    // In 16.16 metres: 65470464 is exactly 999 x 65536, the last value the rangefinder shows, and
    // one more is out of range. Fractions are cut off, so 5.5 reads 5m. The rifle shows 1m- for
    // half a metre and 10km+ for 12000.
    uint32_t range;
    std::vector<std::string> texts;
  } const cases[] = {
      {27, 0, 65470465, {outOfRange}},
      {27, 0, 0xFFFFFFFF, {outOfRange}},
      {27, 0, 65470464, {rangeWord + " 999m", texttool_GetGameString("Misc", "STRMISC16")}},
      {27, 0, 5 * kUnit + 0x8000, {rangeWord + "   5m", texttool_GetGameString("Misc", "STRMISC16")}},
      {11, 3, 0x8000, {"1m-", " 300m"}},
      {11, 3, 12000u * kUnit, {"10km+", " 300m"}},
      {11, 0, 0x270F0000, {"9999m", "   0m"}},
      {11, 2, 250 * kUnit, {" 250m", " 200m"}},
      {11, 2, 0x80000000u | (250 * kUnit), {" 250m", " 200m"}},  // the sign bit is not range
      {28, 2, 40 * kUnit, {"  40m"}},                            // no zeroing line
  };
  game_StepCount = 0;  // the blinking word is off
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    person_.weapon = c.weapon;
    player_Local.kit[3] = person_.weapon;  // in hand: the kit's current slot
    // The zoom is kept in entry 0 although the weapon is in kit slot 3. The second readout is this
    // level times 100 metres, so level 3 reads 300m.
    player_Local.zoom[0] = c.zoomLevel;
    view_Insets.scopeRange = c.range;
    // Drawing adds to the trace, so the last case's texts would otherwise be compared too.
    texts_.clear();
    view_DrawScope(&game_Screen);
    EXPECT_EQ(Texts(), c.texts);
  }
  // Out of range the rangefinder blinks its warning.
  game_StepCount = 0x10;
  person_.weapon = 27;
  player_Local.kit[3] = person_.weapon;  // in hand: the kit's current slot
  view_Insets.scopeRange = 0xFFFFFFFF;
  texts_.clear();
  view_DrawScope(&game_Screen);
  // The warning follows the out of range text when step bit 0x10 is set; at step 0 the same weapon
  // showed only the first text.
  EXPECT_EQ(Texts(), (std::vector<std::string>{outOfRange, texttool_GetGameString("Misc", "STRMISC15")}));
  // The fixture does not reset the step counter, so the test puts it back itself.
  game_StepCount = 0;
}

TEST_F(InsetTest, ThePersonInTheSightsUnlessIdentitiesAreHidden) {
  // Ten units ahead along the person's aim, in the world's people.
  AiState ai{};
  DCB& target = world_Table(kOrganics)[0];
  target = DCB{};
  world_Tables.count[kOrganics] = 1;
  target.itemIndex = 1;
  // The person is at the origin with a zeroed aim, so ahead of it means along x.
  target.x = 10 * kUnit;
  target.ai = &ai;
  std::strcpy(target.name, "Vasquez");
  view_Insets.scopeRange = 100 * kUnit;
  const InsetState& s = view_Insets;
  // Red pixels round the centre: the diamond (r/4 each way).
  const auto red = [&] {
    int n = 0;
    // The box reaches r/3 = 33 pixels each way, enough to hold a diamond of r/4 = 25.
    for (int y = s.circleY - s.radius / 3; y <= s.circleY + s.radius / 3; ++y)
      for (int x = s.circleX - s.radius / 3; x <= s.circleX + s.radius / 3; ++x) n += Pixel(x, y) == kScopeTargetColour;
    return n;
  };
  struct Case {
    const char* what;
    int16_t team;
    int32_t network, gameFlags;
    // Name and diamond are decided apart: a mate gets both, someone of team 0 only the name,
    // another team neither. The hiding flag is 0x100 in solo and 0x8 in a network game.
    bool named, diamond;
  } const cases[] = {
      {"mate", 1, 0, 0, true, true},
      {"team 0", 0, 0, 0, true, false},
      {"other team", 2, 0, 0, false, false},
      {"mate, identities hidden in solo", 1, 0, 0x100, false, false},
      {"mate, bit 8 in solo hides nothing", 1, 0, 0x8, true, true},
      {"mate, identities hidden in a network game", 1, 1, 0x8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target.team = c.team;
    game_Setup.networkGame = c.network;
    game_Setup.gameFlags = c.gameFlags;
    // Wipes the last case's diamond, which would otherwise be counted again.
    std::fill(colour_.begin(), colour_.end(), 0x0A0B0Cu);
    texts_.clear();
    view_DrawScope(&game_Screen);
    const std::vector<std::string> texts = Texts();
    // Counts this name alone, because the scope's readouts land in the same trace.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Vasquez"), c.named ? 1 : 0);
    // The diamond's right corner, r/4 from the centre.
    EXPECT_EQ(red() >= 2 * (s.radius / 4), c.diamond) << red();
  }
}

TEST_F(InsetTest, TheScopeCopiesTheCircleAndNightVisionKeepsGreen) {
  InsetState& s = view_Insets;
  std::fill(s.colour.begin(), s.colour.end(), 0x203040u);
  view_Insets.scopeRange = 100 * kUnit;
  view_DrawScope(&game_Screen);
  // Inside the circle (off the reticle) the buffer, outside the frame.
  EXPECT_EQ(Pixel(s.circleX + 30, s.circleY + 20), 0x203040u);
  // 75 left and 75 up is about 106 from the centre: outside the circle of 100 but inside its
  // bounding square, so a square copy would fail here.
  EXPECT_EQ(Pixel(s.circleX - 3 * s.radius / 4, s.circleY - 3 * s.radius / 4), 0x0A0B0Cu);
  EXPECT_EQ(Pixel(s.circleX + s.radius + 3, s.circleY), 0x0A0B0Cu);
  player_Local.nightVision = 1;
  view_DrawScope(&game_Screen);
  // Green 0x30 x 4 = 0xC0.
  EXPECT_EQ(Pixel(s.circleX + 30, s.circleY + 20), 0x00C000u) << "green four times over, red and blue gone";
  std::fill(s.colour.begin(), s.colour.end(), 0xFFFFFFu);
  view_DrawScope(&game_Screen);
  // 0xFF x 4 = 0x3FC does not fit the channel and stops at 0xFF instead of wrapping.
  EXPECT_EQ(Pixel(s.circleX + 30, s.circleY + 20), 0x00FF00u) << "saturated";
}

TEST_F(InsetTest, WindowsOfVanishedOrForeignSubjectsShowNothing) {
  InsetState& s = view_Insets;
  std::fill(s.colour.begin(), s.colour.end(), 0x123456u);
  DCB mate{};
  mate.itemIndex = 1;
  mate.team = 1;
  std::strcpy(mate.name, "Kowalski");
  player_Local.mate = &mate;
  player_Local.mateView = 1;
  view_DrawInset(&game_Screen, kInsetMate);
  // Read after the draw, which places the window; 5 pixels in is clear of the outline.
  const int32_t inX = s.windowX1 + 5, inY = s.windowY1 + 5;
  EXPECT_EQ(Pixel(inX, inY), 0x123456u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Kowalski"});
  // On the other team: no window.
  std::fill(colour_.begin(), colour_.end(), 0x0A0B0Cu);
  mate.team = 2;
  view_RenderMateInset(&game_Screen, 0);
  // The buffer still holds the fill from the start of the test, so the render left it alone.
  EXPECT_EQ(s.colour[0], 0x123456u) << "nothing rendered";
  view_DrawInset(&game_Screen, kInsetMate);
  EXPECT_EQ(Pixel(inX, inY), 0x0A0B0Cu);
  EXPECT_EQ(player_Local.mateView, 1) << "the request stays while the mate is there";
  // Vanished: the request is cleared and nothing drawn.
  std::fill(colour_.begin(), colour_.end(), 0x0A0B0Cu);
  // Being gone clears the request, while being on the other team only hides the window.
  mate.itemIndex = 0;
  view_DrawInset(&game_Screen, kInsetMate);
  EXPECT_EQ(player_Local.mateView, 0);
  EXPECT_EQ(Pixel(inX, inY), 0x0A0B0Cu);
  // The player is no mate of its own.
  player_Local.mate = &person_;
  player_Local.mateView = 1;
  view_DrawInset(&game_Screen, kInsetMate);
  // Handled like a vanished mate, not like a foreign one.
  EXPECT_EQ(player_Local.mateView, 0);
  EXPECT_EQ(Pixel(inX, inY), 0x0A0B0Cu);
  // A tracked object that vanished clears its request.
  DCB camera{};
  player_Local.camera = &camera;
  player_Local.cameraView = 1;
  // The zeroed object has itemIndex 0, so it counts as gone. Here the render call does the
  // clearing, and it drops the pointer along with the request.
  view_RenderObjectInset(&game_Screen, 0);
  EXPECT_EQ(player_Local.cameraView, 0);
  EXPECT_EQ(player_Local.camera, nullptr);
  // A dead player sees no window.
  person_.flags = kDcbDestroyed;
  view_DrawInset(&game_Screen, kInsetOwnView);
  EXPECT_EQ(Pixel(inX, inY), 0x0A0B0Cu);
}

TEST_F(InsetTest, TheWindowSitsBelowTheViewTopOnFourPixelColumns) {
  hud_View.top = 40;
  view_DrawInset(&game_Screen, kInsetOwnView);
  const InsetState& s = view_Insets;
  // The window is 160 x 120, a quarter of the surface each way, and both its columns are multiples
  // of 4. Its top is 25 below the view's top: 40 + 25 = 65.
  EXPECT_EQ(s.windowX1, 440);
  EXPECT_EQ(s.windowX2, 600);
  EXPECT_EQ(s.windowY1, 65);
  EXPECT_EQ(s.windowY2, 185);
  EXPECT_EQ(Pixel(s.windowX1, s.windowY1 + 10), hud_Colours.orange) << "the outline";
}

}  // namespace
}  // namespace inset_checks
}  // namespace ks2
