// Stand-in: the least of the later server, scoring, lobby, voice and front-end
// parts that keeps a network game going.
#include "shooter/net/standins_net.h"

#include "shooter/net/messages.h"
#include "shooter/render/standins_render.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

void server_WriteBanList() {}   // Stand-in: no ban list yet.

void server_ClearPunts() {}     // Stand-in: no punt list yet.
void server_LoadBanList() {}    // Stand-in: no ban list yet.
int32_t server_Verdict(int, const MsgJoinRequest&) { return 1; }  // Stand-in: every client is accepted.
void server_CompareTerrainChecks(int, const uint32_t*) {}  // Stand-in: no integrity checks yet.
void server_WeaponCheck() {}    // Stand-in: no integrity checks yet.
void server_WeaponCheckAnswer(int, std::span<const uint8_t>) {}  // Stand-in: no integrity checks yet.
void server_AmmoCheckAnswer(int, std::span<const uint8_t>) {}    // Stand-in: no integrity checks yet.
void server_PuntDeadTooLong(int) {}  // Stand-in: no punts yet.

// Stand-in: cooperative play puts everyone in team 1, the free-for-all
// types give each player a team of his own, the others fill teams 1 and 2 in
// turn; every player is admitted.
int server_AssignTeam(int slot, const JoinInfo*, int) {
  PlayerSlot& s = server_Slots[slot];
  const int type = game_Setup.gameType;
  if (!game_Setup.networkGame || type == 0) {
    s.team = 1;
  } else if (type == 1 || type == 3) {
    s.team = slot + 5;
  } else {
    int counts[3] = {};
    for (int i = 1; i < kServerSlots; ++i)
      if (i != slot && server_Slots[i].inUse && (server_Slots[i].team == 1 || server_Slots[i].team == 2))
        ++counts[server_Slots[i].team];
    s.team = counts[2] < counts[1] ? 2 : 1;
  }
  if (s.person) s.person->team = static_cast<int16_t>(s.team);
  return 1;
}
void server_SetLoadout(int, const uint8_t*) {}  // Stand-in: no weapon table yet; no choices kept.
// Stand-in: a fixed stock in every ammunition counter.
void server_FillAmmunition(int slot) {
  for (int32_t& counter : server_Slots[slot].kit.ammo) counter = 999;
}
// Stand-in: every player stands near the first spawn marker, two units
// apart by slot.
void server_PlaceAtSpawn(int slot) {
  DCB* person = server_Slots[slot].person;
  if (!person) return;
  for (const DCB& m : world_Used(kMarkers)) {
    const int32_t id = m.itemDef ? m.itemDef->id : 0;
    const bool spawn = (id >= 6094 && id <= 6099) || (id >= 6001 && id <= 6004) || id == 6090 || id == 6091;
    if (!m.itemIndex || !spawn) continue;
    person->x = m.x + slot * (2 << 16);
    person->y = m.y;
    person->z = m.z;
    person->heading = m.heading;
    return;
  }
}
// Stand-in: outside a network game a respawn restarts the mission.
void server_Respawn(int) {
  if (!game_Setup.networkGame) game_MissionResult = 4;
}
void server_ApplyLoadoutChange(int, std::span<const uint8_t>) {}  // Stand-in: no loadout changes yet.

void server_FireMissionStep() {}      // Stand-in: no fire missions yet.
void server_DrowningStep() {}         // Stand-in: no drowning yet.
void server_FlagWatch() {}            // Stand-in: no flag rules yet.
void server_SendFireMissionsLeft() {} // Stand-in: no fire missions yet.
void server_SendFlagPosition() {}     // Stand-in: no flag rules yet.
void server_RequestFireMission(int) {}  // Stand-in: no fire missions yet.
void server_AimFireMission(int, std::span<const uint8_t>) {}  // Stand-in: no fire missions yet.
void server_PlaceObject(int, std::span<const uint8_t>) {}     // Stand-in: no placed objects yet.
void server_DetonateCharges(int) {}   // Stand-in: no placed objects yet.

void server_SupplyAmmo(DCB*) {}   // Stand-in: no loadout rules yet.
void server_SupplyOther(DCB*) {}  // Stand-in: no loadout rules yet.
void server_HealPerson(DCB*) {}   // Stand-in: no world rules yet.

void server_LobbyInit() {}          // Stand-in: no lobby service yet.
void server_LobbyRegister() {}      // Stand-in: no lobby service yet.


// Stand-in: the operator's commands only leave a line in the call log.
void server_Punt(int32_t player) { standin_Call("server_Punt " + std::to_string(player)); }
void server_Ban(int32_t player) { standin_Call("server_Ban " + std::to_string(player)); }
void server_SetSendDelay(int32_t steps) { standin_Call("server_SetSendDelay " + std::to_string(steps)); }
void server_WritePuntLog() { standin_Call("server_WritePuntLog"); }
const int32_t* server_CrcPuntCounts() {  // Stand-in: no punts yet.
  static const int32_t kNone[8] = {};
  return kNone;
}
int32_t server_LastGame = 0;          // Stand-in: no game server yet.
int32_t server_FireMissionsLeft = 0;  // Stand-in: no fire missions yet.

}  // namespace ks2
