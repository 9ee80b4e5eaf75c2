// The mission frame in its fixed order, and the marks over the view's
// centre: crosshair, rangefinder, target corners and name, and the
// binocular range and compass.
#include "shooter/world/game_view.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/render/cmap.h"
#include "shooter/render/commands.h"
#include "shooter/render/compose.h"
#include "shooter/render/hud.h"
#include "shooter/render/inset.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/texttool.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/player.h"
#include "shooter/world/soldier.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

Crosshair game_Crosshair{};
ViewComposition game_ViewState{};

void game_ClearRecoil() { game_Crosshair = {}; }

const ViewServices& game_DefaultViewServices() {
  static const ViewServices services = [] {
    ViewServices s{};
    s.cmapDraw = cmap_Draw;
    s.renderInset = view_RenderChosenInset;
    s.drawInset = view_DrawChosenInset;
    s.resetClip = vscreen_ResetClip;
    s.setClip = vscreen_SetClip;
    s.cameraSet = camera_Set;
    s.cameraUpdate = camera_Update;
    s.viewSetup = view_Setup;
    s.viewRender = view_Render;
    s.viewRenderHardware = view_RenderHardware;
    s.hardwareDisplay = view_HardwareDisplay;
    s.drawNameTags = view_DrawNameTags;
    s.drawWaypointMarkers = view_DrawWaypointMarkers;
    s.nightVision = view_NightVision;
    s.nightVisionHardware = view_NightVisionHardware;
    s.hudDraw = hud_Draw;
    s.composeHardwareFrame = game_ComposeHardwareFrame;
    s.damageFlash = view_ApplyDamageFlash;
    s.presentFrame = game_PresentFrame;
    s.targetAlongAim = dcb_TargetAlongAim;
    s.startDelay = com_GetStartDelay;
    s.pickAimOffset = view_PickAimOffset;
    return s;
  }();
  return services;
}
ViewServices game_ViewServices = game_DefaultViewServices();

namespace {

const ViewServices& S() { return game_ViewServices; }

constexpr int32_t kUnit = 0x10000;
constexpr int32_t kRangefinder = 27;
constexpr int32_t kBinocularFov = 22, kNormalFov = 90;
constexpr float kBinocularFactor = 3.2f, kNormalFactor = 2.0f;

bool BinocularPose(const DCB* person) {
  return person && (person->animation == 5 || person->animation == 104 || person->animation == 114);
}

// w x value / 65536 without overflow.
int32_t ShareOf(int32_t width, int64_t value) { return static_cast<int32_t>(int64_t{width} * value / 65536); }

bool DynamicCrosshair() {
  return (game_Setup.gameFlags & (game_Setup.networkGame ? kDynamicCrosshairNetwork : kDynamicCrosshairSingle)) != 0;
}

bool NamesShown() {
  return (game_Setup.gameFlags & (game_Setup.networkGame ? kNamesOffNetwork : kNamesOffSingle)) == 0;
}

// The person's pace for the spread: action bits 3-4, 3 when it moves prone.
int32_t PaceOf(const DCB* person) {
  if (!person) return 0;
  const int32_t pace = (person->action >> 3) & 3;
  return pace != 0 && (person->action & kActionProne) ? 3 : pace;
}

void DrawMarks(VirtualScreen* screen, int32_t x0, int32_t y0, const CrosshairMarks& m, uint32_t colour) {
  const int32_t in = m.gap, out = m.gap + m.length;
  vscreen_DrawLine(screen, x0 - out, y0, 0, x0 - in, y0, 0, colour);
  vscreen_DrawLine(screen, x0 + in, y0, 0, x0 + out, y0, 0, colour);
  vscreen_DrawLine(screen, x0, y0 - out, 0, x0, y0 - in, 0, colour);
  vscreen_DrawLine(screen, x0, y0 + in, 0, x0, y0 + out, 0, colour);
}

// The depth plane at a pixel; the farthest without one.
uint32_t DepthAt(const VirtualScreen* screen, int32_t x, int32_t y) {
  if (!screen->depth || x < 0 || x >= screen->width || y < 0 || y >= std::min(screen->height, kVScreenRows))
    return UINT32_MAX;
  return screen->depthRows[y][x];
}

// The rows above and below the view window, which the 3D view leaves as
// the last frame had them, are cleared for the bars.
void ClearOutsideView(const VirtualScreen* screen, const ViewWindow& w) {
  const int32_t rows = std::min(screen->height, kVScreenRows);
  for (int32_t row = 0; row < rows; ++row)
    if (row < w.top || row >= w.bottom) std::fill(screen->colourRows[row], screen->colourRows[row] + screen->width, 0u);
}

// Corner marks round the marks' square, each arm a third of its side.
void DrawCorners(VirtualScreen* screen, int32_t x0, int32_t y0, int32_t half, uint32_t colour) {
  const int32_t arm = std::max(2, 2 * half / 3);
  for (const int sx : {-1, 1})
    for (const int sy : {-1, 1}) {
      const int32_t x = x0 + sx * half, y = y0 + sy * half;
      vscreen_DrawLine(screen, x, y, 0, x - sx * arm, y, 0, colour);
      vscreen_DrawLine(screen, x, y, 0, x, y - sy * arm, 0, colour);
    }
}

}  // namespace

