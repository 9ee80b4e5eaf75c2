// The unit info panel and the unit inspector's record.
#include "wargame/battle_view/unit_info.h"

#include <algorithm>
#include <cstring>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/team_bars.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/fire_common.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/info_panels.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/text_primitives.h"

namespace hf4 {

using plat::Rect;

namespace {

// The snapshot of the last gathered team. GatherUnitInfo compares against it and replaces it, and
// DrawUnitInfoPanel reads it, so a draw must follow a gather for the same team or the panel mixes
// two teams' values.
UnitInfoSnapshot g_snapshot;
InspectorSelection g_inspector;

bool BattleStarted() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr && game->battleStarted != 0;
}

// A negative index stands for an empty slot and gives null. SideSoldier's own result may be null
// too, which is why ForEachMan tests each pointer before visiting.
const Soldier* TeamSoldier(const Team* team, int16_t index) {
  return index >= 0 ? SideSoldier(team->side & 1, index) : nullptr;
}

// The team's men in panel order: its soldier slots, then its attached ones.
template <typename Visit>
void ForEachMan(const Team* team, Visit visit) {
  // Snapshot numbers the men in this order and DrawUnitInfoPanel counts along it again, so mark k
  // belongs to the k-th man visited. Both must keep walking through this one function.
  for (int16_t index : team->forceData.member)
    if (const Soldier* s = TeamSoldier(team, index)) visit(s);
  for (int16_t index : team->formerMember)
    if (const Soldier* s = TeamSoldier(team, index)) visit(s);
}

// A client holds the team's weapons too (no flag of its own is sent).
bool HasRole8Weapon(const Team* team) {
  int range = 0;
  return FindTeamWeaponRole(team, 8, range, 0);
}

// Slots 0 to 7 hold the team's values and 8 to 24 the men's marks. The marks start at -1 because
// the panel draws any mark from 0 up as an image number.
UnitInfoSnapshot Snapshot(const Team* team) {
  UnitInfoSnapshot snap;
  snap.values.fill(0);
  for (int i = 8; i < kUnitInfoValues; ++i) snap.values[size_t(i)] = -1;
  if (team == nullptr) return snap;
  snap.values[0] = team->state;
  if (const Soldier* leader = TeamSoldier(team, team->leader)) snap.values[1] = leader->data.rank;
  snap.values[2] = team->commandValue;
  // A client shows the code held in the team record. Elsewhere the code is worked out here, by one
  // function once the battle has started and by another before that.
  snap.values[3] = net_IsClient() ? team->statusCode : BattleStarted() ? COM_TeamStatusCode(team) : TeamActivityCode(team);
  // The conditional groups to the right, so a client's stored value goes in unchanged while the
  // computed answer becomes 1 or 0. The panel tests only for non-zero.
  snap.values[4] = net_IsClient() ? team->canFireSmoke : TeamCanFireSmoke(team, team->position.tile) ? 1 : 0;
  snap.values[5] = team->menMorale;
  snap.values[6] = team->menExperience;
  snap.values[7] = HasRole8Weapon(team) ? 1 : 0;
  int mark = 0;
  const ViewObject* pickedObject = PickedSoldierObject();
  const Soldier* picked = pickedObject != nullptr ? pickedObject->soldier : nullptr;
  ForEachMan(team, [&](const Soldier* s) {
    // Men beyond the seventeenth get no mark, but the walk goes on, so the picked man is still
    // recorded if he stands further back. The panel then draws no underline for him.
    if (mark < kUnitInfoMarks) snap.values[size_t(8 + mark++)] = SoldierStateMark(s);
    if (s == picked) snap.picked = s;
  });
  // The levels are stored beside the compared values: a change in firepower alone does not make
  // GatherUnitInfo return true. The copy needs firepower to have the same two rows of six 16-bit
  // levels.
  std::memcpy(snap.levels, team->firepower, sizeof snap.levels);
  return snap;
}

// A team type outside the side's table falls back to frame 0 instead of reading past its end.
int TeamIconOf(const Team* team) {
  const auto& types = TeamTypes[size_t(team->side & 1)];
  const int type = team->forceData.teamType;
  return type >= 0 && static_cast<size_t>(type) < types.size() ? types[size_t(type)].pictureNumber : 0;
}

// The damage value holds the flag bits that VehicleDamageStatusText tests, so a value above 7
// means bit 0x08 or a higher one is set. The panel then leaves out the weapon bars.
bool VehicleOutOfAction(const Team* team) {
  if (!IsVehicleBorne(*team)) return false;
  const Vehicle* vehicle = TeamVehicle(*team);
  return vehicle != nullptr && vehicle->damage > 7;
}

}  // namespace

