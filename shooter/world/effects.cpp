/*
 * Spawns smoke, dust, debris, splashes, remains and dropped canopies, with the sounds, queued
 * blasts and event boxes that go with them. An effect number is turned into an item type, a DCB is
 * prepared from that type, given its motion, scale and life, and placed in the temporary ring, or
 * in the item table for remains. effects_InitStandardTypes must fill the type indexes first,
 * because an index of 0 makes a spawn return null. Explosions share one helper for blast, sound
 * and alert. Sound, water, ground kinds and colour correction are reached through effect_Services.
 */
#include "shooter/world/effects.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "shooter/render/compose.h"
#include "shooter/render/model.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/ambient.h"
#include "shooter/world/blast.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/los.h"
#include "shooter/world/round.h"
#include "shooter/world/world.h"

namespace ks2 {

int32_t effect_StandardTypes[kStandardTypeCount];
EventBoxList world_EventBoxes;
EffectServices effect_Services = effect_DefaultServices();

namespace {

constexpr int32_t kOne = 0x10000;
constexpr uint32_t kExplosionSeed = 1532;
constexpr int32_t kSoundExplosion = 50, kSoundBreak = 800;
constexpr int32_t kExplosionBox = 200 * kOne;
constexpr int kMaxPieces = 100;

// The item ids of the standard types 1..27.
constexpr int32_t kStandardIds[kStandardTypeCount] = {0,    7016, 7015, 7013, 7014, 7001, 7002, 7003, 7004, 7005,
                                                      7006, 7007, 7008, 7009, 7010, 7011, 7012, 7017, 7018, 7030,
                                                      7023, 7037, 7038, 7044, 5311, 5310, 5313, 5312};
// The debris and remains types enabled with them, and their indexes.
enum Extra { kDebrisPiece1, kDebrisPiece2, kDebrisPiece3, kDust, kDebrisChunk, kRemains, kExtraNamed };
// The first entries must stay in the order of the Extra names, which index them; those past
// kExtraNamed are enabled but their indexes are not kept.
constexpr int32_t kExtraIds[] = {7047, 7048, 7049, 7051, 7052, 4046, 7039, 7040, 7041, 7042, 7043,
                                 4051, 4064, 4065, 4066, 4067, 4068, 4069, 4070, 4075, 7050, 7053};
int32_t g_extra[kExtraNamed];

const EffectServices& S() { return effect_Services; }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

ItemDef* DefAt(int32_t index) {
  ItemDef* table = itemdef_Table();
  return table && index > 0 && index < itemdef_Count() ? &table[index] : nullptr;
}

int32_t Water() { return S().waterLevel ? S().waterLevel() : 0; }
// A water level of 0 means there is no water. A point exactly at the surface counts as under it.
bool UnderWater(int32_t z) {
  const int32_t water = Water();
  return water != 0 && z <= water;
}
void SoundAt(int32_t id, int32_t x, int32_t y, int32_t z) {
  if (S().playAt) S().playAt(id, x, y, z);
}

// A DCB of the type at the point with the type's model and handlers.
DCB Prepared(int32_t index, int32_t x, int32_t y, int32_t z) {
  // An unknown index yields a blank DCB whose itemIndex 0 stops Temporary. Its itemDef is null, so
  // callers test itemIndex before reading the type. Heading, scale and life are left zero for the
  // caller.
  DCB d{};
  ItemDef* def = DefAt(index);
  if (!def) return d;
  d.itemIndex = index;
  d.itemDef = def;
  d.model = def->model;
  d.moveHandler = def->moveHandler;
  d.aiHandler = def->aiHandler;
  d.x = x, d.y = y, d.z = z;
  return d;
}

DCB* Temporary(const DCB& prepared) { return prepared.itemIndex ? dcb_Place(prepared, 1) : nullptr; }

int32_t StandardIndex(int effect) {
  return effect >= 0 && effect < kStandardTypeCount ? effect_StandardTypes[effect] : 0;
}
const Model* StandardModel(int effect) {
  const ItemDef* def = DefAt(StandardIndex(effect));
  return def ? def->model : nullptr;
}

// The material kind under (x, y): the terrain's character map through its
// table; 0 without a terrain.
int32_t TerrainKind(int32_t x, int32_t y) {
  const TerrainState& t = terrain_State;
  if (!t.charMap) return 0;
  // The mask wraps the map, negative coordinates included: x = -0x8000 is column -1, which becomes
  // the last one. This needs kTerrainSide to be a power of two.
  const int32_t column = (x >> 16) & (kTerrainSide - 1), row = (y >> 16) & (kTerrainSide - 1);
  return t.characters[t.charMap[row * kTerrainSide + column]].kind;
}
int32_t KindUnder(int32_t x, int32_t y) { return S().materialKind ? S().materialKind(x, y) : 0; }

// The dust colour darkened by size, speckled, corrected like the terrain.
uint32_t DustColour(int32_t size) {
  // A larger size means darker dust: 192 takes the red channel from 115 to 28, and 255 takes it to
  // 0.
  const auto channel = [size](int full, int shift) { return static_cast<uint32_t>(colour_Lerp(full, 0, size)) << shift; };
  uint32_t c = channel(115, 16) | channel(88, 8) | channel(57, 0) | 1u;
  // The speckle adds at most 15 to a channel and the largest base is 115, so nothing carries into
  // the neighbouring channel.
  c += (static_cast<uint32_t>(math_Random()) * 17u) & 0x0F0F0Fu;
  if (S().correctColour) S().correctColour(&c);
  return c;
}

// 16.16 whole-unit binary angles of tenths of degrees.
uint32_t Tenths(int32_t tenths) { return static_cast<uint32_t>((int64_t{tenths} << 32) / 3600); }

// The speed argument of a fragment: a random with bit 8 set, times `factor`.
int32_t FragmentSpeed(int32_t factor) { return (math_Random() | 0x100) * factor; }

// Effect, blast, sound and the wide alert every explosion shares.
void Bang(int32_t kind, DCB* source, int32_t x, int32_t y, int32_t z, bool sound) {
  world_QueueBlast(kind, x, y, z, source);
  if (sound) SoundAt(kSoundExplosion, x, y, z);
  dcb_AddEventBox(x, y, z, kExplosionBox, 0, 0);
}

// The distance of two points (16.16, to 1/256 unit), at most 256 units: a
// part's debris is thrown over no more.
constexpr int64_t kFarthest = int64_t{256} << 16;
int64_t Distance(const Vec3& a, const Vec3& b) {
  const int64_t dx = std::min<int64_t>(std::llabs(int64_t{a.x} - b.x), kFarthest) >> 8;
  const int64_t dy = std::min<int64_t>(std::llabs(int64_t{a.y} - b.y), kFarthest) >> 8;
  const int64_t dz = std::min<int64_t>(std::llabs(int64_t{a.z} - b.z), kFarthest) >> 8;
  return std::min(math_Sqrt64(dx * dx + dy * dy + dz * dz) << 8, kFarthest);
}

}  // namespace

const EffectServices& effect_DefaultServices() {
  static const EffectServices services = [] {
    EffectServices s{};
    // The height is read at each call, so a change of the terrain's water level is seen without
    // rebuilding the table.
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.materialKind = TerrainKind;
    s.correctColour = terrain_CorrectColor;
    s.playAt = sound3d_PlayAt;
    s.localPerson = player_GetLocalDcb;
    s.damageFlash = view_AddDamageFlash;
    return s;
  }();
  return services;
}

// Looks each id up once and keeps the index, so the item definitions must be loaded before it
// runs. A type that is not found gets 0 and is not enabled.
void effects_InitStandardTypes() {
  effect_StandardTypes[0] = 0;
  for (int i = 1; i < kStandardTypeCount; ++i) {
    effect_StandardTypes[i] = itemdef_FindById(kStandardIds[i]);
    if (effect_StandardTypes[i]) dcb_EnableItemType(effect_StandardTypes[i]);
  }
  for (size_t i = 0; i < std::size(kExtraIds); ++i) {
    const int32_t index = itemdef_FindById(kExtraIds[i]);
    if (i < kExtraNamed) g_extra[i] = index;
    if (index) dcb_EnableItemType(index);
  }
}

int effect_StandardCount() { return kStandardTypeCount; }

void effect_ClearEventBoxes() { world_EventBoxes.count = 0; }

void dcb_AddEventBox(int32_t x, int32_t y, int32_t z, int32_t halfSize, int32_t team, int32_t flags) {
  EventBoxList& list = world_EventBoxes;
  // Clients record nothing. On the host a full list drops new boxes and keeps the old ones until
  // it is cleared.
  if (!game_Setup.isHost || list.count >= kEventBoxMax) return;
  const int64_t h = halfSize;
  list.boxes[list.count++] = EventBox{flags,           team,           Clamp32(x - h), Clamp32(x + h),
                                      Clamp32(y - h), Clamp32(y + h), Clamp32(z - h), Clamp32(z + h)};
}

DCB* dcb_SpawnEffect(int effect, int32_t x, int32_t y, int32_t z) {
  DCB d = Prepared(StandardIndex(effect), x, y, z);
  if (!d.itemIndex) return nullptr;
  d.heading = static_cast<uint32_t>(math_Random()) << 16;
  d.scale = math_Random() + 0x8000;
  d.life = d.itemDef->effectLife;
  return Temporary(d);
}

void dcb_Explode(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading, int count) {
  // The fixed seed makes the scatter repeat from blast to blast. It is set before the effect is
  // spawned because dcb_SpawnEffect itself draws twice; another order would change the fragments'
  // directions and speeds.
  math_SetSeed(kExplosionSeed);
  dcb_SpawnEffect(kEffectFragBlast, x, y, z);
  Bang(1, source, x, y, z, true);
  if (count < 2) return;
  // Two rounds of count / 2, so a count of 5 gives 4 fragments. The first round draws pitches over
  // half a turn, the second over a whole one.
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < count / 2; ++i) {
      Shot s{x, y, z, 0, 0};
      s.heading = heading + (static_cast<uint32_t>(math_Random()) << 16);
      s.pitch = static_cast<uint32_t>(math_Random()) << (half ? 16 : 15);
      round_AddFragment(s, source, FragmentSpeed(20));
    }
}

