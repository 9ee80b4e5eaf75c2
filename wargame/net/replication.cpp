/*
 * Keeps a client's copy of the battle's soldiers, teams, vehicles and weapons in step with the
 * host's. Field tables tie struct members to byte offsets and, for soldiers and teams, to mask
 * bits; the encoders, the comparison and the client handlers walk the same tables, so both ends
 * agree on the layout. On the host a broadcast call compares a unit with the peer slot's shadow of
 * what was last sent and picks a full record or a shorter message. Roster sizes must go first,
 * because the client sizes its arrays from them and refuses indices outside them.
 */
#include "wargame/net/replication.h"

#include <algorithm>
#include <cstring>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/replication_records.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/Tools/TBX_Resource.h"

namespace hf4 {

using replica::Field;
using replica::GetLe;
using replica::PutLe;

namespace {

// ---- the field tables ----

using S = Soldier;
// SoldierRecord fields with a mask bit, in packing order: word 1 bits 0..31
// (bit 18 and the animation slot's bit 24 apart), word 2 bits 0..10, word 1
// bit 18 (displayState) last.
const std::array<Field<S>, 41> kSoldierFields{{
    HF4_FIELD(S, 8, 4, 0, 0, data.crewRole),
    HF4_FIELD(S, 12, 2, 0, 1, team),
    HF4_TEXT(S, 14, 26, 0, 2, data.name),
    HF4_FIELD(S, 40, 1, 0, 3, data.rank),
    HF4_FIELD(S, 44, 4, 0, 4, data.leadership),
    HF4_FIELD(S, 48, 2, 0, 5, ammo[3][0]),
    HF4_FIELD(S, 50, 2, 0, 6, ammo[3][1]),
    HF4_FIELD(S, 52, 2, 0, 7, ammo[3][2]),
    HF4_FIELD(S, 54, 2, 0, 8, ammo[3][3]),
    HF4_FIELD(S, 56, 2, 0, 9, ammo[3][4]),
    HF4_FIELD(S, 58, 2, 0, 10, weapon[0]),
    HF4_FIELD(S, 60, 2, 0, 11, weapon[1]),
    HF4_FIELD(S, 62, 2, 0, 12, weapon[2]),
    HF4_FIELD(S, 64, 2, 0, 13, weapon[3]),
    HF4_FIELD(S, 66, 2, 0, 14, weapon[4]),
    HF4_FIELD(S, 68, 4, 0, 15, healthState),
    HF4_FIELD(S, 72, 1, 0, 16, suppressionState),
    HF4_FIELD(S, 73, 1, 0, 17, moraleState),
    HF4_FIELD(S, 74, 1, 0, 19, stance),
    HF4_FIELD(S, 76, 2, 0, 20, tile),
    HF4_FIELD(S, 78, 1, 0, 21, subCell),
    HF4_FIELD(S, 79, 1, 0, 22, facing),
    HF4_FIELD(S, 84, 4, 0, 25, legAction.code),
    HF4_FIELD(S, 88, 4, 0, 26, legAction.progress),
    HF4_FIELD(S, 92, 2, 0, 27, legAction.targetTile),
    HF4_FIELD(S, 94, 1, 0, 28, legAction.targetSubCell),
    HF4_FIELD(S, 96, 2, 0, 29, legAction.changeCounter),
    HF4_FIELD(S, 100, 4, 0, 30, handAction.code),
    HF4_FIELD(S, 104, 4, 0, 31, handAction.progress),
    HF4_FIELD(S, 108, 2, 1, 0, handAction.targetTile),
    HF4_FIELD(S, 110, 1, 1, 1, handAction.targetSubCell),
    HF4_FIELD(S, 112, 2, 1, 2, handAction.changeCounter),
    HF4_FIELD(S, 116, 1, 1, 3, weaponSlot),
    HF4_FIELD(S, 117, 1, 1, 4, ammoKind),
    HF4_FIELD(S, 118, 1, 1, 5, flags),
    Field<S>{120, 2, 1, 6, [](const S& s, uint8_t* p) { PutLe(p, 2, int8_t(s.clipRounds)); },
             [](S& s, const uint8_t* p) { s.clipRounds = uint8_t(GetLe(p, 2)); }},
    HF4_FIELD(S, 122, 2, 1, 7, statusCode),
    HF4_FIELD(S, 124, 2, 1, 8, ammoLeft),
    // The client shows the pixel of the palette index the host sent; an
    // index outside the palette leaves the colour as it was.
    Field<S>{126, 2, 1, 9, [](const S& s, uint8_t* p) { PutLe(p, 2, s.markerColour); },
             [](S& s, const uint8_t* p) {
               // On the host markerColour holds a palette index, while on the client it ends up
               // holding a pixel value, so the member means different things on the two machines.
               const int64_t v = GetLe(p, 2);
               if (v >= 0 && v <= 255) s.markerColour = int16_t(PaletteToPixel(int(v)));
             }},
    HF4_FIELD(S, 132, 2, 1, 10, fatigue),
    HF4_FIELD(S, 128, 4, 0, 18, displayState),
}};
// Position of markerColour in kSoldierFields, counted from 0; it is not the mask bit.
// net_SoldierChanges skips this row when the slot has no outline type, since the value was not
// computed then. A row inserted above it shifts this number, and the two constants below if it
// also lies above theirs.
constexpr size_t kSoldierMarkerField = 38;
// Position of clipRounds, skipped when the soldier's weapon has no usable pool entry. Its row
// widens the count as a signed byte: 255 travels as -1 in two bytes, and the cast on the client
// turns it back into 255.
constexpr size_t kSoldierClipField = 35;
// Row 21 is facing, so the slot byte sits between facing and legAction.code. Sender and handler
// both use this constant; moving the byte on one end alone would shift the values that follow it.
constexpr int kSoldierAnimationAfter = 21;  // the animation slot byte comes after this table entry (bit 22)

using T = Team;
// Team rows for mask words 1 and 2, in packing order. Bits 16, 18, 23, 27, 28 and 31 of the first
// word have no row, and masks are read row by row, so such a bit in a received mask adds neither
// width nor data. Offsets start at 7, right after the 4-byte type, 2-byte index and 1-byte side.
const std::array<Field<T>, 58> kTeamFields{{
    Field<T>{7, 25, 0, 0,
             [](const T& t, uint8_t* p) {
               // The field is cleared first so that bytes after a short name are zero. Leftover
               // characters behind the terminator would otherwise be sent and would count as a
               // change in the byte comparison.
               std::memset(p, 0, 25);
               std::memcpy(p, t.forceData.name.data(), strnlen(t.forceData.name.data(), 25));
             },
             [](T& t, const uint8_t* p) {
               // A name that fills the 25 bytes arrives without a terminator, so strnlen limits
               // the copy and the array is cleared beforehand. Shorter names leave nothing of the
               // previous one behind.
               t.forceData.name.fill(0);
               std::memcpy(t.forceData.name.data(), p, strnlen(reinterpret_cast<const char*>(p), 25));
               // Receiving the name also resets displayName, so whatever was shown for the team
               // before is replaced whenever this row is read.
               t.displayName = t.forceData.name;
             }},
    HF4_FIELD(T, 32, 2, 0, 1, leader),
    HF4_FIELD(T, 34, 2, 0, 2, forceData.member[0]),
    HF4_FIELD(T, 36, 2, 0, 3, forceData.member[1]),
    HF4_FIELD(T, 38, 2, 0, 4, forceData.member[2]),
    HF4_FIELD(T, 40, 2, 0, 5, forceData.member[3]),
    HF4_FIELD(T, 42, 2, 0, 6, forceData.member[4]),
    HF4_FIELD(T, 44, 2, 0, 7, forceData.member[5]),
    HF4_FIELD(T, 46, 2, 0, 8, forceData.member[6]),
    HF4_FIELD(T, 48, 2, 0, 9, forceData.member[7]),
    HF4_FIELD(T, 50, 2, 0, 10, forceData.member[8]),
    HF4_FIELD(T, 52, 2, 0, 11, forceData.member[9]),
    HF4_FIELD(T, 54, 1, 0, 12, forceData.vehicle),
    HF4_FIELD(T, 55, 1, 0, 13, originalVehicle),
    HF4_FIELD(T, 56, 4, 0, 14, forceData.teamType),
    HF4_FIELD(T, 60, 4, 0, 15, state),
    HF4_FIELD(T, 64, 2, 0, 17, menCount),
    HF4_FIELD(T, 66, 1, 0, 19, stance),
    HF4_FIELD(T, 68, 2, 0, 20, routeLength),
    HF4_FIELD(T, 70, 2, 0, 21, routeIndex),
    HF4_FIELD(T, 72, 2, 0, 22, arrivalCount),
    HF4_FIELD(T, 74, 1, 0, 24, facing),
    HF4_FIELD(T, 76, 2, 0, 25, position.tile),
    HF4_FIELD(T, 78, 1, 0, 26, position.subCell),
    HF4_FIELD(T, 80, 4, 0, 29, contactState),
    HF4_FIELD(T, 84, 4, 0, 30, cohesion),
    HF4_FIELD(T, 88, 1, 1, 0, alerted),
    HF4_FIELD(T, 92, 4, 1, 1, kind),
    HF4_FIELD(T, 96, 1, 1, 2, forceData.leftMap),
    HF4_FIELD(T, 97, 1, 1, 3, spottedLevel),
    HF4_FIELD(T, 98, 2, 1, 4, formerMember[0]),
    HF4_FIELD(T, 100, 2, 1, 5, formerMember[1]),
    HF4_FIELD(T, 102, 2, 1, 6, formerMember[2]),
    HF4_FIELD(T, 104, 2, 1, 7, formerMember[3]),
    HF4_FIELD(T, 106, 2, 1, 8, formerMember[4]),
    HF4_FIELD(T, 108, 2, 1, 9, formerMember[5]),
    HF4_FIELD(T, 110, 2, 1, 10, formerMember[6]),
    HF4_FIELD(T, 112, 2, 1, 11, formerMember[7]),
    HF4_FIELD(T, 114, 2, 1, 12, formerMember[8]),
    HF4_FIELD(T, 116, 2, 1, 13, formerMember[9]),
    HF4_FIELD(T, 118, 2, 1, 14, firepower[0][0]),
    HF4_FIELD(T, 120, 2, 1, 15, firepower[0][1]),
    HF4_FIELD(T, 122, 2, 1, 16, firepower[0][2]),
    HF4_FIELD(T, 124, 2, 1, 17, firepower[0][3]),
    HF4_FIELD(T, 126, 2, 1, 18, firepower[0][4]),
    HF4_FIELD(T, 128, 2, 1, 19, firepower[0][5]),
    HF4_FIELD(T, 130, 2, 1, 20, firepower[1][0]),
    HF4_FIELD(T, 132, 2, 1, 21, firepower[1][1]),
    HF4_FIELD(T, 134, 2, 1, 22, firepower[1][2]),
    HF4_FIELD(T, 136, 2, 1, 23, firepower[1][3]),
    HF4_FIELD(T, 138, 2, 1, 24, firepower[1][4]),
    HF4_FIELD(T, 140, 2, 1, 25, firepower[1][5]),
    HF4_FIELD(T, 144, 4, 1, 26, shownTaskKind),
    HF4_FIELD(T, 148, 4, 1, 27, shownAutomatic),
    HF4_FIELD(T, 152, 4, 1, 28, shownMoveMode),
    HF4_FIELD(T, 156, 2, 1, 29, statusCode),
    HF4_FIELD(T, 158, 1, 1, 30, hasAmmo),
    HF4_FIELD(T, 159, 1, 1, 31, abandoned),
}};
// Word 3, kept apart so the table above stays in packing order with them last.
const std::array<Field<T>, 2> kTeamTailFields{{
    Field<T>{160, 2, 2, 0, [](const T& t, uint8_t* p) { PutLe(p, 2, t.markerColour); },
             [](T& t, const uint8_t* p) {
               // Same conversion as for soldiers: a palette index from 0 to 255 becomes a pixel
               // value, and anything else keeps the present colour.
               const int64_t v = GetLe(p, 2);
               if (v >= 0 && v <= 255) t.markerColour = int16_t(PaletteToPixel(int(v)));
             }},
    HF4_FIELD(T, 162, 1, 2, 1, canFireSmoke),
}};

using V = Vehicle;
// VehicleRecord: the fields VehicleState also carries (with their offsets
// there) first, then the crew, mounts and tables only the full record carries.
struct VehicleField {
  // The offset in here is the place in the full record. Vehicles have no change-list message, so
  // the mask word is -1, which HasBit treats as not selected.
  Field<V> field;
  int16_t stateOffset;  // -1: not in VehicleState
};
// The order matters: the 29 rows with a state offset must stay in front, because the state message
// reads the table by count. An ammo row is 10 bytes for one k, so HF4_AMMO_ROW(1, 72, 2) starts at
// 72 + 20 = 92 and ends at 101, just before mounts[1].facing at 102.
const std::array<VehicleField, 72> kVehicleFields{{
    {HF4_FIELD(V, 4, 1, -1, 0, forceData.immobilised), 4},
    {HF4_FIELD(V, 5, 1, -1, 0, index), 5},
    {HF4_FIELD(V, 6, 2, -1, 0, team), 6},
    {HF4_FIELD(V, 8, 1, -1, 0, side), 8},
    {HF4_FIELD(V, 9, 1, -1, 0, damage), 9},
    {HF4_FIELD(V, 10, 1, -1, 0, forceData.type), 10},
    {HF4_FIELD(V, 62, 2, -1, 0, mounts[0].facing), 12},
    {HF4_FIELD(V, 102, 2, -1, 0, mounts[1].facing), 14},
    {HF4_FIELD(V, 64, 2, -1, 0, mounts[0].wantedFacing), 16},
    {HF4_FIELD(V, 104, 2, -1, 0, mounts[1].wantedFacing), 18},
    {HF4_FIELD(V, 106, 2, -1, 0, speed), 20},
    {HF4_FIELD(V, 108, 4, -1, 0, driveState), 24},
    {HF4_FIELD(V, 112, 1, -1, 0, smokeLaid), 28},
    {HF4_FIELD(V, 114, 2, -1, 0, position.tile), 30},
    {HF4_FIELD(V, 116, 2, -1, 0, driveAngle), 32},
    {HF4_FIELD(V, 120, 4, -1, 0, stepTime), 36},
    {HF4_FIELD(V, 124, 1, -1, 0, position.subCell), 40},
    {HF4_FIELD(V, 125, 1, -1, 0, position.fineX), 41},
    {HF4_FIELD(V, 126, 1, -1, 0, position.fineY), 42},
    {HF4_FIELD(V, 127, 1, -1, 0, watchMask), 43},
    {HF4_FIELD(V, 128, 1, -1, 0, groundProfile[0][0]), 44},
    {HF4_FIELD(V, 129, 1, -1, 0, groundProfile[0][1]), 45},
    {HF4_FIELD(V, 130, 1, -1, 0, groundProfile[0][2]), 46},
    {HF4_FIELD(V, 131, 1, -1, 0, groundProfile[1][0]), 47},
    {HF4_FIELD(V, 132, 1, -1, 0, groundProfile[1][1]), 48},
    {HF4_FIELD(V, 133, 1, -1, 0, groundProfile[1][2]), 49},
    {HF4_FIELD(V, 134, 1, -1, 0, groundProfile[2][0]), 50},
    {HF4_FIELD(V, 135, 1, -1, 0, groundProfile[2][1]), 51},
    {HF4_FIELD(V, 136, 1, -1, 0, groundProfile[2][2]), 52},
    {HF4_FIELD(V, 12, 2, -1, 0, crewPost[0]), -1},
    {HF4_FIELD(V, 14, 2, -1, 0, crewPost[1]), -1},
    {HF4_FIELD(V, 16, 2, -1, 0, crewPost[2]), -1},
    {HF4_FIELD(V, 18, 2, -1, 0, crewPost[3]), -1},
    {HF4_FIELD(V, 20, 2, -1, 0, crewPost[4]), -1},
    {HF4_FIELD(V, 22, 2, -1, 0, crewPost[5]), -1},
    {HF4_FIELD(V, 24, 2, -1, 0, crewPost[6]), -1},
    {HF4_FIELD(V, 26, 2, -1, 0, mounts[0].mountWeapon[0]), -1},
    {HF4_FIELD(V, 28, 2, -1, 0, mounts[0].mountWeapon[1]), -1},
    {HF4_FIELD(V, 30, 2, -1, 0, mounts[0].mountWeapon[2]), -1},
    {HF4_FIELD(V, 66, 2, -1, 0, mounts[1].mountWeapon[0]), -1},
    {HF4_FIELD(V, 68, 2, -1, 0, mounts[1].mountWeapon[1]), -1},
    {HF4_FIELD(V, 70, 2, -1, 0, mounts[1].mountWeapon[2]), -1},
#define HF4_AMMO_ROW(m, base, k)                                   \
  {HF4_FIELD(V, base + 10 * k, 2, -1, 0, mounts[m].mountAmmo[k][0]), -1},     \
      {HF4_FIELD(V, base + 10 * k + 2, 2, -1, 0, mounts[m].mountAmmo[k][1]), -1}, \
      {HF4_FIELD(V, base + 10 * k + 4, 2, -1, 0, mounts[m].mountAmmo[k][2]), -1}, \
      {HF4_FIELD(V, base + 10 * k + 6, 2, -1, 0, mounts[m].mountAmmo[k][3]), -1}, \
      {HF4_FIELD(V, base + 10 * k + 8, 2, -1, 0, mounts[m].mountAmmo[k][4]), -1}
    HF4_AMMO_ROW(0, 32, 0), HF4_AMMO_ROW(0, 32, 1), HF4_AMMO_ROW(0, 32, 2),
    HF4_AMMO_ROW(1, 72, 0), HF4_AMMO_ROW(1, 72, 1), HF4_AMMO_ROW(1, 72, 2),
#undef HF4_AMMO_ROW
}};

using W = WeaponInstance;
// Weapon rows have no mask bits either: a weapon is sent whole or not at all. The row for index
// lies at byte 4, the same bytes chandlers_WeaponRecord reads to find the pool entry.
const std::array<Field<W>, 8> kWeaponFields{{
    HF4_FIELD(W, 4, 2, -1, 0, index),
    HF4_FIELD(W, 6, 1, -1, 0, weaponType),
    HF4_FIELD(W, 7, 1, -1, 0, vehicle),
    HF4_FIELD(W, 8, 1, -1, 0, mount),
    HF4_FIELD(W, 9, 1, -1, 0, position),
    // Only the three flags the client shows travel; its other flags stay.
    Field<W>{12, 4, -1, 0,
             [](const W& w, uint8_t* p) {
               // The flags are renumbered for the message, independent of their values in memory.
               // A weapon that is jammed and chambered but not broken sends 1 | 4 = 5.
               PutLe(p, 4, ((w.flags & kWeaponJammed) ? 1 : 0) | ((w.flags & kWeaponBroken) ? 2 : 0) |
                               ((w.flags & kWeaponChambered) ? 4 : 0));
             },
             [](W& w, const uint8_t* p) {
               const int64_t v = GetLe(p, 4);
               // The three flags are cleared before the received ones are set, so a flag the host
               // has dropped also goes away here. A received 5 sets jammed and chambered, clears
               // broken and leaves the other bits alone.
               w.flags &= ~(kWeaponJammed | kWeaponBroken | kWeaponChambered);
               w.flags |= ((v & 1) ? kWeaponJammed : 0u) | ((v & 2) ? kWeaponBroken : 0u) |
                          ((v & 4) ? kWeaponChambered : 0u);
             }},
    HF4_FIELD(W, 16, 1, -1, 0, loadedKind),
    HF4_FIELD(W, 18, 2, -1, 0, rounds),
}};

// Number of leading kVehicleFields rows that have a state offset. Both the state encoder and its
// handler stop here, which keeps the -1 offsets of the later rows from being added to a pointer. A
// new state field goes before crewPost[0] and raises this count.
constexpr size_t kVehicleStateFields = 29;

// Writes the type at byte 0, the index at byte 4 and the side directly after the index. With an
// index width of 2 the side lands at byte 6, where ClientSoldier and ClientTeam look for it.
void PutHeader(uint8_t* image, int type, int index, int indexWidth, int side) {
  PutLe(image, 4, type);
  PutLe(image + 4, indexWidth, index);
  PutLe(image + 4 + indexWidth, 1, side);
}

// False for a row without a mask bit (word -1) and for a word beyond the given masks, so a table
// can be tested against a shorter mask array without reading past it.
template <typename R, size_t N>
bool HasBit(const Field<R>& f, const uint32_t (&masks)[N]) {
  return f.word >= 0 && size_t(f.word) < N && (masks[size_t(f.word)] >> f.bit) & 1u;
}

// ---- state ----

ReplicaSink g_sink = nullptr;

bool IsHostOfNetworkGame() { return net_IsNetworkGame() && NetSession().isHost; }
// A hook that has not been set counts as no battle.
bool BattleActive() {
  const auto f = net_Neighbours().isBattleActive;
  return f && f();
}
bool SideOk(int side) { return side == 0 || side == 1; }

// What every record builder asks before sending.
bool CanSend(const PeerSlot& slot) {
  // With a sink installed, neither the network game nor a connection is needed. The unit counts
  // must have been sent in both cases, since a record has no place on the client before its arrays
  // are sized.
  if (g_sink) return net_UnitCountsSent();
  return IsHostOfNetworkGame() && net_UnitCountsSent() && slot.connection != nullptr;
}

bool Send(PeerSlot& slot, Message message, bool async) {
  if (g_sink) {
    g_sink(message);
    return true;
  }
  // A message goes into the slot's bundle when its type allows it, bundling applies and the bundle
  // stays strictly below its capacity with it. Otherwise it is sent by itself. The async choice
  // affects only that direct path.
  const int length = int(message.size());
  if (slot.bundleBuffer && net_IsBundleEligible(net_MessageType(message)) && net_BundlingApplies() &&
      slot.bundleFill + length < kBundleCapacity)
    return net_QueueToPeer(&slot, message, length) > 0;
  return net_HostSend(&slot, message, length, async);
}

// Values the client cannot work out, written into the host's records.
void ComputeSoldierValues(Soldier& s, const PeerSlot& slot, bool& clipValid, bool& markerValid) {
  // Stays null for a man without a team or with a side or team index outside the rosters. The
  // status code and marker calls below are then handed a null team.
  const Team* team = SideOk(s.side) && s.team >= 0 && size_t(s.team) < Sides[size_t(s.side)].teams.size()
                         ? &Sides[size_t(s.side)].teams[size_t(s.team)]
                         : nullptr;
  // Read as unsigned, a negative slot becomes a large number and fails the test against the five
  // weapon slots. An invalid slot or an empty one then falls back to pool entry 0, and the clip
  // counts as valid only if the entry used has a nonzero weaponType.
  const int weaponSlot = uint8_t(s.weaponSlot);
  int instance = weaponSlot < 5 ? s.weapon[size_t(weaponSlot)] : -1;
  if (instance < 0) instance = 0;
  clipValid = instance < WeaponPoolCount && size_t(instance) < WeaponPool.size() &&
              uint8_t(WeaponPool[size_t(instance)].weaponType) != 0;
  if (clipValid) s.clipRounds = uint8_t(WeaponPool[size_t(instance)].rounds);
  s.statusCode = int16_t(COM_SoldierStatusCode(&s, team));
  s.ammoLeft = int16_t(SoldierAmmoLeft(&s));
  s.displayState = SoldierDisplayState(&s);
  // An outline type of 0 means this peer shows no outlines, so the colour is not computed. The
  // caller has to leave the old value in markerColour out of the message.
  markerValid = slot.outlineType != 0;
  if (markerValid) {
    ViewObject object;
    object.soldier = &s;
    s.markerColour = int16_t(MarkerColour(team, &object, slot.index));
  }
}

void ComputeTeamValues(Team& t, const PeerSlot& slot, bool& markerValid) {
  // Until the peer is ready the three shown values are left as they are. After that they come from
  // the team's current task, or from fixed values when there is no control or no task.
  if (net_IsPeerReady()) {
    const TeamTask* task = t.control ? TeamControl_GetTask(t.control) : nullptr;
    if (task) {
      const int kind = TeamTask_GetKind(task);
      // Kind 5 covers more than one task here: when TeamTask_IsSmoke accepts the task, the client
      // is told 13 instead, so that it can tell the two apart without having the task itself.
      t.shownTaskKind = kind == 5 && TeamTask_IsSmoke(task) ? 13 : kind;
      t.shownAutomatic = uint8_t(TeamTask_IsAutomatic(task));
      t.shownMoveMode = TeamTask_GetMoveMode(task);
    } else {
      t.shownTaskKind = -1;
      t.shownAutomatic = 1;
      t.shownMoveMode = 3;
    }
  }
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  // Before the battle has started, or without a settings record, the status comes from the team's
  // activity instead of its combat status.
  t.statusCode = int16_t(settings && settings->battleStarted ? COM_TeamStatusCode(&t) : TeamActivityCode(&t));
  t.hasAmmo = TeamHasAmmo(&t) ? 1 : 0;
  int range = 0;
  t.canFireSmoke = FindTeamWeaponRole(&t, 8, range, 1) ? 1 : 0;
  markerValid = slot.barType != 0;
  if (markerValid) t.markerColour = int16_t(MarkerColour(&t, nullptr, slot.index));
}

// Compares every field of the table with the image and copies the changed
// ones into it; returns the width of the changed fields.
template <typename R, size_t N, size_t M>
int CompareInto(const std::array<Field<R>, N>& table, const uint8_t* current, uint8_t* image, uint32_t (&masks)[M],
                size_t skip1, size_t skip2) {
  // skip1 and skip2 are table positions, and SIZE_MAX matches no row. Because changed bytes are
  // copied into the image at once, a second call with the same data returns 0: a caller has to
  // send what one call reported.
  int n = 0;
  for (size_t i = 0; i < N; ++i) {
    if (i == skip1 || i == skip2) continue;
    const auto& f = table[i];
    if (std::memcmp(current + f.offset, image + f.offset, f.width) == 0) continue;
    // Works for tables whose rows all have a mask word; a row with word -1 would index far outside
    // the masks.
    masks[size_t(f.word)] |= 1u << f.bit;
    n += f.width;
    std::memcpy(image + f.offset, current + f.offset, f.width);
  }
  return n;
}

}  // namespace

// ---- records ----

SoldierImage EncodeSoldierRecord(const Soldier& soldier, int animationSlot, bool markerValid) {
  SoldierImage m{};
  PutHeader(m.data(), kSoldierRecordType, soldier.index, 2, soldier.side);
  replica::PutAll(kSoldierFields, soldier, m.data());
  // Bytes 126 and 127 hold markerColour. Zeroing them keeps a colour computed for an earlier
  // display setting out of the record and out of the shadow made from it.
  if (!markerValid) PutLe(m.data() + 126, 2, 0);
  // Byte 80 has no row in kSoldierFields, so a different animation slot does not show up as a
  // change when records are compared.
  m[80] = uint8_t(animationSlot);
  return m;
}

TeamImage EncodeTeamRecord(const Team& team, bool markerValid, bool deploying) {
  TeamImage m{};
  PutHeader(m.data(), kTeamRecordType, team.index, 2, team.side);
  replica::PutAll(kTeamFields, team, m.data());
  replica::PutAll(kTeamTailFields, team, m.data());
  if (!markerValid) PutLe(m.data() + 160, 2, 0);
  // Byte 97 is spottedLevel. During deployment the client is told 0, whatever level the host
  // holds, and the host's own team is not altered.
  if (deploying) m[97] = 0;
  return m;
}

std::array<uint8_t, kVehicleRecordSize> EncodeVehicleRecord(const Vehicle& vehicle) {
  std::array<uint8_t, kVehicleRecordSize> m{};
  PutLe(m.data(), 4, kVehicleRecordType);
  for (const auto& f : kVehicleFields) f.field.put(vehicle, m.data() + f.field.offset);
  return m;
}

std::array<uint8_t, kVehicleStateSize> EncodeVehicleState(const Vehicle& vehicle) {
  std::array<uint8_t, kVehicleStateSize> m{};
  PutLe(m.data(), 4, kVehicleStateType);
  for (size_t i = 0; i < kVehicleStateFields; ++i)
    kVehicleFields[i].field.put(vehicle, m.data() + kVehicleFields[i].stateOffset);
  return m;
}

WeaponImage EncodeWeaponRecord(const WeaponInstance& weapon) {
  WeaponImage m{};
  PutLe(m.data(), 4, kWeaponRecordType);
  replica::PutAll(kWeaponFields, weapon, m.data());
  return m;
}

// Takes the crew posts and the weapon numbers of both mounts: record bytes 12 to 31 give 20 bytes,
// bytes 66 to 71 give 6. Mount ammo starts at 32 and 72, outside the key, so a change in ammo
// alone does not count as a key change.
VehicleKey EncodeVehicleKey(const Vehicle& vehicle) {
  const auto record = EncodeVehicleRecord(vehicle);
  VehicleKey key{};
  std::memcpy(key.data(), record.data() + 12, 20);
  std::memcpy(key.data() + 20, record.data() + 66, 6);
  return key;
}

// Adds up the value bytes the masks select. The animation slot's bit 24 has no row and is not
// counted, so chandlers_SoldierChanges adds that byte itself. Example: bits 20 and 21 select tile
// and subCell, giving 2 + 1 = 3.
int SoldierChangesWidth(uint32_t mask1, uint32_t mask2) {
  const uint32_t masks[2] = {mask1, mask2};
  int n = 0;
  for (const auto& f : kSoldierFields)
    if (HasBit(f, masks)) n += f.width;
  return n;
}

int TeamChangesWidth(uint32_t mask1, uint32_t mask2, uint32_t mask3) {
  const uint32_t masks[3] = {mask1, mask2, mask3};
  int n = 0;
  for (const auto& f : kTeamFields)
    if (HasBit(f, masks)) n += f.width;
  for (const auto& f : kTeamTailFields)
    if (HasBit(f, masks)) n += f.width;
  return n;
}

// ---- shadows ----

namespace {

// The slot owns these arrays through raw pointers. They are set to null after deletion so that a
// second call does nothing harmful and the lookups below see that no shadow exists.
void FreeShadowArrays(PeerSlot& slot) {
  delete slot.soldierShadows;
  delete slot.teamShadows;
  delete slot.vehicleShadows;
  delete slot.weaponShadows;
  slot.soldierShadows = nullptr;
  slot.teamShadows = nullptr;
  slot.vehicleShadows = nullptr;
  slot.weaponShadows = nullptr;
  slot.teamShadowCount = 0;
}

}  // namespace

// The bundle buffer is kept: messages of this step may already wait in it.
void net_CreateShadows(PeerSlot& slot) {
  if (!IsHostOfNetworkGame() && !g_sink) return;
  FreeShadowArrays(slot);
  // Both sides get arrays of the same length, that of the larger side. With 120 and 90 soldiers,
  // each side has 120 images.
  size_t soldiers = 0, teams = 0, vehicles = 0;
  for (const auto& side : Sides) {
    soldiers = std::max(soldiers, size_t(std::max<int>(side.soldierCount, 0)));
    teams = std::max(teams, side.teams.size());
    vehicles = std::max(vehicles, size_t(side.vehicleCount));
  }
  auto* s = new SoldierShadows;
  auto* t = new TeamShadows;
  auto* v = new VehicleShadows;
  for (size_t i = 0; i < 2; ++i) {
    s->side[i].resize(soldiers);
    // Each team entry starts as a null pointer, and net_TeamChanges reports a null entry as -1.
    // The first message about a team after this is therefore its full record. Soldier images start
    // zeroed instead and can be compared right away.
    t->side[i].resize(teams);
    v->side[i].resize(vehicles);
  }
  auto* w = new WeaponShadows;
  w->images.resize(size_t(std::max<int>(WeaponPoolCount, 0)));
  slot.soldierShadows = s;
  slot.teamShadows = t;
  slot.teamShadowCount = int16_t(teams);
  slot.vehicleShadows = v;
  slot.weaponShadows = w;
  net_AllocPeerBundle(slot);
}

// Unlike net_CreateShadows, this also drops the bundle buffer, together with messages still
// waiting in it.
void net_FreePeerShadows(PeerSlot& slot) {
  FreeShadowArrays(slot);
  slot.bundleBuffer.reset();
  slot.bundleFill = 0;
}

namespace {

// Null when the slot has no shadows or the man lies outside them, for example because the roster
// has grown since they were made. Callers answer that with a full record. The pointer stays good
// only until the shadows are created or freed again.
SoldierImage* SoldierShadow(PeerSlot& slot, const Soldier& s) {
  if (!slot.soldierShadows || !SideOk(s.side) || s.index < 0) return nullptr;
  auto& images = slot.soldierShadows->side[size_t(s.side)];
  return size_t(s.index) < images.size() ? &images[size_t(s.index)] : nullptr;
}

// Two cases need telling apart: a null result means there is no place for this team, while a
// result holding a null pointer means the place exists but no record has been stored yet.
std::unique_ptr<TeamImage>* TeamShadow(PeerSlot& slot, const Team& t) {
  if (!slot.teamShadows || !SideOk(t.side) || t.index < 0) return nullptr;
  auto& images = slot.teamShadows->side[size_t(t.side)];
  return size_t(t.index) < images.size() ? &images[size_t(t.index)] : nullptr;
}

VehicleKey* VehicleShadow(PeerSlot& slot, int side, int index) {
  if (!slot.vehicleShadows || !SideOk(side) || index < 0) return nullptr;
  auto& keys = slot.vehicleShadows->side[size_t(side)];
  return size_t(index) < keys.size() ? &keys[size_t(index)] : nullptr;
}

constexpr int kSoldierRuleActions[2] = {17, 18};
bool IsRuleAction(int32_t code) { return code == kSoldierRuleActions[0] || code == kSoldierRuleActions[1]; }

}  // namespace

// Works out n, the width of the changed values, and the masks for a change list. An n of -1 means
// there is no image to compare with and a full record is due; 0 means nothing changed. The call
// writes computed values into the soldier and updates the shadow, so it is not a mere query.
void net_SoldierChanges(Soldier& soldier, PeerSlot& slot, int& n, uint32_t masks[2]) {
  masks[0] = masks[1] = 0;
  SoldierImage* image = SoldierShadow(slot, soldier);
  if (!image) {
    n = -1;
    return;
  }
  bool clipValid = false, markerValid = false;
  ComputeSoldierValues(soldier, slot, clipValid, markerValid);
  const SoldierImage current = EncodeSoldierRecord(soldier, kNoAnimationSlot, markerValid);
  uint32_t m[2] = {0, 0};
  n = CompareInto(kSoldierFields, current.data(), image->data(), m, clipValid ? SIZE_MAX : kSoldierClipField,
                  markerValid ? SIZE_MAX : kSoldierMarkerField);
  // These actions restart on the client with every message that names them.
  if (IsRuleAction(soldier.legAction.code) && !(m[0] & (1u << 25))) {
    // Bit 25 is legAction.code and bit 30 below is handAction.code, each 4 bytes wide. They are
    // forced in only if the comparison has not set them already, otherwise n would count the same
    // 4 bytes twice and no longer match the packed values.
    m[0] |= 1u << 25;
    n += 4;
  }
  if (IsRuleAction(soldier.handAction.code) && !(m[0] & (1u << 30))) {
    m[0] |= 1u << 30;
    n += 4;
  }
  masks[0] = m[0];
  masks[1] = m[1];
}

// Same contract as net_SoldierChanges, with three mask words. The -1 result also covers a team
// whose shadow slot exists but is still empty.
void net_TeamChanges(Team& team, PeerSlot& slot, int& n, uint32_t masks[3]) {
  masks[0] = masks[1] = masks[2] = 0;
  auto* ref = TeamShadow(slot, team);
  if (!ref || !*ref) {
    n = -1;
    return;
  }
  bool markerValid = false;
  ComputeTeamValues(team, slot, markerValid);
  const TeamImage current = EncodeTeamRecord(team, markerValid, net_IsDeploying());
  uint32_t m[3] = {0, 0, 0};
  n = CompareInto(kTeamFields, current.data(), (*ref)->data(), m, SIZE_MAX, SIZE_MAX);
  // Row 0 of the tail table is markerColour, hence the skip position 0 when no colour was
  // computed. Both comparisons share m, because the tail rows use the third word and the first
  // table uses the other two.
  n += CompareInto(kTeamTailFields, current.data(), (*ref)->data(), m, markerValid ? SIZE_MAX : 0, SIZE_MAX);
  masks[0] = m[0];
  masks[1] = m[1];
  masks[2] = m[2];
}

// Returns 0 when the weapon equals its shadow and 2 when it differs or cannot be compared. The
// shadow is not touched here; net_PeerSendWeaponRecord updates it.
int net_WeaponChanged(const WeaponInstance& weapon, PeerSlot& slot) {
  if (!IsHostOfNetworkGame() && !g_sink) return 2;
  if (!slot.weaponShadows || weapon.index < 0 || size_t(weapon.index) >= slot.weaponShadows->images.size())
    return 2;
  return EncodeWeaponRecord(weapon) == slot.weaponShadows->images[size_t(weapon.index)] ? 0 : 2;
}

// Without a stored key or a matching vehicle the answer is true, which leads the caller to the
// full record.
bool net_VehicleKeyChanged(PeerSlot& slot, int side, int index) {
  const VehicleKey* key = VehicleShadow(slot, side, index);
  if (!key || size_t(index) >= Sides[size_t(side)].vehicles.size()) return true;
  return EncodeVehicleKey(Sides[size_t(side)].vehicles[size_t(index)]) != *key;
}

void net_StoreVehicleKey(PeerSlot& slot, int side, int index) {
  VehicleKey* key = VehicleShadow(slot, side, index);
  if (key && size_t(index) < Sides[size_t(side)].vehicles.size())
    *key = EncodeVehicleKey(Sides[size_t(side)].vehicles[size_t(index)]);
}

// ---- builders ----

namespace {

bool SoldierInRoster(const Soldier& s) {
  return SideOk(s.side) && s.index >= 0 && s.index < Sides[size_t(s.side)].soldierCount &&
         size_t(s.index) < Sides[size_t(s.side)].soldiers.size();
}
// Teams are checked against the allocated slots, not against teamCount, whereas soldiers and
// vehicles must also lie below the side's count.
bool TeamInRoster(const Team& t) {
  return SideOk(t.side) && t.index >= 0 && size_t(t.index) < Sides[size_t(t.side)].teams.size();
}
bool VehicleInRoster(const Vehicle& v) {
  return SideOk(v.side) && v.index >= 0 && v.index < Sides[size_t(v.side)].vehicleCount &&
         size_t(v.index) < Sides[size_t(v.side)].vehicles.size();
}

}  // namespace

bool net_PeerSendSoldierRecord(PeerSlot& slot, Soldier& soldier, int animationSlot) {
  if (!CanSend(slot) || !SoldierInRoster(soldier)) return false;
  bool clipValid = false, markerValid = false;
  ComputeSoldierValues(soldier, slot, clipValid, markerValid);
  const SoldierImage m = EncodeSoldierRecord(soldier, animationSlot, markerValid);
  // The stored image is exactly what goes out, so the next comparison starts from the client's
  // view. A man without a shadow is still sent.
  if (SoldierImage* image = SoldierShadow(slot, soldier)) *image = m;
  return Send(slot, m, false);
}

bool net_PeerSendSoldierChanges(PeerSlot& slot, Soldier& soldier, int animationSlot, int n, uint32_t mask1,
                                uint32_t mask2) {
  if (!CanSend(slot) || !SoldierInRoster(soldier) || n <= 0) return false;
  // The soldier is encoded again rather than taken from the shadow. Passing true for the marker is
  // fine because its mask bit is clear whenever net_SoldierChanges skipped it, and unselected
  // bytes are not copied.
  const SoldierImage current = EncodeSoldierRecord(soldier, animationSlot, true);
  const bool animated = animationSlot != kNoAnimationSlot;
  if (animated) mask1 |= 1u << 24;
  const uint32_t masks[2] = {mask1, mask2};
  std::array<uint8_t, 24 + kSoldierRecordSize> m{};
  PutHeader(m.data(), kSoldierChangesType, soldier.index, 2, soldier.side);
  PutLe(m.data() + 8, 4, int32_t(mask1));
  PutLe(m.data() + 12, 4, int32_t(mask2));
  PutLe(m.data() + 16, 4, n);
  // The values follow a 20-byte head: type, index and side, two masks and n. The message is 24 + n
  // long, which leaves 4 bytes behind the values; the slot byte, not counted in n, uses one of
  // them. With tile, subCell and a slot byte, n is 3, the values fill bytes 20 to 22, the slot is
  // at 23 and the size is 27.
  size_t at = 20;
  for (size_t i = 0; i < kSoldierFields.size(); ++i) {
    const auto& f = kSoldierFields[i];
    if (HasBit(f, masks)) {
      std::memcpy(m.data() + at, current.data() + f.offset, f.width);
      at += f.width;
    }
    if (i == size_t(kSoldierAnimationAfter) && animated) m[at++] = uint8_t(animationSlot);
  }
  return Send(slot, Message(m.data(), size_t(24 + n)), true);
}

bool net_PeerSendTeamRecord(PeerSlot& slot, Team& team) {
  if (!CanSend(slot) || !TeamInRoster(team)) return false;
  bool markerValid = false;
  ComputeTeamValues(team, slot, markerValid);
  const TeamImage m = EncodeTeamRecord(team, markerValid, net_IsDeploying());
  // Memory for a team's image is allocated with its first full record. From then on
  // net_TeamChanges can compare instead of asking for another record.
  if (auto* ref = TeamShadow(slot, team)) {
    if (!*ref) *ref = std::make_unique<TeamImage>();
    **ref = m;
  }
  return Send(slot, m, false);
}

bool net_PeerSendTeamChanges(PeerSlot& slot, Team& team, int n, uint32_t mask1, uint32_t mask2, uint32_t mask3) {
  if (!CanSend(slot) || !TeamInRoster(team) || n <= 0) return false;
  const TeamImage current = EncodeTeamRecord(team, true, net_IsDeploying());
  const uint32_t masks[3] = {mask1, mask2, mask3};
  std::array<uint8_t, 28 + kTeamRecordSize> m{};
  PutHeader(m.data(), kTeamChangesType, team.index, 2, team.side);
  PutLe(m.data() + 8, 4, int32_t(mask1));
  PutLe(m.data() + 12, 4, int32_t(mask2));
  PutLe(m.data() + 16, 4, int32_t(mask3));
  PutLe(m.data() + 20, 4, n);
  size_t at = 24;
  // The loop tells the two tables apart by the address of their first row, since a plain pointer
  // carries no length. The tail must come second, as chandlers_TeamChanges reads the values in
  // that order.
  for (const auto* table : {&kTeamFields[0], &kTeamTailFields[0]}) {
    const size_t count = table == &kTeamFields[0] ? kTeamFields.size() : kTeamTailFields.size();
    for (size_t i = 0; i < count; ++i)
      if (HasBit(table[i], masks)) {
        std::memcpy(m.data() + at, current.data() + table[i].offset, table[i].width);
        at += table[i].width;
      }
  }
  return Send(slot, Message(m.data(), size_t(28 + n)), true);
}

bool net_PeerSendVehicleRecord(PeerSlot& slot, const Vehicle& vehicle) {
  if (!CanSend(slot) || !VehicleInRoster(vehicle)) return false;
  const auto m = EncodeVehicleRecord(vehicle);
  return Send(slot, m, true);
}

bool net_PeerSendVehicleState(PeerSlot& slot, const Vehicle& vehicle) {
  if (!CanSend(slot) || !VehicleInRoster(vehicle)) return false;
  const auto m = EncodeVehicleState(vehicle);
  return Send(slot, m, true);
}

bool net_PeerSendWeaponRecord(PeerSlot& slot, const WeaponInstance& weapon) {
  if (!CanSend(slot) || weapon.index < 0 || weapon.index >= WeaponPoolCount ||
      size_t(weapon.index) >= WeaponPool.size())
    return false;
  const WeaponImage m = EncodeWeaponRecord(weapon);
  if (slot.weaponShadows && size_t(weapon.index) < slot.weaponShadows->images.size())
    slot.weaponShadows->images[size_t(weapon.index)] = m;
  return Send(slot, m, true);
}

bool net_PeerSendRosterSizes(PeerSlot& slot) {
  // CanSend is not used here because it asks for the unit counts to have been sent, and this is
  // the message that sends them. The flag is set further down, just before sending, and opens the
  // way for the other builders.
  if (!g_sink && (!IsHostOfNetworkGame() || !slot.connection)) return false;
  std::array<uint8_t, 24> m{};
  PutLe(m.data(), 4, kRosterSizesType);
  // The counts in this message are big-endian, unlike the values written with PutLe; ReadBe16 is
  // the counterpart. 300 soldiers become the bytes 1 and 44.
  auto be16 = [&](size_t at, int v) {
    m[at] = uint8_t(v >> 8);
    m[at + 1] = uint8_t(v);
  };
  for (size_t s = 0; s < 2; ++s) {
    be16(4 + 2 * s, Sides[s].soldierCount);
    be16(8 + 2 * s, Sides[s].teamCount);
    be16(12 + 2 * s, int(Sides[s].teams.size()));
    be16(16 + 2 * s, Sides[s].vehicleCount);
  }
  be16(20, WeaponPoolCount);
  net_SetUnitCountsSent(true);
  return Send(slot, m, true);
}

bool net_PeerSendTeamsInUse(PeerSlot& slot, int side, int count) {
  if (!CanSend(slot)) return false;
  std::array<uint8_t, 8> m{};
  PutLe(m.data(), 4, kTeamsInUseType);
  m[4] = uint8_t(side);
  PutLe(m.data() + 6, 2, count);
  return Send(slot, m, true);
}

bool net_PeerSendStateComplete(PeerSlot& slot) {
  if (!CanSend(slot)) return false;
  std::array<uint8_t, 4> m{};
  PutLe(m.data(), 4, kStateCompleteType);
  return Send(slot, m, true);
}

// ---- entry points ----

void net_BindUnitBroadcasts(PeerServices& peer) {
  peer.sendTeam = &net_BroadcastTeam;
  peer.sendTeamDelta = &net_BroadcastTeamChanges;
  peer.sendSoldier = &net_BroadcastSoldier;
  peer.sendSoldierSlot = &net_BroadcastSoldierAction;
  peer.sendVehicle = &net_BroadcastVehicle;
  peer.sendWeapon = &net_BroadcastWeapon;
  peer.registerTeam = &net_RegisterNewTeam;
}

// True before the battle has started, and also while this machine is ready and the peer is not.
// Without a settings record only the second test decides.
bool net_IsDeploying() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (settings && !settings->battleStarted) return true;
  return net_IsLocalReady() && !net_IsPeerReady();
}

