// Stand-in: the least of the world simulation that lets the shell start.
#include "shooter/world/standins_world.h"

namespace ks2 {

namespace {
void NullHandler() {}
}  // namespace

void anim_Reset() {}           // Stand-in: no animation cache yet.
void draw_InitWeaponGrip() {}  // Stand-in: no hand-grip matrices yet.
void draw_InitFlagGrip() {}    // Stand-in: no hand-grip matrices yet.
// Stand-in: no item definitions are read yet; the table stays empty.
int itemdef_Load(const char*, uint32_t) { return 1; }
void itemdef_LoadNames(const TexttoolTable*) {}  // Stand-in: no items to name.
namespace {
ItemDef* g_items = nullptr;
int32_t g_itemCount = 0;
}  // namespace
int32_t itemdef_Count() { return g_itemCount; }  // Stand-in: empty until set.
ItemDef* itemdef_Table() { return g_items; }     // Stand-in: empty until set.
void itemdef_SetTable(ItemDef* table, int32_t count) {
  g_items = table;
  g_itemCount = table ? count : 0;
}
void weapons_Init() {}                           // Stand-in: no weapon tables yet.
ItemRoutine FindAiFunction(const char*) { return NullHandler; }    // Stand-in: the null handler.
ItemRoutine FindMoveFunction(const char*) { return NullHandler; }  // Stand-in: the null handler.

}  // namespace ks2

#include "shooter/world/world.h"

namespace ks2 {

namespace {
// Stand-in: a flat ground at height 0 until the terrain queries land.
int32_t FlatGround(int32_t, int32_t) { return 0; }
// Stand-in: no model cache yet, so no model and no collision mesh.
Model* NoModel(const char*, int, int* fresh) {
  *fresh = 0;
  return nullptr;
}
// Stand-in: a small loadout table until the weapon tables land.
std::span<const int32_t> StandinLoadouts() {
  static constexpr int32_t kLoadouts[] = {0, 1, 2, 3, 4, 5, 6, 7};
  return kLoadouts;
}
}  // namespace

const WorldServices& world_DefaultServices() {
  static const WorldServices services = [] {
    WorldServices s{};
    s.groundHeight = FlatGround;
    s.modelLoad = NoModel;
    s.loadoutTable = StandinLoadouts;
    return s;
  }();
  return services;
}

}  // namespace ks2
