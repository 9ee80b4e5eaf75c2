/*
 * Renders a secondary camera picture into a square colour and depth buffer, then copies part of it
 * into the frame and puts lines and text on top. view_RenderChosenInset picks the kind before the
 * main view and renders it through RenderInto; view_DrawChosenInset takes that kind afterwards and
 * copies the rows with CopyRow. Both halves share view_Insets, so a new render overwrites the last
 * picture, and copying is refused when the surface no longer has the size the buffers were made
 * for. Positions and depths are fixed point with 16 fraction bits.
 */
#include "shooter/render/inset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shooter/menus/settings.h"
#include "shooter/net/voice.h"
#include "shooter/render/compose.h"
#include "shooter/render/hud.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/world/game.h"
#include "shooter/world/player.h"
#include "shooter/world/soldier.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

InsetState view_Insets{};

namespace {

inline constexpr uint32_t kUnscopedFlags = 0x22004;  // dead, and two poses the sight is not used in
inline constexpr int32_t kUnscopedActions = 0x18;
inline constexpr int32_t kObjectEyeRise = 0x8000;    // 0.5 over a tracked object
inline constexpr int32_t kTwoUnits = 0x20000;
inline constexpr int32_t kFovScope = 28, kFovInset = 90;
inline constexpr uint32_t kBlack = 0;

struct Factors {
  float a, b, c;
};

bool Dead(const DCB* person) { return !person || (person->flags & kDcbDestroyed); }

uint32_t HudOrange() { return hud_Colours.orange; }

// Every scope and window text goes through here, so tests read them with
// the HUD's.
void Put(const VirtualScreen* s, int32_t x, int32_t y, const std::string& text, uint32_t colour, int32_t align,
         bool surface) {
  if (hud_Trace) hud_Trace->push_back({x, y, text, colour, align, surface});
  if (surface)
    vscreen_DrawTextAt(s, x, y, 0, text.c_str(), game_SmallFont, colour, align);
  else
    vscreen_DrawText(s, x, y, 0, text.c_str(), game_SmallFont, colour, align);
}

// Renders the 3D pass from (x, y, z, angles) into the inset buffers over a
// window of w x h, in software whatever the display is.
void RenderInto(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, uint32_t roll, int32_t w,
                int32_t h, int32_t fov, Factors f, int32_t terrainFlags) {
  InsetState& s = view_Insets;
  if (s.side <= 0 || w <= 0 || h <= 0) return;
  w = std::min(w, s.side);
  h = std::min(h, s.side);
  std::fill(s.colour.begin(), s.colour.end(), 0u);
  // The largest depth is the farthest, so a centre pixel that nothing is drawn on later reads as
  // sky. Clearing comes before view_Setup, so a refused view leaves an empty picture and not the
  // previous one.
  std::fill(s.depth.begin(), s.depth.end(), 0xFFFFFFFFu);
  CameraDescription c{};
  c.x = x;
  c.y = y;
  c.z = z;
  c.heading = heading;
  c.pitch = pitch;
  c.roll = roll;
  c.colourPlane = reinterpret_cast<uint8_t*>(s.colour.data());
  c.depthPlane = reinterpret_cast<uint8_t*>(s.depth.data());
  c.surfaceWidth = s.side;
  c.surfaceHeight = s.side;
  c.pitchBytes = s.side * 4;
  c.x2 = w - 1;
  c.y2 = h - 1;
  c.fov = fov;
  // The inset borrows view_Main and does not restore it, so the main view's own setup has to come
  // after this.
  if (!view_Setup(&view_Main, c)) return;
  const int32_t driver = ModeTable.currentDriver;
  if (driver == 2) ModeTable.currentDriver = 0;
  view_Render(terrainFlags, f.a, f.b, f.c, &view_Main, 0);
  view_RenderHardware(terrainFlags, f.a, f.b, f.c, &view_Main, 0);
  ModeTable.currentDriver = driver;
}

int32_t Raised(int32_t z, int32_t by) { return int32_t(std::clamp<int64_t>(int64_t{z} + by, INT32_MIN, INT32_MAX)); }

// A picture-in-picture view: the window's size, a wide field, near detail.
void RenderWindow(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, uint32_t roll,
                  int32_t terrainFlags) {
  // With a null screen the call stops after the placing. It needs buffers already sized, which
  // Prepared sees to in the callers.
  view_DrawInset(nullptr, -1);  // places the window for this surface
  const InsetState& s = view_Insets;
  RenderInto(x, y, z, heading, pitch, roll, s.windowX2 - s.windowX1, s.windowY2 - s.windowY1, kFovInset,
             Factors{2.2f, 2.2f, 1.0f}, terrainFlags);
}

// The camera stands on `target` in first person for the render, as the
// graphic classes look at it (a person hides its own model so).
template <typename Render>
void WithCameraOn(DCB* target, Render render) {
  const CameraState saved = camera_State;
  camera_State.target = target;
  camera_State.mode = 0;
  render();
  camera_State = saved;
}

bool Prepared(VirtualScreen* screen) {
  if (!screen || !screen->colour) return false;
  view_SetupInsets(screen->width, screen->height);
  return view_Insets.side > 0;
}

// Copies the buffer's rows [0, rows) over columns [first, first + count)
// of each row to the surface at (x, y) of the row's start; clipped to the
// surface. Night vision keeps green only, brightened four times.
void CopyRow(VirtualScreen* screen, int32_t row, int32_t bufferColumn, int32_t x, int32_t y, int32_t count,
             bool nightVision, bool hardware) {
  const InsetState& s = view_Insets;
  if (y < 0 || y >= screen->height || y >= kVScreenRows || row < 0 || row >= s.side) return;
  const int32_t first = std::max(x, 0), last = std::min(x + count, screen->width);
  if (first >= last) return;
  // Clipping on the left has to skip as many source pixels: x = -3 with count 10 writes columns 0
  // to 6 and reads from bufferColumn + 3.
  const uint32_t* from = s.colour.data() + size_t(row) * size_t(s.side) + size_t(bufferColumn + (first - x));
  uint32_t* to = screen->colourRows[y] + first;
  const int32_t n = last - first;
  if (nightVision) {
    // Green 0x20 becomes 0x80; 0x50 would give 320 and is held at 255 so that it does not spill
    // into red.
    for (int32_t i = 0; i < n; ++i) to[i] = std::min<uint32_t>(255, ((from[i] >> 8) & 0xFF) * 4) << 8;
  } else {
    std::memcpy(to, from, size_t(n) * 4);
  }
  // Depth 0 is the nearest value, so the copied pixels count as in front of the 3D scene.
  if (hardware && screen->depth) std::fill(screen->depthRows[y] + first, screen->depthRows[y] + last, 0u);
}

// Each arm is solid over its outer half and blended over the inner one: with a radius of 100 the
// left arm is solid from cx - 100 to cx - 50 and blended from there to the centre.
void DrawReticle(VirtualScreen* screen) {
  const InsetState& s = view_Insets;
  const int32_t cx = s.circleX, cy = s.circleY, r = s.radius, h = r / 2;
  vscreen_DrawLine(screen, cx - r, cy, 0, cx - h, cy, 0, kBlack);
  vscreen_BlendLine(screen, cx - h, cy, cx + h, cy, kBlack);
  vscreen_DrawLine(screen, cx + h, cy, 0, cx + r, cy, 0, kBlack);
  vscreen_DrawLine(screen, cx, cy - r, 0, cx, cy - h, 0, kBlack);
  vscreen_BlendLine(screen, cx, cy - h, cx, cy + h, kBlack);
  vscreen_DrawLine(screen, cx, cy + h, 0, cx, cy + r, 0, kBlack);
}

// The rangefinder's readout and its designated point.
void DrawRangefinder(VirtualScreen* screen, const DCB* person) {
  const InsetState& s = view_Insets;
  vscreen_DrawDiamond(screen, s.circleX, s.circleY, 0, s.radius / 8, HudOrange());
  // The sky's depth is the farthest: compared unsigned it is out of range.
  const bool inRange = s.scopeRange < kRangefinderLimit;
  // The limit is 999.0 plus the smallest step (999 * 65536 + 1), so a depth of exactly 999.0 still
  // counts as in range. The shift drops the fraction.
  const std::string range = inRange ? util_Format("%s %3im", texttool_GetGameString("Misc", "STRMISC14"),
                                                  int32_t(s.scopeRange >> 16))
                                    : std::string(texttool_GetGameString("Misc", "STRMISC13"));
  Put(screen, 770, 450, range, HudOrange(), kVScreenAlignCentre, false);
  if (inRange)
    Put(screen, 770, 300, texttool_GetGameString("Misc", "STRMISC16"), HudOrange(), kVScreenAlignCentre, false);
  else if (game_StepCount & 0x10)
    Put(screen, 770, 300, texttool_GetGameString("Misc", "STRMISC15"), HudOrange(), kVScreenAlignCentre, false);
  // The designated point lies two units past the range along the aim.
  const int64_t distance = int64_t{s.scopeRange & 0x7FFFFFFF} + kTwoUnits;
  // Dropping the top bit turns the sky's 0xFFFFFFFF into 0x7FFFFFFF; adding two units to that
  // passes the 32-bit range, so the distance is kept in 64 bits.
  int32_t sh = 0, ch = 0, sp = 0, cp = 0;
  math_SinCos(person->heading, &sh, &ch);
  math_SinCos(person->pitch, &sp, &cp);
  // The sines and cosines have 22 fraction bits, which each shift removes. `flat` is the part of
  // the distance along the ground: a level aim keeps it whole, and heading 0 puts it entirely on
  // x.
  const int64_t flat = (distance * cp) >> 22;
  const auto at = [](int64_t base, int64_t offset) {
    return int32_t(std::clamp<int64_t>(base + offset, INT32_MIN, INT32_MAX));
  };
  player_Local.targetPoint[0] = at(person->x, (flat * ch) >> 22);
  player_Local.targetPoint[1] = at(person->y, (flat * sh) >> 22);
  player_Local.targetPoint[2] = at(Raised(person->z, player_GetEyeHeight()), (distance * sp) >> 22);
}

void DrawRangeAndZeroing(VirtualScreen* screen, int32_t weapon) {
  const uint32_t range = view_Insets.scopeRange & 0x7FFFFFFF;
  // The mask makes the sky 0x7FFFFFFF, which is above kScopeFarRange and reads "10km+"; 0x012C8000
  // (300.5) reads " 300m".
  const std::string text = range > kScopeFarRange    ? std::string("10km+")
                           : range < kScopeNearRange ? std::string("1m-")
                                                     : util_Format("%4im", int32_t(range >> 16));
  Put(screen, 780, 500, text, HudOrange(), kVScreenAlignLeft, false);
  if (weapon != kWeaponRocketLauncher)
    Put(screen, 700, 500, util_Format("%4im", player_GetZoomLevel() * 100), kScopeZeroingColour, kVScreenAlignLeft,
        false);
  DrawReticle(screen);
}

// Whom the sights rest on, unless the game keeps identities hidden.
void DrawPersonInSights(VirtualScreen* screen, DCB* person) {
  const int32_t hideBit = game_Setup.networkGame ? 0x8 : 0x100;
  if (game_Setup.gameFlags & hideBit) return;
  const InsetState& s = view_Insets;
  const int64_t distance = int64_t{s.scopeRange & 0x7FFFFFFF} + kTwoUnits;
  // The search goes two units past the measured depth, so a person whose own surface gave that
  // depth is still reached. The sum is cut back to 32 bits for the call.
  DCB* target = dcb_TargetAlongAim(person, int32_t(std::min<int64_t>(distance, INT32_MAX)), kTwoUnits);
  if (!target) return;
  const bool mate = target->team == person->team;
  if (!mate && target->team != 0) return;
  if (mate) vscreen_DrawDiamond(screen, s.circleX, s.circleY, 0, s.radius / 4, kScopeTargetColour);
  if (target->ai && target->name[0]) {
    // One byte longer than the field and zeroed, so a name that fills the whole field is still
    // terminated.
    char name[sizeof target->name + 1] = {};
    std::memcpy(name, target->name, sizeof target->name);
    Put(screen, s.circleX, s.circleY + s.radius / 2, name, kScopeTargetColour, kVScreenAlignCentre, true);
  }
}

}  // namespace