namespace {

// Gives slot 0, or null when nothing should be broadcast: not the host, no connection, peer not
// registered or no battle running. A sink lifts only the first two conditions.
PeerSlot* ReadySlot() {
  PeerSlot& slot = net_PeerSlot(0);
  if (!g_sink && (!IsHostOfNetworkGame() || !slot.connection)) return nullptr;
  if (!(slot.flags & kPeerRegistered) || !BattleActive()) return nullptr;
  return &slot;
}

// Looks the man up again by side and index instead of casting the const away. The computed values
// are thus written into the roster's own entry even if the caller passed a copy, and a null
// pointer or an index outside the roster gives null.
Soldier* Mutable(const Soldier* s) {
  return s && SoldierInRoster(*s) ? &Sides[size_t(s->side)].soldiers[size_t(s->index)] : nullptr;
}
Team* Mutable(const Team* t) { return t && TeamInRoster(*t) ? &Sides[size_t(t->side)].teams[size_t(t->index)] : nullptr; }

// Sends a full record, a change list or nothing. With n at 0 the animation slot is not sent
// either, as it travels only along with other data. fullSlot is the slot used if the full record
// is chosen.
void SendSoldierChanges(PeerSlot& slot, Soldier& s, int animationSlot, int fullSlot) {
  int n = 0;
  uint32_t masks[2];
  net_SoldierChanges(s, slot, n, masks);
  if (n == -1)
    net_PeerSendSoldierRecord(slot, s, fullSlot);
  else if (n > 0)
    net_PeerSendSoldierChanges(slot, s, animationSlot, n, masks[0], masks[1]);
}

void SendTeamChanges(PeerSlot& slot, Team& t) {
  int n = 0;
  uint32_t masks[3];
  net_TeamChanges(t, slot, n, masks);
  if (n == -1)
    net_PeerSendTeamRecord(slot, t);
  else if (n > 0)
    net_PeerSendTeamChanges(slot, t, n, masks[0], masks[1], masks[2]);
}

}  // namespace

