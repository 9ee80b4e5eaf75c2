// The battle group screen (mode 18), the last screen before a battle: the
// fifteen team places of the group the player takes into it, with icons,
// rating plates, soldier marks and names, the column leaders, the group's
// class, picture and pool strength, and the equipment and ratings of one
// selected team. Fight starts the battle (in a network game once both
// players pressed it); Rename, Details, Map and Back.
#pragma once

#include <array>
#include <cstdint>

#include "platform/video/pixels.h"
#include "platform/video/window.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

struct ForceBlock;
struct ForceTeamEntry;
struct TeamType;

// Control slots (also the control index given to Command).
enum BattleGroupSlot : int {
  kBgPlates = 0,  // 0-14, one per team place
  kBgPriority = 15, kBgPoolBand = 16, kBgFight = 17, kBgBack = 18, kBgTitle = 19, kBgDetails = 20,
  kBgMap = 21, kBgRename = 22, kBgPicture = 23,
  kBgIcons = 24,  // 24-38, one per team place
  kBgRow = 39, kBgSlotCount = 40,
};

inline constexpr int kTeamPlaces = 15;
inline constexpr int kPlateWidth = 119;
inline constexpr int kIconHeight = 60;
inline constexpr int kMsgWaitingForOpponent = 19456;
inline constexpr int kSoundAmmunition = 45;
inline constexpr plat::Rect kTeamDetailsArea{147, 457, 775, 516};

// Where team place i (its definition slot) shows its plate and its icon.
plat::Point TeamPlatePosition(int place);
plat::Point TeamIconPosition(int place);
// The band 0..3 a pool strength in percent shows.
int PoolStrengthBand(int percent);
// The image set of the mark of a team's member post 0..9: the member's
// status (497, 500 or 498), an empty post its type defines 499, -1 for a
// post the type does not define (its place stays free).
int SoldierPostMarkSet(const ForceBlock& force, const ForceTeamEntry& team, const TeamType* type, int post);
// Width of a soldier mark.
int SoldierMarkWidth();

// A spot of the details panel a click may sound: a weapon's sound or the
// ammunition sound, -1 none.
struct EquipmentSpot {
  int sound = -1;
  plat::Rect rect;
};

// What Fight calls of network play and what a click on the details panel
// plays; tests put fakes in place (null restores the program's own).
struct BattleGroupServices {
  void (*notifyPeerContinue)();
  bool (*isHost)();
  bool (*waitForPeerTeamNames)();
  bool (*sendTeamNames)(int group);
  void (*setPeerRegistered)();
  void (*playSound)(int sound);
};
void SetBattleGroupServices(const BattleGroupServices* services);

class BattleGroupScreen final : public HFScreen {
 public:
  BattleGroupScreen();
  ~BattleGroupScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;

  // Both players pressed Fight: team names cross and the battle loads.
  static void LaunchBattle();

  void BuildTeamPlaces();
  void UpdateGroupControls();
  void DrawSoldierMarks(int team, int x, int y);
  void DrawTeamNames();
  void DrawTeamDetails();

  // The force-block team of each place (-1 empty) and the spots.
  const std::array<int, kTeamPlaces>& Places() const { return places_; }
  const std::array<EquipmentSpot, 8>& Spots() const { return spots_; }
  int Group() const { return group_; }

 private:
  void RedrawGroup();
  void SetPlateFrames();
  void DrawPlaceIcons();
  void SelectTeamAt(int x, int y);
  void EnableTeamButtons();

  std::array<int, kTeamPlaces> places_{};
  std::array<plat::Rect, kTeamPlaces> hitBoxes_{};
  std::array<EquipmentSpot, 8> spots_{};
  int group_ = -1;
  int groupClass_ = 0;
  int playerSide_ = 0;
  DrawPort* details_ = nullptr;
  DrawPort* background_ = nullptr;
};

BattleGroupScreen* GetBattleGroupScreen();
// The shown group's force block (an empty one when the group is missing).
ForceBlock* BattleGroupScreenForce();
// Program-wide: the group whose details the details screen shows, and the
// force-block team selected on both screens (-1 none).
int GetDetailsGroup();
void SetDetailsGroup(int group);
int GetSelectedForceTeam();
void SetSelectedForceTeam(int team);
// The mode Back returns to in a single battle.
int GetBattleGroupPreviousMode();

}  // namespace hf4
