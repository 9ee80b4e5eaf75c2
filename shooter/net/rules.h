// The host's rules for the players and the shared world: which team a
// joining player gets (team passwords, his request, the balance of the
// teams), his kit and its ammunition, the spawn marker he starts and
// respawns at; fire missions that players request and steer, objects they
// place and set off, drowning, the time limit on carrying a flag, and damage
// in a box. Everything here runs inside the server frame or a client
// message's handler, and reports to the clients through the server's
// queues.
#pragma once

#include <cstdint>
#include <span>

#include "shooter/net/server.h"

namespace ks2 {

struct DCB;

// An item of type `id` made ready for dcb_Place at (x, y, z): its handlers,
// model and hit points from the item type, the owner as its attacker and
// the owner's team. False when the item type is missing.
bool server_PrepareItem(int32_t id, DCB* owner, int32_t x, int32_t y, int32_t z, DCB& prepared);

// --- Teams, spawns and loadout.

// 1 admitted, 0 refused (the slot's teamAccepted). A request outside 1 to
// the number of teams counts as no request.
int server_AssignTeam(int slot, const JoinInfo* record, int requestedTeam);
// The five choices in choice order (detail records); one of the wrong
// category is dropped (0). The kit's weapons follow.
void server_SetLoadout(int slot, const uint8_t* choices);
void server_FillAmmunition(int slot);
void server_RefillSupplies(int slot);
void server_PlaceAtSpawn(int slot);
void server_Respawn(int slot);
void server_ApplyLoadoutChange(int slot, std::span<const uint8_t> payload);
void server_SupplyAmmo(DCB* person);
void server_SupplyOther(DCB* person);
void server_HealPerson(DCB* person);
// The number of teams of the game being played (2 or 4).
int server_TeamCount();

// Spawn marker ids: start and later marker of each use.
inline constexpr int32_t kSpawnCoopStart = 6094, kSpawnCoopLater = 6001, kSpawnFreeStart = 6095,
                         kSpawnFreeLater = 6002, kSpawnAirOnly = 6088;
// A marker this high above the ground (16.16) is an air marker.
inline constexpr int32_t kAirMarkerHeight = 0x630000;

// Mission start: the fire missions of the mission header, the spawn
// markers counted by id (air markers marked).
void server_CountRulesObjects();
// Markers of this id counted at mission start.
int32_t server_SpawnMarkerCount(int32_t id);

// --- World rules.

inline constexpr int kFireMissions = 16;
inline constexpr int32_t kFireMissionCountdown = 1280;
struct FireMission {
  DCB* requester;
  int32_t x, y;
  int32_t countdown;  // 0 or less: free
};
struct FireMissionState {
  FireMission missions[kFireMissions];
  int32_t targetX, targetY;
  int32_t steering;  // steps of steering left, shared by every mission
};
extern FireMissionState server_FireMissions;
// Fire missions left to request (the mission header's count; command 124
// sets 8).
extern int32_t fireMissionsLeft;

void server_RequestFireMission(int slot);                              // message 44
void server_AimFireMission(int slot, std::span<const uint8_t> payload);  // message 47
void server_FireMissionStep();
void server_SendFireMissionsLeft();
void server_PlaceObject(int slot, std::span<const uint8_t> payload);  // message 42
void server_DetonateCharges(int slot);                               // message 40
void server_DrowningStep();
void server_FlagWatch();
// Message 72: the mission's flags in turn, in flag games.
void server_SendFlagPosition();
void dcb_DamageInBox(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);

// Breath (steps under water) at which a player gasps, and past which he
// drowns.
inline constexpr int32_t kGaspSteps[3] = {2304, 2496, 2688};
inline constexpr int32_t kDrownSteps = 2880;
// Checks in a row with a flag after which the carrier loses it.
inline constexpr int32_t kFlagCarryLimit = 600;

}  // namespace ks2
