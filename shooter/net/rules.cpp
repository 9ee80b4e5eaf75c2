// Teams, kits and spawns of the players, and the host's world rules.
#include "shooter/net/rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shooter/net/admin.h"
#include "shooter/net/client.h"
#include "shooter/net/messages.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/render/terrain.h"
#include "shooter/world/anim.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

// One aim point and one steering count serve all missions in here, so a new aim turns each one
// still counting down.
FireMissionState server_FireMissions{};
// Loaded from the mission header by server_CountRulesObjects and lowered by one for each accepted
// request; at zero or below, requests are refused.
int32_t fireMissionsLeft = 0;

namespace {

// Detail records the kit always holds: the knife; the network game's
// rangefinder or single play's fire-mission radio; the extra magazines.
constexpr int32_t kKnifeRecord = 2, kNetworkRecord = 0, kSingleRecord = 19, kExtraMagazines = 1;
// Primary classes whose second weapon (the underbarrel launcher) also takes
// the extra magazines.
constexpr int32_t kRifleRecords[] = {9, 10};
// Weapons the supply objects refill.
constexpr int32_t kSupplyWeapons[] = {33, 34, 49};
// The diving outfit (gear choice): its wearer never drowns.
constexpr int32_t kDivingRecord = 33;
// These are ItemDef ids, not positions in the item table; server_PrepareItem turns an id into its
// index.
constexpr int32_t kFlagBlue = 4035, kFlagRed = 4036, kFlagSingle = 4128;
constexpr int32_t kMineItem = 4014, kChargeItem = 4020, kSatchelItem = 4040, kCameraItem = 4138;

// Start and later marker of teams 1-4.
constexpr int32_t kTeamMarkers[4][2] = {{6096, 6003}, {6097, 6004}, {6098, 6090}, {6099, 6091}};
// The position of an id in this list is also its index in RulesState::markerCounts, so counting
// and lookup must both go through this array.
constexpr int32_t kCountedMarkers[] = {6094, 6001, 6095, 6002, 6096, 6003, 6097, 6004, 6098, 6090, 6099, 6091, 6088};

struct RulesState {
  int32_t markerCounts[std::size(kCountedMarkers)];
  int32_t airMarkers;
  // Keeps its value between calls so that server_SendFlagPosition takes the flags in turn; cleared
  // with the rest in server_CountRulesObjects.
  int32_t flagCursor;
};
RulesState g_rules{};

// Does no range check: a slot number that comes from outside must be tested against kServerSlots
// first, as the public functions below do.
PlayerSlot& Slot(int i) { return server_Slots[i]; }
bool Network() { return game_Setup.networkGame != 0; }
int Type() { return game_Setup.gameType; }
// Item index 0 marks a free row, so a null pointer and a free row both count as unused.
bool Used(const DCB* d) { return d && d->itemIndex != 0; }
int32_t ItemId(const DCB* d) { return d && d->itemDef ? d->itemDef->id : 0; }
// Slot 0 counts as in game as soon as it is in use, whatever its state; the other slots must have
// reached kSlotInGame.
bool InGame(int slot) {
  const PlayerSlot& s = Slot(slot);
  return s.inUse && (s.state == kSlotInGame || slot == 0);
}
bool IsFlag(const DCB* d) {
  const int32_t id = ItemId(d);
  return Used(d) && (id == kFlagBlue || id == kFlagRed || id == kFlagSingle);
}
// Reads as height 0 while no ground service is installed, so heights above ground are then plain z
// values.
int32_t Ground(int32_t x, int32_t y) { return server_Services.groundHeight ? server_Services.groundHeight(x, y) : 0; }
int32_t WaterLevel() { return terrain_Def.waterHeight; }

int SlotOfPerson(const DCB* d) {
  if (!d) return -1;
  for (int i = 0; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).person == d) return i;
  return -1;
}

template <class M>
void ToSlot(int slot, int id, const M& m) {
  const std::vector<uint8_t> b = EncodeMessage(m);
  server_QueueTo(slot, id, b);
}

