// Short-lived things of the world: the standard effect types that network
// messages name by number, explosions (effect, blast, sound, event box and a
// spray of fragment rounds), debris of broken parts, dust, remains,
// parachute canopies, the ground's answer to steps and impacts by its
// material, and the event boxes that tell soldiers of noise.
//
// Effects are local to each machine: every machine spawns its own from the
// same messages, and the explosions seed the program's generator with a
// fixed value so that their fragments fly alike everywhere. Only the event
// boxes are host state.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;
struct Model;

// The standard types: small numbers for the common effects' item types.
inline constexpr int kStandardTypeCount = 28;
// ItemDef indexes, filled at mission load; entry 0 (and a type the item
// table lacks) is index 0.
extern int32_t effect_StandardTypes[kStandardTypeCount];

// Standard types the code names.
inline constexpr int kEffectFragBlast = 3, kEffectLargeBlast = 19, kEffectCanopyPFoil = 21, kEffectCanopy = 22,
                     kEffectSplashStep = 23, kEffectCamouflage = 24, kEffectDiving = 26;

// An event box: a cube in the world that soldiers hear (shots, impacts,
// explosions, steps). Bit 1 of the flags marks one soldiers of other teams
// react to. Bounds 16.16.
struct EventBox {
  int32_t flags;
  int32_t team;
  int32_t x1, x2, y1, y2, z1, z2;
};
inline constexpr int kEventBoxMax = 200;
struct EventBoxList {
  EventBox boxes[kEventBoxMax];
  int32_t count;
};
extern EventBoxList world_EventBoxes;

// The neighbours effects and blasts reach; tests put recording fakes here.
struct EffectServices {
  int32_t (*waterLevel)();                         // 0: no water
  int32_t (*materialKind)(int32_t x, int32_t y);   // the terrain's material under a point
  void (*correctColour)(uint32_t* colour);         // the terrain colours' correction
  void (*playAt)(int32_t id, int32_t x, int32_t y, int32_t z);
  DCB* (*localPerson)();
  void (*damageFlash)();
};
const EffectServices& effect_DefaultServices();
extern EffectServices effect_Services;

// Mission load: looks up and enables the standard types and the debris and
// remains types.
void effects_InitStandardTypes();
// kStandardTypeCount: a peer's effect number at or beyond it is refused.
int effect_StandardCount();
void effect_ClearEventBoxes();
// On the host, while fewer than 200 exist: the cube of that half size
// about the point.
void dcb_AddEventBox(int32_t x, int32_t y, int32_t z, int32_t halfSize, int32_t team, int32_t flags);

// A temporary object of the standard type at the point; null for a number
// outside the table or a type the mission lacks.
DCB* dcb_SpawnEffect(int effect, int32_t x, int32_t y, int32_t z);
// The fragmentation explosion: count / 2 fragments rising at random and
// count / 2 more all round (none for a count below 2).
void dcb_Explode(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading, int count);
// A charge's spray: 40 headings about the heading by four pitches.
void dcb_ExplodeDirectional(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading);
void dcb_ExplodeLarge(DCB* source, int32_t x, int32_t y, int32_t z, int count);
// A blast without fragments or sound, its smoke at the given scale (16.16).
void dcb_ObjectBlast(DCB* source, int32_t x, int32_t y, int32_t z, int32_t unused, int32_t scale);

// Debris of a part that breaks off at the point, thrown with the impact's
// velocity; nothing for part 0, a part already gone or an object without a
// type.
void dcb_BreakPart(DCB* object, int32_t part, const Vec3& velocity, int32_t x, int32_t y, int32_t z);
// The sound and event box of a person's step (flag 1 or 0: the two feet).
void dcb_Footstep(DCB* person, int flag);
// Sound, event box and dust where a round meets the ground.
void terrain_ImpactEffect(int32_t x, int32_t y, int32_t z);
void dcb_DropCanopy(DCB* person);
Model* dcb_CanopyModel(const DCB* dcb);
// The model a person is drawn with: its outfit's, else its own.
const Model* dcb_DrawModel(const DCB* dcb);

// Null at or below the water level. size 0..255 darkens the dust.
DCB* dcb_SpawnDustPuff(int32_t x, int32_t y, int32_t z, int32_t size);
DCB* dcb_SpawnDebris(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t shade);
DCB* dcb_SpawnDebrisToward(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t shade, int32_t dx, int32_t dy);
// The remains (item 4046) in the item table, owned by `owner`.
DCB* dcb_PlaceRemains(DCB* owner, int32_t x, int32_t y, int32_t z);
// a, or a + (b - a) x min(t, 255) / 256.
int colour_Lerp(int a, int b, int t);

}  // namespace ks2
