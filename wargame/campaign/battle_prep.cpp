// The per-map control grids, the entry locations, the support timers and
// the preparation of each battle from the operation.
#include "wargame/campaign/battle_prep.h"

#include <algorithm>
#include <string>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/shell/services_battle.h"
#include "wargame/tasks/grid_cells.h"

namespace hf4 {

namespace {

// Builds an operation from its definition and turns it into one battle after another. Creation
// reads the location points, gives every map its controller, and sets up pools and groups.
// Preparation chooses a map and two groups, loads the battle block, lays out the control grid,
// builds the rosters, replays old marks and starts the battle. The operation record carries the
// data between steps, while the side rosters and set-up flags are program-wide. Order matters
// throughout: the grid code reads locations and map size from the loaded battle block, and the
// rosters are built from the groups made current.
constexpr int kBootCampMode = 4;
constexpr int kExitLink = 29;      // a location record's link byte
constexpr uint8_t kNoMapLink = 28;  // exits to this map are never side 1's way in

const BattlePrepServices kProgramServices = {&CreateWeaponPool, &AddPreplacedWreck, &PlaceDueGroundMarks};
// Calls through this table can be replaced in tests, where null brings back the program's own
// functions.
const BattlePrepServices* g_services = &kProgramServices;
int (*g_random)() = &RandomNumber;

bool InBootCamp() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && game->gameMode == kBootCampMode;
}

// Without a settings record the player counts as side 0.
int LocalPlayerSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && game->playerSide == 1 ? 1 : 0;
}

bool IsMap(int map) { return map >= 0 && map < kOperationMaps; }

// A location index as the battle record may use it: 255 and anything else
// outside 0..9 mean none.
int LocationIndex(int entry) { return entry >= 0 && entry < kVictoryLocations ? entry : -1; }

// One grid block covers three map columns or rows, and a remainder is dropped: 31 columns give 10
// blocks before the clamp. The clamp keeps cell indices inside the grid array.
int BlockColumns(const Operation& op) { return std::clamp(op.battle.summary.columns / 3, 0, kControlGridSide); }
int BlockRows(const Operation& op) { return std::clamp(op.battle.summary.rows / 3, 0, kControlGridSide); }

// A location's megatile row: the battle marks a location in the row byte's
// top bit.
int LocationRow(const VictoryLocation& l) { return l.row & 0x7F; }

// The location index is not checked here, so callers pass only 0 to 9; -1 must be filtered out
// first.
void MarkAround(uint8_t* grid, const Operation& op, int location, int value) {
  const VictoryLocation& l = op.battle.locations[size_t(location)];
  MarkControlSquare(grid, l.column, LocationRow(l), BlockColumns(op), BlockRows(op), value);
}

// Every cell of the map's own part of a grid.
template <typename F>
void ForEachMapCell(const Operation& op, F&& f) {
  // Cells are stored column by column with the full grid side as stride, even on a smaller map.
  // Cells beyond the map's own part are not visited.
  for (int c = 0; c < BlockColumns(op); ++c)
    for (int r = 0; r < BlockRows(op); ++r) f(size_t(c * kControlGridSide + r), c);
}

// The sides with a group arriving on the map on the start turn: -1 none,
// 0 or 1, 2 both.
int SidesStartingOn(const OpDefinition& d, int map) {
  bool present[2] = {false, false};
  for (int side = 0; side < 2; ++side)
    for (const OpPlacement& p : d.placements[size_t(side)])
      if (p.map == map && p.arrivalTurn == d.startTurn) present[side] = true;
  if (present[0] && present[1]) return 2;
  return present[0] ? 0 : present[1] ? 1 : -1;
}

}  // namespace

// Runs when an operation is created and again before each battle, so no end code or agreement
// carries over from the battle before.
void ResetBattleState(Operation& op) {
  op.endCode = 0;
  op.agreeToEnd = {0, 0};
  op.sideFlags = {1, 1};
  op.battleState = 0;
  op.result = 0;
}

// Must run before FillMapControl, which gives an owner only to locations with points. A map that
// is unused or whose file cannot be read keeps zeros.
void ReadLocationPoints(Operation& op) {
  for (int map = 0; map < kOperationMaps; ++map) {
    auto& points = op.locationPoints[size_t(map)];
    points.fill(0);
    BattleData data;
    if (op.definition.mapState[size_t(map)] == -1 || !ReadBattleFile(map, data)) continue;
    for (int k = 0; k < kVictoryLocations; ++k) points[size_t(k)] = data.locations[size_t(k)].value;
  }
}