void dcb_ExplodeDirectional(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading) {
  // Nothing is reseeded here, so the fragment speeds follow the generator's running state and can
  // differ from blast to blast.
  dcb_SpawnEffect(kEffectFragBlast, x, y, z);
  Bang(1, source, x, y, z, true);
  static constexpr int32_t kPitchTenths[] = {-20, 30, 80, 130};
  const int32_t start = Clamp32(int64_t{z} + 0x3333);
  for (int i = 0; i < 40; ++i) {
    // Column i leaves at heading - 30 + 1.8 * i degrees, so the fan runs from -30 to +40.2; with
    // four pitches to a column it makes 160 fragments.
    const uint32_t h = heading - Tenths(300) + Tenths(18 * i);
    for (int32_t pitch : kPitchTenths)
      round_AddFragment(Shot{x, y, start, h, Tenths(pitch)}, source, FragmentSpeed(60));
  }
}

void dcb_ExplodeLarge(DCB* source, int32_t x, int32_t y, int32_t z, int count) {
  math_SetSeed(kExplosionSeed);
  dcb_SpawnEffect(kEffectLargeBlast, x, y, z);
  Bang(5, source, x, y, z, true);
  for (int i = 0; i < count; ++i) {
    Shot s{x, y, z, 0, 0};
    s.heading = static_cast<uint32_t>(math_Random()) << 16;
    // The shift of 14 keeps the pitch within a quarter turn, where dcb_Explode spreads it over
    // half or a whole one.
    s.pitch = static_cast<uint32_t>(math_Random()) << 14;
    round_AddFragment(s, source, FragmentSpeed(30));
  }
}

