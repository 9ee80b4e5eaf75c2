// The layers the battle's rules tell about their changes, reached through
// one table of narrow operations: the planner and the computer opponent
// (wargame/tasks), the battle view and message log, the network peer, the
// message pump and the battle voices. The program binds them to the real
// operations or to their least forms (no network game, no battle view yet);
// the battle harness and the tests put fakes in place with
// ScopedBattleServices.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace hf4 {

struct Team;
struct Soldier;
struct Vehicle;
struct WeaponInstance;
struct TeamControl;
struct TeamTask;
struct TerrainChange;
struct Waypoint;
struct GridPos;

// The planner and the computer opponent.
struct PlannerServices {
  bool (*loadVisibilityFile)(std::string_view mapName);
  void (*addBattleLocation)(int owner, int column, int row, int32_t points);
  TeamControl* (*createTeamControl)(const char* name, int side, Team* team, int teamClass);
  void (*startBattleAI)();
  // The tile of another cell for the team's placement (ChooseObjectiveCell
  // with the record's two bytes and 0, 2); -1 none.
  int (*chooseObjectiveCell)(TeamControl* control);
  // The tile of the record's cell (its position); -1 none.
  int (*controlTile)(const TeamControl* control);
  TeamTask* (*takeFlaggedMoveTask)();
  // The record's route from entry 1 on; the number of entries filled.
  int (*copyRoute)(const TeamControl* control, Waypoint* entries);
  TeamTask* (*advanceTask)(TeamTask* task, int result);
  TeamControl* (*removeControl)(TeamControl* control);
  TeamControl* (*dissolveControl)(TeamControl* control);
  void (*updateGridAndCommander)();
  void (*resetGridAndAI)();
  void (*noteAirStrike)(int side);
  void (*noteBarrage)(int side);
  void (*moveControl)(TeamControl* control, int tile, int subCell);
  void (*setClass)(TeamControl* control, int teamClass);
  void (*setFacing)(TeamControl* control, int facing);
  void (*setRejoinPending)(TeamControl* control, int pending);
  void (*setVehicleValue)(TeamControl* control, int value);
  void (*setStrengths)(TeamControl* control, int maxStrength, int maxEffective, int strength, int effective);
  void (*setState)(TeamControl* control, int32_t cohesion, int32_t ammoLevel, int menCount);
  void (*noteTeamLoss)(TeamControl* control);
  // Fire between two teams, told by the team fired on: the target first,
  // then the firing team, each with its tile.
  void (*noteTeamFire)(TeamControl* target, int targetTile, TeamControl* firer, int firerTile);
  // Fire of a team at a tile with no team on it (the landing tile).
  void (*noteFireAt)(TeamControl* firer, int tile);
  void (*setCellBurning)(int megatile, bool burning);
  void (*refreshCellTerrain)(int tile);
  void (*reportFirstContact)();
  // The path search for a team's route: a chain from `from` to `to` that the
  // caller owns, or null without a route.
  std::unique_ptr<GridPos> (*findRoute)(const Team* team, const GridPos& from, const GridPos& to, int side,
                                        int teamClass, int caution);
};

// The battle view and its message log.
struct BattleViewServices {
  void (*postTeamLogMessage)(Team* team, const char* text, int kind);
  void (*updateSoldierSprite)(int index, int side, int32_t time, int slot);
  void (*playSoldierHitAnimation)(Soldier* soldier, int level, int32_t time, int kind);
  void (*updateTeamSoldierSprites)(Team* team);
  void (*setKeyedMarker)(int megatile, int32_t value);
  void (*addMapDrawCommand)(int kind, int x, int y, int layer, int picture);
  void (*setVehicleDisplayFlags)(Vehicle* vehicle, int level);
  void (*showVehicleHitEffect)(Vehicle* vehicle, int hitKind, int damage, int hitLevel);
  void (*showAreaEffect)(int effectIndex);
  void (*finishLesson)();
  void (*redrawTileMarker)(int tile);
  // Orders a team to a point of the map (its men settle there).
  void (*applyTeamMoveOrder)(Team* team, int tile, int subCell);
  // Sends the side's aircraft at a map pixel point (aiming the strike); the
  // approach direction, or -1 when no strike could be ordered.
  int (*startAirStrike)(int x, int y, int side);
};

// The network peer: every operation does nothing unless this machine hosts
// a network game.
struct PeerServices {
  bool (*isHost)();
  int (*clientSide)();
  void (*clockStep)();
  void (*sendAvailability)(int side, uint8_t airStrike, uint8_t barrage);
  void (*sendText)(const Team* team, const char* text);
  void (*sendEndTime)(int32_t endTime);
  void (*sendTeam)(const Team* team);
  void (*sendTeamDelta)(const Team* team);
  void (*sendSoldier)(const Soldier* soldier);
  void (*sendSoldierSlot)(const Soldier* soldier, int slot);
  void (*sendVehicle)(const Vehicle* vehicle);
  void (*sendWeapon)(const WeaponInstance* weapon);
  void (*sendFall)(const Soldier* soldier, int level, int32_t time, int kind);
  void (*sendVehicleHit)(const Vehicle* vehicle, int hitKind, int hitLevel);
  void (*sendAreaEffect)(int effectIndex);
  void (*sendTerrainChange)(const TerrainChange& change);
  void (*registerTeam)(const Team* team);
  // A victory location changed hands (tables made before it leave it null).
  void (*sendLocationOwner)(int location, int owner);
};

// The shell: message pump, voices, the performance counter, texts.
struct BattleShellServices {
  void (*pumpMessages)();
  void (*playBattleVoiceAt)(int sound, int side, int x, int y);
  void (*playSoundAt)(int sound, int x, int y);
  uint64_t (*counter)();
  const char* (*text)(uint32_t id);  // never null
  int (*random)();                   // 0..32766
};

struct BattleServices {
  PlannerServices planner;
  BattleViewServices view;
  PeerServices peer;
  BattleShellServices shell;
};

// The bindings in force; RealBattleServices() are the program's own.
const BattleServices& Battle();
BattleServices RealBattleServices();

// Puts other bindings in force for its lifetime (the harness, tests).
class ScopedBattleServices {
 public:
  explicit ScopedBattleServices(const BattleServices& bindings);
  ~ScopedBattleServices();
  ScopedBattleServices(const ScopedBattleServices&) = delete;
  ScopedBattleServices& operator=(const ScopedBattleServices&) = delete;

 private:
  const BattleServices* previous_;
  BattleServices bindings_;
};

}  // namespace hf4