void net_BroadcastSoldier(const Soldier* soldier) {
  PeerSlot* slot = ReadySlot();
  Soldier* s = Mutable(soldier);
  if (!slot || !s) return;
  // While deploying, the whole record goes out on each call without looking at the shadow, which
  // the record then refreshes.
  if (net_IsDeploying())
    net_PeerSendSoldierRecord(*slot, *s, kNoAnimationSlot);
  else
    SendSoldierChanges(*slot, *s, kNoAnimationSlot, kNoAnimationSlot);
}

// Has no deployment branch: even then this sends changes, with the given animation slot in
// whichever message is chosen.
void net_BroadcastSoldierAction(const Soldier* soldier, int animationSlot) {
  PeerSlot* slot = ReadySlot();
  Soldier* s = Mutable(soldier);
  if (slot && s) SendSoldierChanges(*slot, *s, animationSlot, animationSlot);
}

void net_BroadcastTeam(const Team* team) {
  PeerSlot* slot = ReadySlot();
  Team* t = Mutable(team);
  if (!slot || !t) return;
  if (net_IsDeploying())
    net_PeerSendTeamRecord(*slot, *t);
  else
    SendTeamChanges(*slot, *t);
}

void net_BroadcastTeamChanges(const Team* team) {
  PeerSlot* slot = ReadySlot();
  Team* t = Mutable(team);
  if (slot && t) SendTeamChanges(*slot, *t);
}