void dcb_ObjectBlast(DCB* source, int32_t x, int32_t y, int32_t z, int32_t, int32_t scale) {
  math_SetSeed(kExplosionSeed);
  DCB* smoke = dcb_SpawnEffect(kEffectFragBlast, x, y, z);
  // This replaces the random scale dcb_SpawnEffect chose. Bang is told to play no sound, because
  // gnrc_Destroy plays the object's own.
  if (smoke) smoke->scale = scale;
  Bang(1, source, x, y, z, false);
}

void dcb_BreakPart(DCB* object, int32_t part, const Vec3& velocity, int32_t px, int32_t py, int32_t pz) {
  // Part 0 cannot break off, and a part of 32 or more would not fit the bit mask. partsGone is
  // read but not set here, so a part marked gone before the call throws no debris.
  if (!object || part <= 0 || part >= 32 || (object->partsGone & (1u << part)) || !object->itemDef) return;
  const Mesh* mesh = object->model ? object->model->levels[0] : nullptr;
  if (!mesh || part >= mesh->PartCount()) return;
  const MeshPart& p = mesh->parts[static_cast<size_t>(part)];
  int64_t size[3];
  for (int axis = 0; axis < 3; ++axis)
    size[axis] = std::clamp<int64_t>(int64_t{p.bounds[axis * 2 + 1]} - p.bounds[axis * 2], 0, kFarthest);
  int64_t sorted[3] = {size[0], size[1], size[2]};
  std::sort(sorted, sorted + 3);
  // Twenty pieces per square unit of the two longest sides: a part 2 by 1 units gives 40, and from
  // 5 square units up the cap of 100 holds.
  const int64_t pieces = std::min<int64_t>(((sorted[1] * sorted[2]) >> 16) * 20 >> 16, kMaxPieces);
  Mat34 placed;
  mat_FromPlacement(placed, Placement{object->x, object->y, object->z, object->heading, object->pitch, object->roll});
  const Vec3 at{px, py, pz};
  int64_t reach = 0;
  // The bits of `corner` pick the low or high bound on x, y and z; 5 means high x, low y, high z.
  // The corner farthest from the hit gives `reach`.
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 c{p.bounds[corner & 1], p.bounds[2 + ((corner >> 1) & 1)], p.bounds[4 + ((corner >> 2) & 1)]}, w;
    mat_TransformPoint(placed, c, &w);
    reach = std::max(reach, Distance(w, at));
  }
  if (reach <= 0) reach = 1;
  for (int64_t i = 0; i < pieces; ++i) {
    Vec3 inside, w;
    int32_t* axes[3] = {&inside.x, &inside.y, &inside.z};
    for (int axis = 0; axis < 3; ++axis)
      *axes[axis] = Clamp32(p.bounds[axis * 2] + ((size[axis] * math_Random()) >> 16));
    mat_TransformPoint(placed, inside, &w);
    const int64_t d = std::min(Distance(w, at), reach);
    const int32_t index = g_extra[kDebrisPiece1 + ((math_Random() * 3) >> 16)];
    DCB piece = Prepared(index, w.x, w.y, w.z);
    // `share` is the square of d / reach in 16.16, so speed falls off with distance: beside the
    // hit a piece takes about 0.18 of the velocity, at half the reach 0.14, at full reach none.
    // The inner max keeps a tiny reach from dividing by zero.
    const int64_t share = std::min<int64_t>(d * d / std::max<int64_t>((reach * reach) >> 16, 1), kOne);
    const int64_t factor = 0x2F00 * (kOne - share) >> 16;
    const auto thrown = [factor](int32_t v) {
      return Clamp32(((int64_t{v} * factor >> 16) * (0xF000 + (math_Random() & 0x1FFF))) >> 16);
    };
    piece.vx = thrown(velocity.x);
    piece.vy = thrown(velocity.y);
    piece.vz = thrown(velocity.z);
    piece.heading = static_cast<uint32_t>(math_Random()) << 16;
    // Pieces grow from half size at the hit to one and a half at the farthest point.
    piece.scale = Clamp32((d << 16) / reach + 0x8000);
    piece.life = 360;
    Temporary(piece);
  }
  SoundAt(kSoundBreak, px, py, pz);
}

