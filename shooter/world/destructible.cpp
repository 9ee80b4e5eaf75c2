// Explosives, breakables, generic exploding objects, and the decorations
// and emitters that sound at intervals.
#include "shooter/world/destructible.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "shooter/net/rules.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/render/model.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/destructible_shared.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/soldier.h"
#include "shooter/world/world.h"

namespace ks2 {

// The function static is built at the first call, so the table is complete even when another
// file's initialiser asks for it before this file's globals are set up.
const DestructibleServices& destructible_DefaultServices() {
  static const DestructibleServices services = [] {
    DestructibleServices s{};
    s.playNow = sound3d_PlayNow;
    s.playAt = sound3d_PlayAt;
    s.groundHeight = terrain_GetHeight;
    s.explode = server_Explode;
    s.explodeDirectional = server_ExplodeDirectional;
    s.explodeLarge = server_ExplodeLarge;
    s.spawnItem4046 = server_SpawnItem4046;
    s.removeObject = server_RemoveObject;
    s.sendDestroyed = server_SendObjectDestroyed;
    s.objectiveDestroyed = server_OnObjectiveDestroyed;
    s.damageInBox = dcb_DamageInBox;
    s.tripped = ai_Tripped;
    return s;
  }();
  return services;
}
// This is a changeable copy: replacing entries here leaves the defaults intact, so they can be
// copied back.
DestructibleServices destructible_Services = destructible_DefaultServices();

namespace furniture {

const DestructibleServices& S() { return destructible_Services; }

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Scales a 16-bit draw by n: a draw of 0x8000 with n = 5 gives 2. For n of 0 or less it returns 0
// without drawing, so the generator's sequence does not advance.
int32_t RandomBelow(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>((int64_t{math_Random()} * n) >> 16); }
// One draw has 65536 values, so a wider range is hit in steps: Spread(2 * kUnit) lands about 4
// apart. `half` must stay below 2^30 for the sum to fit.
int32_t Spread(int32_t half) { return RandomBelow(2 * half + 1) - half; }
int32_t Between(int32_t low, int32_t high) { return low + RandomBelow(high - low + 1); }
uint32_t RandomHeading() { return static_cast<uint32_t>(math_Random()) << 16; }

int32_t ItemSound(const DCB* object) { return object && object->itemDef ? object->itemDef->soundSet : 0; }
void PlayNow(int32_t id, int32_t x, int32_t y, int32_t z) {
  if (id && S().playNow) S().playNow(id, x, y, z);
}
void SoundAbove(const DCB* object) {
  PlayNow(ItemSound(object), object->x, object->y, Clamp32(int64_t{object->z} + 4 * kUnit));
}
int32_t RepeatDelay() { return (5 + RandomBelow(4)) * 64; }
int32_t Ground(int32_t x, int32_t y) { return S().groundHeight ? S().groundHeight(x, y) : 0; }

// Index 0 is the missing type, and the blank DCB returned for it makes Put do nothing; code that
// reads itemDef must test itemIndex first. Speeds and life stay zero for the caller to fill in
// before Put.
DCB Piece(int32_t id, int32_t x, int32_t y, int32_t z) {
  DCB d{};
  const int32_t index = itemdef_FindById(id);
  if (!index) return d;
  ItemDef* def = &itemdef_Table()[index];
  d.itemIndex = index;
  d.itemDef = def;
  d.model = def->model;
  d.huskModel = def->huskModel;
  d.moveHandler = def->moveHandler;
  d.aiHandler = def->aiHandler;
  d.x = x, d.y = y, d.z = z;
  d.heading = RandomHeading();
  d.scale = 2 * kUnit + (math_Random() >> 1);
  return d;
}
DCB* Put(const DCB& piece, bool ring) { return piece.itemIndex ? dcb_Place(piece, ring ? 1 : 0) : nullptr; }

int32_t HalfSize(const DCB* object) { return object && object->model ? object->model->header.halfSize : 0; }
int32_t ModelHeight(const DCB* object) { return object && object->model ? object->model->header.height : 0; }

}  // namespace furniture

using namespace furniture;

namespace {

constexpr int32_t kNeverAgain = 1 << 24;

// Hit points gone on the host: the shared skeleton marks the object
// destroyed; an exploding class goes off at once.
void Explode(DCB* o, DCB* source) { S().explode(source, o->x, o->y, o->z, 0, o->heading); }

// The charges (clay, cly2, schg): they go off the moment their hit points
// are gone and are removed at the next think; clients only wait.
void ChargeThink(DCB* o, int32_t event, int32_t liveDelay, bool large) {
  // The blast belongs to the kMarked turn and the removal to kDestroy, so the object still exists
  // while its explosion is started. The delay is written before removeObject, after which the
  // object is not touched.
  switch (ai_Begin(o, event, 2)) {
    case AiTurn::kMarked:
      if (large)
        S().explodeLarge(o->attacker, o->x, o->y, o->z);
      else
        S().explodeDirectional(o->attacker, o->x, o->y, o->z, o->heading);
      return;
    case AiTurn::kDestroy:
      o->thinkDelay = 1024;
      S().removeObject(o);
      return;
    case AiTurn::kClientDestroy:
      o->thinkDelay = 1024;
      return;
    case AiTurn::kLive:
      o->thinkDelay = liveDelay;
      return;
    default:
      return;
  }
}

// The breakables that leave pieces: the piece maker runs at once on the
// host and again on every client told by event 4.
void BreakableThink(DCB* o, int32_t event, void (*maker)(DCB*), bool sounds) {
  // Host and client each make the pieces in the turn that first reports the destruction and settle
  // at once, so kDestroy has nothing left to build and just waits.
  switch (ai_Begin(o, event, 1024)) {
    case AiTurn::kClientDestroy:
    case AiTurn::kMarked:
      maker(o);
      ai_Settle(o, 1024);
      return;
    case AiTurn::kDestroy:
      o->thinkDelay = 1024;
      return;
    case AiTurn::kLive:
      // A silent object goes to sleep. A sounding one must keep thinking to repeat its sound, and
      // an event other than a think leaves its delay as it is.
      if (!sounds) {
        ai_Sleep(o);
      } else if (event == kAiThink) {
        SoundAbove(o);
        o->thinkDelay = RepeatDelay();
      }
      return;
    default:
      return;
  }
}

// The destructibles whose destruction runs at the think after their hit
// points are gone (gnrl, smok, gnrc): host and client run `destroy` alike.
void SettlingThink(DCB* o, int32_t event, void (*destroy)(DCB*), bool objective) {
  // On the host kMarked at most reports the objective, and `destroy` follows at kDestroy; a client
  // runs it in its single kClientDestroy turn. `destroy` may be null, as it is for gnrl.
  switch (ai_Begin(o, event, 32)) {
    case AiTurn::kClientDestroy:
      if (destroy) destroy(o);
      ai_Settle(o, 1024);
      return;
    case AiTurn::kMarked:
      if (objective && S().objectiveDestroyed) S().objectiveDestroyed(o->attacker, o);
      return;
    case AiTurn::kDestroy:
      if (destroy) destroy(o);
      ai_Settle(o, 32);
      return;
    case AiTurn::kLive:
      ai_Sleep(o);
      return;
    default:
      return;
  }
}

// The 192 sets the puff's shade, not its extent: dcb_SpawnDustPuff passes it to the colour, where
// about a quarter of the brightness is left.
void DustCloud(DCB* o) { dcb_SpawnDustPuff(o->x, o->y, o->z, 192); }

// The box the model fills about the object.
void DamageModelBox(const DCB* o) {
  // The origin is taken as the middle of the box, with half the height above and half below.
  // Without a model the box shrinks to a point.
  const int64_t half = HalfSize(o), up = ModelHeight(o) / 2;
  if (S().damageInBox)
    S().damageInBox(Clamp32(o->x - half), Clamp32(o->y - half), Clamp32(o->z - up), Clamp32(o->x + half),
                    Clamp32(o->y + half), Clamp32(o->z + up));
}

// A sound emitter's think: its sound at the object, then the delay.
void Emit(DCB* o, int32_t delay) {
  PlayNow(ItemSound(o), o->x, o->y, o->z);
  o->thinkDelay = std::max(delay, 1);
}

}  // namespace

void ai_ibom(DCB* o, int32_t event) {
  // A spent bomb stops here before ai_Begin, on host and client alike, which is why the switch has
  // no kDestroy case.
  if (o->flags & kDcbDestroyed) {
    o->thinkDelay = kNeverAgain;
    return;
  }
  switch (ai_Begin(o, event, 32)) {
    case AiTurn::kClientDestroy:
      o->flags |= kDcbDestroyed | kDcbSettled;
      o->thinkDelay = kNeverAgain;
      return;
    case AiTurn::kMarked:
      S().explodeLarge(nullptr, o->x, o->y, o->z);
      return;
    case AiTurn::kLive:
      o->thinkDelay = 32;
      return;
    default:
      return;
  }
}

void ai_brrl(DCB* o, int32_t event) {
  // Unlike the charges, the barrel does nothing at kMarked: blast, item and removal wait for
  // kDestroy, with the removal last because the calls before it still read the object.
  switch (ai_Begin(o, event, 10)) {
    case AiTurn::kDestroy:
      S().explode(nullptr, o->x, o->y, o->z, 10, o->heading);
      S().spawnItem4046(nullptr, o->x, o->y, o->z);
      o->thinkDelay = 1024;
      S().removeObject(o);
      return;
    case AiTurn::kLive:
      ai_Sleep(o);
      return;
    default:
      return;
  }
}

void ai_clay(DCB* o, int32_t event) { ChargeThink(o, event, 1024, false); }

void ai_cly2(DCB* o, int32_t event) {
  // Someone crossing the charge's cone sets it off as a shot would.
  if (game_Setup.isHost && !(o->flags & kDcbDestroyed) && o->hitPoints > 0 && S().tripped && S().tripped(o))
    o->hitPoints = 0;
  // This runs in the same call, so hit points zeroed above count at once. The live delay of 32,
  // against 1024 for the other charges, keeps the cone check frequent.
  ChargeThink(o, event, 32, false);
}

void ai_schg(DCB* o, int32_t event) { ChargeThink(o, event, 1024, true); }

// The mine works without ai_Begin and explodes on the host only, when a damage or blast event
// finds its hit points gone. The destroyed flag is set before the explosion, so if that blast
// sends the mine an event, the test at the top turns it away.
void ai_mine(DCB* o, int32_t event) {
  o->thinkDelay = 64;
  if (!game_Setup.isHost || (o->flags & kDcbDestroyed)) return;
  if ((event == kAiDamaged || event == kAiBlast) && o->hitPoints <= 0) {
    o->flags |= kDcbDestroyed | kDcbChanged;
    Explode(o, o->attacker);
  }
}

void ai_gnrl(DCB* o, int32_t event) { SettlingThink(o, event, nullptr, true); }
void ai_smok(DCB* o, int32_t event) { SettlingThink(o, event, DustCloud, false); }
void ai_gnrc(DCB* o, int32_t event) { SettlingThink(o, event, gnrc_Destroy, false); }

void ai_cact(DCB* o, int32_t event) { BreakableThink(o, event, fx_CactusDebris, false); }
void ai_oakt(DCB* o, int32_t event) { BreakableThink(o, event, fx_OakDebris, true); }
void ai_wdsm(DCB* o, int32_t event) { BreakableThink(o, event, fx_WoodSmall, false); }
void ai_wdmd(DCB* o, int32_t event) { BreakableThink(o, event, fx_WoodMedium, false); }
void ai_wdlg(DCB* o, int32_t event) { BreakableThink(o, event, fx_WoodLarge, false); }

// Live, both keep their think delay.
void ai_bldg(DCB* o, int32_t event) {
  // The damage to what stands inside the model's box is done by the host at kMarked; clients just
  // settle.
  switch (ai_Begin(o, event, 1024)) {
    case AiTurn::kClientDestroy:
      ai_Settle(o, 1024);
      return;
    case AiTurn::kMarked:
      DamageModelBox(o);
      ai_Settle(o, 1024);
      return;
    case AiTurn::kDestroy:
      o->thinkDelay = 1024;
      return;
    default:
      return;
  }
}

void ai_vtrg(DCB* o, int32_t event) {
  switch (ai_Begin(o, event, 1024)) {
    case AiTurn::kMarked: {
      DCB* nearest = nullptr;
      // The search reaches 10 units, inclusive, and at equal distance the later decoration wins.
      int32_t best = 10 * kUnit;
      for (DCB& d : world_Used(kDecorations)) {
        if (!d.itemIndex || !d.itemDef || d.itemDef->id != 3062 || !d.model) continue;
        const int32_t far = math_Distance3(Clamp32(std::llabs(int64_t{d.x} - o->x)),
                                           Clamp32(std::llabs(int64_t{d.y} - o->y)),
                                           Clamp32(std::llabs(int64_t{d.z} - o->z)));
        if (far <= best) best = far, nearest = &d;
      }
      if (nearest) {
        // The object found is finished off by hand, with its flags set before the explosion so
        // that its own handler finds it already destroyed.
        nearest->hitPoints = 0;
        nearest->flags |= kDcbDestroyed | kDcbSettled | kDcbChanged;
        S().explode(nullptr, nearest->x, nearest->y, nearest->z, 10, nearest->heading);
      }
      // The trigger is spent even when no target was in range.
      o->flags |= kDcbDestroyed | kDcbSettled | kDcbChanged;
      return;
    }
    case AiTurn::kDestroy:
      o->thinkDelay = 1024;
      return;
    default:
      return;
  }
}

void gnrc_Destroy(DCB* o) {
  struct Blast {
    int32_t id, sound, strength;
  };
  static constexpr Blast kBlasts[] = {{1001, 309, 1}, {1002, 310, 3}, {1039, 311, 4}, {1040, 312, 1},
                                      {1048, 312, 1}, {1041, 319, 3}, {1042, 325, 3}, {1044, 326, 7},
                                      {1046, 325, 8}, {1049, 325, 8}, {3008, 316, 8}, {4015, 317, 5},
                                      {4019, 318, 4}};
  if (!o) return;
  Blast blast{0, 0, 1};  // an item of no row: the smallest blast, silent
  const int32_t id = o->itemDef ? o->itemDef->id : 0;
  for (const Blast& b : kBlasts)
    if (b.id == id) blast = b;
  PlayNow(blast.sound, o->x, o->y, o->z);
  // Strength counts quarters of the smoke's scale: 1 gives 0.25 and 8 gives 2.0. dcb_ObjectBlast
  // plays no sound, hence the PlayNow before it, and it reseeds the generator.
  dcb_ObjectBlast(nullptr, o->x, o->y, Clamp32(int64_t{o->z} + kUnit), 0, blast.strength << 14);
  S().spawnItem4046(nullptr, o->x, o->y, Clamp32(int64_t{o->z} - kUnit / 2));
}

void ai_dec0(DCB* o, int32_t event) {
  if (event != kAiThink || (o->flags & kDcbDestroyed)) return;
  SoundAbove(o);
  o->thinkDelay = RepeatDelay();
}

void ai_tree(DCB* o, int32_t event) {
  // Without this test the hit-point check below would burst the crown again at each think.
  if (o->flags & kDcbSettled) {
    o->thinkDelay = 1024;
    return;
  }
  if (o->hitPoints <= 0 || (o->flags & kDcbDestroyed) || event == kAiDestroyed) {
    // The crown bursts into dust: five clouds about the trunk.
    struct Cloud {
      int32_t dx, dy, dz, size;  // halves of a unit
    };
    // The cloud {-1, 1, 4, 96} sits half a unit toward -x and +y and 2 units up, with shade 96.
    static constexpr Cloud kClouds[] = {{0, 0, 2, 128}, {1, 0, 4, 96}, {0, 1, 6, 152}, {-1, 1, 4, 96}, {0, -1, 2, 128}};
    for (const Cloud& c : kClouds)
      dcb_SpawnDustPuff(Clamp32(o->x + int64_t{c.dx} * kUnit / 2), Clamp32(o->y + int64_t{c.dy} * kUnit / 2),
                        Clamp32(o->z + int64_t{c.dz} * kUnit / 2), c.size);
    ai_Settle(o, 1024);
    return;
  }
  if (event == kAiThink) {
    SoundAbove(o);
    o->thinkDelay = RepeatDelay();
  }
}

void ai_snd0(DCB* o, int32_t event) {
  // The draw adds 0 to 5, so the delay runs from 1280 to 1600 in steps of 64.
  if (event == kAiThink) Emit(o, (20 + math_Random() * 6 / 65536) * 64);
}
void ai_snd1(DCB* o, int32_t event) {
  if (event == kAiThink) Emit(o, (8 + RandomBelow(4)) * 64);
}
void ai_snd2(DCB* o, int32_t event) {
  if (event == kAiThink) Emit(o, (3 + RandomBelow(2)) * 64);
}

void ai_snd3(DCB* o, int32_t event) {
  const ItemDef* def = o->itemDef;
  if (event != kAiThink) return;
  if (!def) {
    o->thinkDelay = kNeverAgain;  // nothing to sound, nothing to time it by
    return;
  }
  // Two item fields serve as timing here: acceleration / 16 is the fixed part and axleDistance /
  // 1024 bounds the random one. With acceleration 1600, axleDistance 65536 and a draw of 0x8000
  // the delay is 100 + 32 = 132.
  const int64_t delay = ((int64_t{math_Random()} * def->axleDistance) >> 26) + (def->acceleration >> 4);
  Emit(o, Clamp32(delay));
}

}  // namespace ks2
