// State replication: the host keeps its client's copies of the battle's
// soldiers, teams, vehicles and weapon instances current. Soldiers and teams
// go as full records or as change records that carry only the fields that
// differ from the last message sent (chosen by mask bits), vehicles as full
// records or the short moving state, weapon instances as full records when
// anything changed. Per client the host keeps a shadow image of the last
// record message of every unit to know what changed.
//
// Every record is written and read field by field through one table per
// record (offset, width, mask bit, the record field). The client checks
// every index a record carries against its current arrays, the type tables
// and the map before storing anything.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/net/messages.h"

namespace hf4 {

struct PeerServices;

inline constexpr int kRosterSizesType = 3, kStateCompleteType = 4, kSoldierRecordType = 2, kTeamRecordType = 6,
                     kVehicleRecordType = 8, kWeaponRecordType = 9, kTeamsInUseType = 38, kVehicleStateType = 40,
                     kSoldierChangesType = 43, kTeamChangesType = 44;
inline constexpr int kSoldierRecordSize = 136, kTeamRecordSize = 164, kVehicleRecordSize = 140,
                     kVehicleStateSize = 56, kWeaponRecordSize = 20, kVehicleKeySize = 26;
inline constexpr int kNoAnimationSlot = 255;
// The largest rosters a host builds: soldiers and vehicles a side (the
// air-strike aircraft included) and weapon instances.
inline constexpr int kMaxReplicaSoldiers = 150, kMaxReplicaVehicles = 16, kMaxReplicaWeapons = 32767;

using SoldierImage = std::array<uint8_t, kSoldierRecordSize>;
using TeamImage = std::array<uint8_t, kTeamRecordSize>;
using WeaponImage = std::array<uint8_t, kWeaponRecordSize>;
using VehicleKey = std::array<uint8_t, kVehicleKeySize>;

// The shadow copies of one client, per side where the units are per side.
struct SoldierShadows {
  std::array<std::vector<SoldierImage>, 2> side;
};
struct TeamShadows {
  std::array<std::vector<std::unique_ptr<TeamImage>>, 2> side;  // null until the team's first full record
};
struct VehicleShadows {
  std::array<std::vector<VehicleKey>, 2> side;
};
struct WeaponShadows {
  std::vector<WeaponImage> images;
};

// ---- records (pure: no state, no sending) ----

// The full record of a unit as it is now (the computed values are the ones
// stored in the record). `markerValid` false: the marker colour travels as 0.
SoldierImage EncodeSoldierRecord(const Soldier& soldier, int animationSlot, bool markerValid);
TeamImage EncodeTeamRecord(const Team& team, bool markerValid, bool deploying);
std::array<uint8_t, kVehicleRecordSize> EncodeVehicleRecord(const Vehicle& vehicle);
std::array<uint8_t, kVehicleStateSize> EncodeVehicleState(const Vehicle& vehicle);
WeaponImage EncodeWeaponRecord(const WeaponInstance& weapon);
VehicleKey EncodeVehicleKey(const Vehicle& vehicle);

// The packed-value width of a soldier's and a team's mask words (bit 24 of
// a soldier's word 1, the animation slot, not counted); -1 when no field
// has the bit.
int SoldierChangesWidth(uint32_t mask1, uint32_t mask2);
int TeamChangesWidth(uint32_t mask1, uint32_t mask2, uint32_t mask3);

// ---- host side ----

// Each does nothing outside a host of a network game (net_FreePeerShadows
// always frees).
void net_CreateShadows(PeerSlot& slot);
// Computes the changed fields against the slot's image of the soldier (or
// team) and updates the image; n = -1 when the slot has no image.
void net_SoldierChanges(Soldier& soldier, PeerSlot& slot, int& n, uint32_t masks[2]);
void net_TeamChanges(Team& team, PeerSlot& slot, int& n, uint32_t masks[3]);
// 2 when the instance differs from its image (or there is none), else 0.
int net_WeaponChanged(const WeaponInstance& weapon, PeerSlot& slot);
bool net_VehicleKeyChanged(PeerSlot& slot, int side, int index);
void net_StoreVehicleKey(PeerSlot& slot, int side, int index);

bool net_PeerSendSoldierRecord(PeerSlot& slot, Soldier& soldier, int animationSlot);
bool net_PeerSendSoldierChanges(PeerSlot& slot, Soldier& soldier, int animationSlot, int n, uint32_t mask1,
                                uint32_t mask2);
bool net_PeerSendTeamRecord(PeerSlot& slot, Team& team);
bool net_PeerSendTeamChanges(PeerSlot& slot, Team& team, int n, uint32_t mask1, uint32_t mask2, uint32_t mask3);
bool net_PeerSendVehicleRecord(PeerSlot& slot, const Vehicle& vehicle);
bool net_PeerSendVehicleState(PeerSlot& slot, const Vehicle& vehicle);
bool net_PeerSendWeaponRecord(PeerSlot& slot, const WeaponInstance& weapon);
bool net_PeerSendRosterSizes(PeerSlot& slot);
bool net_PeerSendTeamsInUse(PeerSlot& slot, int side, int count);
bool net_PeerSendStateComplete(PeerSlot& slot);

// Entry points (slot 0; each sends only to a connected, registered client
// while a battle is active).
void net_BroadcastSoldier(const Soldier* soldier);
void net_BroadcastSoldierAction(const Soldier* soldier, int animationSlot);
void net_BroadcastTeam(const Team* team);
void net_BroadcastTeamChanges(const Team* team);
void net_BroadcastVehicle(const Vehicle* vehicle);
void net_BroadcastWeapon(const WeaponInstance* weapon);
void net_RegisterNewTeam(const Team* team);
void net_SendTeamSoldiers(const Team* team, PeerSlot& slot);
void net_SendFullState(PeerSlot& slot);
void net_HostSendFullState();
// Binds a battle's peer unit entries (sendTeam, sendTeamDelta, sendSoldier,
// sendSoldierSlot, sendVehicle, sendWeapon, registerTeam) to the
// broadcasts above: the host's hooks.
void net_BindUnitBroadcasts(PeerServices& peer);
// Deployment as replication sees it: the battle has not started, or the
// host has finished deploying and the client has not.
bool net_IsDeploying();

// Tests: every message the builders send goes to `sink` instead of the
// transport (bundling left out); null restores the transport.
using ReplicaSink = void (*)(Message message);
void net_SetReplicaSinkForTest(ReplicaSink sink);

// ---- client side: the handlers of the client-bound table ----

int chandlers_RosterSizes(Message message);
int chandlers_StateComplete(Message message);
int chandlers_SoldierRecord(Message message);
int chandlers_SoldierChanges(Message message);
int chandlers_TeamRecord(Message message);
int chandlers_TeamChanges(Message message);
int chandlers_VehicleRecord(Message message);
int chandlers_VehicleState(Message message);
int chandlers_WeaponRecord(Message message);
int chandlers_TeamsInUse(Message message);

}  // namespace hf4