void dcb_Footstep(DCB* person, int flag) {
  if (!person) return;
  const int32_t water = Water();
  const int32_t team = person->team;
  // Feet up to 0.8 unit above the surface still splash. The effect and sound are placed at water
  // level, while the event box stays at the person's own height.
  if (water != 0 && int64_t{person->z} < int64_t{water} + 0xCCCC) {
    dcb_SpawnEffect(kEffectSplashStep, person->x, person->y, water);
    SoundAt(flag ? 136 : 137, person->x, person->y, water);
    dcb_AddEventBox(person->x, person->y, person->z, 10 * kOne, team, 0);
    return;
  }
  const int32_t kind = KindUnder(person->x, person->y);
  if (kind < 1 || kind > 11) return;
  int32_t first;
  switch (kind) {
    case 2: first = 139; break;
    case 3: case 10: first = 134; break;
    case 7: first = 136; break;
    default: first = 130; break;
  }
  SoundAt(flag ? first : first + 1, person->x, person->y, person->z);
  dcb_AddEventBox(person->x, person->y, person->z, (kind == 5 ? 2 : 5) * kOne, team, 0);
}

void terrain_ImpactEffect(int32_t x, int32_t y, int32_t z) {
  struct Impact {
    int32_t dust, box, sound;
  };
  // By material kind 1..11; a dust of 0 marks a kind that does nothing.
  static constexpr Impact kImpacts[12] = {{0, 0, 0},  {5, 5, 60},  {7, 2, 64},  {9, 2, 58},  {13, 10, 61}, {8, 5, 58},
                                          {6, 10, 60}, {5, 10, 60}, {11, 10, 55}, {5, 5, 60}, {9, 5, 58},  {5, 2, 60}};
  const int32_t kind = KindUnder(x, y);
  if (kind < 1 || kind > 11 || kImpacts[kind].dust == 0) return;
  // Kind 3, for instance, plays sound 58, adds an event box reaching 2 units each way and spawns
  // effect 9.
  const Impact& i = kImpacts[kind];
  SoundAt(i.sound, x, y, z);
  dcb_AddEventBox(x, y, z, i.box * kOne, 0, 0);
  dcb_SpawnEffect(i.dust, x, y, z);
}