const WeaponDetail* Record(int32_t record) { return weapon_Detail(record); }

// The detail records of a slot's kit, the knife first and the default last.
std::vector<int32_t> KitRecords(const PlayerSlot& s) {
  std::vector<int32_t> records{kKnifeRecord};
  // A choice of 0 is an empty place, and a choice without a detail record is dropped, so
  // server_SetLoadout can follow the chosen records without a null test. The two fixed records are
  // added unchecked and must exist in the table.
  for (int32_t choice : s.kit.loadout)
    if (choice > 0 && Record(choice)) records.push_back(choice);
  records.push_back(Network() ? kNetworkRecord : kSingleRecord);
  return records;
}

// Rounds in all magazines together: 6 magazines of 30 give 180. Type 0 or an unknown type gives 0.
int32_t FullLoad(int32_t ammoType) {
  const AmmoEntry* a = ammoType > 0 ? ammo_Entry(ammoType) : nullptr;
  return a ? a->magazines * a->magazineSize : 0;
}

// A record's load: each ammunition type its weapons use, once (the modes of
// one gun share their magazines).
void AddRecordLoad(PlayerKit& kit, int32_t record) {
  const WeaponDetail* d = Record(record);
  if (!d) return;
  int32_t seen[3] = {};
  for (int k = 0; k < 3; ++k) {
    const WeaponEntry* w = weapon_Entry(d->weapons[k]);
    const int32_t type = w ? w->ammoType : 0;
    // Only the first k entries of seen are compared. With types 5, 5, 7 the first adds type 5, the
    // second is skipped, and the third adds type 7. The upper bound keeps the index inside
    // kit.ammo.
    if (type <= 0 || type >= kAmmoCounters || std::find(seen, seen + k, type) != seen + k) continue;
    seen[k] = type;
    // Adds rather than sets, because two records of one kit may use the same ammunition; the
    // caller must have cleared the counters.
    kit.ammo[type] += FullLoad(type);
  }
}

// Comes on top of the normal load, so it belongs after AddRecordLoad: 4 extra magazines of 30 add
// 120 rounds. Only the first weapon of the primary gets them, or the first two for the records in
// kRifleRecords.
void AddExtraMagazines(PlayerKit& kit) {
  const int32_t primary = kit.loadout[1];
  const WeaponDetail* d = Record(primary);
  if (!d) return;
  const bool rifle = std::find(std::begin(kRifleRecords), std::end(kRifleRecords), primary) != std::end(kRifleRecords);
  for (int k = 0; k < (rifle ? 2 : 1); ++k) {
    const WeaponEntry* w = weapon_Entry(d->weapons[k]);
    const AmmoEntry* a = w && w->ammoType > 0 ? ammo_Entry(w->ammoType) : nullptr;
    if (a && w->ammoType < kAmmoCounters) kit.ammo[w->ammoType] += a->extraMagazines * a->magazineSize;
  }
}

bool PasswordSet(int team) { return server_Options.teamPasswords[team][0] != 0; }
bool PasswordMatches(int team, const JoinInfo& record) {
  const size_t n = sizeof record.squadPassword;
  // The joining player's text counts only if it ends inside its field, which keeps the comparison
  // from reading past it. A team without a password matches nobody here, so such a team is reached
  // by request or by balance instead.
  return PasswordSet(team) && strnlen(record.squadPassword, n) < n &&
         std::strncmp(server_Options.teamPasswords[team], record.squadPassword, sizeof server_Options.teamPasswords[team]) == 0;
}

// Keeps the slot and its person in step; a slot that has no person yet gets only its own team. The
// result is always 1, the success value of server_AssignTeam, where 0 means the player is refused.
int Assign(PlayerSlot& s, int team, int group) {
  s.team = team;
  if (s.person) {
    s.person->team = static_cast<int16_t>(team);
    s.person->group = static_cast<int16_t>(group);
  }
  return 1;
}

// Markers in use of one id, in table order.
std::vector<DCB*> Markers(int32_t id) {
  std::vector<DCB*> out;
  for (DCB& m : world_Used(kMarkers))
    if (Used(&m) && ItemId(&m) == id) out.push_back(&m);
  return out;
}