// Needs a player in a state the sight can be used in, an active sight and a sight value above 0.
// Outside first person (mode not 0) the scope opens only with the picture-in-picture option on.
int player_IsScoped() {
  const DCB* person = player_GetLocalDcb();
  if (!person || (person->flags & kUnscopedFlags) || (person->action & kUnscopedActions)) return 0;
  if (!player_SightActive() || player_GetSightValue() <= 0) return 0;
  return camera_State.mode == 0 || game_Options.picInPic ? 1 : 0;
}

// Whole degrees: zoom 4 gives 7 and zoom 8 gives 3. A zoom below 1 counts as 1, which also avoids
// a division by zero.
int32_t view_ScopeFov(int32_t zoom) { return std::max(kFovScope / std::max(zoom, 1), 1); }

void view_SetupInsets(int32_t width, int32_t height) {
  InsetState& s = view_Insets;
  if (width == s.width && height == s.height && s.side > 0) return;
  // A new size first drops everything, the window and the scope range included; a refused size
  // then leaves side at 0, which the renderers and drawers test.
  s = InsetState{};
  if (width <= 0 || height <= 0 || width > kVScreenMaxWidth || height > kVScreenRows) return;
  s.width = width;
  s.height = height;
  // The layout is given for 640 x 480 and scaled. At 1024 x 768 the radius is 160, the side 328,
  // the centre (768, 384) and the box starts at (608, 224).
  s.radius = width * 100 / 640;
  // A multiple of 8 that is always larger than the diameter, so row and column `radius` lie
  // inside: radius 100 gives 208.
  s.side = (2 * s.radius + 8) & ~7;
  s.circleX = width * 480 / 640;
  s.circleY = height * 240 / 480;
  s.boxX = (s.circleX - s.radius) & ~1;
  s.boxY = (s.circleY - s.radius) & ~1;
  s.colour.assign(size_t(s.side) * size_t(s.side), 0u);
  s.depth.assign(size_t(s.side) * size_t(s.side), 0xFFFFFFFFu);
}