CrosshairMarks game_UpdateCrosshair(const WeaponEntry* weapon, int32_t width, int32_t pace, int32_t clock,
                                    bool dynamic) {
  if (!dynamic || !weapon || width <= 0) return {ShareOf(width, 640), ShareOf(width, 320)};
  Crosshair& c = game_Crosshair;
  // Movement spread: grows while moving, decays while still; the clock
  // restarts whenever the person starts or stops moving.
  if (c.spreadClock == 0) c.spreadClock = clock;
  if ((pace != 0) != (c.lastPace != 0)) c.spreadClock = clock;
  const int32_t elapsed = clock - c.spreadClock;
  if (pace == 0) {
    const int32_t k = elapsed / 16;
    c.spread = std::max(c.spread - k, 0);
    c.spreadClock += k;
  } else {
    const int32_t k = elapsed / 4;
    c.spread = std::min(c.spread + k, ShareOf(width, weapon->crosshair[1 + std::clamp(pace, 1, 3)]));
    c.spreadClock += k;
  }
  c.lastPace = pace;
  // Recoil: a share of the width, decaying one 65536th of the width every
  // 32 clock units.
  if (c.recoilClock == 0) {
    c.recoil = 0;
    c.recoilClock = clock;
  }
  const int32_t k = (clock - c.recoilClock) / 32;
  if (k > 0) {
    const int64_t drop = int64_t{k} * 65536 / width;
    c.recoil = static_cast<int32_t>(std::max<int64_t>(c.recoil - drop, INT32_MIN));
    c.recoilClock += k;
  }
  c.recoil = std::clamp(c.recoil, 0, std::max(weapon->recoilMax, 0));
  return {ShareOf(width, weapon->crosshair[0]),
          c.spread + ShareOf(width, weapon->crosshair[1]) + ShareOf(width, c.recoil)};
}

void game_BinocularTexts(uint32_t depth, uint32_t heading, char* range, char* compass, size_t size) {
  if (depth < 1000u * kUnit)
    std::snprintf(range, size, "%s %3im", texttool_GetGameString("Misc", "STRMISC02"), static_cast<int>(depth >> 16));
  else
    std::snprintf(range, size, "%s", texttool_GetGameString("Misc", "STRMISC01"));
  // North is a quarter turn from the heading's zero.
  const uint32_t bearing = heading - 0x40000000u;
  std::snprintf(compass, size, "%s %3i", texttool_GetGameString("Misc", "STRMISC03"),
                static_cast<int>(((bearing >> 16) * 360) >> 16));
}

DCB* game_DrawTargetMarks(VirtualScreen* screen) {
  DCB* me = player_Local.person;
  const ViewWindow& w = game_ViewWindow;
  const int32_t width = screen->width;
  const int32_t x0 = width / 2, y0 = (w.top + w.bottom) / 2;
  const uint32_t depth = DepthAt(screen, x0, y0);
  const int32_t d = static_cast<int32_t>(std::min<uint32_t>(depth, INT32_MAX - 2 * kUnit));
  DCB* target = me && S().targetAlongAim ? S().targetAlongAim(me, d + 2 * kUnit, 2 * kUnit) : nullptr;
  if (camera_State.mode != 0) return target;

  const int32_t weaponNumber = me ? me->weapon : 0;
  const CrosshairMarks marks = game_UpdateCrosshair(weapon_Entry(weaponNumber), width, PaceOf(me),
                                                    com_State.clocks.game, DynamicCrosshair());
  if (weaponNumber == kRangefinder) {
    if (player_Local.sightRaised) {
      DrawMarks(screen, x0, y0, marks, hud_TextColour);
    } else if (game_StepCount & 0x10) {
      vscreen_DrawTextAt(screen, x0, y0 + marks.gap + marks.length + 4, 0, "No Target", game_SmallFont, hud_TextColour,
                         kVScreenAlignCentre);
    }
  } else if (game_Options.crosshairs) {
    DrawMarks(screen, x0, y0, marks, kCrosshairOrange);
  }

  if (target && NamesShown()) {
    const int32_t half = marks.gap + marks.length + 2;
    if (me && target->team == me->team) DrawCorners(screen, x0, y0, half, hud_TextColours[5]);
    if (target->ai && target->name[0]) {
      char name[sizeof target->name + 1];
      std::memcpy(name, target->name, sizeof target->name);
      name[sizeof target->name] = 0;
      vscreen_DrawTextAt(screen, x0, y0 + half + 4, 0, name, game_SmallFont, kCrosshairOrange, kVScreenAlignCentre);
    }
  }

  return target;
}