// The attacker is cleared so that the death is laid to nobody, and life and hit points are set
// before the handler runs because it is called at once with the new state.
void Drown(DCB* d) {
  d->attacker = nullptr;
  d->life = ai_ActionCode(d, 0, 0, 5);
  d->hitPoints = -1;
  if (d->aiHandler) d->aiHandler(d, 0);
}

}  // namespace

// Only fills a template; nothing enters the world until the caller places it. An id that the item
// table does not have returns false and leaves the template as it was.
bool server_PrepareItem(int32_t id, DCB* owner, int32_t x, int32_t y, int32_t z, DCB& prepared) {
  const int32_t index = itemdef_FindById(id);
  ItemDef* def = itemdef_Table() && index > 0 ? &itemdef_Table()[index] : nullptr;
  if (!def || def->id != id) return false;
  prepared = DCB{};
  prepared.itemIndex = index;
  prepared.itemDef = def;
  prepared.aiHandler = def->aiHandler;
  prepared.moveHandler = def->moveHandler;
  prepared.model = def->model;
  prepared.hitPoints = static_cast<int16_t>(def->hitPoints[0]);
  prepared.x = x, prepared.y = y, prepared.z = z;
  // The owner is kept as the attacker, which is how server_DetonateCharges later finds a player's
  // own charges.
  prepared.attacker = owner;
  if (owner) prepared.team = owner->team;
  return true;
}

// --- Teams, spawns and loadout.

int server_TeamCount() {
  // Four teams need both the server option and one of the types 2, 4 and 8; other settings give
  // two.
  const int type = Type();
  return server_Options.numTeams == 4 && (type == 2 || type == 4 || type == 8) ? 4 : 2;
}

// Tries in order: a matching team password, refusal if every team is protected, the team asked for
// if the server allows it, and last the open team with the fewest players.
int server_AssignTeam(int slot, const JoinInfo* record, int requestedTeam) {
  if (slot < 0 || slot >= kServerSlots) return 0;
  PlayerSlot& s = Slot(slot);
  const int type = Type();
  // Single play, type 0 and a missing join record put the player on team 1.
  if (!Network() || type == 0 || !record) return Assign(s, 1, 1);
  // Each player is a team of his own here, numbered above the real teams 1 to 4: slot 0 becomes
  // team 5, slot 3 team 8.
  if (type == 1 || type == 3) return Assign(s, slot + 5, 0);
  const int teams = server_TeamCount();
  for (int t = 1; t <= teams; ++t)
    if (PasswordMatches(t, *record)) return Assign(s, t, t == 2 ? 1 : t);
  bool allProtected = true;
  for (int t = 1; t <= teams; ++t) allProtected = allProtected && PasswordSet(t);
  if (allProtected) return 0;
  // The request is a byte from the client: only a team the game has.
  if ((server_Options.attributes & 4) && requestedTeam >= 1 && requestedTeam <= teams && !PasswordSet(requestedTeam))
    return Assign(s, requestedTeam, requestedTeam);
  // Indexed by team number, so entry 0 stays unused. The joining slot is left out, or its old team
  // would weigh against it.
  int counts[5] = {};
  // A dedicated host's own slot holds no player.
  for (int i = server_Options.dedicated ? 1 : 0; i < kServerSlots; ++i)
    if (i != slot && Slot(i).inUse && Slot(i).team >= 1 && Slot(i).team <= teams) ++counts[Slot(i).team];
  if (teams == 4) {
    int order[4] = {1, 2, 3, 4};
    // The stable sort lets the lower team number win a tie: counts of 3, 1, 1, 2 for teams 1 to 4
    // give the order 2, 3, 4, 1, and the first team without a password is taken.
    std::stable_sort(order, order + 4, [&](int a, int b) { return counts[a] < counts[b]; });
    for (int t : order)
      if (!PasswordSet(t)) return Assign(s, t, t);
    return 0;
  }
  // Team 2 only if it is strictly smaller: 5 against 4 gives team 2, 5 against 5 gives team 1.
  int team = counts[2] < counts[1] ? 2 : 1;
  // 3 - team swaps 1 and 2. The other team is sure to be open, since two protected teams were
  // refused above.
  if (PasswordSet(team)) team = 3 - team;
  return Assign(s, team, team);
}