void view_RenderScope(VirtualScreen* screen, int32_t terrainFlags) {
  DCB* person = player_GetLocalDcb();
  if (!person || !Prepared(screen)) return;
  InsetState& s = view_Insets;
  const int32_t zoom = player_GetSightValue();
  // The sight is zeroed for the range its zoom level sets: the view is
  // lowered by that angle.
  const uint32_t zeroing = player_SightZeroing(person);
  const Factors f = zoom > 4 ? Factors{5.0f, 2.5f, 1.03f} : Factors{2.5f, 2.5f, 1.01f};
  RenderInto(person->x, person->y, Raised(person->z, player_GetEyeHeight()), person->heading, person->pitch - zeroing,
             person->roll, 2 * s.radius, 2 * s.radius, view_ScopeFov(zoom), f, terrainFlags);
  // Row `radius`, column `radius`: entry 20900 for radius 100 and side 208. The readouts in
  // view_DrawScope use this value, not the buffer.
  s.scopeRange = s.depth[size_t(s.radius) * size_t(s.side) + size_t(s.radius)];
}

void view_RenderOwnInset(VirtualScreen* screen, int32_t terrainFlags) {
  DCB* person = player_GetLocalDcb();
  if (Dead(person) || !Prepared(screen)) return;
  WithCameraOn(person, [&] {
    RenderWindow(person->x, person->y, Raised(person->z, player_GetEyeHeight()), person->heading, person->pitch,
                 person->roll, terrainFlags);
  });
}

