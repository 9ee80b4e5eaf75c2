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
int32_t itemdef_Count() { return 0; }            // Stand-in: empty table.
ItemDef* itemdef_Table() { return nullptr; }     // Stand-in: empty table.
void weapons_Init() {}                           // Stand-in: no weapon tables yet.
ItemRoutine FindAiFunction(const char*) { return NullHandler; }    // Stand-in: the null handler.
ItemRoutine FindMoveFunction(const char*) { return NullHandler; }  // Stand-in: the null handler.

}  // namespace ks2