// Reads exactly five bytes from choices. The weapon list is rebuilt from the accepted choices;
// ammunition is left alone, so server_FillAmmunition has to follow when the counters should match
// the new kit.
void server_SetLoadout(int slot, const uint8_t* choices) {
  if (slot < 0 || slot >= kServerSlots || !choices) return;
  PlayerKit& kit = Slot(slot).kit;
  for (int k = 0; k < 5; ++k) {
    const WeaponDetail* d = Record(choices[k]);
    // Place k takes category k + 2, so place 0 holds category 2 and place 4 category 6. Place 3
    // also takes category 4, the same as place 2. A choice that does not fit leaves the place
    // empty.
    const bool fits = d && (d->category == k + 2 || (k == 3 && d->category == 4));
    kit.loadout[k] = fits ? choices[k] : 0;
  }
  std::fill(std::begin(kit.weapons), std::end(kit.weapons), 0);
  int n = 0;
  // KitRecords reads the loadout just written, so this must come after the choices are stored. A
  // weapon shared by two records is listed once, and weapons beyond kKitWeapons are dropped.
  for (int32_t record : KitRecords(Slot(slot)))
    for (int32_t weapon : Record(record)->weapons)
      if (weapon > 0 && n < kKitWeapons && std::find(kit.weapons, kit.weapons + n, weapon) == kit.weapons + n)
        kit.weapons[n++] = weapon;
}

void server_FillAmmunition(int slot) {
  if (slot < 0 || slot >= kServerSlots) return;
  PlayerKit& kit = Slot(slot).kit;
  // Starts from zero, so a call sets the full load and never stacks on rounds the player still
  // has.
  std::fill(std::begin(kit.ammo), std::end(kit.ammo), 0);
  for (int32_t record : KitRecords(Slot(slot))) AddRecordLoad(kit, record);
  // Either of the two places that accept category 4 may hold the extra magazines; holding them in
  // both still adds them once.
  if (kit.loadout[2] == kExtraMagazines || kit.loadout[3] == kExtraMagazines) AddExtraMagazines(kit);
}

void server_RefillSupplies(int slot) {
  if (slot < 0 || slot >= kServerSlots) return;
  PlayerKit& kit = Slot(slot).kit;
  for (int32_t weapon : kit.weapons) {
    if (std::find(std::begin(kSupplyWeapons), std::end(kSupplyWeapons), weapon) == std::end(kSupplyWeapons)) continue;
    const WeaponEntry* w = weapon_Entry(weapon);
    // Sets the full load instead of adding it, so repeated visits to a supply cannot pile up
    // rounds.
    if (w && w->ammoType > 0 && w->ammoType < kAmmoCounters) kit.ammo[w->ammoType] = FullLoad(w->ammoType);
  }
}

// Needs the mission header and the markers loaded. Everything is reset before counting, so a
// second call does not double the counts, but it also ends running fire missions.
void server_CountRulesObjects() {
  fireMissionsLeft = mission_Data.header.fireMissions;
  server_FireMissions = FireMissionState{};
  g_rules = RulesState{};
  for (const DCB& m : world_Used(kMarkers)) {
    if (!Used(&m)) continue;
    const int32_t* at = std::find(std::begin(kCountedMarkers), std::end(kCountedMarkers), ItemId(&m));
    if (at == std::end(kCountedMarkers)) continue;
    ++g_rules.markerCounts[at - std::begin(kCountedMarkers)];
    if (m.z - Ground(m.x, m.y) >= kAirMarkerHeight) ++g_rules.airMarkers;
  }
}

