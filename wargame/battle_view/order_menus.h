// The player's orders as the battle screen builds them: a click on one of
// his teams starts a quick move or opens the seven-row order menu; a chosen
// row builds the order record, the interface picks its target (or facing),
// and the finished order is queued, with a shifted copy for every other
// member of the team's group. Clicks on the markers of given orders repeat
// or show them. Window thread only.
#pragma once

#include <cstdint>

namespace hf4 {

struct Gadget;
struct PlayerOrder;
struct Team;
struct ViewObject;

inline constexpr int kOrderMenuRows = 7;
// The order menu's gadget image and row image set.
inline constexpr int kOrderMenuImage = 47;
inline constexpr int kOrderMenuRowImages = 40;

// The menu gadget (null outside a battle).
Gadget* GetOrderMenuGadget();
// The team the menu was opened for.
Team* GetOrderMenuTeam();

// A vehicle-borne team (kinds 1, 2 and 13 and above with a vehicle) and
// whether its vehicle can move: `menuRule` reads the type's second movement
// value as the menu rows do, otherwise the first as the quick order does.
bool IsVehicleBorneTeam(const Team* team);
bool VehicleBorneTeamCannotMove(const Team* team, bool menuRule);
// A weapon of role 2 with ammunition and a weapon crew: such a team fires at
// places, never at a team.
bool TeamHasPlaceFireWeapon(const Team* team);

void SetOrderMenuRows(Team* team);
void OrderMenuChosen(bool chosen);
// The order's record for one of the seven rows, or null for another row.
PlayerOrder* BuildRowOrder(Team* team, int row);
// The interface's pick kind for the order of a row.
int RowPickKind(const Team* team, int row);

void StartMoveOrder(Team* team, bool drag, bool panel);
void StartMoveFastOrder(Team* team, bool drag, bool panel);
void StartSneakOrder(Team* team, bool drag, bool panel);
void StartFireOrder(Team* team, bool drag, bool panel);
void StartSmokeOrder(Team* team, bool drag, bool panel);
void StartDefendOrder(Team* team, bool now);
void StartHideOrder(Team* team, bool now);

// The target pick's callbacks: the picked order and point come from the
// interface state.
void MoveTargetPicked(bool accepted);
void MoveFastTargetPicked(bool accepted);
void SneakTargetPicked(bool accepted);
void FireTargetPicked(bool accepted);
void SmokeTargetPicked(bool accepted);

// Set while a quick move is being picked (the pick may turn it into fire).
bool IsQuickMovePick();
void SetQuickMovePick(bool on);

}  // namespace hf4