namespace {

// The groups, the support flags and the defender of the next battle; false
// when there is no battle to fight.
struct BattleChoice {
  int map = -1;
  int group[2] = {-1, -1};
  // Support bits for both sides, handed to LoadBattleBlock.
  int flags = 0;
  // The defending side, or -1 when neither side defends.
  int defender = -1;
  int entry[2] = {-1, -1};
  bool storedGrid = true;  // the map's stored grid, not one built from entries
};

// Always returns true; the caller checks the map and group numbers, which can be -1 here.
bool ChooseSingleBattle(Operation& op, BattleChoice& choice) {
  choice.map = op.FirstBattleMap();
  for (int side = 0; side < 2; ++side) {
    choice.group[side] = op.battleGroups.FirstOfSide(side);
    const int level = op.definition.supportLevel[size_t(side)];
    // Support level 0 gives artillery and an air strike, level 1 artillery alone, and other levels
    // neither.
    if (level == 0 || level == 1) choice.flags |= side == 0 ? kSide0Artillery : kSide1Artillery;
    if (level == 0) choice.flags |= side == 0 ? kSide0AirStrike : kSide1AirStrike;
    // These entries were recorded when the grid was built at the start of the operation. The
    // stored grid is then used as it is and not built a second time.
    choice.entry[side] = LocationIndex(op.entryLocations[size_t(side)]);
  }
  const int state = IsMap(choice.map) ? op.definition.mapState[size_t(choice.map)] : -1;
  // A map state of 0 or 1 names the side that holds the map and so defends it. Boot camp and other
  // states have no defender.
  choice.defender = !InBootCamp() && (state == 0 || state == 1) ? state : -1;
  return true;
}

bool ChooseOperationBattle(Operation& op, BattleChoice& choice) {
  OperationTurnManager* manager = GetOperationTurnManager();
  int own = -1, enemy = -1;
  if (!manager || !manager->NextContestedArea(&choice.map, &own, &enemy)) return false;
  // The turn manager answers for the local player's side.
  const int player = LocalPlayerSide();
  choice.group[player] = own;
  choice.group[1 - player] = enemy;
  uint8_t entry1 = 255, entry0 = 255, artillery = 255, air = 255;
  // Preset to 255, an answer that is not filled in means no entry and no support. For support, 0
  // and 1 name a side and 2 means both. The entry of side 1 comes first in the argument list.
  manager->BattleSupport(&entry1, &entry0, &artillery, &air);
  if (artillery == 0 || artillery == 2) choice.flags |= kSide0Artillery;
  if (artillery == 1 || artillery == 2) choice.flags |= kSide1Artillery;
  if (air == 0 || air == 2) choice.flags |= kSide0AirStrike;
  if (air == 1 || air == 2) choice.flags |= kSide1AirStrike;
  choice.entry[0] = LocationIndex(entry0);
  choice.entry[1] = LocationIndex(entry1);
  // As soon as one side enters through a location, the grid has to be built around that entry.
  choice.storedGrid = choice.entry[0] == -1 && choice.entry[1] == -1;
  // Tested here, ahead of the caller's own check, because the groups are indexed just below.
  for (int g : choice.group)
    if (g < 0 || g >= op.battleGroups.count()) return false;
  // A group holding the map defends its first battle there.
  BattleGroup& group0 = op.battleGroups.groups[size_t(choice.group[0])];
  BattleGroup& group1 = op.battleGroups.groups[size_t(choice.group[1])];
  // Clearing the flag makes the advantage last one battle. If both groups hold, side 0 defends and
  // the group of side 1 keeps its flag.
  if (group0.holding) {
    group0.ClearHolding();
    choice.defender = 0;
  } else if (group1.holding) {
    group1.ClearHolding();
    choice.defender = 1;
  }
  return true;
}

// A grid without cells of both sides is split into thirds: west side 0,
// middle neither, east side 1.
void EnsureBothSidesHoldGround(Operation& op) {
  // Works on the battle's own grid. With 10 columns, 0 to 2 go to side 0, 3 to 5 to neither and 6
  // to 9 to side 1, overwriting whatever a single side held before.
  bool held[2] = {false, false};
  uint8_t* grid = op.battle.controlGrid.data();
  ForEachMapCell(op, [&](size_t cell, int) {
    // Values above 1 mean that neither side holds the cell, and they would also run past the
    // two-element array.
    if (grid[cell] <= 1) held[grid[cell]] = true;
  });
  if (held[0] && held[1]) return;
  const int columns = BlockColumns(op);
  ForEachMapCell(op, [&](size_t cell, int c) {
    grid[cell] = c < columns / 3 ? 0 : c < 2 * columns / 3 ? 2 : 1;
  });
}

// The map's marks, newest first: wrecks of earlier battles and the terrain
// they changed.
void ReplayMapMarks(Operation& op) {
  const MapMarkList& list = op.marks[size_t(op.battle.map)];
  // The stored count is capped at the array size before it is used as an index.
  const int count = std::min<int>(list.count, static_cast<int>(list.records.size()));
  int wrecks = 0;
  for (int i = count - 1, k = 0; i >= 0; --i, ++k) {
    const MapMark& m = list.records[size_t(i)];
    // A valueA other than 0xFF makes the mark a wreck. Otherwise it is terrain damage, replayed
    // only when valueC is -1.
    if (m.valueA != 0xFF) {
      // Only wrecks that could be placed use up a marker node. Since the newest come first, the
      // oldest go without one when the nodes run out, though they still stand on the map.
      if (PlaceVehicleWreck(m.tile, m.subCell, m.valueA, m.valueB, 1, nullptr) && wrecks++ < kWreckMarkerNodes)
        g_services->addPreplacedWreck(GetPreplacedWreckList(), m.valueA, m.tile, m.subCell, m.valueB);
    } else if (m.valueC == -1) {
      // The low three bits are the kind and bits 3, 4 and 5 are separate flags. A value of 43
      // gives kind 3 with flags 1, 0 and 1.
      const int bits = m.kindAndFlags;
      AddTerrainDamage(m.tile, m.subCell, bits & 7, 1, 0, (bits >> 3) & 1, (bits >> 4) & 1, (bits >> 5) & 1, 0, 0,
                       0, 0);
    }
    // Due ground marks are placed at intervals during the replay instead of once at its end. The
    // counter includes marks that were skipped.
    if (k > 0 && k % kGroundMarkFlushInterval == 0) g_services->placeDueGroundMarks();
  }
}

// Each side's starting strength is its force morale once every team's own
// cohesion is known.
void SetMoraleLimits(Operation& op) {
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = Sides[size_t(side)];
    // Team cohesion has to be current before the side's value is computed from it.
    for (int t = 0; t < s.teamCount && t < static_cast<int>(s.teams.size()); ++t) UpdateTeamCohesion(&s.teams[size_t(t)]);
    ComputeSideCohesion(side);
    op.startingStrength[size_t(side)] = SideCohesion[size_t(side)];
  }
  // The two sides have different limits. At a starting strength of 200, side 0 gets 90 and 66,
  // side 1 gets 70 and 50. Multiplying before dividing avoids losing the fraction early.
  ForceMoraleLimit(op, 0, 0) = op.startingStrength[0] * 9 / 20;
  ForceMoraleLimit(op, 0, 1) = op.startingStrength[0] / 3;
  ForceMoraleLimit(op, 1, 0) = op.startingStrength[1] * 7 / 20;
  ForceMoraleLimit(op, 1, 1) = op.startingStrength[1] / 4;
}

