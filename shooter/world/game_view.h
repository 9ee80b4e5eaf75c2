// The frame the Game Loop draws: the order in which the insets, the 3D
// view, the labels, the target marks, the HUD and the screen effects are
// composed; the crosshair and its spread; the mission screen's binding and
// depth plane; the wait screen; display changes during a mission; the
// full-screen command map mode; screenshots; and the fog blend of frames
// handed to the hardware rasteriser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2 {

struct DCB;
struct Image;
struct VirtualScreen;
struct ViewRecord;
struct CameraDescription;
struct WeaponEntry;

// The crosshair: recoil (16.16 share of the view width, raised per shot by
// firing, which also sets its clock to the game clock), the movement spread
// in pixels, the clocks of their decay, and the pace seen at the last draw.
struct Crosshair {
  int32_t recoil;
  int32_t recoilClock;
  int32_t spread;
  int32_t spreadClock;
  int32_t lastPace;
};
extern Crosshair game_Crosshair;
void game_ClearRecoil();

// The dynamic-crosshair and name-display options, bits of the game flags.
inline constexpr int32_t kDynamicCrosshairSingle = 0x1000, kDynamicCrosshairNetwork = 0x800;
inline constexpr int32_t kNamesOffSingle = 0x100, kNamesOffNetwork = 0x8;
// In a network game the camera is kept on the local person.
inline constexpr int32_t kFirstPersonOnlyNetwork = 0x40;
inline constexpr uint32_t kCrosshairOrange = 0xFF8000;

// The length of the four marks and their inner gap from the centre, pixels.
struct CrosshairMarks {
  int32_t length, gap;
};
// Brings spread and recoil up to `clock` for a person moving at `pace`
// (0..3) and answers the marks for a view `width` pixels wide; without the
// dynamic option (or without a weapon) the fixed marks, spread and recoil
// counting 0.
CrosshairMarks game_UpdateCrosshair(const WeaponEntry* weapon, int32_t width, int32_t pace, int32_t clock,
                                    bool dynamic);

// The view window: the rows above the 3D view, the first row below it and
// their equivalents in 768 virtual lines; worked out again from the bars'
// heights whenever the screen's height changes.
struct ViewWindow {
  int32_t top, bottom;
  int32_t virtualTop, virtualBottom;
  int32_t changed;
  int32_t topRows, bottomRows, height;
};
extern ViewWindow game_ViewWindow;

// What the frame composition keeps between frames: the camera's death or
// start-delay marker, and whether the binocular pose's aim offsets are
// picked.
struct ViewComposition {
  int32_t waitMarker;
  int32_t aimPicked;
};
extern ViewComposition game_ViewState;

// The frame's neighbours, one entry each; tests put recording fakes in place.
struct ViewServices {
  void (*cmapDraw)();
  int (*renderInset)(VirtualScreen* screen);  // the kind rendered, -1 none
  void (*drawInset)(VirtualScreen* screen, int kind);
  void (*resetClip)(VirtualScreen* screen);
  void (*setClip)(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void (*cameraSet)(DCB* target, int mode);
  void (*cameraUpdate)();
  int (*viewSetup)(ViewRecord* view, const CameraDescription& camera);
  void (*viewRender)(int32_t flags, float f1, float f2, float f3, ViewRecord* view, int32_t ownWeapon);
  void (*viewRenderHardware)(int32_t flags, float f1, float f2, float f3, ViewRecord* view, int32_t ownWeapon);
  int (*hardwareDisplay)();
  void (*drawNameTags)();
  void (*drawWaypointMarkers)();
  void (*nightVision)();
  void (*nightVisionHardware)();
  void (*hudDraw)(VirtualScreen* screen);
  void (*composeHardwareFrame)();
  void (*damageFlash)(const VirtualScreen* screen);
  void (*presentFrame)();
  DCB* (*targetAlongAim)(DCB* from, int32_t distance, int32_t clearance);
  int32_t (*startDelay)();
  void (*pickAimOffset)();
};
const ViewServices& game_DefaultViewServices();
extern ViewServices game_ViewServices;

void game_DrawView();
// The crosshair, rangefinder marks, target corners and name; answers the
// target along the aim.
DCB* game_DrawTargetMarks(VirtualScreen* screen);
// The binoculars' range text for the depth at the view's centre (16.16)
// and compass text for a heading (aim offset included).
void game_BinocularTexts(uint32_t depth, uint32_t heading, char* range, char* compass, size_t size);
// Both texts 15 virtual lines above the view window, over the top bar.
void game_DrawBinocularTexts(VirtualScreen* screen);

// Binds the mission screen to the frame buffer with the depth plane; null
// when there is no frame buffer.
uint8_t* game_AttachScreen();
// The depth plane for display size 1..7 (reallocated only when the size
// changes); its bytes, 0 without one.
void game_SetDepthPlane(int size);
uint32_t* game_DepthPlane(int32_t* bytes);
void game_ShowWaitScreen();
// One progress line of the loading mission (virtual x 50, row y, the small
// font, left), shown at once; the lines pile up as the loading goes on.
void game_DrawProgressText(const char* text, int y);
// An 8-bit palette image over a w x h destination of 32-bit pixels (w x 4
// bytes a row).
void game_ScaleImage(const Image* image, int32_t width, int32_t height, uint32_t* destination);
void game_SetHudColours();
// The HUD's six text colours and the current one.
extern const uint32_t hud_TextColours[6];
extern uint32_t hud_TextColour;
void game_SetDisplayMode(int driver, int size, int force = 0);
void game_ResetDisplay();
void game_ResetColours();
void game_SetViewRows(int top, int bottom);
// 1 when the map screen is on afterwards.
int game_ToggleMapScreen();
void game_Screenshot();
// The frame's rows copied to the hardware back buffer, the view's rows
// blended towards the fog colour by depth.
void game_BlendFogRows(const uint8_t* source, uint8_t* destination, int pitch);

}  // namespace ks2
