// What happens to an operation when a battle is over: the map is settled,
// both sides' losses are counted, the victory locations are scored into a
// result level, soldiers gain experience, the support used is reported, the
// survivors go back into their battle groups, a group may leave the map and
// the operation is saved. Also the operation-wide score and its texts, the
// phase and turn counter, a side's withdrawal and the victory-location
// queries of the battle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hf4 {

struct Operation;

// The warning, with the file's path, when the operation after a battle
// cannot be saved.
inline constexpr int kMsgResultsNotSaved = 28465;

// The result level -4..4 of two location percentages: positive when side 0
// is ahead, by 1..25 points 1, 26..75 2, 76..99 3, 100 4.
int ResultLevel(int32_t percent0, int32_t percent1);
// What a location of these points is worth to the score: 200 gives 3, 100
// gives 2, 50 gives 1, anything else 0.
int LocationValue(int32_t points);
// The campaign's scheduled share of side 1 on a turn index (start turn +
// turn number); indices past the table's 16 turns take its last.
int CampaignCurve(int turnIndex);

// After the battle: settles the map, scores, awards experience, reports the
// support used and the field works, stores the survivors in a copy of the
// operation, lets a beaten group leave and saves the copy to `path`. 1 for a
// single battle and for an operation that is over (nothing saved), else 0.
int ApplyBattleResults(Operation* operation, std::string_view path);
// Each side's survivors back into its current group's force block; the first
// result that is not 1.
int StoreBattleSurvivors(Operation* operation);
// Both battle score records counted afresh from the rosters (with `apply`,
// damaged vehicles on the enemy's ground are abandoned and their crews
// surrender), then the locations tallied (`recordOwners` as the tally's).
void ScoreBattle(Operation* operation, int apply, int recordOwners);
// The vehicles, then the soldiers, of one side into the other side's record.
void ScoreSideVehicles(Operation* operation, int side, int apply);
void ScoreSideSoldiers(Operation* operation, int side);
// The battle's location scores and result level; for an operation also its
// counters into the operation's records and the operation's score.
void ScoreBattleLocations(Operation* operation);
void ScoreOperation(Operation* operation);
// The debrief screens' title and text of the operation's standing; `spare`
// is cleared. Each buffer holds `size` bytes.
void GetOperationResultTexts(Operation* operation, char* title, char* text, char* spare, size_t size);
// One phase on: the turn after two phases (pools refilled, new weather), then
// every group repaired and resupplied in a drawn order.
void AdvanceOperationPhase(Operation* operation);
// The side's soldiers still in action; with `apply` they leave the battle
// and the battle ends as the side's withdrawal.
int16_t CountOrWithdrawSide(Operation* operation, int side, int apply);
// The current operation's scored location on a megatile: whether the side
// owns it, and its index 0..9 (10 none).
bool LocationOwnedBy(int megatile, int side);
int LocationIndexAtMegatile(int megatile);
// The same of any operation (none: 10).
int LocationIndexAtMegatile(int megatile, const Operation* operation);

// Tests script the draws of the repair order; null restores RandomNumber.
void SetAftermathRandomForTest(int (*random)());

}  // namespace hf4
