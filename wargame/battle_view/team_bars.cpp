// The team classifications and the team bars.
#include "wargame/battle_view/team_bars.h"

#include <algorithm>
#include <cstring>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/fire_common.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

using plat::Rect;

namespace {

GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
bool Started() { return Game() != nullptr && Game()->battleStarted != 0; }
// The mask keeps the index at 0 or 1 whatever playerSide holds; without a settings record it is 0.
int PlayerSideOfBars() { return Game() != nullptr ? Game()->playerSide & 1 : 0; }

// Activity code of an order or task display kind (0 move .. 6 hide).
int CodeForKind(int kind) {
  switch (kind) {
    case 0: return 18;
    case 1: return 49;
    case 2: return 51;
    case 3: return 5;
    case 4: return 35;
    case 5: return 43;
    case 6: return 16;
    default: return -1;
  }
}

// The code of a task as the host replicates it; `final` when no adjustment
// follows.
int CodeForTask(int kind, int moveMode, bool* final) {
  *final = false;
  // Kind 3 and unlisted kinds set `final`, so the caller returns their code before the order flag
  // or the automatic mark can shift it.
  switch (kind) {
    case 1:
    case 2:
      // Kinds 1 and 2 take their picture from the move mode: kind 2 with mode 1 gives 18, and a
      // mode outside 0 to 2 gives -1.
      return moveMode == 0 ? 49 : moveMode == 1 ? 18 : moveMode == 2 ? 51 : -1;
    case 3: *final = true; return 15;
    case 4:
    case 5:
    case 10:
    case 12: return 7;
    case 6: return 5;
    case 9: return 43;
    case 11: return 16;
    default: *final = true; return 42;
  }
}

}  // namespace

// Takes a base code from one of three sources: the pending order before the battle starts, the
// shown fields on a network client, or the team's task object elsewhere. The adjustments at the
// end then shift it to a nearby frame.
int TeamActivityCode(const Team* team) {
  if (team == nullptr) return -1;
  int code = -1;
  bool automatic = false;
  if (!Started()) {
    if (!net_IsClient() && team->control == nullptr) return -1;
    const PlayerOrder* order = FindTeamOrder(GetPendingOrderQueue(), team->side, team->index);
    code = order != nullptr ? CodeForKind(order->kind) : 42;
  } else if (net_IsClient()) {
    bool final = false;
    code = CodeForTask(team->shownTaskKind, team->shownMoveMode, &final);
    if (final) return code;
    automatic = team->shownAutomatic != 0;
  } else {
    if (team->control == nullptr) return -1;
    const TeamTask* task = TeamControl_GetTask(team->control);
    if (task == nullptr) {
      // Not final, unlike an unlisted task kind: with orderFlag 1 a team without a task shows 43
      // rather than 42.
      code = 42;
    } else {
      bool final = false;
      code = CodeForTask(task->kind, task->moveMode, &final);
      if (final) return code;
      automatic = task->automatic != 0;
    }
  }
  // Must come before the additions, or -1 with the order flag set would turn into frame 0.
  if (code < 0) return code;
  // The order flag wins over the automatic mark: base code 16 becomes 17 with the flag, and 18
  // only without it for an automatic task.
  if (team->orderFlag == 1) return code + 1;
  if (automatic && (code == 16 || code == 42 || code == 43)) return code + 2;
  return code;
}

int SoldierAmmoLeft(const Soldier* soldier) {
  if (soldier == nullptr) return 0;
  const int slot = std::max<int>(soldier->weaponSlot, 0);
  if (slot >= static_cast<int>(soldier->weapon.size())) return 0;
  const int instance = soldier->weapon[size_t(slot)];
  if (instance < 0 || static_cast<size_t>(instance) >= WeaponPool.size()) return 0;
  const WeaponInstance& w = WeaponPool[size_t(instance)];
  const bool chambered = (w.flags & kWeaponChambered) != 0;
  // The signed cast turns a byte such as 255 into -1, which then falls back to kind 0.
  int kind = static_cast<int8_t>(chambered ? w.lastKind : w.loadedKind);
  if (kind < 0) kind = 0;
  if (kind >= 5) return 0;
  int stock = 0;
  // A weapon on a vehicle draws on the mount's stock. A missing vehicle or an out-of-range mount
  // leaves the stock at 0, while the rounds in the weapon still count.
  if (w.vehicle >= 0) {
    const Vehicle* v = fire::VehicleAt(soldier->side, w.vehicle);
    if (v != nullptr && w.mount <= 1 && w.position <= 2) stock = v->mounts[w.mount].mountAmmo[w.position][kind];
  } else if (slot < 4) {
    stock = soldier->ammo[slot][kind];
  }
  int perLoad = 0;
  if (w.weaponType >= 0 && static_cast<size_t>(w.weaponType) < WeaponTypes.size())
    perLoad = WeaponTypes[size_t(w.weaponType)].roundsPerLoad;
  // With 3 loads of 30, 12 rounds in the weapon and one chambered this gives 3 * 30 + 12 + 1 =
  // 103.
  return stock * perLoad + w.rounds + (chambered ? 1 : 0);
}