void net_BroadcastVehicle(const Vehicle* vehicle) {
  PeerSlot* slot = ReadySlot();
  if (!slot || !vehicle || !VehicleInRoster(*vehicle)) return;
  // The vehicle of the team the peer is hovering over gets the full record each time, because the
  // shorter state message leaves out crew, mount weapons and ammo. Otherwise the full record goes
  // out when the key has changed or during deployment.
  const bool hovered = vehicle->team == slot->hoverTeam && vehicle->side == slot->hoverSide;
  if (hovered || net_VehicleKeyChanged(*slot, vehicle->side, vehicle->index) || net_IsDeploying()) {
    net_PeerSendVehicleRecord(*slot, *vehicle);
    // Stored after each full record, so the following calls can use the state message until crew
    // or mount weapons change again.
    net_StoreVehicleKey(*slot, vehicle->side, vehicle->index);
  } else {
    net_PeerSendVehicleState(*slot, *vehicle);
  }
}

void net_BroadcastWeapon(const WeaponInstance* weapon) {
  PeerSlot* slot = ReadySlot();
  if (slot && weapon && net_WeaponChanged(*weapon, *slot) == 2) net_PeerSendWeaponRecord(*slot, *weapon);
}

void net_SendTeamSoldiers(const Team* team, PeerSlot& slot) {
  if (!team || !TeamInRoster(*team)) return;
  for (const int16_t member : team->forceData.member) {
    // Empty member places are negative and are skipped, as are numbers beyond the side's soldiers.
    if (member < 0 || member >= Sides[size_t(team->side)].soldierCount) continue;
    SendSoldierChanges(slot, Sides[size_t(team->side)].soldiers[size_t(member)], kNoAnimationSlot,
                       kNoAnimationSlot);
  }
}