// The battle is abandoned: the set-up pass is over.
int AbandonPreparation() {
  BattleSetupPass = 0;
  return -1;
}

}  // namespace

void SetBattlePrepServicesForTest(const BattlePrepServices* services) {
  g_services = services ? services : &kProgramServices;
}

void SetBattlePrepRandomForTest(int (*random)()) { g_random = random ? random : &RandomNumber; }

// Writes times only for the support named in the flags; the other fields keep what they held. A
// non-zero air strike time later makes BuildBattleRosters add an aircraft.
void SetSupportTimers(Operation* battleRecord, int flags) {
  if (!battleRecord) return;
  Operation& op = *battleRecord;
  op.bootCampTimer = 0;
  // A lesson gives side 0 its support late and side 1 none.
  if (InBootCamp()) {
    if (flags & kSide0Artillery) {
      // Boot camp uses fixed values and draws no random numbers.
      op.artilleryTime[0] = 36000;
      op.artilleryRounds[0] = 4;
    }
    if (flags & kSide0AirStrike) op.airStrikeTime[0] = 36000;
    return;
  }
  for (int side = 0; side < 2; ++side)
    if (flags & (side == 0 ? kSide0Artillery : kSide1Artillery)) {
      // Adding 1 gives 1 to 1200, so a granted barrage never has time 0. The rounds come out
      // between 40 and 59.
      op.artilleryTime[size_t(side)] = g_random() % 1200 + 1;
      op.artilleryRounds[size_t(side)] = g_random() % 20 + 40;
    }
  // Side 0 waits 3000 to 7199 and side 1 waits 4800 to 7199, so side 1's strike starts later on
  // average but ends in the same range.
  if (flags & kSide0AirStrike) op.airStrikeTime[0] = g_random() % 4200 + 3000;
  if (flags & kSide1AirStrike) op.airStrikeTime[1] = g_random() % 2400 + 4800;
}