namespace {
int ShownState(const Soldier* soldier) {
  return net_IsClient() ? soldier->displayState : SoldierDisplayState(soldier);
}
}  // namespace

int SoldierStateImage(const Soldier* soldier) {
  if (soldier == nullptr) return -1;
  static constexpr int kImages[18] = {-1, 112, 218, 126, 84, 191, 152, 78, 187, 164, 151, 63, 183, 113, 90, 62, 91, 217};
  const int state = ShownState(soldier);
  return state >= 1 && state <= 17 ? kImages[state] : -1;
}

int SoldierStateMark(const Soldier* soldier) {
  if (soldier == nullptr) return -1;
  if (soldier->status == 6 || soldier->status == 8) return 356;
  const int state = ShownState(soldier);
  const int condition = soldier->healthState;
  // One table serves two lookups: states 1 to 4 index it themselves, while 5, 6 and 12 to 17 index
  // it by health, so state 5 with healthState 4 gives 355.
  static constexpr int kByState[5] = {-1, 352, 357, 353, 355};
  if (state >= 1 && state <= 4) return kByState[state];
  if (state == 5 || state == 6 || (state >= 12 && state <= 17))
    return condition >= 1 && condition <= 4 ? kByState[condition] : -1;
  if (state >= 7 && state <= 11) return condition < 3 ? 354 : condition == 3 ? 353 : condition == 4 ? 355 : -1;
  return -1;
}

int VehicleDamageImage(const Vehicle* vehicle) {
  if (vehicle == nullptr) return -1;
  // The order of the tests sets the priority, and the first hit wins: 0x21 gives 272, not 270. The
  // mask 0x50 accepts either of its two bits.
  const uint8_t d = vehicle->damage;
  if (d & 0x50) return 265;
  if (d & 0x20) return 272;
  if (d & 0x08) return 271;
  if (d & 0x04) return 260;
  if (d & 0x02) return 274;
  if (d & 0x01) return 270;
  return 280;
}

int CohesionImage(int ratingClass) {
  static constexpr int kImages[5] = {223, 243, 241, 256, 233};
  return kImages[std::clamp(ratingClass, 0, 4)];
}

// ------------------------------------------------------------------ the bars

