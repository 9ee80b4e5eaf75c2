// The mission view's secondary views: the weapon scope (a magnified view in
// a circle with its range readout and reticle) while the player looks
// through a scope, else one picture-in-picture window with the player's
// own eye view, a team mate's view or the view from a tracked object. Each
// is rendered first into buffers of its own by the 3D pass in software,
// then copied into the frame after the main view.
#pragma once

#include <cstdint>
#include <vector>

namespace ks2 {

struct DCB;
struct VirtualScreen;

inline constexpr int kInsetOwnView = 0, kInsetMate = 1, kInsetObject = 2;
// The weapons the scope treats apart: the rangefinder, and the launcher
// without a zeroing line.
inline constexpr int32_t kWeaponRangefinder = 27, kWeaponRocketLauncher = 28;
inline constexpr uint32_t kScopeOutlineColour = 0x010101, kScopeZeroingColour = 0xFFFF00,
                          kScopeTargetColour = 0xFF0000;
// The rangefinder's readout: below this depth (999.0) the range, else "out
// of range"; others: above 9999.0 "10km+", below 1.0 "1m-".
inline constexpr uint32_t kRangefinderLimit = 65470465, kScopeFarRange = 0x270F0000, kScopeNearRange = 0x10000;

// The buffers and the places they are copied to, for the surface size they
// were made for.
struct InsetState {
  int32_t width = 0, height = 0;  // of the surface
  int32_t radius = 0;             // the scope circle's
  int32_t side = 0;               // of the square buffers
  int32_t circleX = 0, circleY = 0;  // the circle's centre on the surface
  int32_t boxX = 0, boxY = 0;        // its box's top left corner, made even
  std::vector<uint32_t> colour, depth;
  // The picture-in-picture window on the surface (right and bottom
  // exclusive).
  int32_t windowX1 = 0, windowY1 = 0, windowX2 = 0, windowY2 = 0;
  uint32_t scopeRange = 0;  // the depth at the scope picture's centre
};
extern InsetState view_Insets;

// 1 while the player looks through a scope.
int player_IsScoped();

// The scope's field of view at a sight's zoom: 28 / zoom degrees, at least
// one (a zoom past 28 would make it 0, which the view cannot project).
int32_t view_ScopeFov(int32_t zoom);

// Sizes the buffers for a surface (allocated again when its size changes).
void view_SetupInsets(int32_t width, int32_t height);
void view_RenderScope(VirtualScreen* screen, int32_t terrainFlags);
void view_RenderOwnInset(VirtualScreen* screen, int32_t terrainFlags);
void view_RenderMateInset(VirtualScreen* screen, int32_t terrainFlags);
void view_RenderObjectInset(VirtualScreen* screen, int32_t terrainFlags);
void view_DrawScope(VirtualScreen* screen);
void view_DrawInset(VirtualScreen* screen, int kind);

// The mate whose view the window shows (the voice recipient in a network
// game, else the one the player chose); clears the request when it is gone.
DCB* view_InsetMate();

// The frame's inset steps as the mission view runs them: before the main
// view (which secondary view to render) and after it (which to copy in).
// `RenderChosenInset` answers the kind chosen, -1 for none, the scope 3.
inline constexpr int kInsetScope = 3;
int view_RenderChosenInset(VirtualScreen* screen);
void view_DrawChosenInset(VirtualScreen* screen, int chosen);

}  // namespace ks2