// Looks only at locations worth 50 points. Those near the side's own edge are candidates, and one
// of them is drawn at random. Without a candidate the location nearest that edge is taken, or -1
// if none is worth 50. The battle block must already be loaded.
int PickEntryLocation(const Operation* battleRecord, int side) {
  if (!battleRecord || side < 0 || side > 1) return -1;
  const Operation& op = *battleRecord;
  const int columns = op.battle.summary.columns / 3, rows = op.battle.summary.rows / 3;
  const bool bootCamp = InBootCamp();
  int candidates[kVictoryLocations];
  int n = 0;
  int fallback = -1;
  for (int k = 0; k < kVictoryLocations; ++k) {
    const VictoryLocation& l = op.battle.locations[size_t(k)];
    if (l.value != 50) continue;
    const int column = l.column;
    // Keeps the lowest column for side 0 and the highest for side 1. The link and boot camp
    // conditions below do not apply to this fallback.
    if (fallback < 0 || (side == 0 ? column < op.battle.locations[size_t(fallback)].column
                                   : column > op.battle.locations[size_t(fallback)].column))
      fallback = k;
    // Side 0 comes in on columns 0 to 2, side 1 on the last three: with 20 columns that is 17, 18
    // and 19. In boot camp side 1 must also be in the bottom row.
    const bool candidate = side == 0 ? column <= 2
                                     : column > columns - 4 && l.raw[kExitLink] != kNoMapLink &&
                                           (!bootCamp || LocationRow(l) == rows - 1);
    if (candidate) candidates[n++] = k;
  }
  return n > 0 ? candidates[g_random() % n] : fallback;
}

// Fills the whole grid of the map, but changes the owner only of locations that carry points.
void FillMapControl(Operation* operation, int map, int value) {
  if (!operation || !IsMap(map)) return;
  Operation& op = *operation;
  op.grids[size_t(map)].fill(static_cast<uint8_t>(value));
  for (int k = 0; k < kVictoryLocations; ++k)
    if (op.locationPoints[size_t(map)][size_t(k)] > 0) op.owners[size_t(map)][size_t(k)] = static_cast<uint8_t>(value);
}