namespace {

// Slots keep the values last compared, so DrawTeamBars can spot a change. Their team pointers lead
// into Sides, so the bars must be laid out again if those teams are moved or removed.
std::array<TeamBarSlot, kTeamBarSlots> g_slots;
int g_drawnLastPass = 0;

int TeamIcon(const Team* team) {
  const auto& types = TeamTypes[size_t(team->side & 1)];
  const int type = team->forceData.teamType;
  return type >= 0 && static_cast<size_t>(type) < types.size() ? types[size_t(type)].pictureNumber : 0;
}

void DrawSlot(DrawPort* back, TeamBarSlot& slot) {
  const int x = slot.rect.left, y = slot.rect.top;
  if (slot.team == nullptr) {
    DrawGadgetImage(back, kImageBarEmpty, x, y, 0, false);
    return;
  }
  DrawGadgetImage(back, kImageBarTeam, x, y, 0, false);
  DrawGadgetImageKeyed(back, slot.cohesionImage, x + 42, y + 3, 0);
  DrawGadgetImageKeyed(back, kImageTeamIcons, x + 2, y + 3, TeamIcon(slot.team));
  if (slot.code != -1) DrawGadgetImageKeyed(back, kImageActivity, x + 42, y + 17, slot.code);
  DrawPort* saved = nullptr;
  // The text calls name no port, so the back port is made current here and the old one is put back
  // below, even when no DC could be opened.
  qd_GetGWorld(&saved);
  qd_SetGWorld(back);
  if (qd_OpenPortDC() != 0) {
    qd_SetTextStyle(7);
    char name[27]{};
    // At most 26 bytes go into the zeroed 27, so the name ends in a zero even if displayName is
    // full.
    std::memcpy(name, slot.team->displayName.data(), std::min(sizeof name - 1, slot.team->displayName.size()));
    if (TextWidth(name) > 76) FitTextToWidth(name, sizeof name, 76, false);
    DrawTextPlain(name, x + 44, y + 12, slot.cohesionImage == CohesionImage(0) ? 3 : 255);
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
  // The slot's right and bottom edges are inclusive; adding 1 gives the exclusive edges that a
  // Rect uses for drawing.
  const Rect frame{slot.rect.left, slot.rect.top, slot.rect.right + 1, slot.rect.bottom + 1};
  if (slot.hovered) FrameRectangle(frame, 0, back);
  else if (slot.selected) FrameRectangle(frame, 56, back);
}

}  // namespace

// Resets the slots before assigning teams, so no team or state from an earlier layout survives,
// and marks them for the next draw.
void LayoutTeamBarsAt(int barTop) {
  for (int i = 0; i < kTeamBarSlots; ++i) {
    const int c = i / 3, r = i % 3;
    TeamBarSlot& slot = g_slots[size_t(i)];
    slot = TeamBarSlot{};
    // Slot 4 is column 1, row 1: left 125, top barTop + 33, right 248, bottom barTop + 64.
    slot.rect = {1 + 124 * c, barTop + 2 + 31 * r, 124 + 124 * c, barTop + 33 + 31 * r};
    slot.needsRedraw = 1;
  }
  int next = 0;
  for (Team& team : Sides[size_t(PlayerSideOfBars())].teams) {
    if (next >= kTeamBarSlots) break;
    // A skipped team uses up no slot, so the bars stay without gaps.
    if (team.kind == -1) continue;
    g_slots[size_t(next)].team = &team;
    g_slots[size_t(next)].teamIndex = team.index;
    ++next;
  }
}

const std::array<TeamBarSlot, kTeamBarSlots>& TeamBarSlots() { return g_slots; }
int TeamBarsDrawnLastPass() { return g_drawnLastPass; }

int TeamBarSlotAt(int x, int y) {
  for (int i = 0; i < kTeamBarSlots; ++i) {
    const Rect& r = g_slots[size_t(i)].rect;
    // Both edges count as inside. Rows share an edge line, where the upper slot wins by its lower
    // index: y = barTop + 33 in the first column gives slot 0, not 1.
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return i;
  }
  return -1;
}

void LayoutTeamBars() {
  const BattlePanel* bars = FindBattlePanel(kPanelTeamBars);
  LayoutTeamBarsAt(bars != nullptr ? bars->rect.top : 0);
}

// Works in two passes: the first compares each team's present values with those in its slot and
// marks differences, the second draws only marked slots into the back port and copies them to the
// screen.
void DrawTeamBars(int resetLog, int force) {
  if (resetLog != 0) RefreshLogPanel(true, true);
  const Team* selected = GetSelectedBattleTeam();
  const Team* hovered = GetHoveredTeam();
  bool any = false;
  for (TeamBarSlot& slot : g_slots) {
    if (slot.team == nullptr) {
      slot.needsRedraw = force != 0 ? 1 : slot.needsRedraw;
      any = any || slot.needsRedraw != 0;
      continue;
    }
    const Team* team = slot.team;
    const int state = team->state;
    int code = -1;
    if (state == 0) code = !Started() ? TeamActivityCode(team) : net_IsClient() ? team->statusCode : COM_TeamStatusCode(team);
    const int cohesion = CohesionImage(RatingClass(team->cohesion));
    const uint8_t isSelected = team == selected ? 1 : 0, isHovered = team == hovered ? 1 : 0;
    if (force != 0 || code != slot.code || state != slot.state || cohesion != slot.cohesionImage ||
        isSelected != slot.selected || isHovered != slot.hovered)
      slot.needsRedraw = 1;
    slot.code = code;
    slot.state = state;
    slot.cohesionImage = cohesion;
    slot.selected = isSelected;
    slot.hovered = isHovered;
    any = any || slot.needsRedraw != 0;
  }
  g_drawnLastPass = 0;
  const BattlePanel* panel = FindBattlePanel(kPanelTeamBars);
  // A hidden panel leaves the marks set, so changes made meanwhile are drawn by a later pass once
  // it is shown.
  if ((!any && force == 0) || (panel != nullptr && panel->shown == 0)) return;
  DrawPort* back = GetBattleViewPort();
  DrawPort* screen = BattleScreenPort();
  for (TeamBarSlot& slot : g_slots) {
    if (slot.needsRedraw == 0) continue;
    slot.needsRedraw = 0;
    ++g_drawnLastPass;
    if (back == nullptr) continue;
    DrawSlot(back, slot);
    const Rect copy{slot.rect.left, slot.rect.top, slot.rect.right + 1, slot.rect.bottom + 1};
    if (screen != nullptr && screen != back) BlitSurfaceTracked(back, screen, copy, copy);
  }
}

void TeamBarClick(int x, int y, uint16_t modifiers) {
  const BattlePanel* panel = FindBattlePanel(kPanelTeamBars);
  if (panel == nullptr || panel->shown == 0 || !panel->rect.Contains(x, y)) return;
  const int index = TeamBarSlotAt(x, y);
  if (index < 0 || g_slots[size_t(index)].team == nullptr) return;
  Team* team = g_slots[size_t(index)].team;
  // Clicking the team already selected centres the view and leaves the selection alone, whatever
  // the modifiers.
  if (team == GetSelectedBattleTeam()) {
    CenterViewOnTeam(team);
    return;
  }
  if (TeamSelectionSets* sets = GetTeamSelectionSets()) sets->ClickTeam(team, modifiers, true);
}

}  // namespace hf4