int32_t server_SpawnMarkerCount(int32_t id) {
  const int32_t* at = std::find(std::begin(kCountedMarkers), std::end(kCountedMarkers), id);
  return at == std::end(kCountedMarkers) ? 0 : g_rules.markerCounts[at - std::begin(kCountedMarkers)];
}

void server_PlaceAtSpawn(int slot) {
  if (slot < 0 || slot >= kServerSlots) return;
  PlayerSlot& s = Slot(slot);
  DCB* person = s.person;
  if (!person) return;
  const int type = Type();
  const int team = person->team;
  int32_t start = kSpawnCoopStart, later = kSpawnCoopLater;
  if (type == 1 || type == 3) {
    start = kSpawnFreeStart, later = kSpawnFreeLater;
  } else if (type != 0) {
    if (team >= 1 && team <= 4)
      start = kTeamMarkers[team - 1][0], later = kTeamMarkers[team - 1][1];
    else
      start = kSpawnFreeStart, later = kSpawnFreeLater;
  }
  const int deathsTeam = type == 0 ? 1 : team;
  // The start markers serve until the team has its first death. A team number outside the score
  // rows has no death count and is treated as still starting.
  const bool startDue = deathsTeam < 0 || deathsTeam >= kTeamRows || server_Teams[deathsTeam].sums[kStatDeaths] == 0;
  std::vector<DCB*> markers = startDue ? Markers(start) : std::vector<DCB*>{};
  // The later markers stand in when a mission has no start markers; if these are missing too, the
  // person stays where it is.
  if (markers.empty()) markers = Markers(later);
  if (markers.empty()) return;
  size_t index = 0;
  if (type == 0) {
    // In type 0 a slot keeps its marker: with 3 markers, slot 4 gets marker 1.
    index = size_t(slot) % markers.size();
  } else {
    // In the other types all placements share one running counter, so players who spawn one after
    // the other get different markers while there is more than one. The unsigned cast keeps the
    // index valid for a negative counter.
    index = size_t(uint32_t(server_State.placementCounter)) % markers.size();
    ++server_State.placementCounter;
  }
  const DCB& m = *markers[index];
  person->x = m.x, person->y = m.y, person->z = m.z;
  person->heading = m.heading, person->pitch = m.pitch, person->roll = m.roll;
  // A marker high enough above the ground is an air spawn, and the person is flagged as lifted.
  if (m.z - Ground(m.x, m.y) >= kAirMarkerHeight) person->flags |= kDcbLifted;
}

// Outside a network game there is no second life: the mission result is set and the person is left
// untouched.
void server_Respawn(int slot) {
  if (!Network()) {
    game_MissionResult = 4;
    return;
  }
  if (game_MissionOver || slot < 0 || slot >= kServerSlots) return;
  DCB* d = Slot(slot).person;
  if (!d) return;
  // Must come before the message, which carries the new position to the clients.
  server_PlaceAtSpawn(slot);
  d->hitPoints = 8;
  d->flags &= ~(kDcbDestroyed | 0x40u);
  d->speed = 0;
  d->life = 0;
  // While this timer is not zero, dcb_DamageInBox spares the person.
  d->recentTimer = 640;
  dcb_SetAnimation(d, 0, 0);
  MsgRespawned m;
  m.organic = static_cast<int16_t>(dcb_Number(d));
  m.x = d->x, m.y = d->y, m.z = d->z;
  server_SendToAll(19, EncodeMessage(m));
  ai_ForgetTarget(d);
  server_FillAmmunition(slot);
}

void server_ApplyLoadoutChange(int slot, std::span<const uint8_t> payload) {
  MsgLoadout m;
  if (slot < 0 || slot >= kServerSlots || !DecodeMessage(payload, m)) return;
  PlayerSlot& s = Slot(slot);
  // A change is accepted only while the person has the kPersonInKind6 flag or the start countdown
  // is still running.
  if (!s.person || (!(s.person->flags & kPersonInKind6) && server_State.startCountdown <= 0)) return;
  server_SetLoadout(slot, m.loadout);
  server_FillAmmunition(slot);
  MsgLoadout out;
  out.organic = static_cast<uint8_t>(dcb_Number(s.person));
  // Sends the loadout as accepted, not as requested, because server_SetLoadout may have emptied
  // places that did not fit.
  for (int k = 0; k < 5; ++k) out.loadout[k] = static_cast<uint8_t>(s.kit.loadout[k]);
  server_SendToTeam(86, EncodeMessage(out), s.team);
}