// Lays out the ground from who enters and who owns the locations. An entering side gets the area
// around its entry, and if only one side enters, the other holds the rest of the map. Map size and
// locations come from the loaded battle block.
void BuildControlGrid(uint8_t* grid, Operation* battleRecord, const uint8_t* owners, int entry0, int entry1) {
  if (!grid || !battleRecord || !owners) return;
  Operation& op = *battleRecord;
  const int entry[2] = {LocationIndex(entry0), LocationIndex(entry1)};
  // The entries are recorded in the operation as a side effect, with -1 for none; setting the
  // entry zones reads them from there.
  op.entryLocations = {static_cast<int8_t>(entry[0]), static_cast<int8_t>(entry[1])};
  const bool enters[2] = {entry[0] >= 0, entry[1] >= 0};
  // Both sides or neither entering starts from neutral ground, 2. If only side 1 enters, side 0
  // holds everything at first, and the other way round.
  const int fill = enters[0] == enters[1] ? 2 : enters[1] ? 0 : 1;
  ForEachMapCell(op, [&](size_t cell, int) { grid[cell] = static_cast<uint8_t>(fill); });
  auto scored = [&](int k) { return op.battle.locations[size_t(k)].value > 0; };
  if (!enters[0] && !enters[1]) {
    for (int k = 0; k < kVictoryLocations; ++k)
      if (scored(k) && owners[k] <= 1) MarkAround(grid, op, k, owners[k]);
    return;
  }
  if (enters[0] && enters[1]) {
    MarkAround(grid, op, entry[0], 0);
    MarkAround(grid, op, entry[1], 1);
    return;
  }
  const int attacker = enters[0] ? 0 : 1, defender = 1 - attacker;
  // Locations the defender does not own are neutralised first and those it owns are marked
  // afterwards, so the defender keeps the cells where two areas overlap.
  for (int k = 0; k < kVictoryLocations; ++k)
    if (scored(k) && owners[k] != defender) MarkAround(grid, op, k, 2);
  for (int k = 0; k < kVictoryLocations; ++k)
    if (scored(k) && owners[k] == defender) MarkAround(grid, op, k, defender);
  // Done last so that the attacker's entry area prevails over the marks of nearby locations.
  MarkAround(grid, op, entry[attacker], 2);
  MarkAround(grid, op, entry[attacker], attacker);
}

// Refines the control each map received from its state. A map where one side alone starts goes to
// that side. Where both start, a single battle gets a grid with entries and other operations use
// the map state. A map where nobody starts keeps what it had.
void AssignInitialMapControl(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  for (int map = 0; map < kOperationMaps; ++map) {
    const int state = op.definition.mapState[size_t(map)];
    if (state == -1) continue;
    const int sides = SidesStartingOn(op.definition, map);
    if (sides == 0 || sides == 1) {
      FillMapControl(&op, map, sides);
    } else if (sides == 2 && op.definition.kind != 1) {
      FillMapControl(&op, map, state);
    } else if (sides == 2 && LoadBattleBlock(&op, map, 0, -1)) {
      // The block was loaded in the condition above because the choice reads its locations. State
      // 0 lets side 1 enter, state 1 side 0, and state 2 both. Side 1 is chosen first, which fixes
      // the order of the random draws.
      const int entry1 = state == 0 || state == 2 ? PickEntryLocation(&op, 1) : -1;
      const int entry0 = state == 1 || state == 2 ? PickEntryLocation(&op, 0) : -1;
      BuildControlGrid(op.grids[size_t(map)].data(), &op, op.owners[size_t(map)].data(), entry0, entry1);
      // Brings the location owners into line with the grid just built.
      TakeLocationOwnersFromGrid(&op);
    }
  }
}

// The points held now become both the starting and the latest tally, so a battle begins with no
// change in score. The tally is taken before the scores are cleared, and either score may be null.
void ResetBattleScores(Operation* operation, SideScore* side0, SideScore* side1) {
  int32_t points0 = 0, points1 = 0;
  TallyVictoryLocations(operation, 1, points0, points1);
  if (side0) *side0 = SideScore{};
  if (side1) *side1 = SideScore{};
  if (side0) side0->pointsAtStart = side0->pointsAtTally = points0;
  if (side1) side1->pointsAtStart = side1->pointsAtTally = points1;
}