void net_RegisterNewTeam(const Team* team) {
  if ((!IsHostOfNetworkGame() && !g_sink) || !team) return;
  Team* t = Mutable(team);
  if (!t) return;
  PeerSlot& slot = net_PeerSlot(0);
  const BattleSide& side = Sides[size_t(t->side)];
  // The new count has to arrive before the team. ClientTeam refuses an index at or above
  // teamCount, so with 12 teams in use a record for team 12 would be dropped until the count says
  // 13.
  net_PeerSendTeamsInUse(slot, t->side, side.teamCount);
  SendTeamChanges(slot, *t);
  DebugLog("\t\t***Team Packet sent in net_RegisterNewTeam***\n");
  // Clamped to the ten member places, so a menCount outside that range cannot read beyond the
  // array.
  const int members = std::clamp<int>(t->menCount, 0, 10);
  for (int i = 0; i < members; ++i) {
    const int16_t member = t->forceData.member[size_t(i)];
    if (member < 0 || member >= side.soldierCount) continue;
    SendSoldierChanges(slot, Sides[size_t(t->side)].soldiers[size_t(member)], kNoAnimationSlot, kNoAnimationSlot);
    DebugLog("\t\t***Soldier Packet sent in net_RegisterNewTeam***\n");
  }
  // Read as unsigned, so the value 255 for no vehicle is above any index in the roster and nothing
  // is sent for it.
  const int vehicle = uint8_t(t->forceData.vehicle);
  if (vehicle < side.vehicleCount && size_t(vehicle) < side.vehicles.size())
    net_PeerSendVehicleRecord(slot, side.vehicles[size_t(vehicle)]);
}

