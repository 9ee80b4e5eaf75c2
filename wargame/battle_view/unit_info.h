// The unit info panel inside the control panel: the shown team's type,
// leader's rank, cohesion, activity, experience, weapon strength bars and a
// mark per man, redrawn only when a snapshot of its 25 values changed. Also
// the unit inspector's record of a map element (the diagnostic panels the
// battle's waiting loop shows for the inspected element). Window thread
// only.
#pragma once

#include <array>
#include <cstdint>

namespace hf4 {

struct Soldier;
struct Team;
struct UnitInfo;
struct ViewObject;

// Gadget images of the panel.
enum UnitInfoImage : int {
  kImageInfoSmoke = 18, kImageInfoExperience = 20, kImageInfoAlliedRole8 = 17, kImageInfoAxisRole8 = 11,
};
inline constexpr int kUnitInfoValues = 25;
inline constexpr int kUnitInfoMarks = 17;

// What the panel last drew: the 25 compared values (team state, leader's
// rank, command value, activity code, smoke, mean morale, mean experience,
// a weapon of role 8, then one state mark per man, -1 for none), the two
// rows of weapon levels beside them and the picked soldier of the team.
struct UnitInfoSnapshot {
  std::array<int32_t, kUnitInfoValues> values{};
  int16_t levels[2][6]{};
  const Soldier* picked = nullptr;
};

// Builds the snapshot of `team` (null: an empty one); true when one of the
// 25 values differs from the stored snapshot, which it then replaces.
bool GatherUnitInfo(const Team* team);
const UnitInfoSnapshot& CurrentUnitInfo();
// Forgets the stored snapshot (battle set-up).
void ResetUnitInfo();
// Draws the panel for `team` with its corner at (x, y) on the back surface;
// its other columns stand at fixed screen x positions.
void DrawUnitInfoPanel(const Team* team, int x, int y);
// Bar colour of a weapon level.
int WeaponBarColour(int level);
// Frame of the leader's rank picture: 341 + rank on side 0; on side 1 by
// the team type's nation (1: 331, 2: 321, else 311) + rank.
int LeaderRankImage(const Team* team, int rank);
// The cohesion picture of the panel by rating class.
int InfoCohesionImage(int ratingClass);

// The inspected map element and whether the team inspector (rather than
// the unit inspector) is shown. The battle keeps it empty until an
// inspector command chooses an element.
struct InspectorSelection {
  const ViewObject* element = nullptr;
  bool teamInspector = false;
};
InspectorSelection& GetInspectorSelection();
// Fills the unit inspector's record from the element's view object, its
// team and vehicle and the display pools' free counts; false (the record
// untouched) for no element or one without a team.
bool FillUnitInfo(const ViewObject* element, UnitInfo* info);
// The waiting loop's call: the unit inspector for the selected element.
void DrawInspectorSelection();

}  // namespace hf4
