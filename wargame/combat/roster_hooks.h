// Calls of the roster, team-state and crew code into layers whose headers
// are not written yet: the operation and game settings, spotting's teardown, the battle panels and
// the network peer.
#pragma once

#include <cstdint>
#include <string>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;

// The operation of the game in progress, or null.
Operation* CurrentOperation();
// True when one of the battle's victory locations with a value above 0 lies
// on the megatile (column + (map columns / 3) x row of the location).
bool IsVictoryLocationMegatile(int megatile, const Operation* operation);
// The victory-location points of the battle per side: 10 for each location
// its holder's control mark alone covers, 5 to each side for one both or
// neither mark; end codes 2, 4 and 12 give every location to side 1, 3, 5
// and 13 to side 0. With `record` set the holders become the locations'
// owners (2 contested) and the sums the sides' points at the last tally.
void TallyVictoryLocations(Operation* operation, int record, int32_t& side0, int32_t& side1);
// True when the winter rule halves a team's command above 1.
bool WinterHalvesCommand(const Operation& operation, const Team& team);
// The game settings' per-side option: every order also sets the wanted facing.
bool SideFacingOption(int side);
// Teardown of the spotting rows.
void FreeSpottingMatrices();
// The rounds a soldier has left for his weapons (the battle panels' count).
int SoldierAmmoLeft(const Soldier* soldier);
// The activity code the team bars show for a team before the battle starts.
int TeamActivityCode(const Team* team);
// The inspector panels: draws one piece at the pen, moving a line down
// when it ends the line.
void PrintInfoPanelLine(const char* text, int x, int& y, int advance);
// The team inspector's pieces from the planner's command record (or
// "No Order      " without one) and from the spotting row (the nearest
// enemy, the nearest in sight and the nearest spotted).
std::string TeamControlInspectorText(const Team& team);
std::string NearestEnemiesText(const Team& team);
// The network peer.
void net_HostSendTeam(const Team* team);
void net_HostSendSoldier(const Soldier* soldier);
void net_HostSendWeapon(const WeaponInstance* weapon);
// A team formed during the battle reaches the client (replication.cpp).
void net_RegisterNewTeam(const Team* team);

}  // namespace hf4