namespace {

// Asked again before each record of the full state, so a lost connection, a dropped registration
// or an ended battle stops the remaining records.
bool DumpGoesOn(PeerSlot& slot) {
  return (g_sink || slot.connection) && (slot.flags & kPeerRegistered) && BattleActive();
}

void FullState(PeerSlot& slot, bool alwaysSizes) {
  // The client builds its arrays from this message and checks later indices against them, so it
  // precedes all records. It may be left out only when the slot says so and the caller does not
  // insist.
  if (alwaysSizes || !(slot.flags & kPeerSkipRosterSizes)) net_PeerSendRosterSizes(slot);
  // New shadows are made before the records are sent, because sending soldiers, teams and weapons
  // fills them in. Done afterwards, it would throw those images away and changes would be compared
  // with empty data.
  net_CreateShadows(slot);
  for (auto& side : Sides)
    for (int i = 0; i < side.soldierCount && size_t(i) < side.soldiers.size() && DumpGoesOn(slot); ++i)
      net_PeerSendSoldierRecord(slot, side.soldiers[size_t(i)], kNoAnimationSlot);
  for (auto& side : Sides)
    for (int i = 0; i < side.teamCount && size_t(i) < side.teams.size() && DumpGoesOn(slot); ++i)
      net_PeerSendTeamRecord(slot, side.teams[size_t(i)]);
  for (size_t s = 0; s < 2; ++s)
    for (int i = 0; i < Sides[s].vehicleCount && size_t(i) < Sides[s].vehicles.size() && DumpGoesOn(slot); ++i) {
      net_PeerSendVehicleRecord(slot, Sides[s].vehicles[size_t(i)]);
      // The vehicle builder does not store the key itself, so it is stored here, as in
      // net_BroadcastVehicle.
      net_StoreVehicleKey(slot, int(s), i);
    }
  for (int i = 0; i < WeaponPoolCount && size_t(i) < WeaponPool.size() && DumpGoesOn(slot); ++i)
    net_PeerSendWeaponRecord(slot, WeaponPool[size_t(i)]);
  net_PeerSendEndState(&slot, SideCohesion[0], SideCohesion[1]);
  net_PeerSendStateComplete(slot);
  // Marks the state as sent, which makes net_HostSendFullState return early from now on. The
  // permission to leave out the roster sizes holds for one pass only.
  slot.flags |= kPeerStateSent;
  slot.flags &= ~kPeerSkipRosterSizes;
}

}  // namespace

