// The small classifications the battle screen's team displays share (and
// the network updates and combat status codes read): a team's activity
// picture, a soldier's rounds left, his state picture and mark, a vehicle's
// damage picture; and the row of team bars above the control panel, one
// button per team of the player with name, type, cohesion and activity,
// redrawn only where something changed. Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct DrawPort;
struct Soldier;
struct Team;
struct Vehicle;

// Frames of the activity image (252); -1 no picture.
int TeamActivityCode(const Team* team);
// Rounds left for the soldier's current weapon: loads in stock (his own
// for a carried weapon, the vehicle mount's for a mounted one) times the
// rounds a load holds, the rounds in the weapon and one in the chamber.
int SoldierAmmoLeft(const Soldier* soldier);
// Gadget image numbers; -1 for none.
int SoldierStateImage(const Soldier* soldier);
int SoldierStateMark(const Soldier* soldier);
int VehicleDamageImage(const Vehicle* vehicle);
// The five cohesion pictures of the bars by rating class.
int CohesionImage(int ratingClass);

// Gadget images of the bars.
enum TeamBarImage : int {
  kImageTeamIcons = 208, kImageBarTeam = 222, kImageBarEmpty = 251, kImageActivity = 252,
};
inline constexpr int kTeamBarSlots = 15;

struct TeamBarSlot {
  int16_t teamIndex = -1;
  Team* team = nullptr;
  plat::Rect rect;
  int32_t code = 6;
  int32_t state = -1;
  int32_t cohesionImage = -1;
  uint8_t selected = 0;
  uint8_t hovered = 0;
  uint8_t needsRedraw = 0;
};

// The slots laid out below the bar panel's top `barTop` (5 columns x 3 rows,
// column by column) and the player's teams assigned in roster order.
void LayoutTeamBarsAt(int barTop);
const std::array<TeamBarSlot, kTeamBarSlots>& TeamBarSlots();
// How many slots the last pass drew (tests and benchmarks count them).
int TeamBarsDrawnLastPass();
// The slot at a screen point, or -1.
int TeamBarSlotAt(int x, int y);

}  // namespace hf4