// Besides looking up the mate this withdraws the request (mateView) when there is none. It runs
// again at drawing time, so a mate who has gone since the render is noticed.
DCB* view_InsetMate() {
  DCB* mate = game_Setup.networkGame ? von_FindPlayer(von_GetSelectedPlayer()) : player_Local.mate;
  // The recipient's slot may be the player's own: no mate then.
  if (!mate || !mate->itemIndex || mate == player_GetLocalDcb()) {
    player_Local.mateView = 0;
    return nullptr;
  }
  return mate;
}

void view_RenderMateInset(VirtualScreen* screen, int32_t terrainFlags) {
  DCB* person = player_GetLocalDcb();
  DCB* mate = view_InsetMate();
  // The mate is looked up first, so a stale request is cleared even when the player is dead. Dead
  // must come before the team test, since it also catches a null player.
  if (!mate || Dead(person) || mate->team != person->team || !Prepared(screen)) return;
  WithCameraOn(mate, [&] {
    RenderWindow(mate->x, mate->y, Raised(mate->z, player_GetEyeHeight()), mate->heading, mate->pitch, mate->roll,
                 terrainFlags);
  });
}

void view_RenderObjectInset(VirtualScreen* screen, int32_t terrainFlags) {
  DCB* object = player_Local.camera;
  // An object whose itemIndex is 0 is gone. Forgetting the pointer and the request lets
  // view_RenderChosenInset go on to the mate's view next time.
  if (!object || !object->itemIndex) {
    player_Local.camera = nullptr;
    player_Local.cameraView = 0;
    return;
  }
  if (Dead(player_GetLocalDcb()) || !Prepared(screen)) return;
  WithCameraOn(object, [&] {
    RenderWindow(object->x, object->y, Raised(object->z, kObjectEyeRise), player_Local.cameraHeading,
                 uint32_t(player_Local.cameraPitch), 0, terrainFlags);
  });
}