int NewOperationFromDefinition(Operation* operation, std::string_view path, int gameMode,
                               const GameSettingsBlock& settingsBlock) {
  if (!operation) return -1;
  ResetUsedSoldierNames();
  // Placement rows and map indices of the file index the campaign's tables:
  // a definition that is not valid builds nothing.
  OpDefinition definition;
  // Reading into a local definition leaves the operation unchanged when the file is missing or not
  // valid. Results 0 and 1 show a warning; any other failure returns without one.
  const int read = ReadOpDefinition(path, definition);
  if (read != 1 || !ValidateOpDefinition(definition)) {
    if (read == 0 || read == 1) ShowWarning(FormatResPath(kMsgCampaignFileMissing, path));
    return -1;
  }
  Operation& op = *operation;
  op.definition = std::move(definition);
  const OpDefinition& d = op.definition;

  op.settings = settingsBlock;
  op.settings.gameMode = gameMode;
  op.campaignFlag = gameMode == 3 && d.name == GetResString(19461) ? 1 : 0;
  op.battle.controlGrid.fill(2);
  op.settings.turn = 0;
  op.settings.turnCount = d.turnCount;
  op.fileName = std::string(path);

  // Has to precede the FillMapControl calls below, which decide by these points which locations
  // get an owner.
  ReadLocationPoints(op);
  ResetBattleScores(&op, &op.battleScores[0], &op.battleScores[1]);
  ResetBattleScores(&op, &op.operationScores[0], &op.operationScores[1]);
  op.saveVersion = kSaveVersion;

  for (int map = 0; map < kOperationMaps; ++map) {
    const int state = d.mapState[size_t(map)];
    op.hasOwners[size_t(map)] = state == -1 ? 0 : 1;
    op.owners[size_t(map)].fill(0);
    // Every used map starts wholly under the side or neutral value of its state.
    if (state != -1) FillMapControl(&op, map, state);
  }

  for (int side = 0; side < 2; ++side) {
    for (const OpPlacement& p : d.placements[size_t(side)]) {
      const int pool = BattleGroupDefs[size_t(p.definition)].forcePool;
      // Groups may share a pool, so it is added once, and each group stores its position in the
      // operation's list instead of the table row.
      if (!op.forcePools.Contains(pool)) op.forcePools.Add(pool);
      // A group begins as holding when its map's state names its own side; on a map of state 0
      // that is a group of side 0.
      op.battleGroups.Add(p.definition, op.forcePools.IndexOf(pool), p.arrivalTurn,
                          side == d.mapState[size_t(p.map)] ? 1 : 0);
    }
    // Comes after the side's placements, when all its pools exist, and before any group draws
    // teams from them.
    op.forcePools.RefillSide(side, op.settings.strength[size_t(side)], d.startTurn);
  }
  // Only a single battle fills its groups here. A group that finds no team does not stop the
  // set-up.
  if (d.kind == 1) op.battleGroups.RequisitionAll();

  AssignInitialMapControl(&op);

  op.weather = 0;
  ResetBattleState(op);
  return 1;
}

// Needs both sides' current groups. Returns 1 on success, -1 on a missing group or failed roster,
// and otherwise the weapon pool's own result.
int BuildBattleRosters(Operation* operation) {
  if (!operation) return -1;
  Operation& op = *operation;
  BattleGroup* groups[2] = {nullptr, nullptr};
  for (int side = 0; side < 2; ++side) {
    const int index = op.battleGroups.current[size_t(side)];
    if (index < 0 || index >= op.battleGroups.count()) return -1;
    groups[side] = &op.battleGroups.groups[size_t(index)];
  }
  // A side whose air strike is coming gets its aircraft as an extra vehicle,
  // with up to six weapon instances of its own.
  int size = 3;
  for (int side = 0; side < 2; ++side) {
    const ForceBlock& force = groups[side]->force;
    // Allows six weapons for each vehicle and three for each soldier, on top of a base of 3. Two
    // sides with 30 men and 2 vehicles each and one air strike need 3 + 2 x 102 + 6 = 213.
    size += 6 * force.vehicleCount + 3 * force.soldierCount;
    if (op.airStrikeTime[size_t(side)] != 0) size += 6;
  }
  const int pool = g_services->createWeaponPool(size);
  if (pool != 1) return pool;

  for (int side = 0; side < 2; ++side) {
    // A level below 0, which blocks refits, uses the ammunition row of level 0.
    const int level = std::clamp<int>(groups[side]->supplyLevel, 0, 3);
    if (BuildSideRoster(side, &groups[side]->force, ResupplyAmmoTable[size_t(level)],
                        op.airStrikeTime[size_t(side)] != 0 ? 1 : 0) != 1)
      return -1;
  }

  for (int side = 0; side < 2; ++side) {
    BattleSide& s = Sides[size_t(side)];
    const int teams = std::min<int>(s.teamCount, static_cast<int>(s.teams.size()));
    // Gives null for a man or vehicle whose team number lies outside the roster, so the checks
    // below treat it as having no team.
    auto team = [&](int index) { return index >= 0 && index < teams ? &s.teams[size_t(index)] : nullptr; };
    for (int i = 0; i < s.soldierCount && i < static_cast<int>(s.soldiers.size()); ++i) {
      const Soldier& man = s.soldiers[size_t(i)];
      const Team* t = team(man.team);
      // A fit man without a live team is taken out of the roster again.
      if (IsFitSoldier(man) && (!t || t->forceData.teamType == -1)) ResetSoldier(i, side);
    }
    for (int i = 0; i < s.vehicleCount && i < static_cast<int>(s.vehicles.size()); ++i) {
      const Vehicle& v = s.vehicles[size_t(i)];
      const int type = v.forceData.type;
      if (type == -1) continue;
      // Vehicles of class 6 stay even when no team holds them.
      if (type >= 0 && type < static_cast<int>(VehicleTypes.size()) && VehicleTypes[size_t(type)].vehicleClass == 6)
        continue;
      const Team* t = team(v.team);
      // The link must run both ways: a vehicle naming a team that does not name it back is reset.
      if (!t || t->forceData.vehicle != i) ResetVehicle(i, side);
    }
  }
  return 1;
}