// Level 5 falls in the 4 to 6 band and gives colour 56. A level outside 0 to 10 gives 6.
int WeaponBarColour(int level) {
  if (level >= 0 && level <= 1) return 255;
  if (level >= 2 && level <= 3) return 24;
  if (level >= 4 && level <= 6) return 56;
  if (level >= 7 && level <= 10) return 88;
  return 6;
}

int InfoCohesionImage(int ratingClass) {
  static constexpr int kImages[5] = {22, 26, 25, 27, 23};
  return kImages[std::clamp(ratingClass, 0, 4)];
}

// Rank 3 gives 344 on side 0 and 324 for nation 2 on side 1. A type outside the table counts as
// nation 0 and uses the 311 row.
int LeaderRankImage(const Team* team, int rank) {
  if ((team->side & 1) == 0) return 341 + rank;
  const auto& types = TeamTypes[1];
  const int type = team->forceData.teamType;
  const int nation = type >= 0 && static_cast<size_t>(type) < types.size() ? types[size_t(type)].nation : 0;
  return (nation == 1 ? 331 : nation == 2 ? 321 : 311) + rank;
}

// The new snapshot is stored even when nothing compared has changed, since the levels and the
// picked soldier may still differ.
bool GatherUnitInfo(const Team* team) {
  const UnitInfoSnapshot next = Snapshot(team);
  const bool changed = next.values != g_snapshot.values;
  g_snapshot = next;
  return changed;
}

// Asking also stores the new snapshot, so a second call with nothing altered in between returns
// false. A true result must be acted on when it is given.
bool UnitInfoChanged(const Team* team) { return GatherUnitInfo(team); }

const UnitInfoSnapshot& CurrentUnitInfo() { return g_snapshot; }
// The marks become 0 here, not -1, so the next gather reports a change for no team or for one with
// fewer than seventeen men.
void ResetUnitInfo() { g_snapshot = UnitInfoSnapshot{}; }

