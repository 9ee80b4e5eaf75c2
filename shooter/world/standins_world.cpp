// Stand-in: the least of the world simulation that lets the shell start.
#include "shooter/world/standins_world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/menus/standins_menus.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/hud.h"
#include "shooter/render/mapview.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/rast.h"
#include "shooter/render/standins_render.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/view.h"
#include "shooter/system/ambient.h"
#include "shooter/system/app.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/display.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/script.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

Crosshair game_Crosshair{};                          // Stand-in: only the recoil and its clock.
void game_ClearRecoil() { game_Crosshair = {}; }     // Stand-in: only the recoil record.
void game_ShowNameLabels() { input_State.nameTags = 1; }  // Stand-in: name tags on.
void game_ShowWaitScreen() { game_AttachScreen(); }  // Stand-in: no wait picture yet; the screen is bound.
void game_ResetDisplay() {}                          // Stand-in: the display stays as the menus left it.
// Stand-in: binds the mission screen to the frame buffer, without a depth plane.
uint8_t* game_AttachScreen() {
  uint8_t* pixels = disp_GetFrameBuffer();
  VScreenFrame frame{disp_State.pictureWidth, disp_State.pictureHeight, 0, reinterpret_cast<uint32_t*>(pixels),
                     nullptr};
  vscreen_Attach(&game_Screen, &frame);
  return pixels;
}
void game_SetViewRows(int, int) {}                   // Stand-in: the view fills the frame.
// Stand-in: until the mission view composition lands, the frame is the 3D
// view (sky, terrain, objects, water, fog) from the camera's placement,
// with a depth plane of its own, over a frame cleared to black, or to the
// fog colour with fog on, and the HUD over it; or, while the map screen is
// open, the command map; then presented.
void game_DrawView() {
  if (game_MapScreen) {
    cmap_Draw();
    return game_PresentFrame();
  }
  uint8_t* frame = disp_GetFrameBuffer();
  const int32_t width = disp_State.pictureWidth, height = disp_State.pictureHeight;
  const int32_t pitch = disp_State.modeWidth * 4;
  if (frame && disp_State.depth == 32 && width > 0 && height > 0 && height <= kViewMaxRows &&
      disp_State.modeWidth >= width && disp_State.modeHeight >= height) {
    int32_t fogLevel;
    uint32_t fogColour;
    terrain_GetFog(&fogLevel, &fogColour);
    const uint32_t clear = fogLevel ? fogColour & 0xFFFFFF : 0;
    for (int32_t row = 0; row < height; ++row) {
      uint32_t* pixels = reinterpret_cast<uint32_t*>(frame + static_cast<size_t>(row) * pitch);
      std::fill(pixels, pixels + width, clear);
    }
    static std::vector<uint32_t> depth;
    depth.assign(static_cast<size_t>(pitch / 4) * height, 0xFFFFFFFFu);
    // The secondary view first, into its own buffers.
    const int inset = view_RenderChosenInset(&game_Screen);
    // Without a local person (a host with no player of its own) the camera
    // stands on the first slot's.
    if (!camera_State.target && server_Slots && server_Slots[0].person) camera_Set(server_Slots[0].person, 0);
    camera_Update();
    const CameraDescription c = view_CameraOverSurface(camera_State.placement, frame,
                                                       reinterpret_cast<uint8_t*>(depth.data()), width, height,
                                                       pitch, 90);
    view_Setup(&view_Main, c);
    view_Render(0, 2.0f, 2.0f, 1.0f, &view_Main, 0);
    view_DrawChosenInset(&game_Screen, inset);
    hud_Draw(&game_Screen);
    game_ComposeHardwareFrame();
    view_RenderHardware(0, 2.0f, 2.0f, 1.0f, &view_Main, 0);
  }
  game_PresentFrame();
}
// Stand-in: the rows copied as they are, without the fog blend.
void game_BlendFogRows(const uint8_t* source, uint8_t* destination, int pitch) {
  app_CopyFrameRows(source, destination, pitch, 0, disp_State.pictureHeight);
}
// Stand-in: the weapon item the person holds already (none for weapon 0).
DCB* player_WeaponItem(DCB* person) { return person && person->weapon ? person->weaponItem : nullptr; }
// Stand-in: the models' mean colours, the HUD colour set and the map's
// elevation ramp.
void game_SetHudColours() {
  model_ComputeMeanColours();
  hud_Colours = kHudDefaultColours;
  cmap_BuildElevationRamp();
}
// Stand-in: the kept zoom level of slots 3 to 5, else none.
int32_t player_GetZoomLevel() {
  const int32_t slot = player_Local.currentSlot;
  return slot >= 3 && slot <= 5 ? player_Local.zoom[slot - 3] : 0;
}
DCB* standin_TargetAlongAim = nullptr;
DCB* dcb_TargetAlongAim(DCB*, int32_t, int32_t) { return standin_TargetAlongAim; }  // Stand-in: whom tests set.
void game_ToggleMapScreen() {  // Stand-in: only the mode flag.
  game_MapScreen = !game_MapScreen;
  standin_Call("game_ToggleMapScreen");
}
// Stand-in: no display change in a mission yet.
void game_SetDisplayMode(int driver, int size) {
  standin_Call("game_SetDisplayMode " + std::to_string(driver) + " " + std::to_string(size));
}
// Stand-in: the colour tables rebuilt with the gamma setting, and the map's
// elevation ramp from them.
void game_ResetColours() {
  color_BuildTables(game_Options.gamma, 128, 128, 128);
  cmap_BuildElevationRamp();
}
// Stand-in: the mission screen written as it stands (no hardware display here).
void game_Screenshot() { vscreen_WriteScreenshot(&game_Screen); }
// Stand-in: the progress line on the mission screen in the small mission
// font and the frame presented.
void game_DrawProgressText(const char* text, int y) {
  vscreen_DrawText(&game_Screen, 50, y, 0, text, game_SmallFont, 0xff8000, kVScreenAlignLeft);
  app_PresentFrame();
}

}  // namespace ks2