void net_SendFullState(PeerSlot& slot) {
  if ((!IsHostOfNetworkGame() && !g_sink) || !BattleActive()) return;
  FullState(slot, false);
}

void net_HostSendFullState() {
  if (!IsHostOfNetworkGame() && !g_sink) return;
  PeerSlot& slot = net_PeerSlot(0);
  // Sends once per registered peer until kPeerStateSent is cleared elsewhere. net_SendFullState
  // has no such test and can repeat the whole state.
  if (!(slot.flags & kPeerRegistered) || (slot.flags & kPeerStateSent)) return;
  DebugLog("******* Sending Team Data\n");
  FullState(slot, true);
}

bool net_IsWaitingForPeerData() {
  if (!net_IsNetworkGame()) return false;
  // The host waits for the peer to load the battle; the client waits until its units are complete.
  if (NetSession().isHost) return net_PeerSlot(0).battleLoaded == 0;
  return !net_AreUnitsComplete();
}

void net_ShowWaitingForPeer() {
  if (const auto show = net_Neighbours().showStatus) show(GetResString(2101));
}

// Messages then go to the sink as they are built, without a connection, host role or bundling.
// Passing null returns to real sending.
void net_SetReplicaSinkForTest(ReplicaSink sink) { g_sink = sink; }

// ---- client side ----

namespace {

// Accepts the given none value or an index below count. The none value depends on the field: -1
// for signed members, 255 for bytes read as unsigned.
bool IndexOrNone(int64_t value, int64_t none, size_t count) {
  return value == none || (value >= 0 && size_t(value) < count);
}
// The smaller of the stated count and the real array length, with a negative count taken as 0, so
// an index below the result is good for both.
size_t SoldierCount(int side) {
  return std::min<size_t>(size_t(std::max<int>(Sides[size_t(side)].soldierCount, 0)), Sides[size_t(side)].soldiers.size());
}
size_t VehicleCount(int side) {
  return std::min<size_t>(Sides[size_t(side)].vehicleCount, Sides[size_t(side)].vehicles.size());
}
size_t WeaponCount() { return std::min<size_t>(size_t(std::max<int>(WeaponPoolCount, 0)), WeaponPool.size()); }
size_t TileCount() { return size_t(std::max<int>(Map.tileCount, 0)); }

// Every index a record carries that the battle view follows.
bool SoldierIndicesOk(const Soldier& s) {
  // Relies on s.side being 0 or 1 already. ClientSoldier has checked it, and no table row
  // overwrites it.
  if (!IndexOrNone(s.team, -1, Sides[size_t(s.side)].teams.size())) return false;
  for (const int16_t w : s.weapon)
    if (!IndexOrNone(w, -1, WeaponCount())) return false;
  return IndexOrNone(s.tile, -1, TileCount());
}
bool TeamIndicesOk(const Team& t) {
  const size_t soldiers = SoldierCount(t.side);
  if (!IndexOrNone(t.leader, -1, soldiers)) return false;
  for (const int16_t m : t.forceData.member)
    if (!IndexOrNone(m, -1, soldiers)) return false;
  if (!IndexOrNone(uint8_t(t.forceData.vehicle), 255, VehicleCount(t.side))) return false;
  return IndexOrNone(t.forceData.teamType, -1, TeamTypes[size_t(t.side)].size());
}
bool VehicleIndicesOk(const Vehicle& v) {
  for (const int16_t c : v.crewPost)
    if (!IndexOrNone(c, -1, SoldierCount(v.side))) return false;
  if (!IndexOrNone(v.team, -1, Sides[size_t(v.side)].teams.size())) return false;
  return IndexOrNone(uint8_t(v.forceData.type), 255, VehicleTypes.size());
}
// A weapon record names a vehicle but no side, so the larger of the two vehicle counts is the
// limit.
bool WeaponIndicesOk(const WeaponInstance& w) {
  return IndexOrNone(uint8_t(w.vehicle), 255, std::max(VehicleCount(0), VehicleCount(1)));
}

// The cast to a signed 16-bit number turns the bytes 255, 255 into -1, which the roster handler
// then refuses as a negative count.
int ReadBe16(Message m, size_t at) { return int16_t(uint16_t(m[at] << 8 | m[at + 1])); }

// A man the host moved to another tile, as this machine now shows him.
void TraceTileChange(const Soldier& before, const Soldier& after) {
  if (before.tile == after.tile || !Tracing()) return;
  TraceStep("net man " + std::to_string(after.side) + "/" + std::to_string(after.index) + " of team " +
            std::to_string(after.side) + "/" + std::to_string(after.team) + " at tile " + std::to_string(after.tile));
}

void UpdateSprite(const Soldier& s, int animationSlot) {
  // Only slots 0 and 1 reach the view. Other values, and messages outside a running battle, leave
  // the sprite alone.
  if (BattleActive() && (animationSlot == 0 || animationSlot == 1))
    Battle().view.updateSoldierSprite(s.index, s.side, BattleTime, animationSlot);
}

Soldier* ClientSoldier(Message m) {
  const int index = int(GetLe(m.data() + 4, 2));
  const int side = int(GetLe(m.data() + 6, 1));
  if (!SideOk(side) || index < 0 || size_t(index) >= SoldierCount(side)) return nullptr;
  return &Sides[size_t(side)].soldiers[size_t(index)];
}

Team* ClientTeam(Message m) {
  const int index = int(GetLe(m.data() + 4, 2));
  const int side = int(GetLe(m.data() + 6, 1));
  // The limit is the number of teams in use, not the allocated slots. The host raises it with the
  // teams-in-use message.
  if (!SideOk(side) || index < 0 || index >= Sides[size_t(side)].teamCount ||
      size_t(index) >= Sides[size_t(side)].teams.size())
    return nullptr;
  return &Sides[size_t(side)].teams[size_t(index)];
}

Vehicle* ClientVehicle(Message m, size_t indexAt) {
  const int index = int(GetLe(m.data() + indexAt, 1));
  const int side = int(GetLe(m.data() + 8, 1));
  if (!SideOk(side) || index < 0 || size_t(index) >= VehicleCount(side)) return nullptr;
  return &Sides[size_t(side)].vehicles[size_t(index)];
}

}  // namespace