void dcb_DropCanopy(DCB* person) {
  if (!person) return;
  // A person without an item type counts as having the attribute. dcb_CanopyModel applies the same
  // rule, and the two must agree or the dropped canopy would differ from the model it returns.
  const bool pfoil = !person->itemDef || (person->itemDef->attribBits & kAttribPFoil);
  DCB d = Prepared(StandardIndex(pfoil ? kEffectCanopyPFoil : kEffectCanopy), person->x, person->y, person->z);
  d.heading = person->heading, d.pitch = person->pitch, d.roll = person->roll;
  d.scale = kOne;
  d.life = 1800;
  Temporary(d);
}

Model* dcb_CanopyModel(const DCB* dcb) {
  const bool pfoil = !dcb || !dcb->itemDef || (dcb->itemDef->attribBits & kAttribPFoil);
  return const_cast<Model*>(StandardModel(pfoil ? kEffectCanopyPFoil : kEffectCanopy));
}

const Model* dcb_DrawModel(const DCB* dcb) {
  if (!dcb) return nullptr;
  const int outfit = dcb->ai ? dcb->ai->loadout[2] : 0;
  const int first = outfit == 32 ? kEffectCamouflage : outfit == 33 ? kEffectDiving : 0;
  if (!first) return dcb->model;
  // The alternate person model wears the second of the pair.
  const Model* m = StandardModel((dcb->flags & 0x4000000) ? first : first + 1);
  return m ? m : dcb->model;
}