void view_DrawScope(VirtualScreen* screen) {
  DCB* person = player_GetLocalDcb();
  if (!person || !screen || !screen->colour) return;
  const InsetState& s = view_Insets;
  if (s.side <= 0 || s.width != screen->width || s.height != screen->height) return;
  view_BuildVisionEllipse();
  const VisionEllipse& circle = view_Ellipse();
  if (circle.n != s.radius) return;
  const bool night = player_Local.nightVision != 0, hardware = view_HardwareDisplay() != 0;
  for (int32_t i = 0; i < 2 * s.radius; ++i) {
    // Row i of the circle is 2 * w pixels wide about column `radius`: with radius 100 and w 60,
    // buffer columns 40 to 159 go to the same columns of the box.
    const int32_t w = circle.halfWidth[size_t(i)];
    CopyRow(screen, i, s.radius - w, s.boxX + s.radius - w, s.boxY + i, 2 * w, night, hardware);
  }
  const VScreenCircle outline{s.circleX, s.circleY, 0, s.radius, kScopeOutlineColour, 0};
  vscreen_DrawCircle(screen, &outline);
  if (person->weapon == kWeaponRangefinder)
    DrawRangefinder(screen, person);
  else
    DrawRangeAndZeroing(screen, person->weapon);
  DrawPersonInSights(screen, person);
}

void view_DrawInset(VirtualScreen* screen, int kind) {
  InsetState& s = view_Insets;
  if (s.side <= 0) return;
  // The window: virtual (704, top + 64)-(960, top + 256), x on multiples of
  // 4 pixels, never larger than the buffer.
  {
    VirtualScreen sized{};
    sized.width = s.width;
    sized.height = s.height;
    int32_t x1 = 704, y1 = hud_View.top + 64, x2 = 960, y2 = hud_View.top + 256;
    vscreen_VirtualToSurface(&sized, &x1, &y1);
    vscreen_VirtualToSurface(&sized, &x2, &y2);
    s.windowX1 = x1 & ~3;
    s.windowY1 = y1;
    s.windowX2 = std::min(x2 & ~3, s.windowX1 + s.side);
    s.windowY2 = std::min(y2, s.windowY1 + s.side);
  }
  if (!screen || !screen->colour || s.width != screen->width || s.height != screen->height) return;
  const DCB* person = player_GetLocalDcb();
  if (Dead(person)) return;
  DCB* mate = nullptr;
  // A mate who has changed team or gone since the render gets no window, not even its frame.
  if (kind == kInsetMate && (!(mate = view_InsetMate()) || mate->team != person->team)) return;
  const bool hardware = view_HardwareDisplay() != 0;
  for (int32_t row = 0; row < s.windowY2 - s.windowY1; ++row)
    CopyRow(screen, row, 0, s.windowX1, s.windowY1 + row, s.windowX2 - s.windowX1, false, hardware);
  vscreen_DrawRect(screen, s.windowX1, s.windowY1, s.windowX2, s.windowY2, 0, HudOrange());
  if (mate) {
    char name[sizeof mate->name + 1] = {};
    std::memcpy(name, mate->name, sizeof mate->name);
    Put(screen, s.windowX1 + 10, s.windowY2 + 10, name, HudOrange(), kVScreenAlignLeft, true);
  }
}

// The first case that applies wins, so a scope goes before the own view even outside first person.
// The result tells what was chosen, not that a picture was made: a renderer may return early, and
// the drawing functions make their own tests.
int view_RenderChosenInset(VirtualScreen* screen) {
  int chosen = -1;
  if (player_IsScoped()) {
    view_RenderScope(screen, 0);
    chosen = kInsetScope;
  } else if (game_Options.picInPic && camera_State.mode != 0) {
    view_RenderOwnInset(screen, 0);
    chosen = kInsetOwnView;
  } else if (player_Local.cameraView && player_Local.camera) {
    view_RenderObjectInset(screen, 0);
    chosen = kInsetObject;
  } else if (player_Local.mateView) {
    view_RenderMateInset(screen, 0);
    chosen = kInsetMate;
  }
  if (chosen >= 0 && screen) vscreen_ResetClip(screen);
  return chosen;
}

// Expects the number view_RenderChosenInset returned for this frame, as the buffers hold only that
// picture.
void view_DrawChosenInset(VirtualScreen* screen, int chosen) {
  if (chosen < 0 || !screen) return;
  if (chosen == kInsetScope)
    view_DrawScope(screen);
  else
    view_DrawInset(screen, chosen);
  vscreen_ResetClip(screen);
}

}  // namespace ks2
