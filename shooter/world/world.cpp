// The world object tables, the AiState pool and the operations on them.
#include "shooter/world/world.h"

#include <cstdio>
#include <cstring>

#include "shooter/system/diag.h"
#include "shooter/system/texttool.h"

namespace ks2 {

WorldTables world_Tables;
AiState world_AiPool[kAiPoolSize];
WorldSetup world_Setup;
WorldServices world_Services = world_DefaultServices();

namespace {

// Grows by 11 for every object made from a mission record, so that first
// thinks spread over 60 steps. Each mission starts it again from 0: were it
// to run on from the missions played before, the same mission would wake
// its soldiers on other steps, and play out otherwise, the second time.
int32_t g_thinkCounter = 0;

inline constexpr int32_t kOne = 0x10000;

// A null text gives an empty name, and a long one is cut to 15 characters.
void CopyName(char (&name)[16], const char* text) {
  std::snprintf(name, sizeof name, "%s", text ? text : "");
}

// Null comes back for a missing table as well as a missing entry, which `CopyName` turns into an
// empty name.
const char* TableText(const TexttoolTable* table, const char* section, const char* key) {
  const TexttoolEntry* entry = table ? texttool_FindString(table, section, key) : nullptr;
  return entry ? entry->text : nullptr;
}

// Mission record placement bits to AiState flags.
uint32_t AiFlagsFromPlacement(uint32_t placement) {
  // The bits do not keep their order: 0x4 and 0x8 change places. Placement 0x104 becomes 0x8 |
  // 0x10 = 0x18. Bits 0x10 to 0x80 are absent here because `Present` uses them up.
  static constexpr struct {
    uint32_t from, to;
  } kMap[] = {{0x1, 0x1},     {0x2, 0x2},     {0x4, 0x8},     {0x8, 0x4},
              {0x100, 0x10},  {0x200, 0x20},  {0x400, 0x100}, {0x800, 0x200},
              {0x1000, 0x400}, {0x2000, 0x800}, {0x4000, 0x1000}};
  uint32_t flags = 0;
  for (auto m : kMap)
    if (placement & m.from) flags |= m.to;
  return flags;
}

bool Present(const MissionRecord& r, const ItemDef& def) {
  const WorldSetup& s = world_Setup;
  // Bit 0x10 asks for a network game with at least `fewestPlayers` slots, so it also keeps the
  // object out of single play. Bit 0x20 sets an upper limit that counts in network games alone.
  if ((r.placement & 0x10) && (!s.networkGame || s.playerSlots < r.fewestPlayers)) return false;
  if ((r.placement & 0x20) && s.networkGame && s.playerSlots > r.mostPlayers) return false;
  if ((r.placement & 0x40) && s.networkGame) return false;
  if ((r.placement & 0x80) && !s.networkGame) return false;
  if (def.attribBits & 0x4000) {
    // An item with attribute 0x4000 needs a four-team network game of type 2, 4 or 8, and its own
    // team is not looked at. Other items of teams 3 and 4 drop out unless the setup has four
    // teams.
    bool fourTeamGame = s.networkGame && (s.gameType == 2 || s.gameType == 4 || s.gameType == 8) &&
                        s.teamCount == 4;
    if (!fourTeamGame) return false;
  } else if (s.teamCount != 4 && (r.team == 3 || r.team == 4)) {
    return false;
  }
  return true;
}

// Percent to 16.16, truncated: 30 becomes 19660. A 0 in the record means "not given", so a value
// of zero percent cannot be asked for.
int32_t PercentOr(int32_t percent, int32_t fallback) {
  return percent ? static_cast<int32_t>(static_cast<int64_t>(percent) * kOne / 100) : fallback;
}

// 62 steps make a second, so the fallbacks used below are 5 seconds (310), 60 seconds (3720) and
// 300 seconds (18600).
int32_t SecondsOr(int32_t seconds, int32_t fallback) { return seconds ? seconds * 62 : fallback; }

ItemDef* DefAt(int32_t index) {
  return index >= 0 && index < itemdef_Count() ? &itemdef_Table()[index] : nullptr;
}

// Wipes the slot alone. An AiState it pointed to would stay owned in the pool, which is why
// `dcb_Remove` frees that first.
void ClearDcb(DCB* dcb) { *dcb = DCB{}; }

}  // namespace

// The number is the slot's position in the whole block, across table borders, and `dcb_FromNumber`
// turns it back. A DCB outside the block gives -1.
int32_t dcb_Number(const DCB* dcb) {
  const DCB* first = world_Tables.block;
  if (dcb < first || dcb >= first + kWorldDcbCount) return -1;
  return static_cast<int32_t>(dcb - first);
}

DCB* dcb_FromNumber(int32_t number) {
  return number >= 0 && number < kWorldDcbCount ? world_Tables.block + number : nullptr;
}

void dcb_ResetThinkCounter() { g_thinkCounter = 0; }

void world_Reset() {
  int32_t counts[kTableCount];
  // The used counts and the ring position of the temporary table outlast the wipe. Counted slots
  // may therefore be empty, and loops over them have to test `itemIndex`.
  std::memcpy(counts, world_Tables.count, sizeof counts);
  int32_t write = world_Tables.tempWrite;
  for (DCB& dcb : world_Tables.block) dcb = DCB{};
  std::memcpy(world_Tables.count, counts, sizeof counts);
  world_Tables.tempWrite = write;
  // Cleared together with the slots: the two point at each other, and a record left with its owner
  // would stay taken.
  for (AiState& ai : world_AiPool) ai = AiState{};
  dcb_ResetThinkCounter();
  if (world_Services.missionReset) world_Services.missionReset();
  if (world_Services.scriptReset) world_Services.scriptReset();
}

// A record is free while its owner is null, so the owner passed in must not be null or the record
// would be handed out twice. The caller stores the result in the owner's `ai`; a full pool gives
// null.
AiState* ai_Alloc(DCB* owner) {
  for (AiState& ai : world_AiPool) {
    if (ai.owner == nullptr) {
      ai = AiState{};
      ai.owner = owner;
      return &ai;
    }
  }
  return nullptr;
}

// Fills a slot from a mission record. The slot is cleared before the checks, so an unknown item or
// a record not meant for this game leaves it empty. Model and hit points are not set here but in
// `game_EnableMissionItems`, and z is still a height above the ground until `game_SettleObjects`
// runs.
void dcb_InitFromRecord(DCB* slot, const MissionRecord& r, const TexttoolTable* weaponStrings) {
  int32_t index = itemdef_FindById(r.itemId);
  ClearDcb(slot);
  ItemDef* def = DefAt(index);
  if (!def || !Present(r, *def)) return;

  slot->x = r.x;
  slot->y = r.y;
  slot->z = r.z;
  // The record's degrees run clockwise from +y, while headings run the other way from +x with 2^32
  // as a full turn. Record heading 0 gives 90 * 65536 / 360 = 16384, shifted to 0x40000000. Record
  // heading 270 gives -32768, which the unsigned shift turns into 0x80000000.
  slot->heading = static_cast<uint32_t>((90 - r.heading) * 65536 / 360) << 16;
  slot->pitch = static_cast<uint32_t>(r.pitch * 65536 / 360) << 16;
  slot->team = r.team;
  slot->group = r.group;
  slot->serial = r.serial;
  slot->spawnNumber = r.spawnNumber;
  slot->itemIndex = index;
  slot->itemDef = def;
  slot->aiHandler = def->aiHandler;
  slot->moveHandler = def->moveHandler;
  // Successive objects get 0, 11, 22, 33, 44, 55, 6 and so on; 11 and 60 share no factor, so the
  // 60 steps are used up before one repeats. Records that were left out above do not move the
  // counter.
  slot->thinkDelay = g_thinkCounter % 60;
  g_thinkCounter = (g_thinkCounter + 11) % 60;

  char key[24];
  if (r.nameNumber != 0 && weaponStrings) {
    std::snprintf(key, sizeof key, "STRNAME%03i", r.nameNumber);
    CopyName(slot->name, TableText(weaponStrings, "PeopleNames", key));
  }

  if (def->attribBits & 0x4) {
    AiState* ai = ai_Alloc(slot);
    slot->ai = ai;
    // With the pool exhausted the object is still placed, just without a behaviour record.
    if (ai) {
      ai->flags = AiFlagsFromPlacement(r.placement);
      ai->alert = static_cast<uint8_t>(r.alert);
      ai->weapon = r.loadout;
      ai->missionOrder = r.missionOrder;
      // Stored as an inverse: 50 percent gives 131072, twice kOne, and so a wider miss where the
      // value scales an aim offset.
      ai->accuracy = r.accuracy ? static_cast<int32_t>(static_cast<int64_t>(100) * kOne / r.accuracy) : kOne;
      ai->aggression = PercentOr(r.aggression, kOne);
      // 19661 lies just above 30 percent (19660), which therefore stays as it is. 31 percent,
      // 20316, drops by 9830 to 10486, so the result stays positive.
      if ((world_Setup.missionFlags & kMissionAltPlayers) && ai->aggression >= 19661) ai->aggression -= 9830;
      ai->extraPercent = PercentOr(r.extraPercent, kOne);
      ai->nearRange = r.nearRange ? r.nearRange * kOne : 16 * kOne;
      ai->holdRange = r.holdRange ? r.holdRange * kOne : 1024 * kOne;
      // Degrees to 1/65536 turn: 90 becomes 16384, and the fallback is half a turn.
      ai->viewCone = r.viewCone ? r.viewCone * 65536 / 360 : 0x8000;
      ai->moveTime = SecondsOr(r.moveTime, 310);
      ai->holdTime = SecondsOr(r.holdTime, 310);
      ai->pause = SecondsOr(r.pause, 310);
      ai->giveUpTime = SecondsOr(r.giveUpTime, 18600);
      // Counted in 1/256 turn, so 45 degrees give 32, the same as the fallback.
      ai->detourAngle = r.detour ? r.detour * 256 / 360 : 32;
      ai->blindFireTime = SecondsOr(r.blindFireTime, 3720);
      if (r.path != 0) {
        ai->pathMode = 1;
        ai->pathIndex = r.path;
        ai->pathNode = r.node;
      }
      // `dcb_ReturnHome` goes back to this place. The height is provisional and is replaced once
      // the object is settled on the ground.
      ai->homeX = slot->x;
      ai->homeY = slot->y;
      ai->homeZ = slot->z;
      ai->homeHeading = slot->heading;
    }
  }

  // Waypoints and some markers reuse general fields: `speed` carries a radius (or a node for 6013
  // and 6088) and `animation` the waypoint number. Code that reads these fields has to know the
  // item id first.
  switch (def->id) {
    case 6005:
      slot->speed = r.radius ? r.radius * kOne : 0x8000;
      slot->animation = r.waypointNumber;
      std::snprintf(key, sizeof key, "STRWPNAME%03i", r.waypointNumber);
      CopyName(slot->name, TableText(weaponStrings, "WPNames", key));
      break;
    case 6006:
      slot->speed = r.radius ? r.radius * kOne : 0x10000;
      slot->animation = r.waypointNumber;
      break;
    case 6013:
    case 6088:
      slot->speed = r.node;
      break;
    default:
      break;
  }
  // Comes last because the icon depends on the item definition and the team set above.
  slot->mapIconKind = dcb_MapIconKind(*slot);
}

// Copies a prepared DCB into the world. An `itemIndex` of 0 is what marks a free slot, so such a
// DCB is refused. Temporary objects go into a ring; other ones must be of item type 6 and take the
// first free slot of the item table.
DCB* dcb_Place(const DCB& prepared, int temporary) {
  if (prepared.itemIndex == 0) return nullptr;
  WorldTables& w = world_Tables;
  if (temporary) {
    // A full ring starts over at slot 0 and overwrites what stands there without `dcb_Remove`, so
    // a pointer to a temporary object can come to mean another object. The used count grows up to
    // the table size and stays.
    int32_t pos = w.tempWrite;
    DCB* slot = world_Table(kTemps) + pos;
    *slot = prepared;
    w.tempWrite = (pos + 1) % kTableSize[kTemps];
    if (w.count[kTemps] < pos + 1) w.count[kTemps] = pos + 1;
    return slot;
  }
  ItemDef* def = DefAt(prepared.itemIndex);
  if (!def || def->type != 6) return nullptr;
  DCB* items = world_Table(kItems);
  for (int i = 0; i < kTableSize[kItems]; ++i) {
    DCB* slot = items + i;
    if (slot->itemIndex != 0) continue;
    *slot = prepared;
    // The copy may carry the prepared DCB's AiState pointer. Two objects must not share a record,
    // so it is dropped and a new one allocated where the item needs it.
    slot->ai = nullptr;
    slot->mapIconKind = dcb_MapIconKind(*slot);
    if (w.count[kItems] < i + 1) w.count[kItems] = i + 1;
    if (def->attribBits & 0x4) {
      slot->ai = ai_Alloc(slot);
      if (!slot->ai) return nullptr;
    }
    DCB* local = world_Services.localPlayerDcb ? world_Services.localPlayerDcb() : nullptr;
    if (local && slot->attacker == local && def->id == 4138 && world_Services.recordThrown)
      world_Services.recordThrown(slot, slot->heading, slot->pitch);
    return slot;
  }
  return nullptr;
}

// Empties a slot after undoing its links to the rest of the world. The steps before `ClearDcb`
// read the slot's item, flags, position and pointers, so the wipe has to stay last.
void dcb_Remove(DCB* dcb) {
  if (!dcb) return;
  if (dcb->itemDef && dcb->itemDef->type == 3) {
    if (dcb->carried) dcb_DropCarried(dcb);
    if (world_Services.animatorClear) world_Services.animatorClear(dcb);
  }
  if ((dcb->flags & kDcbPlayer) && world_Services.clearPlayerLink) world_Services.clearPlayerLink(dcb->playerSlot);
  // Resetting the record also clears its owner, which gives it back to the pool.
  if (dcb->ai) *dcb->ai = AiState{};
  if (world_Services.ambientDetach) world_Services.ambientDetach(dcb);
  if (world_Services.thrownLink && world_Services.thrownLink() == dcb && world_Services.clearThrownLink)
    world_Services.clearThrownLink();
  ClearDcb(dcb);
}

int32_t dcb_MapIconKind(const DCB& d) {
  if (!d.itemDef) return 0;
  // The id goes before the type, so flag items and team bases keep their own icons whatever type
  // they have. Among people, team 1 alone has an icon.
  switch (d.itemDef->id) {
    case 4035: case 4036: case 4128: return 8;           // flag items
    case 4043: case 4044: case 4136: case 4137: return 1;  // team bases
    default: break;
  }
  switch (d.itemDef->type) {
    case 2: case 5: return 6;  // decorations and buildings
    case 1: return 2;          // vehicles
    case 4: case 7: return 3;  // markers and waypoints
    case 3: return d.team == 1 ? 5 : 0;
    default: return 0;
  }
}

// Takes the first free organic slot for a player. The ids chosen here must match the two that
// `game_EnableMissionItems` loads for the same setup, and that has to run first: the model is just
// copied from the definition and would otherwise be null.
DCB* dcb_CreatePlayerOrganic(int appearance, int altModel) {
  bool alt = world_Setup.missionFlags & kMissionAltPlayers;
  int32_t id;
  if (world_Setup.colourScheme == 2)
    id = alt ? (altModel ? 5309 : 5308) : (altModel ? 5305 : 5304);
  else
    id = alt ? (altModel ? 5307 : 5306) : (altModel ? 5302 : 5300);
  DCB* organics = world_Table(kOrganics);
  for (int i = 0; i < kTableSize[kOrganics]; ++i) {
    DCB* slot = organics + i;
    if (slot->itemIndex != 0) continue;
    // The used count is a high-water mark; a slot past it would be passed over by the loops that
    // walk the table.
    if (world_Tables.count[kOrganics] < i + 1) world_Tables.count[kOrganics] = i + 1;
    ClearDcb(slot);
    int32_t index = itemdef_FindById(id);
    ItemDef* def = DefAt(index);
    slot->itemIndex = index;
    slot->itemDef = def;
    if (def) {
      slot->model = def->model;
      if (world_Services.animatorNew) slot->animator = world_Services.animatorNew(def);
      slot->aiHandler = def->aiHandler;
      slot->moveHandler = def->moveHandler;
      slot->hitPoints = static_cast<int16_t>(def->hitPoints[0]);
    }
    slot->ai = ai_Alloc(slot);
    // The player begins outside the world.
    slot->flags = kDcbPlayer | kDcbOutOfWorld;
    slot->group = 1;
    slot->skin = appearance;
    slot->mapIconKind = dcb_MapIconKind(*slot);
    return slot;
  }
  return nullptr;
}

void dcb_EnableItemType(int32_t index) {
  ItemDef* def = DefAt(index);
  if (!def) {
    log_Error("Illegal Item Type, dcb_EnableItemType");
    return;
  }
  // Lets callers ask once per object: after the first object has loaded a model, the others of its
  // type return here.
  if (def->model) return;
  // Indexed by item type: types 5 and 6 load as classes 4 and 5, while 4, 7 and 8 use class 0, as
  // do types outside the table.
  static constexpr int kLoadClass[9] = {0, 1, 2, 3, 0, 4, 5, 0, 0};
  int loadClass = def->type >= 0 && def->type < 9 ? kLoadClass[def->type] : 0;
  const WorldServices& s = world_Services;
  auto load = [&](const char* name) -> Model* {
    int fresh = 0;
    Model* model = s.modelLoad ? s.modelLoad(name, loadClass, &fresh) : nullptr;
    // Several item types may name the same model, so the drawing preparation runs just when the
    // loader reports a fresh load.
    if (model && fresh && s.modelPrepareDraw) s.modelPrepareDraw(model);
    return model;
  };
  if (def->graphicName[0]) {
    def->model = load(def->graphicName);
    if (def->type == 3) {
      if (s.animLoadFile) def->animFile = s.animLoadFile(def->animFileName);
      if (s.animLoadMap) def->playAnim = s.animLoadMap(def->animDefName);
    }
  }
  if (def->huskName[0]) def->huskModel = load(def->huskName);
  if (def->type == 8 && def->model) {
    // An effect lives as long as its model's animation, or 60 when that length is 0 or unknown.
    int32_t length = s.modelAnimLength ? s.modelAnimLength(def->model) : 0;
    def->effectLife = length ? length : 60;
  }
}

// Puts down what the person carries and returns the height it lands on; 0 also comes back when
// nothing was carried. The link is cut first, so a second call does nothing.
int32_t dcb_DropCarried(DCB* person) {
  DCB* object = person->carried;
  person->carried = nullptr;
  if (!object) return 0;
  object->flags = (object->flags & ~kDcbOutOfWorld) | kDcbChanged;
  // A living person sets the object down slightly ahead, offset by 1/32 of the heading's cosine
  // and sine. For a destroyed person it stays at its own x and y, and just the height is renewed.
  if (!(person->flags & kDcbDestroyed)) {
    int32_t sine, cosine;
    math_SinCos(person->heading, &sine, &cosine);
    object->x = person->x + (cosine >> 5);
    object->y = person->y + (sine >> 5);
  }
  object->z = world_Services.groundHeight ? world_Services.groundHeight(object->x, object->y) : 0;
  return object->z;
}

void dcb_PickUp(DCB* person, DCB* object) {
  if (!object || !object->itemDef) return;
  person->carried = object;
  // The 0x100 among these bits is the network-dirty mark.
  object->flags |= 0x200102;
  int32_t id = object->itemDef->id;
  if ((id == 4035 || id == 4036 || id == 4128) && world_Services.serverOnFlagTaken)
    world_Services.serverOnFlagTaken(person, object);
}

int dcb_ReturnHome(DCB* dcb) {
  AiState* ai = dcb->ai;
  if (!ai) return 0;
  // An object already at home reports 0 and is not marked as changed. The comparison is exact, so
  // a difference of 1/65536 unit counts as being away.
  if (dcb->x == ai->homeX && dcb->y == ai->homeY && dcb->z == ai->homeZ && dcb->heading == ai->homeHeading)
    return 0;
  dcb->x = ai->homeX;
  dcb->y = ai->homeY;
  dcb->z = ai->homeZ;
  dcb->heading = ai->homeHeading;
  dcb->flags |= 0x200100;
  return 1;
}

// Matches item 4138 by its `attacker`, the thrower. Removal goes through the server hook, so
// nothing happens where that is not set.
void dcb_RemoveThrownBy(const DCB* owner) {
  for (DCB& item : world_Used(kItems))
    if (item.itemIndex && item.itemDef && item.itemDef->id == 4138 && item.attacker == owner &&
        world_Services.serverRemoveItem)
      world_Services.serverRemoveItem(&item);
}

void ai_ForgetTarget(const DCB* dcb) {
  for (DCB& other : world_Used(kOrganics)) {
    // Targets are pointers to slots, so they have to be let go before the slot holds another
    // object, or the watcher would go on aiming at the newcomer. The dead mark belongs to the old
    // target and goes with it.
    if (&other == dcb || !other.ai || other.ai->target != dcb) continue;
    other.ai->target = nullptr;
    other.ai->flags &= ~kAiTargetDead;
  }
}

void game_RemoveSoloOrganics() {
  for (DCB& dcb : world_Used(kOrganics)) {
    if (!dcb.itemIndex || !dcb.itemDef) continue;
    int32_t id = dcb.itemDef->id;
    // Removal clears the slot in place and moves no others, so it is fine inside the loop.
    if (id == 5002 || id == 5038 || id == 5048 || id == 5049) dcb_Remove(&dcb);
  }
}

// Loads the models for what the mission placed and hands them to the objects. The player types
// come first, since no player need be in the tables yet. Objects that `dcb_InitFromRecord` made
// get their model and hit points here, and the draw list is readied after the loading is done.
void game_EnableMissionItems() {
  bool alt = world_Setup.missionFlags & kMissionAltPlayers;
  int32_t first = 5300, second = 5302;
  if (world_Setup.colourScheme == 2)
    first = alt ? 5308 : 5304, second = alt ? 5309 : 5305;
  else if (alt)
    first = 5306, second = 5307;
  dcb_EnableItemType(itemdef_FindById(first));
  dcb_EnableItemType(itemdef_FindById(second));
  if (world_Services.enableStandardTypes) world_Services.enableStandardTypes();
  // Items and decorations take their wreck model too; people get an
  // animation player instead.
  auto takeType = [](DCB& dcb, bool person) {
    if (!dcb.itemIndex) return;
    // May load the model, so it has to come before the definition's model is copied to the object
    // below.
    dcb_EnableItemType(dcb.itemIndex);
    ItemDef* def = DefAt(dcb.itemIndex);
    if (!def) return;
    dcb.itemDef = def;
    dcb.model = def->model;
    dcb.hitPoints = static_cast<int16_t>(def->hitPoints[0]);
    if (!person)
      dcb.huskModel = def->huskModel;
    else if (world_Services.animatorNew)
      dcb.animator = world_Services.animatorNew(def);
  };
  for (WorldTable t : {kItems, kDecorations})
    for (DCB& dcb : world_Used(t)) takeType(dcb, false);
  for (DCB& dcb : world_Used(kOrganics)) takeType(dcb, true);
  if (world_Setup.networkGame || (world_Setup.gameFlags & 0x20)) game_RemoveSoloOrganics();
  if (world_Services.modelReadyDrawList) world_Services.modelReadyDrawList();
}

// Turns the heights above ground from the mission records into world heights. It must run once per
// mission: a second run would add the ground height again.
void game_SettleObjects() {
  auto ground = [](const DCB& d) {
    return world_Services.groundHeight ? world_Services.groundHeight(d.x, d.y) : 0;
  };
  for (DCB& dcb : world_Used(kOrganics)) {
    if (!dcb.itemIndex) continue;
    // Tested while z is still the height above the ground; after the next line a person on a high
    // hill would pass as lifted too.
    if (dcb.z >= 100 * kOne) dcb.flags |= kDcbLifted;
    // People start one unit higher than other objects: on ground at 20 units, a record height of 0
    // gives 21 for a person and 20 for an item.
    dcb.z = ground(dcb) + dcb.z + kOne;
    if (dcb.ai) dcb.ai->homeZ = dcb.z;
  }
  for (WorldTable t : {kItems, kDecorations, kMarkers}) {
    for (DCB& dcb : world_Used(t)) {
      if (!dcb.itemIndex) continue;
      dcb.z = ground(dcb) + dcb.z;
      if (dcb.ai) dcb.ai->homeZ = dcb.z;
    }
  }
  // Stacking compares world positions, so it waits until the tables above have their final ground
  // heights.
  for (WorldTable t : {kOrganics, kItems, kDecorations, kMarkers})
    for (DCB& dcb : world_Used(t))
      if (dcb.itemIndex && (dcb.flags & kDcbStack)) game_StackHeight(&dcb);
  for (DCB& train : world_Used(kItems)) {
    if (!train.itemIndex || !train.itemDef || !(train.itemDef->attribBits & 0x800)) continue;
    for (DCB& wagon : world_Used(kItems)) {
      if (&wagon == &train || !wagon.itemIndex || !wagon.itemDef || wagon.itemDef->id != 2025) continue;
      // The first wagon in table order becomes `trainFirst`, and later ones overwrite `trainLast`.
      // Wagons in slots 4, 7 and 9 give 4 and 9; a single wagon leaves `trainLast` as it was.
      if (!train.trainFirst)
        train.trainFirst = &wagon;
      else
        train.trainLast = &wagon;
    }
  }
}

// Moves the object onto the nearest collision vertex of a decoration or item, in x and y as well
// as height. If none is near enough, or no mesh service is set, it stays where it is.
void game_StackHeight(DCB* dcb) {
  if (!world_Services.collisionMesh) return;
  // The squared distance limit. Differences are cut to 1/256 units before squaring, so one unit is
  // 256 * 256 = 65536. A vertex half a unit away along x gives 128 * 128 = 16384 and is taken; one
  // exactly a unit away is not.
  int64_t best = 65536;
  Vec3 found;
  bool any = false;
  for (WorldTable t : {kDecorations, kItems}) {
    for (DCB& other : world_Used(t)) {
      if (!other.itemIndex || !other.model) continue;
      std::span<const Vec3> mesh = world_Services.collisionMesh(other.model);
      if (mesh.empty()) continue;
      Mat34 m;
      mat_FromPlacement(m, Placement{other.x, other.y, other.z, other.heading, other.pitch, other.roll});
      for (const Vec3& v : mesh) {
        Vec3 w;
        mat_TransformPoint(m, v, &w);
        int64_t dx = static_cast<int64_t>(w.x) - dcb->x, dy = static_cast<int64_t>(w.y) - dcb->y,
                dz = static_cast<int64_t>(w.z) - dcb->z;
        constexpr int64_t kNear = int64_t{1} << 24;
        // A vertex 256 units or more away on one axis cannot win, so it is dropped before the
        // squares are worked out.
        if (dx <= -kNear || dx >= kNear || dy <= -kNear || dy >= kNear || dz <= -kNear || dz >= kNear) continue;
        dx >>= 8, dy >>= 8, dz >>= 8;
        int64_t d = dx * dx + dy * dy + dz * dz;
        if (d < best) best = d, found = w, any = true;
      }
    }
  }
  if (any) dcb->x = found.x, dcb->y = found.y, dcb->z = found.z;
}

// `dcb_InitFromRecord` stores the record's loadout choice in `ai->weapon`; this replaces it in
// place with the weapon number. It must run once, as a second run would take weapon numbers for
// choices. Without a table the result is weapon 0.
void game_MapLoadoutChoices() {
  std::span<const int32_t> table =
      world_Services.loadoutTable ? world_Services.loadoutTable() : std::span<const int32_t>{};
  for (DCB& dcb : world_Used(kOrganics)) {
    if (!dcb.itemIndex || !dcb.ai) continue;
    int32_t choice = dcb.ai->weapon;
    // A choice outside the table (negative, or past its end) gives weapon 0.
    dcb.ai->weapon = choice >= 0 && static_cast<size_t>(choice) < table.size() ? table[choice] : 0;
  }
}

void game_AttachAmbientSounds() {
  // Pairs a marker's item id with the sound loop it plays. An id stands here once, so a marker
  // gets at most one loop, while two ids may share a loop, as 6069 and 6086 do.
  static constexpr struct {
    int32_t id, loop;
  } kLoops[] = {{6045, 605}, {6051, 615}, {6057, 625}, {6063, 635}, {6069, 645}, {6086, 645}, {6070, 650},
                {6071, 651}, {6081, 666}, {6082, 606}, {6083, 616}, {6084, 626}, {6085, 636}, {6087, 667}};
  if (!world_Services.ambientAttach) return;
  for (DCB& marker : world_Used(kMarkers)) {
    if (!marker.itemIndex || !marker.itemDef) continue;
    for (auto l : kLoops)
      if (marker.itemDef->id == l.id) world_Services.ambientAttach(l.loop, &marker, 0, 0);
  }
}

}  // namespace ks2