DCB* dcb_SpawnDustPuff(int32_t x, int32_t y, int32_t z, int32_t size) {
  if (UnderWater(z)) return nullptr;
  DCB d = Prepared(g_extra[kDust], x, y, z);
  if (!d.itemIndex) return nullptr;
  d.vx = 1;
  d.roll = static_cast<uint32_t>(math_Random()) << 16;
  d.scale = (math_Random() + 0x20000) >> 4;
  d.life = d.itemDef->effectLife * 4;
  // Life starts at 400 and loses 1.125 a step, so it runs out at the 356th step, while the scale
  // may grow to 2.0.
  d.aux[1] = 400 * kOne, d.aux[2] = -0x12000, d.aux[3] = 6, d.aux[4] = 2 * kOne;
  d.colour = DustColour(size);
  return Temporary(d);
}

DCB* dcb_SpawnDebris(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t shade) {
  if (UnderWater(z)) return nullptr;
  // Kinds outside 0..2 are pulled in to the nearest; 1 and 2 both give the chunk type.
  kind = std::clamp(kind, 0, 2);
  DCB d = Prepared(g_extra[kind == 0 ? kDust : kDebrisChunk], x, y, z);
  if (!d.itemIndex) return nullptr;
  int32_t sine, cosine;
  math_SinCos(static_cast<uint32_t>(math_Random()) << 16, &sine, &cosine);
  const int32_t speed = 768 + (math_Random() & 0x1FF);
  d.vx = fx_Mul(cosine, speed);
  d.vy = fx_Mul(sine, speed);
  d.roll = static_cast<uint32_t>(math_Random());
  d.scale = (math_Random() + 0x10000) >> 3;
  d.life = d.itemDef->effectLife * 6;
  d.aux[0] = (math_Random() & 0x10) ? 0x2000000 : -0x2000000;
  d.aux[1] = 400 * kOne, d.aux[2] = -0x18000, d.aux[3] = 5, d.aux[4] = 3 * kOne;
  d.colour = DustColour(shade);
  return Temporary(d);
}

DCB* dcb_SpawnDebrisToward(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t shade, int32_t dx, int32_t dy) {
  DCB* d = dcb_SpawnDebris(x, y, z, kind, shade);
  if (!d) return nullptr;
  // The direction is scaled to a speed of about 16 whatever its length: (3, 4) gives 9 and 12. The
  // + 1 prevents a division by zero, so (0, 0) leaves the debris without sideways speed.
  const int64_t l = math_Sqrt64(int64_t{dx} * dx + int64_t{dy} * dy) * 256 + 1;
  d->vx = Clamp32((int64_t{dx} * 65536 / l) >> 4);
  d->vy = Clamp32((int64_t{dy} * 65536 / l) >> 4);
  return d;
}

DCB* dcb_PlaceRemains(DCB* owner, int32_t x, int32_t y, int32_t z) {
  // Remains go to the item table, not the temporary ring, and keep their owner in `attacker`.
  // Prepared sets neither husk nor hit points, so they are filled in here.
  DCB d = Prepared(g_extra[kRemains], x, y, z);
  if (!d.itemIndex) return nullptr;
  d.huskModel = d.itemDef->huskModel;
  d.hitPoints = static_cast<int16_t>(d.itemDef->hitPoints[0]);
  d.attacker = owner;
  return dcb_Place(d, 0);
}

int colour_Lerp(int a, int b, int t) {
  if (t < 0) return a;
  // The shift rounds down and t stops at 255, so a rising channel ends short of b: 0 toward 115
  // ends at 114, while 115 toward 0 does reach 0.
  return a + (((b - a) * std::min(t, 255)) >> 8);
}

}  // namespace ks2
