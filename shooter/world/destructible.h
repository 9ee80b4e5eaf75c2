// The world's furniture: buildings that crush what is inside or collapse in
// dust and fire, barrels and charges that explode, trees, cacti and wooden
// objects that burst into pieces, lamp posts that bend, palms that lose
// their tops, mines, bombs, sound emitters and smoke generators; the move
// routines of their pieces, smoke and sparks; and the piece makers the
// destructions share.
//
// They follow the shared handler skeleton (behaviour.h): the host decides
// and tells the clients, whose event 4 replays what can be seen of the
// destruction. Every random number comes from the program's generator.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"
#include "shooter/world/handlers.h"

namespace ks2 {

// The neighbours these classes reach: sounds, the terrain, the server's
// explosions and items, the score and the area damage. Tests put recording
// fakes here.
struct DestructibleServices {
  void (*playNow)(int32_t id, int32_t x, int32_t y, int32_t z);  // sound3d_PlayNow
  void (*playAt)(int32_t id, int32_t x, int32_t y, int32_t z);   // sound3d_PlayAt
  int32_t (*groundHeight)(int32_t x, int32_t y);
  int (*explode)(DCB* source, int32_t x, int32_t y, int32_t z, int count, uint32_t heading);
  int (*explodeDirectional)(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading);
  int (*explodeLarge)(DCB* source, int32_t x, int32_t y, int32_t z);
  int (*spawnItem4046)(DCB* owner, int32_t x, int32_t y, int32_t z);
  int (*removeObject)(DCB* object);
  int (*sendDestroyed)(DCB* object, int32_t part);  // server_SendObjectDestroyed
  void (*objectiveDestroyed)(DCB* destroyer, DCB* object);
  void (*damageInBox)(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);
  int (*tripped)(DCB* charge);  // ai_Tripped
};
const DestructibleServices& destructible_DefaultServices();
extern DestructibleServices destructible_Services;

// --- AI classes.

// Explosives and breakables.
void ai_ibom(DCB* object, int32_t event);
void ai_brrl(DCB* object, int32_t event);
void ai_clay(DCB* object, int32_t event);
void ai_cly2(DCB* object, int32_t event);
void ai_schg(DCB* object, int32_t event);
void ai_mine(DCB* object, int32_t event);
void ai_gnrl(DCB* object, int32_t event);
void ai_smok(DCB* object, int32_t event);
void ai_gnrc(DCB* object, int32_t event);
void ai_cact(DCB* object, int32_t event);
void ai_oakt(DCB* object, int32_t event);
void ai_wdsm(DCB* object, int32_t event);
void ai_wdmd(DCB* object, int32_t event);
void ai_wdlg(DCB* object, int32_t event);
void ai_bldg(DCB* object, int32_t event);
void ai_vtrg(DCB* object, int32_t event);
// Decorations that sound at intervals.
void ai_dec0(DCB* object, int32_t event);
void ai_tree(DCB* object, int32_t event);
void ai_snd0(DCB* object, int32_t event);
void ai_snd1(DCB* object, int32_t event);
void ai_snd2(DCB* object, int32_t event);
void ai_snd3(DCB* object, int32_t event);
// The lamp post (its bend in aux[0], bend speed aux[1]) and the palm (its
// stage in aux[0]: 0 whole, 1 top gone, 2 middle gone; the damage of parts
// 0 and 1 in aux[1], of part 2 in aux[2]).
void ai_lamp(DCB* object, int32_t event);
void ai_palm(DCB* object, int32_t event);
// The collapsing building: footprint area aux[0], perimeter aux[1], fire
// steps aux[2], dust budget aux[3], border-piece budget aux[4] (all in whole
// units); the collapse step 0..64 in `speed`.
void ai_bld2(DCB* object, int32_t event);
// The smoke generator: puffs so far in `speed`, the object it belongs to
// in `attacker`.
void ai_sgen(DCB* object, int32_t event);

// --- Move classes. Smoke, sparks and puffs keep spin aux[0], life aux[1]
// (alpha = life >> 16), life change aux[2], growth shift aux[3] and largest
// scale aux[4].

void move_smok(DCB* object);
void move_smk2(DCB* object);
void move_gdeb(DCB* object);
void move_lamp(DCB* object);
void move_psec(DCB* object);  // a falling palm section, its kind in aux[0]
void move_shck(DCB* object);
// The collapse sparks' move routine, which the building installs (no item
// type names it); the efct class draws sparks that move by it additively.
void move_fire(DCB* object);
// A released piece falling to the ground and bouncing to rest, then given
// its item's own move routine back.
void fall_ToGround(DCB* object);

// --- Pieces.

void fx_CactusDebris(DCB* object);
void fx_OakDebris(DCB* object);
void fx_WoodSmall(DCB* object);
void fx_WoodMedium(DCB* object);
void fx_WoodLarge(DCB* object);
// Part 0 or 1 breaks the top off, part 2 the middle; -1 fells the whole
// palm into pieces along its trunk.
void palm_Break(DCB* palm, int32_t part);
// One falling section (16 or 32 at pivot 0, 17 at pivot 1) and its dust of
// leaves.
void palm_DropTop(DCB* palm, int32_t section);
// The explosion of a generic object, by its item id.
void gnrc_Destroy(DCB* object);
// Every item of the group inside the rectangle and above z falls.
void dcb_ReleaseHanging(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t z, int32_t group);
// The world position of a pivot of the object's level-0 mesh; 0 and the
// object's own position when it has no such pivot.
int dcb_PivotPoint(const DCB* object, Vec3* point, int32_t pivot);

}  // namespace ks2