void server_SupplyAmmo(DCB* person) {
  const int slot = person && (person->flags & kDcbPlayer) ? SlotOfPerson(person) : -1;
  if (slot < 0) return;
  ToSlot(slot, 29, MsgEmpty{});
  // The server resets its own counters along with the message, since server_PlaceObject checks a
  // client's stock against them.
  server_FillAmmunition(slot);
}

void server_SupplyOther(DCB* person) {
  const int slot = person && (person->flags & kDcbPlayer) ? SlotOfPerson(person) : -1;
  if (slot < 0) return;
  ToSlot(slot, 31, MsgEmpty{});
  server_RefillSupplies(slot);
}

void server_HealPerson(DCB* person) {
  if (!person || !(person->flags & kDcbPlayer) || !person->itemDef) return;
  person->hitPoints = static_cast<int16_t>(person->itemDef->hitPoints[0]);
  server_PlaySound(357, person->x, person->y, person->z);
}

// --- Fire missions.

void server_RequestFireMission(int slot) {
  if (slot < 0 || slot >= kServerSlots) return;
  DCB* person = Slot(slot).person;
  FireMission* free = nullptr;
  for (FireMission& m : server_FireMissions.missions)
    if (m.countdown <= 0) {
      // A countdown of zero or less marks a free entry.
      free = &m;
      break;
    }
  if (fireMissionsLeft <= 0 || !free || !person) {
    // Message 46 refuses the request and message 45 accepts it. A refusal costs nothing, because
    // the number left is lowered only after this test.
    ToSlot(slot, 46, MsgEmpty{});
    return;
  }
  *free = FireMission{person, person->x, person->y, kFireMissionCountdown};
  --fireMissionsLeft;
  ToSlot(slot, 45, MsgEmpty{});
}

// The slot number is ignored, since the aim is shared. Each new aim starts another 64 steps of
// steering.
void server_AimFireMission(int, std::span<const uint8_t> payload) {
  MsgXY16 m;
  if (!DecodeMessage(payload, m)) return;
  // The message holds whole units, which move to the upper half of a 16.16 value. Going through
  // unsigned types keeps the shift well defined for negatives: -2 becomes 0xFFFE, then 0xFFFE0000,
  // which is -2 units.
  server_FireMissions.targetX = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(m.x)) << 16);
  server_FireMissions.targetY = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(m.y)) << 16);
  server_FireMissions.steering = 64;
}

void server_FireMissionStep() {
  FireMissionState& f = server_FireMissions;
  for (FireMission& m : f.missions) {
    if (m.countdown <= 0) continue;
    --m.countdown;
    if (f.steering > 0) {
      // One unit toward the aim, by the octagonal distance.
      const int64_t dx = int64_t{f.targetX} - m.x, dy = int64_t{f.targetY} - m.y;
      const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
      // Larger side plus half the smaller, which is never less than the true distance. For 3 by 4
      // units it gives 5.5 instead of 5, so the step is about 0.55 by 0.73 units, a little under
      // one. The 64-bit values keep the differences and the products from overflowing.
      const int64_t d = std::max(ax, ay) + std::min(ax, ay) / 2;
      if (d != 0) {
        m.x = static_cast<int32_t>(m.x + dx * 65536 / d);
        m.y = static_cast<int32_t>(m.y + dy * 65536 / d);
      }
    }
    // Two moments matter: the sound at 107 steps left and the explosion at 0. The mission can
    // still be steered between them. After 0 the test at the top of the loop skips the entry, so
    // it explodes once.
    if (m.countdown != 107 && m.countdown != 0) continue;
    // About a tenth of a unit above the ground; under water the point is raised to a quarter unit
    // above the surface instead. A water height of 0 means there is no water.
    int32_t z = Ground(m.x, m.y) + 6553;
    const int32_t water = WaterLevel();
    if (water != 0 && z < water) z = water + 0x4000;
    if (m.countdown == 107) {
      server_PlaySound(435, m.x, m.y, z);
    } else {
      server_ExplodeLarge(m.requester, m.x, m.y, z);
      // A finished entry keeps no pointer to the person.
      m.requester = nullptr;
    }
  }
  // Lowered once per step after the loop, so all missions are steered for the same number of
  // steps.
  if (f.steering > 0) --f.steering;
}