namespace ks2 {

namespace {
// The graphic classes' routines for a model loaded just now.
void BindGraphics(Model* model) {
  uint32_t codes[kModelMaxLevels];
  for (int level = 0; level < kModelMaxLevels; ++level) codes[level] = model->header.ClassCode(level);
  model_BindGraphics(codes, model->draw, &model->parts);
}
}  // namespace

const WorldServices& world_DefaultServices() {
  static const WorldServices services = [] {
    WorldServices s{};
    s.groundHeight = terrain_GetHeight;
    s.modelLoad = model_FindOrLoad;
    s.modelPrepareDraw = BindGraphics;
    s.collisionMesh = model_CollisionVertices;
    s.modelAnimLength = model_AnimationLength;
    s.modelSetScheme = model_SetColorScheme;
    s.canopyModel = dcb_CanopyModel;
    s.enableStandardTypes = effects_InitStandardTypes;
    s.loadoutTable = weapon_Loadouts;
    s.missionReset = mission_Reset;
    s.scriptReset = script_Reset;
    s.pathNearestNode = path_NearestNode;
    s.animLoadFile = [](const char* name) -> void* { return name && name[0] ? anim_FindFile(name) : nullptr; };
    s.animLoadMap = [](const char* name) -> void* {
      return name && name[0] ? playanim_Find(name, app_DefinitionKey) : nullptr;
    };
    s.animatorNew = [](const ItemDef* def) { return anim_NewPlayer(static_cast<AnimFile*>(def->animFile)); };
    s.ambientAttach = [](int32_t id, DCB* object, int32_t key, int32_t extra) {
      ambient_Attach(id, object, key, extra);
    };
    s.ambientDetach = ambient_DetachAll;
    s.animatorClear = [](DCB* dcb) {
      anim_ClearPlayer(dcb->animator);
      dcb->animator = nullptr;
    };
    s.serverOnFlagTaken = server_OnFlagTaken;
    s.localPlayerDcb = player_GetLocalDcb;
    s.recordThrown = player_RecordThrown;
    s.thrownLink = player_ThrownLink;
    s.clearThrownLink = player_ClearThrownLink;
    return s;
  }();
  return services;
}

}  // namespace ks2
