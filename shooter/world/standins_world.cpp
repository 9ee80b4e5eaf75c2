// Stand-in: the least of the world simulation that lets the shell start.
#include "shooter/world/standins_world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/menus/profile.h"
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

void game_ShowNameLabels() { input_State.nameTags = 1; }  // Stand-in: name tags on.
// Stand-in: the weapon item the person holds already (none for weapon 0).
DCB* player_WeaponItem(DCB* person) { return person && person->weapon ? person->weaponItem : nullptr; }
// Stand-in: the kept zoom level of slots 3 to 5, else none.
int32_t player_GetZoomLevel() {
  const int32_t slot = player_Local.currentSlot;
  return slot >= 3 && slot <= 5 ? player_Local.zoom[slot - 3] : 0;
}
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