void server_SendFireMissionsLeft() {
  if (!Network() || Type() != 0) return;
  MsgValue8 m;
  // The message has one byte for the number, so 300 is sent as 255.
  m.value = static_cast<uint8_t>(std::clamp(fireMissionsLeft, 0, 255));
  server_SendToInGame(48, EncodeMessage(m));
}

// --- Placed objects.

void server_PlaceObject(int slot, std::span<const uint8_t> payload) {
  MsgPlace m;
  if (slot < 0 || slot >= kServerSlots || !DecodeMessage(payload, m)) return;
  const int32_t id = m.itemId;
  // The ammunition counter that holds the player's stock of the object.
  int32_t stock = 0;
  // Only these four items can be placed by message; another id is ignored.
  switch (id) {
    case kMineItem: stock = 16; break;
    case kSatchelItem: stock = 18; break;
    case kChargeItem: stock = 17; break;
    case kCameraItem: stock = 38; break;
    default: return;
  }
  PlayerSlot& s = Slot(slot);
  DCB* person = s.person;
  if (!person) return;
  // Stock is checked and used up only for clients. Slot 0 and single play place objects without
  // touching these counters.
  if (Network() && slot != 0) {
    if (s.kit.ammo[stock] <= 0) return;
    --s.kit.ammo[stock];
  }
  DCB prepared{};
  if (!server_PrepareItem(id, person, m.x, m.y, m.z, prepared)) return;
  // Done before the new camera is placed, so that it cannot be among the objects removed.
  if (id == kCameraItem) dcb_RemoveThrownBy(person);
  // The byte divides the full circle into 256 parts, and the shift puts it at the top of a 32-bit
  // angle: 64 becomes 0x40000000, a quarter turn.
  prepared.heading = static_cast<uint32_t>(m.heading8) << 24;
  prepared.thinkDelay = 128;
  DCB* item = dcb_Place(prepared, 0);
  if (!item) return;
  // The height is settled on the placed item before the message is built, so the clients receive
  // the final z.
  item->z = dcb_StandingHeight(item, TouchPoint{item->x, item->y, item->z, 0}, 0x4000);
  MsgItemCreated out;
  // Item numbers in messages count from the start of the item table, while dcb_Number counts
  // across the tables; server_SendFlagPosition does the same.
  out.index = static_cast<int16_t>(dcb_Number(item) - kTableFirst[kItems]);
  out.itemId = static_cast<int16_t>(id);
  out.flags = static_cast<int32_t>(item->flags);
  out.x = item->x, out.y = item->y, out.z = item->z;
  out.heading16 = Angle16(item->heading);
  out.pitch16 = Angle16(item->pitch);
  out.owner = static_cast<int16_t>(dcb_Number(person));
  out.team = static_cast<uint8_t>(item->team);
  server_SendToInGame(43, EncodeMessage(out));
}

void server_DetonateCharges(int slot) {
  if (slot < 0 || slot >= kServerSlots || !Slot(slot).person) return;
  const DCB* person = Slot(slot).person;
  for (DCB& d : world_Used(kItems)) {
    const int32_t id = ItemId(&d);
    if (!Used(&d) || (id != kSatchelItem && id != kChargeItem) || d.attacker != person) continue;
    // Charges already destroyed or out of the world are passed over, so they are not set off
    // again.
    if (d.flags & (kDcbOutOfWorld | kDcbDestroyed)) continue;
    d.hitPoints = 0;
    if (d.aiHandler) d.aiHandler(&d, 1);
  }
}

