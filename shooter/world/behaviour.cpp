// The class tables, their lookups, the start-up and model bindings and the
// helpers every AI handler shares.
#include "shooter/world/behaviour.h"

#include <cstring>
#include <strings.h>

#include "shooter/net/server.h"
#include "shooter/world/destructible.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/world.h"

namespace ks2 {

// Resolves a behaviour or graphic class to its routines by scanning constant tables, and gives AI
// handlers a common way to open a think, wait and end a destruction. Lookups that match nothing
// fall back to row 0 of their table, so callers get a callable routine instead of a null pointer.
// On a host, a dying object passes through ai_Begin as kMarked, then kDestroy, and after ai_Settle
// as kDone; the object's flags carry that progress between calls. HitPart is shared state that
// ai_Settle reads when it tells the clients.
int32_t HitPart = 0;
int32_t HitDamage = 0;

// Puts the object to sleep for 16,777,216 ticks, whereas ai_DoNothing leaves the think delay as it
// was.
void ai_null(DCB* object, int32_t) {
  if (object) object->thinkDelay = 1 << 24;
}
void ai_DoNothing(DCB*, int32_t) {}
void move_DoNothing(DCB*) {}
void draw_DoNothing(const Mesh*, int32_t, DCB*, int32_t) {}
// With a null result, PartsOf in blast.cpp places every part by the object's own position and
// angles.
const PartTransform* parts_ReturnZero(const Mesh*, DCB*, int32_t) { return nullptr; }

namespace {

// The array reference accepts only four-character literals. The rest of the eight-byte tag is
// zero-filled, which gives strcasecmp its terminator.
template <typename Routine>
constexpr BehaviourRow<Routine> Row(const char (&tag)[5], Routine routine) {
  return {{tag[0], tag[1], tag[2], tag[3]}, ClassCode(tag), routine};
}
constexpr GraphicRow Graphic(const char (&tag)[5], DrawRoutine draw, PartsRoutine parts) {
  return {{tag[0], tag[1], tag[2], tag[3]}, ClassCode(tag), draw, parts};
}

// Row 0 must stay "null", because FindByTag returns it when nothing matches. "org0" has its own
// row, so it gets ai_DoNothing and not the long sleep of ai_null.
const BehaviourRow<AiHandler> kAiTable[] = {
    Row("null", ai_null), Row("bld2", ai_bld2), Row("boat", ai_boat), Row("loco", ai_loco),
    Row("org0", ai_DoNothing), Row("org1", ai_org1), Row("plyr", ai_plyr), Row("brrl", ai_brrl),
    Row("clay", ai_clay), Row("cly2", ai_cly2), Row("schg", ai_schg), Row("dec0", ai_dec0),
    Row("ibom", ai_ibom), Row("sgen", ai_sgen), Row("smok", ai_smok), Row("snd0", ai_snd0),
    Row("snd1", ai_snd1), Row("snd2", ai_snd2), Row("snd3", ai_snd3), Row("slgt", ai_slgt),
    Row("tree", ai_tree), Row("veh0", ai_veh0), Row("helo", ai_helo), Row("spar", ai_spar),
    Row("sgul", ai_sgul), Row("btre", ai_btre), Row("prnh", ai_prnh), Row("vult", ai_vult),
    Row("mine", ai_mine), Row("gnrc", ai_gnrc), Row("gnrl", ai_gnrl), Row("cact", ai_cact),
    Row("lamp", ai_lamp), Row("palm", ai_palm), Row("oakt", ai_oakt), Row("wdsm", ai_wdsm),
    Row("wdmd", ai_wdmd), Row("wdlg", ai_wdlg), Row("bldg", ai_bldg), Row("peng", ai_peng),
    Row("vtrg", ai_vtrg),
};
static_assert(std::size(kAiTable) == 41);

const BehaviourRow<MoveHandler> kMoveTable[] = {
    Row("null", move_DoNothing), Row("boat", move_boat), Row("herc", move_herc), Row("carg", move_carg),
    Row("loco", move_loco),      Row("smok", move_smok), Row("smk2", move_smk2), Row("slgt", move_slgt),
    Row("veh0", move_veh0),      Row("helo", move_helo), Row("spar", move_spar), Row("sgul", move_sgul),
    Row("prnh", move_prnh),      Row("para", move_para), Row("vult", move_vult), Row("gdeb", move_gdeb),
    Row("lamp", move_lamp),      Row("psec", move_psec), Row("peng", move_peng), Row("shck", move_shck),
};
static_assert(std::size(kMoveTable) == 20);

// Classes may share a parts routine while drawing differently, as helo, hind and ka29 do. Row 0 is
// again the fallback.
const GraphicRow kGraphicTable[] = {
    Graphic("null", draw_DoNothing, parts_ReturnZero), Graphic("brdm", draw_brdm, parts_rigid),
    Graphic("bird", draw_bird, parts_rigid),           Graphic("bldg", draw_bldg, parts_bldg),
    Graphic("bld2", draw_bld2, parts_bldg),            Graphic("bmb0", draw_bmb0, parts_rigid),
    Graphic("efct", draw_efct, parts_ReturnZero),      Graphic("ef3d", draw_ef3d, parts_ReturnZero),
    Graphic("face", draw_face, parts_face),            Graphic("fish", draw_fish, parts_fish),
    Graphic("gnrc", draw_gnrc, parts_rigid),           Graphic("helo", draw_helo, parts_helo),
    Graphic("hind", draw_hind, parts_helo),            Graphic("ka29", draw_ka29, parts_helo),
    Graphic("lamp", draw_lamp, parts_lamp),            Graphic("org0", draw_org0, parts_org0),
    Graphic("palm", draw_palm, parts_palm),            Graphic("peng", draw_peng, parts_peng),
    Graphic("pung", draw_pung, parts_rigid),           Graphic("pwp0", draw_pwp0, parts_ReturnZero),
    Graphic("shrk", draw_shrk, parts_ReturnZero),      Graphic("tank", draw_tank, parts_rigid),
    Graphic("tire", draw_tire, parts_tire),            Graphic("tree", draw_tree, parts_tree),
};
static_assert(std::size(kGraphicTable) == 24);

// Tags are compared whole, ignoring case: "ORG1" is org1, "org" is nothing.
template <typename Routine>
Routine FindByTag(std::span<const BehaviourRow<Routine>> table, const char* name) {
  if (name)
    for (const auto& row : table)
      if (strcasecmp(row.tag, name) == 0) return row.routine;
  return table[0].routine;
}

// Compares whole codes, so unlike the tag lookup it is case-sensitive: "BOAT" and "boat" would be
// different numbers.
const GraphicRow& GraphicByCode(uint32_t code) {
  for (const GraphicRow& row : kGraphicTable)
    if (row.code == code) return row;
  return kGraphicTable[0];
}

}  // namespace

std::span<const BehaviourRow<AiHandler>> ai_FunctionTable() { return kAiTable; }
std::span<const BehaviourRow<MoveHandler>> move_FunctionTable() { return kMoveTable; }
std::span<const GraphicRow> draw_GraphicTable() { return kGraphicTable; }

AiHandler FindAiFunction(const char* name) { return FindByTag(ai_FunctionTable(), name); }
MoveHandler FindMoveFunction(const char* name) { return FindByTag(move_FunctionTable(), name); }
DrawRoutine FindGraphicDraw(uint32_t code) { return GraphicByCode(code).draw; }
PartsRoutine FindGraphicParts(uint32_t code) { return GraphicByCode(code).parts; }

void model_BindGraphics(const uint32_t levelCodes[4], DrawRoutine draw[4], PartsRoutine* parts) {
  for (int level = 0; level < 4; ++level) draw[level] = FindGraphicDraw(levelCodes[level]);
  *parts = FindGraphicParts(levelCodes[0]);
}

// Timers are credited with the whole delay in advance. With 30 ticks and the target in sight, a
// seenTime of 10 becomes 40 and unseenTime drops to 0.
void ai_Wait(DCB* object, int32_t ticks) {
  object->thinkDelay = ticks;
  object->flags |= kDcbChanged;
  AiState* ai = object->ai;
  // Objects without an AI state still get their delay and network mark, which are set above.
  if (!ai) return;
  ai->modeTime += ticks;
  ai->searchTime += ticks;
  ai->phraseTime += ticks;
  ai->sightTime += ticks;
  if (ai->flags & kAiTargetInSight) {
    ai->seenTime += ticks;
    ai->unseenTime = 0;
  } else {
    ai->seenTime = 0;
    ai->unseenTime += ticks;
  }
}

// The event matters only on a client; a host decides from flags and hit points.
AiTurn ai_Begin(DCB* object, int32_t event, int32_t markedDelay) {
  // Tested first, so a client never marks an object destroyed here from its own hit points.
  if (!game_Setup.isHost) {
    if (event == kAiDestroyed) return AiTurn::kClientDestroy;
    object->thinkDelay = 1024;
    return AiTurn::kClientIdle;
  }
  // Must come before the destroyed test: ai_Settle sets both flags, and in the other order a
  // settled object would run its destruction at every think.
  if (object->flags & kDcbSettled) {
    object->thinkDelay = 1024;
    return AiTurn::kDone;
  }
  if (object->flags & kDcbDestroyed) return AiTurn::kDestroy;
  // Hit points may be below zero: 5 less a stun's 8 leaves -3. This call returns kMarked, and the
  // next finds the destroyed flag and returns kDestroy.
  if (object->hitPoints <= 0) {
    object->flags |= kDcbDestroyed | kDcbChanged;
    object->thinkDelay = markedDelay;
    return AiTurn::kMarked;
  }
  return AiTurn::kLive;
}

void ai_Settle(DCB* object, int32_t thinkDelay) {
  object->flags |= kDcbDestroyed | kDcbSettled | kDcbChanged;
  object->thinkDelay = thinkDelay;
  // HitPart must still hold this object's hit, since it is one global for all objects.
  if (game_Setup.isHost) server_SendObjectDestroyed(object, HitPart);
}

// Unlike ai_Wait, this neither advances the AI timers nor marks the object as changed.
void ai_Sleep(DCB* object) { object->thinkDelay = 1920; }

}  // namespace ks2