// The background is drawn even without a team, which clears the old contents. Rank, activity,
// smoke, role 8 and the marks come from the stored snapshot, while icon, cohesion and experience
// are read from the team itself.
void DrawUnitInfoPanel(const Team* team, int x, int y) {
  DrawPort* back = GetBattleViewPort();
  if (back == nullptr) return;
  DrawGadgetImage(back, kImageInfoPanel, x, y, 0, false);
  if (team == nullptr) return;
  const UnitInfoSnapshot& snap = g_snapshot;
  const int cohesionClass = RatingClass(team->cohesion);
  DrawGadgetImageKeyed(back, kImageTeamIcons, x + 4, y + 6, TeamIconOf(team));
  if (team->leader >= 0) DrawGadgetImageKeyed(back, LeaderRankImage(team, snap.values[1]), x + 47, y + 5, 0);
  DrawGadgetImageKeyed(back, InfoCohesionImage(cohesionClass), 281, y + 3, 0);
  if (!VehicleOutOfAction(team)) {
    const BattlePanel* control = FindBattlePanel(kPanelControl);
    const int top = control != nullptr ? control->rect.top : y - 4;
    // Each column is 8 pixels wide in a step of 10, so column 2 spans x 496 to 504. The level is
    // the bar's length in pixels: the first row grows up from top + 19, the second down from top +
    // 27.
    for (int i = 0; i < 6; ++i) {
      const int left = 476 + 10 * i, right = 484 + 10 * i;
      const int upper = snap.levels[0][i], lower = snap.levels[1][i];
      if (upper > 0) FillRectIndex({left, top + 19 - upper, right, top + 19}, WeaponBarColour(upper), back);
      if (lower > 0) FillRectIndex({left, top + 27, right, top + 27 + lower}, WeaponBarColour(lower), back);
    }
  }
  if (snap.values[3] != -1) DrawGadgetImageKeyed(back, kImageActivity, 369, y + 5, snap.values[3]);
  DrawGadgetImageKeyed(back, kImageInfoExperience, 369, y + 21, AttributeRating(team->menExperience));
  if (snap.values[4] != 0) DrawGadgetImageKeyed(back, kImageInfoSmoke, 538, y + 2, 0);
  if (snap.values[7] != 0)
    DrawGadgetImageKeyed(back, (team->side & 1) == 0 ? kImageInfoAlliedRole8 : kImageInfoAxisRole8, 538, y + 19, 0);
  int k = 0;
  int pickedAt = -1;
  // Man k stands at x 282 + 12k, so the fourth man (k = 3) is drawn at 318. The count must rise
  // for men without a picture too, or later marks would shift.
  ForEachMan(team, [&](const Soldier* s) {
    if (k >= kUnitInfoMarks) return;
    const int mark = snap.values[size_t(8 + k)];
    if (mark >= 0) DrawGadgetImageKeyed(back, mark, 282 + 12 * k, y + 22, 0);
    if (s == snap.picked) pickedAt = k;
    ++k;
  });
  if (pickedAt >= 0) DrawLine(281 + 12 * pickedAt, y + 34, 291 + 12 * pickedAt, y + 34, 3, back);
  // The team type's name under the cohesion picture; a long one is cut and
  // moved a pixel left.
  DrawPort* saved = nullptr;
  // The text is drawn in the current port, so the caller's port is remembered here and put back at
  // the end, even when no DC could be opened.
  qd_GetGWorld(&saved);
  qd_SetGWorld(back);
  if (qd_OpenPortDC() != 0) {
    qd_SetTextStyle(7);
    char name[80]{};
    const auto& types = TeamTypes[size_t(team->side & 1)];
    const int type = team->forceData.teamType;
    if (type >= 0 && static_cast<size_t>(type) < types.size())
      std::snprintf(name, sizeof name, "%s", types[size_t(type)].displayName.c_str());
    int nameX = 283;
    if (TextWidth(name) >= 85) {
      FitTextToWidth(name, sizeof name, 86, false);
      nameX = 282;
    }
    DrawTextPlain(name, nameX, y + 14, cohesionClass == 0 ? 3 : 255);
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
}

// ------------------------------------------------------------ inspector

InspectorSelection& GetInspectorSelection() { return g_inspector; }

bool FillUnitInfo(const ViewObject* element, UnitInfo* info) {
  if (element == nullptr || info == nullptr) return false;
  const Team* team = nullptr;
  if (element->soldier != nullptr) team = fire::TeamAt(element->soldier->side & 1, element->soldier->team);
  else if (element->vehicle != nullptr) team = fire::TeamAt(element->vehicle->side & 1, element->vehicle->team);
  if (team == nullptr) return false;
  // The record is built in a local copy and handed over only once complete.
  UnitInfo out;
  out.soldier = element->soldier;
  out.team = team;
  out.teamVehicle = TeamVehicle(*team);
  out.number = element->value;
  out.state = element->queue1.count;
  out.x = element->x;
  out.y = element->y;
  // Without a run in the first queue the run fields keep their defaults, and hasRun tells the two
  // cases apart.
  if (const AnimationRun* run = element->queue1.first) {
    out.hasRun = true;
    out.runNumber = static_cast<int16_t>(run->animation);
    out.runFrames[0] = run->position;
    out.runFrames[1] = run->step;
    out.runValues[0] = run->startTime;
    out.runValues[1] = run->currentTime;
    out.runValues[2] = run->endTime;
    out.runSteps[0] = static_cast<int16_t>(run->legAction);
    out.runSteps[1] = static_cast<int16_t>(run->handAction);
    out.runSteps[2] = run->legSlot;
    out.runSteps[3] = static_cast<int16_t>(run->started);
  }
  out.extra = element->overlayHitCount;
  out.frameCount = ViewFrameCount();
  out.frameStepShare = static_cast<int32_t>(GetFrameStepShare());
  out.freeViewObjects = FreeViewObjectCount();
  out.freeRuns = FreeAnimationRunCount();
  out.freeNodes = FreeMovingNodeCount();
  *info = out;
  return true;
}

void DrawInspectorSelection() {
  if (g_inspector.element == nullptr || g_inspector.teamInspector) return;
  UnitInfo info;
  if (FillUnitInfo(g_inspector.element, &info)) DrawUnitInfoPopup(&info);
}

}  // namespace hf4
