// The world's neighbours in the program: the terrain, the model cache, the
// animations, the ambient sounds, the server and the local player.
#include "shooter/world/world.h"

#include "shooter/net/score.h"
#include "shooter/render/model.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/anim.h"
#include "shooter/world/effects.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/player.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/weapons.h"

namespace ks2 {

namespace {
// The graphic classes' routines for a model loaded just now.
void BindGraphics(Model* model) {
  uint32_t codes[kModelMaxLevels];
  // Fills the whole fixed-size array before model_BindGraphics reads it, so no code passed on is
  // left uninitialised.
  for (int level = 0; level < kModelMaxLevels; ++level) codes[level] = model->header.ClassCode(level);
  model_BindGraphics(codes, model->draw, &model->parts);
}
}  // namespace

const WorldServices& world_DefaultServices() {
  // The lambda runs once, on the first call, and later calls return a reference to the same const
  // table.
  static const WorldServices services = [] {
    // Value initialisation makes every pointer null first, so a member with no assignment below,
    // such as serverRemoveItem, stays null rather than holding garbage.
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
    // A null or empty name gives null without a search; the null test comes first because name[0]
    // is read right after it.
    s.animLoadFile = [](const char* name) -> void* { return name && name[0] ? anim_FindFile(name) : nullptr; };
    s.animLoadMap = [](const char* name) -> void* {
      return name && name[0] ? playanim_Find(name, app_DefinitionKey) : nullptr;
    };
    // The cast is unchecked: def must not be null, and its animFile must really hold an AnimFile
    // when a player is made from it.
    s.animatorNew = [](const ItemDef* def) { return anim_NewPlayer(static_cast<AnimFile*>(def->animFile)); };
    s.ambientAttach = [](int32_t id, DCB* object, int32_t key, int32_t extra) {
      ambient_Attach(id, object, key, extra);
    };
    s.ambientDetach = ambient_DetachAll;
    s.animatorClear = [](DCB* dcb) {
      // The player is cleared while the object still points at it; dropping the link first would
      // lose the pointer this call needs.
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
