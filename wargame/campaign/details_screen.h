// The details screen: the teams and soldiers of one battle group. Mode 14
// (unit details, from the battle group or strategic screen) pages through
// the group's teams one at a time; mode 15 (after a battle, from the
// debrief) shows the group's icon, gauges and teams as icons, a click on one
// showing its panel. Each soldier's row: weapon (its sound on a click),
// rank, status, ratings, tallies, decorations and post. Back returns to the
// screen it came from. Only reads game data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video/pixels.h"
#include "platform/video/window.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

struct ForceBlock;

enum DetailsSlot : int {
  kDtUnused = 0, kDtBack = 1, kDtNext = 2, kDtPrevious = 3, kDtTeamPicture = 2, kDtGroupPicture = 3,
  kDtPoolBand = 4, kDtPriority = 5,
};

inline constexpr int kDetailsTeams = 15;
inline constexpr int kDetailsMembers = 10;
inline constexpr int kUnitIconCells = 43;
inline constexpr int kUnitIconWidth = 33, kUnitIconHeight = 29;
inline constexpr int kMsgUnitIconsUnreadable = 2060;
inline constexpr int kMsgNoIconSurface = 2051;

// An icon picture of the graphics folder ("uniticons.bmp" and the like) in
// an off-screen port of its own; a file that cannot be read (2060) or a
// port that cannot be made (2051) ends the program. Null then. `extraWidth`
// spare columns lie to the picture's right.
DrawPort* LoadIconStrip(std::string_view name, int extraWidth = 0);

// The rating class 0..10 of a soldier's attribute value.
int SoldierRatingClass(int32_t value);
// The status icon's frame: 1 for a soldier flagged in the scenario, else by
// the status class (0, 2, 6, 10 give 0, 2, 3, 4).
int SoldierStatusFrame(int statusClass, bool scenarioFlag);
// The text of a tally counted in halves: "" for 0, "2" for 4, "0 .5" for 1.
std::string TallyText(int value);
// The resource text of a soldier's post for the side.
int PostTextId(int32_t post, int side);

// What the screen knows of one member.
struct MemberValues {
  int soldier = -1;  // index in the force block and the scenario table
  int slot = -1;     // place in the team's ten member indexes
  int statusClass = 0;
  std::array<int, 5> ratings{};
  bool scenarioFlag = false;
  std::array<int32_t, 6> decorations{};
  std::array<int32_t, 6> decorationChanges{};
  std::array<int16_t, 7> tallies{};
};

// A spot a click may sound: a weapon's sound, -1 none.
struct WeaponSpot {
  int sound = -1;
  plat::Rect rect;
};
struct TeamIconSpot {
  bool visible = false;
  plat::Rect rect;
};

// The decoration indexes (5 down to 0) that show, in the places they take.
std::array<int, 6> DecorationPlaces(const MemberValues& member, int* count);

// Plays a weapon's sound on a click (tests put a fake in place; null
// restores the program's own).
void SetDetailsSoundHook(void (*play)(int sound));

class DetailsScreen final : public HFScreen {
 public:
  DetailsScreen();
  ~DetailsScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;

  // 0 previous team, 1 next team, 2 the same (mode 14).
  void ShowTeamPage(int direction);

  int Mode() const { return mode_; }
  int Group() const { return group_; }
  int TeamCount() const { return teamCount_; }
  const std::array<std::array<MemberValues, kDetailsMembers>, kDetailsTeams>& Members() const { return members_; }
  const std::array<int, kDetailsTeams>& MemberCounts() const { return memberCounts_; }
  const std::array<WeaponSpot, kDetailsTeams>& WeaponSpots() const { return weaponSpots_; }
  const std::array<TeamIconSpot, kDetailsTeams>& TeamIconSpots() const { return iconSpots_; }
  DrawPort* IconSurface() const { return icons_; }

 private:
  void ComputeMembers();
  void LoadIconSurface();
  void SetIconSpotsAndGauges();
  void DrawGroupPanel();
  void DrawTeamIcons();
  void SelectFirstTeamInUse();
  void SetTeamPicture();
  void DrawTeamPage();
  void DrawMemberRow(int team, int row, int x, int y);
  const ForceBlock* Force() const;

  int mode_ = 14;
  int group_ = -1;
  int side_ = 0;
  int teamCount_ = 0;
  bool fromDebrief_ = false;
  std::array<std::array<MemberValues, kDetailsMembers>, kDetailsTeams> members_{};
  std::array<int, kDetailsTeams> memberCounts_{};
  std::array<WeaponSpot, kDetailsTeams> weaponSpots_{};
  std::array<TeamIconSpot, kDetailsTeams> iconSpots_{};
  DrawPort* icons_ = nullptr;
};

DetailsScreen* GetDetailsScreen();
// "uniticons.bmp" through LoadIconStrip.
DrawPort* LoadUnitIconSurface(int extraWidth);

}  // namespace hf4