// --- Drowning.

void server_DrowningStep() {
  const int32_t water = WaterLevel();
  // While the game is paused or the start countdown runs, breath stays as it is and is not reset.
  if (water == 0 || server_State.startCountdown > 0 || com_IsPaused()) return;
  for (int i = 0; i < kServerSlots; ++i) {
    if (!InGame(i)) continue;
    PlayerSlot& s = Slot(i);
    DCB* d = s.person;
    if (!d) continue;
    if ((d->flags & kDcbDestroyed) || d->hitPoints < 0 || s.kit.loadout[3] == kDivingRecord) {
      s.breath = 0;
      continue;
    }
    // A person breathes while z is above a point half a unit below the surface; deeper than that,
    // each step adds one to the breath count.
    if (d->z > water - 0x8000) {
      // The surfacing sound is played only after at least 61 steps below, so a short dip stays
      // silent.
      if (s.breath >= 61) server_PlaySound(801, d->x, d->y, d->z);
      s.breath = 0;
      continue;
    }
    ++s.breath;
    if (std::find(std::begin(kGaspSteps), std::end(kGaspSteps), s.breath) != std::end(kGaspSteps))
      server_PlaySound(802, d->x, d->y, d->z);
    // Drown sets the hit points to -1, so while they stay negative the test above resets the count
    // and the person does not drown again.
    if (s.breath > kDrownSteps) Drown(d);
  }
}

// --- Flags.

void server_FlagWatch() {
  if (!Network() || (Type() != 5 && Type() != 8)) return;
  // Starts at 1, so the host's own slot is neither removed for its score nor limited in carrying a
  // flag.
  for (int i = 1; i < kServerSlots; ++i) {
    if (!InGame(i)) continue;
    PlayerSlot& s = Slot(i);
    if (server_PlayerScore(i) <= -9) {
      server_PuntPlayer(i, kPuntKilling, 0, 0);
      continue;
    }
    DCB* d = s.person;
    DCB* flag = d ? d->carried : nullptr;
    if (!IsFlag(flag)) {
      // The limit applies to one unbroken carry: a single step without a flag starts the count
      // again.
      s.flagCarry = 0;
      continue;
    }
    if (++s.flagCarry < kFlagCarryLimit) continue;
    s.flagCarry = 0;
    // The flag is released before it is sent home, and the pointer saved above still reaches it.
    // The carrier then pays with his life.
    dcb_DropCarried(d);
    dcb_ReturnHome(flag);
    d->hitPoints = -1;
  }
}

void server_SendFlagPosition() {
  if (!Network() || (Type() != 5 && Type() != 8)) return;
  std::vector<const DCB*> flags;
  for (const DCB& d : world_Used(kItems))
    if (IsFlag(&d)) flags.push_back(&d);
  if (flags.empty()) return;
  // One flag per call, in turn: with two flags, successive calls send the first, the second and
  // the first again. The unsigned cast keeps the index valid for a negative cursor.
  const DCB& flag = *flags[size_t(uint32_t(g_rules.flagCursor++)) % flags.size()];
  MsgFlagPosition m;
  m.x = flag.x, m.y = flag.y, m.z = flag.z;
  m.index = static_cast<int16_t>(dcb_Number(&flag) - kTableFirst[kItems]);
  // Only the low eight flag bits fit into the message.
  m.flags = static_cast<uint8_t>(flag.flags);
  server_SendToInGame(72, EncodeMessage(m));
}

// --- Area damage.

void dcb_DamageInBox(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
  const auto inside = [&](const DCB& d) {
    return d.x >= x1 && d.x <= x2 && d.y >= y1 && d.y <= y2 && d.z >= z1 && d.z <= z2;
  };
  for (WorldTable t : {kOrganics, kItems, kDecorations})
    for (DCB& d : world_Used(t)) {
      if (!Used(&d) || !inside(d) || (t == kOrganics && d.recentTimer != 0)) continue;
      d.hitPoints = static_cast<int16_t>(d.hitPoints - 100);
    }
}

}  // namespace ks2