int chandlers_RosterSizes(Message m) {
  // All counts are read and checked before any array is changed, so a refused message leaves the
  // present rosters whole. A side may have at most as many team slots as it has soldiers and
  // vehicles together, and no more teams in use than slots.
  int soldiers[2], inUse[2], slots[2], vehicles[2];
  for (size_t s = 0; s < 2; ++s) {
    soldiers[s] = ReadBe16(m, 4 + 2 * s);
    inUse[s] = ReadBe16(m, 8 + 2 * s);
    slots[s] = ReadBe16(m, 12 + 2 * s);
    vehicles[s] = ReadBe16(m, 16 + 2 * s);
    // Counts the host's own rosters cannot have size nothing here.
    if (soldiers[s] < 0 || soldiers[s] > kMaxReplicaSoldiers || vehicles[s] < 0 ||
        vehicles[s] > kMaxReplicaVehicles || slots[s] < 0 || slots[s] > soldiers[s] + vehicles[s] ||
        inUse[s] < 0 || inUse[s] > slots[s]) {
      DebugLog("Roster sizes from the host refused\n");
      return 0;
    }
  }
  const int weapons = ReadBe16(m, 20);
  if (weapons < 0 || weapons > kMaxReplicaWeapons) {
    DebugLog("Roster sizes from the host refused\n");
    return 0;
  }
  for (size_t s = 0; s < 2; ++s) {
    BattleSide& side = Sides[s];
    side.soldiers.assign(size_t(soldiers[s]), Soldier{});
    // The spotting data is released before the teams are replaced and allocated again once both
    // counts are set, so it is not kept across a change of roster size.
    FreeSpottingMatrices();
    side.teams.assign(size_t(slots[s]), Team{});
    for (int i = 0; i < slots[s]; ++i) ResetTeam(i, int(s));
    side.soldierCount = int16_t(soldiers[s]);
    side.teamCount = int16_t(inUse[s]);
    AllocateSpotting();
    // Until its record arrives a vehicle has no crew: a zero would name a
    // man who may not exist (the host can send no men and some vehicles).
    Vehicle empty{};
    empty.crewPost.fill(-1);
    side.vehicles.assign(size_t(vehicles[s]), empty);
    side.vehicleCount = uint8_t(vehicles[s]);
  }
  WeaponPool.assign(size_t(weapons), WeaponInstance{});
  WeaponPoolCount = int16_t(weapons);
  net_SetUnitCountsSent(true);
  return 0;
}

int chandlers_StateComplete(Message) {
  NetSession().unitsComplete = 1;
  if (BattleActive())
    if (const auto hide = net_Neighbours().hideStatus) hide();
  return 0;
}

int chandlers_SoldierRecord(Message m) {
  Soldier* target = ClientSoldier(m);
  if (!target) return 0;
  // The record is read into a copy and stored only after its indices pass, so a refused record
  // does not leave a half-changed man. The other record handlers work the same way.
  Soldier s = *target;
  // Index and side lie in the message head and have no table row, so they are copied by hand.
  // After the rosters are rebuilt, this gives each soldier his own numbers.
  s.index = int16_t(GetLe(m.data() + 4, 2));
  s.side = int8_t(m[6]);
  replica::GetAll(kSoldierFields, s, m.data());
  if (!SoldierIndicesOk(s)) return 0;
  TraceTileChange(*target, s);
  *target = s;
  net_CountReceivedRecord();
  UpdateSprite(*target, m[80]);
  return 0;
}

int chandlers_SoldierChanges(Message m) {
  Soldier* target = ClientSoldier(m);
  if (!target) return 0;
  const uint32_t masks[2] = {uint32_t(GetLe(m.data() + 8, 4)), uint32_t(GetLe(m.data() + 12, 4))};
  const bool animated = (masks[0] >> 24) & 1u;
  // The width is worked out from the masks; the n the host wrote at byte 16 is not used. With tile
  // and subCell selected, 20 + 3 = 23 bytes are needed. Checking this first keeps the loop below
  // inside the message.
  const size_t width = size_t(SoldierChangesWidth(masks[0], masks[1])) + (animated ? 1 : 0);
  if (20 + width > m.size()) return 0;  // values that do not fit the message
  Soldier s = *target;
  int animationSlot = kNoAnimationSlot;
  size_t at = 20;
  for (size_t i = 0; i < kSoldierFields.size(); ++i) {
    const auto& f = kSoldierFields[i];
    if (HasBit(f, masks)) {
      f.get(s, m.data() + at);
      at += f.width;
    }
    // Must stand outside the mask test: the slot byte follows row 21 even when facing itself was
    // not sent.
    if (i == size_t(kSoldierAnimationAfter) && animated) animationSlot = m[at++];
  }
  if (!SoldierIndicesOk(s)) return 0;
  TraceTileChange(*target, s);
  *target = s;
  UpdateSprite(*target, animationSlot);
  return 0;
}

int chandlers_TeamRecord(Message m) {
  Team* target = ClientTeam(m);
  if (!target) return 0;
  Team t = *target;
  // Team rows hold neither index nor side, so the copy keeps those of the team already in the
  // slot.
  replica::GetAll(kTeamFields, t, m.data());
  replica::GetAll(kTeamTailFields, t, m.data());
  if (!TeamIndicesOk(t)) return 0;
  *target = t;
  net_CountReceivedRecord();
  return 0;
}

int chandlers_TeamChanges(Message m) {
  Team* target = ClientTeam(m);
  if (!target) return 0;
  const uint32_t masks[3] = {uint32_t(GetLe(m.data() + 8, 4)), uint32_t(GetLe(m.data() + 12, 4)),
                             uint32_t(GetLe(m.data() + 16, 4))};
  // Same check as for soldiers, with the values starting at byte 24 because there are three mask
  // words. No byte is added, since teams have no animation slot.
  const size_t width = size_t(TeamChangesWidth(masks[0], masks[1], masks[2]));
  if (24 + width > m.size()) return 0;
  Team t = *target;
  size_t at = 24;
  for (const auto& f : kTeamFields)
    if (HasBit(f, masks)) {
      f.get(t, m.data() + at);
      at += f.width;
    }
  for (const auto& f : kTeamTailFields)
    if (HasBit(f, masks)) {
      f.get(t, m.data() + at);
      at += f.width;
    }
  if (!TeamIndicesOk(t)) return 0;
  *target = t;
  return 0;
}

int chandlers_VehicleRecord(Message m) {
  Vehicle* target = ClientVehicle(m, 5);
  if (!target) return 0;
  Vehicle v = *target;
  // This also rewrites index and side, but from bytes 5 and 8, which ClientVehicle has just
  // checked. v.side can therefore be used as an array index in VehicleIndicesOk.
  for (const auto& f : kVehicleFields) f.field.get(v, m.data() + f.field.offset);
  if (!VehicleIndicesOk(v)) return 0;
  *target = v;
  net_CountReceivedRecord();
  return 0;
}

int chandlers_VehicleState(Message m) {
  // State messages are dropped outside a battle, while full vehicle records are accepted at any
  // time.
  if (!BattleActive()) return 0;
  Vehicle* target = ClientVehicle(m, 5);
  if (!target) return 0;
  Vehicle v = *target;
  for (size_t i = 0; i < kVehicleStateFields; ++i)
    kVehicleFields[i].field.get(v, m.data() + kVehicleFields[i].stateOffset);
  if (!VehicleIndicesOk(v)) return 0;
  *target = v;
  return 0;
}

int chandlers_WeaponRecord(Message m) {
  const int index = int(GetLe(m.data() + 4, 2));
  if (index < 0 || size_t(index) >= WeaponCount()) return 0;
  // Starts from the present weapon so that flags the message does not carry survive the update.
  WeaponInstance w = WeaponPool[size_t(index)];
  replica::GetAll(kWeaponFields, w, m.data());
  if (!WeaponIndicesOk(w)) return 0;
  WeaponPool[size_t(index)] = w;
  net_CountReceivedRecord();
  return 0;
}

int chandlers_TeamsInUse(Message m) {
  const int side = int(GetLe(m.data() + 4, 1));
  const int count = int(GetLe(m.data() + 6, 2));
  // A count past the team slots would let later records write past them.
  if (!SideOk(side) || count < 0 || size_t(count) > Sides[size_t(side)].teams.size()) return 0;
  Sides[size_t(side)].teamCount = int16_t(count);
  return 0;
}

}  // namespace hf4