// Returns 1 once the battle has started and -1 otherwise. Failures before the set-up pass begins
// return directly, while later ones go through AbandonPreparation to end that pass.
int PrepareNextBattle(Operation* operation) {
  if (!operation) return -1;
  Operation& op = *operation;
  BattleChoice choice;
  if (!(op.definition.kind == 1 ? ChooseSingleBattle(op, choice) : ChooseOperationBattle(op, choice))) return -1;
  // A single battle arrives here with unchecked groups, -1 if a side has none.
  for (int g : choice.group)
    if (g < 0 || g >= op.battleGroups.count()) return -1;
  if (!IsMap(choice.map)) return -1;

  LoadBattleBlock(&op, choice.map, choice.flags, choice.defender);
  // The map is taken from the block after loading and tested again, since it indexes the grids and
  // marks from here on.
  const int map = op.battle.map;
  if (!IsMap(map)) return -1;
  // Makes the chosen groups current and publishes their soldiers; BuildBattleRosters relies on it.
  for (int side = 0; side < 2; ++side) op.battleGroups.SetCurrent(side, choice.group[side]);

  ResetBattleState(op);
  BattleSetupPass = 1;
  PreBattle = 1;

  std::string mapPath;
  LoadBattleMapControl(&op, mapPath);

  if (choice.storedGrid) {
    op.battle.controlGrid = op.grids[size_t(map)];
    op.entryLocations = {static_cast<int8_t>(choice.entry[0]), static_cast<int8_t>(choice.entry[1])};
  } else {
    BuildControlGrid(op.battle.controlGrid.data(), &op, op.owners[size_t(map)].data(), choice.entry[0],
                     choice.entry[1]);
    // A newly built grid is also stored for the map. The split into thirds below happens
    // afterwards and touches only the battle's copy.
    op.grids[size_t(map)] = op.battle.controlGrid;
  }
  EnsureBothSidesHoldGround(op);
  ApplyControlGrid(op.battle.controlGrid.data(), BlockColumns(op), BlockRows(op));
  SetSideEntryZones(&op, op.entryLocations[0], op.entryLocations[1]);

  if (BuildBattleRosters(&op) != 1) return AbandonPreparation();
  // The score starts from the ownership left by the grid steps above, so it cannot be taken
  // earlier.
  ResetBattleScores(&op, &op.battleScores[0], &op.battleScores[1]);
  FirstContact = {0, 0};
  op.sideFlags = {1, 1};

  BattleStatusPass(&op);
  BattleTick(&op, 0);
  ReplayMapMarks(op);
  // Needs the finished rosters, because the limits are fractions of each side's cohesion.
  SetMoraleLimits(op);

  // The map's visibility file lies beside its text file.
  std::string base = mapPath;
  // Cuts the last four characters only if they are ".txt"; the length test keeps the subtraction
  // from wrapping on a short path.
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".txt") == 0) base.resize(base.size() - 4);
  if (StartBattle(&op, base) != 1) {
    ShowWarning(FormatResPath(kMsgVisibilityFileMissing, VisibilityFileName(base)));
    return AbandonPreparation();
  }
  BattleSetupPass = 0;
  return 1;
}

}  // namespace hf4