void game_DrawBinocularTexts(VirtualScreen* screen) {
  DCB* me = player_Local.person;
  if (!BinocularPose(me) || camera_State.target != me || camera_State.mode != 0) return;
  const ViewWindow& w = game_ViewWindow;
  const int32_t width = screen->width, x0 = width / 2, y0 = (w.top + w.bottom) / 2;
  const uint32_t depth = DepthAt(screen, x0, y0);
  char range[96], compass[96];
  game_BinocularTexts(depth, me->heading + static_cast<uint32_t>(view_AimOffset[0]), range, compass, sizeof range);
  const int32_t y = w.virtualTop - 15;
  vscreen_DrawText(screen, 768, y, 0, range, game_SmallFont, hud_TextColour, kVScreenAlignCentre);
  vscreen_DrawText(screen, 256, y, 0, compass, game_SmallFont, hud_TextColour, kVScreenAlignCentre);
}

void game_DrawView() {
  const ViewServices& s = S();
  if (!game_AttachScreen()) return;
  VirtualScreen* screen = &game_Screen;
  DCB* me = player_Local.person;
  const bool dead = me && (me->flags & kDcbDestroyed);

  // The full-screen command map takes the whole frame.
  if (game_MapScreen) {
    if (dead) {
      game_ToggleMapScreen();
      return;
    }
    s.cmapDraw();
    // The hardware display shows the library's frame: the map goes into it.
    s.composeHardwareFrame();
    s.presentFrame();
    return;
  }

  const int inset = s.renderInset(screen);

  // Camera: an orbit round the person while it is down or waiting to start,
  // first person again once that ends.
  const int32_t delay = s.startDelay ? s.startDelay() : 0;
  if (me && (dead || delay > 0)) {
    if (camera_State.target != me || camera_State.mode != 1) s.cameraSet(me, 1);
    game_ViewState.waitMarker = 1;
    camera_State.orbitHeading = static_cast<uint32_t>(game_StepCount) << 21;
  } else if (me && game_ViewState.waitMarker) {
    s.cameraSet(me, 0);
    game_ViewState.waitMarker = 0;
  } else if (me && game_Setup.networkGame && (game_Setup.gameFlags & kFirstPersonOnlyNetwork) &&
             (camera_State.target != me || camera_State.mode != 0)) {
    s.cameraSet(me, 0);
  }
  // Without a local person (a host with no player of its own) the camera
  // stands on the first slot's.
  if (!camera_State.target && server_Slots && server_Slots[0].person) s.cameraSet(server_Slots[0].person, 0);
  s.cameraUpdate();

  // View set-up: the binoculars narrow the view and shake it by the aim
  // offsets picked when the pose starts.
  const bool firstPerson = me && camera_State.target == me && camera_State.mode == 0;
  const bool binoculars = BinocularPose(me) && firstPerson;
  if (!BinocularPose(me)) game_ViewState.aimPicked = 0;
  if (binoculars && !game_ViewState.aimPicked) {
    if (s.pickAimOffset) s.pickAimOffset();
    game_ViewState.aimPicked = 1;
  }
  const ViewWindow& w = game_ViewWindow;
  CameraDescription c = view_CameraOverSurface(camera_State.placement, reinterpret_cast<uint8_t*>(screen->colour),
                                               reinterpret_cast<uint8_t*>(screen->depth), screen->width,
                                               screen->height, screen->width * 4,
                                               binoculars ? kBinocularFov : kNormalFov);
  c.y1 = w.top;
  c.y2 = std::max(w.bottom, w.top + 1) - 1;
  if (binoculars) {
    c.heading += static_cast<uint32_t>(view_AimOffset[0]);
    c.pitch += static_cast<uint32_t>(view_AimOffset[1]);
  }
  s.viewSetup(&view_Main, c);
  const float factor = binoculars ? kBinocularFactor : kNormalFactor;
  const int32_t ownWeapon = firstPerson && !player_IsScoped() ? 1 : 0;
  s.viewRender(0, factor, factor, 1.0f, &view_Main, ownWeapon);
  ClearOutsideView(screen, w);

  // Labels, waypoint markers and the target marks inside the view window.
  s.setClip(screen, 0, w.top, screen->width - 1, w.bottom - 1);
  if (input_State.nameTags) s.drawNameTags();
  s.drawWaypointMarkers();
  player_Local.picked = game_DrawTargetMarks(screen);

  s.drawInset(screen, inset);
  const bool hardware = s.hardwareDisplay() != 0;
  const bool vision = player_Local.nightVision && camera_State.mode == 0 && inset != kInsetScope;
  if (vision && !hardware) s.nightVision();
  s.resetClip(screen);
  s.hudDraw(screen);
  // Over the top bar, so after the HUD that draws it.
  game_DrawBinocularTexts(screen);
  s.composeHardwareFrame();
  s.viewRenderHardware(0, factor, factor, 1.0f, &view_Main, ownWeapon);
  if (vision && hardware) s.nightVisionHardware();
  if (view_DamageFlash) s.damageFlash(screen);
  s.presentFrame();
}

}  // namespace ks2
