// The team roster panel.
#include "wargame/battle_view/roster_panel.h"

#include <algorithm>
#include <cstdio>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/team_bars.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/fire_common.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

// Lays out, fills and draws a panel with one row for the selected team's vehicle and one per
// soldier. All state sits in `g`: the list, the panel rectangle, its placement mode and the
// rectangle last drawn. CreateRosterList comes first, then LayoutTeamRoster sizes and shows the
// panel, FillRosterList builds the rows, and RedrawRosterPanel draws them through row callbacks.
// Each row caches the values it last drew, so a pass that is not full paints only changed
// pictures. A team of the other side counts as no team.
struct RosterState {
  Gadget* list = nullptr;
  int side = 0;
  int mode = kRosterDockedCorner;
  Rect rect;
  bool shown = false;
  Rect grab;
  Rect last;             // the last drawn rectangle, empty when none
  bool pending = false;  // `last` was added to this frame's dirty rectangles
  bool lastPartial = false;
  int cursorX = -1, cursorY = -1;
  int rowsDrawn = 0;
};
// FreeRosterList puts the whole struct back to its defaults, so a new field needs a default that
// means "no roster".
RosterState g;

// Cached values of a row (the list row's columns; -1 draws them again).
enum ManColumn : int { kManRole, kManWeapon, kManAmmoKind, kManCondition, kManState, kManAmmo, kManPicked, kManText };
// These index the same column array as ManColumn. The numbers may overlap because a row is drawn
// either as a vehicle or as a man, never as both.
enum VehicleColumn : int { kVehicleDamage, kVehicleMovement, kVehicleWeapon };
// Text still to draw after a row's pictures: its name, its rounds.
constexpr int32_t kTextName = 1, kTextAmmo = 2;

// DrawRows builds this on its stack and passes its address as the callbacks' argument, so a
// callback must not keep the pointer. The origin is the panel's corner plus 3, past the three
// border lines.
struct RowPass {
  DrawPort* port = nullptr;
  int originX = 0, originY = 0;
  bool full = false;
  const Team* team = nullptr;
  const Soldier* picked = nullptr;
};

BattlePanel* Panel() { return FindBattlePanel(kPanelRoster); }
const Rect& ViewRect() { return GetViewGeometry().view; }

// The panel record takes the rectangle only when showing; hiding leaves its old rectangle in
// place.
void SetShown(bool shown) {
  g.shown = shown;
  if (BattlePanel* panel = Panel()) {
    panel->shown = shown ? 1 : 0;
    if (shown) panel->rect = g.rect;
  }
}

// While the panel is hidden only `g.rect` changes, and SetShown(true) copies it to the record
// later. That lets the layout place the panel before showing it.
void SetRect(const Rect& rect) {
  g.rect = rect;
  if (BattlePanel* panel = Panel(); panel != nullptr && g.shown) panel->rect = rect;
}

int ImageHeight(int set) {
  int32_t w = 0, h = 0;
  GetGadgetImageSize(set, 0, &w, &h);
  return h;
}
int ImageWidth(int set) {
  int32_t w = 0, h = 0;
  GetGadgetImageSize(set, 0, &w, &h);
  return w;
}

// A negative index marks an empty member slot and gives null.
const Soldier* SoldierOf(const Team* team, int16_t index) {
  return index >= 0 ? SideSoldier(team->side & 1, index) : nullptr;
}

bool HasVehicleRow(const Team* team) { return IsVehicleBorne(*team) && TeamVehicle(*team) != nullptr; }

// Counts the same current and former members that FillRosterList turns into rows. The two must
// agree, because the panel's height comes from this count.
int ManCount(const Team* team) {
  int men = 0;
  for (int16_t index : team->forceData.member) men += SoldierOf(team, index) != nullptr ? 1 : 0;
  for (int16_t index : team->formerMember) men += SoldierOf(team, index) != nullptr ? 1 : 0;
  return men;
}

// A negative slot is read as slot 0. The result is null when the slot lies past the soldier's
// weapons, the instance lies outside the pool, or the instance has no weapon type.
const WeaponInstance* CurrentWeapon(const Soldier* s) {
  const int slot = std::max<int>(s->weaponSlot, 0);
  if (slot >= static_cast<int>(s->weapon.size())) return nullptr;
  const int instance = s->weapon[size_t(slot)];
  if (instance < 0 || static_cast<size_t>(instance) >= WeaponPool.size()) return nullptr;
  const WeaponInstance& w = WeaponPool[size_t(instance)];
  return w.weaponType >= 0 ? &w : nullptr;
}

// Draws `set` frame `frame` keyed when `value` differs from the cached one.
bool Update(ListBoxRow* row, int column, int32_t value, bool full) {
  // Nothing is drawn here; the caller draws when this returns true. A full pass skips the
  // comparison because the cache has just been filled with -1, and -1 is also a real value: a man
  // without a weapon would otherwise count as unchanged and miss his picture.
  if (!full && row->columns[size_t(column)] == value) return false;
  row->columns[size_t(column)] = value;
  return true;
}

// The row's value is the vehicle's index on the team's side. Returns 1 when anything was painted,
// which also counts the row in `rowsDrawn`.
uint8_t DrawVehicleRow(ListBoxRow* row, const Rect& r, intptr_t argument) {
  const RowPass& pass = *reinterpret_cast<const RowPass*>(argument);
  const Vehicle* vehicle = fire::VehicleAt(pass.team->side & 1, row->value);
  if (vehicle == nullptr) return 0;
  const int a = pass.originX + r.left, b = pass.originY + r.top;
  bool drew = false;
  // The background covers every picture of the row, so the cache is emptied with it and the parts
  // below are painted again.
  if (pass.full) {
    row->columns.fill(-1);
    DrawGadgetImage(pass.port, kImageRosterVehicle, a, b, 0, false);
    drew = true;
  }
  if (Update(row, kVehicleDamage, vehicle->damage, pass.full)) {
    DrawGadgetImage(pass.port, VehicleDamageImage(vehicle), a + 75, b + 3, 0, false);
    drew = true;
  }
  const VehicleType* type = fire::VehicleTypeOf(vehicle);
  // A type without acceleration gets no movement picture.
  if (type != nullptr && type->acceleration > 0) {
    int movement;
    // The immobilised bit is tested first, so drive states 1 and 2 count only for a vehicle that
    // can move. Immobilised with drive state 3 gives 281, immobilised otherwise 273; a mobile
    // vehicle gets 261, 278 or 279.
    if ((vehicle->damage & kDamageImmobilised) != 0) movement = vehicle->driveState == 3 ? 281 : 273;
    else movement = vehicle->driveState == 1 ? 261 : vehicle->driveState == 2 ? 278 : 279;
    if (Update(row, kVehicleMovement, movement, pass.full)) {
      DrawGadgetImage(pass.port, movement, a + 149, b + 3, 0, false);
      drew = true;
    }
  }
  if (type != nullptr && type->mainMount < 2 && type->mainPosition < 3) {
    const int instance = vehicle->mounts[type->mainMount].mountWeapon[type->mainPosition];
    if (instance >= 0 && static_cast<size_t>(instance) < WeaponPool.size()) {
      const uint32_t flags = WeaponPool[size_t(instance)].flags;
      // Out of action wins over broken: a weapon with both flags shows 276, one that is only
      // broken 277, and any other 275.
      const int image = (flags & kWeaponOutOfAction) != 0 ? 276 : (flags & kWeaponBroken) != 0 ? 277 : 275;
      if (Update(row, kVehicleWeapon, image, pass.full)) {
        DrawGadgetImage(pass.port, image, a + 3, b + 3, 0, false);
        drew = true;
      }
    }
  }
  if (drew) ++g.rowsDrawn;
  return drew ? 1 : 0;
}

// Paints the pictures only. The name and the ammunition count are noted in the kManText column and
// drawn later by DrawManText.
uint8_t DrawManRow(ListBoxRow* row, const Rect& r, intptr_t argument) {
  const RowPass& pass = *reinterpret_cast<const RowPass*>(argument);
  const Soldier* s = SoldierOf(pass.team, static_cast<int16_t>(row->value));
  if (s == nullptr) return 0;
  // A soldier of the other side is drawn only when the full-information setting is on.
  if ((s->side & 1) != g.side && GetSetting(kSetFullInfoP) == 0) return 0;
  const int a = pass.originX + r.left, b = pass.originY + r.top;
  const int32_t picked = s == pass.picked ? 1 : 0;
  // A row that loses the picked frame is drawn again whole.
  const bool full = pass.full || (row->columns[kManPicked] == 1 && picked == 0);
  bool drew = false;
  int32_t text = 0;
  if (full) {
    row->columns.fill(-1);
    DrawGadgetImage(pass.port, kImageRosterMan, a, b, 0, false);
    text |= kTextName;
    drew = true;
  }
  // Update stands first in the test so that the cache is written even when no frame is needed. A
  // man who loses the pick has 0 stored here, and the next pass no longer sees the 1 that forces a
  // whole redraw.
  if (Update(row, kManPicked, picked, full) && picked != 0) {
    FrameRectangle({a + 1, b + 1, a + r.width() - 1, b + r.height() - 1}, 56, pass.port);
    drew = true;
  }
  // A network client shows the count held in the soldier's record; otherwise it is worked out
  // here.
  const int ammo = net_IsClient() ? s->ammoLeft : SoldierAmmoLeft(s);
  if (Update(row, kManAmmo, ammo, full)) {
    // The old number is painted over first, so a shorter one leaves no digits behind, as when 10
    // becomes 9.
    FillRectIndex({a + 162, b + 19, a + 188, b + 28}, 255, pass.port);
    text |= kTextAmmo;
    drew = true;
  }
  if (const int role = RosterRoleImage(s->data.crewRole, s->side & 1); Update(row, kManRole, role, full)) {
    DrawGadgetImageKeyed(pass.port, role, a + 92, b + 3, 0);
    drew = true;
  }
  const WeaponInstance* weapon = CurrentWeapon(s);
  const WeaponType* weaponType = weapon != nullptr ? fire::WeaponTypeAt(weapon->weaponType) : nullptr;
  const int weaponFrame = weaponType != nullptr ? weaponType->iconNumber : -1;
  if (Update(row, kManWeapon, weaponFrame, full)) {
    if (weaponFrame >= 0) DrawGadgetImageKeyed(pass.port, kImageRosterWeapon, a + 91, b + 17, weaponFrame);
    else DrawGadgetImageKeyed(pass.port, kImageRosterNoWeapon, a + 91, b + 17, 0);
    drew = true;
  }
  int kind = -1;
  if (weapon != nullptr) {
    // A chambered weapon shows the kind last used, any other the loaded kind. The cast turns a
    // stored 255 into -1, which selects the no-ammunition picture, as does a kind past the known
    // ones.
    kind = static_cast<int8_t>((weapon->flags & kWeaponChambered) != 0 ? weapon->lastKind : weapon->loadedKind);
    if (kind >= kAmmoKinds) kind = -1;
  }
  if (Update(row, kManAmmoKind, kind, full)) {
    if (kind >= 0) DrawGadgetImageKeyed(pass.port, kImageRosterAmmoKind, a + 136, b + 18, kind);
    else DrawGadgetImageKeyed(pass.port, kImageRosterNoAmmo, a + 136, b + 18, 0);
    drew = true;
  }
  const int condition = net_IsClient() ? s->statusCode : COM_SoldierStatusCode(s, pass.team);
  if (Update(row, kManCondition, condition, full)) {
    DrawGadgetImageKeyed(pass.port, kImageRosterCondition, a + 2, b + 18, condition);
    drew = true;
  }
  if (const int state = SoldierStateImage(s); Update(row, kManState, state, full)) {
    if (state >= 0) DrawGadgetImageKeyed(pass.port, state, a + 158, b + 2, 0);
    drew = true;
  }
  // Written last because a full pass has filled every column with -1. A value of 0 tells
  // DrawManText there is nothing to do.
  row->columns[kManText] = text;
  if (drew) ++g.rowsDrawn;
  return drew ? 1 : 0;
}

// Draws the texts that DrawManRow asked for, then clears the request so they are drawn once.
uint8_t DrawManText(ListBoxRow* row, const Rect& r, intptr_t argument) {
  const RowPass& pass = *reinterpret_cast<const RowPass*>(argument);
  const int32_t text = row->columns[kManText];
  // Catches -1 as well as 0. An emptied cache holds -1, which has every bit set and would
  // otherwise ask for both texts.
  if (text <= 0) return 0;
  row->columns[kManText] = 0;
  const Soldier* s = SoldierOf(pass.team, static_cast<int16_t>(row->value));
  if (s == nullptr) return 0;
  const int a = pass.originX + r.left, b = pass.originY + r.top;
  qd_SetTextStyle(8);
  if (text & kTextName) {
    // Room for 26 characters and the terminator; the precision in the format cuts longer names to
    // match.
    char name[27]{};
    std::snprintf(name, sizeof name, "%.26s", s->data.name.data());
    DrawTextPlain(name, a + 22, b + 12, 0);
  }
  if (text & kTextAmmo) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", row->columns[kManAmmo]);
    DrawTextPlain(number, a + 168, b + 28, 0);
  }
  return 1;
}

uint8_t VehicleRowHit(ListBoxRow*, const Rect&, int, int) {
  PlayGadgetSound(73);
  return 1;
}

// Null when nothing is selected or the selected team belongs to the other side. Layout and drawing
// both go through this test.
Team* RosterTeam() {
  Team* team = GetSelectedBattleTeam();
  return team != nullptr && (team->side & 1) == g.side ? team : nullptr;
}

// The rows drawn on `port` with the panel's corner at its rectangle.
void DrawRows(DrawPort* port, bool full) {
  if (g.list == nullptr || g.list->listBox == nullptr) return;
  RowPass pass;
  pass.port = port;
  pass.originX = g.rect.left + 3;
  pass.originY = g.rect.top + 3;
  pass.full = full;
  pass.team = RosterTeam();
  if (pass.team == nullptr) return;
  const ViewObject* picked = PickedSoldierObject();
  pass.picked = picked != nullptr ? picked->soldier : nullptr;
  // The port is set for every pass because the same list is drawn now on the back surface, now
  // straight on the screen.
  g.list->listBox->port = port;
  DrawListBoxRows(g.list, reinterpret_cast<intptr_t>(&pass));
}

}  // namespace

// Only role 0 depends on the side: 180 for side 0, 179 for side 1. Roles without a case, such as
// 5, 8 and 9, share image 52.
int RosterRoleImage(int role, int side) {
  switch (role) {
    case 0: return side == 0 ? 180 : 179;
    case 1: return 56;
    case 2: return 130;
    case 3: return 73;
    case 4: return 105;
    case 6:
    case 7: return 131;
    case 10: return 85;
    default: return 52;
  }
}

// Frees the old list first, so a repeated call does not leave a gadget behind. The player's side
// is fixed here; without a settings record it is 0.
void CreateRosterList() {
  FreeRosterList();
  const GameSettingsRecord* game = GetGameSettingsRecord();
  g.side = game != nullptr ? game->playerSide & 1 : 0;
  g.mode = kRosterDockedCorner;
  // Ten man rows, ten pixels and a vehicle row plus one.
  const int width = ImageWidth(kImageRosterMan);
  const int height = 10 * ImageHeight(kImageRosterMan) + 10 + ImageHeight(kImageRosterVehicle) + 1;
  // The list box starts at (0, 0), and DrawRows adds the panel's position. Moving the panel
  // therefore never touches the gadget.
  g.list = CreateListBoxGadget(GetBattleViewPort(), {0, 0, width, height});
  g.rect = {};
  SetShown(false);
}

void FreeRosterList() {
  if (g.list != nullptr) DeleteGadget(g.list);
  g = RosterState{};
}

// The mode decides which edges stay put when the size changes. In a view of 800 by 600, a docked
// 200 by 150 panel lands at (600, 450, 800, 600); docked to the bottom it keeps its left edge and
// grows upwards.
void PlaceRosterPanel(int width, int height) {
  const Rect& view = ViewRect();
  Rect r = g.rect;
  switch (g.mode) {
    case kRosterDockedCorner: r = {view.right - width, view.bottom - height, view.right, view.bottom}; break;
    case kRosterDockedBottom: r = {r.left, view.bottom - height, r.left + width, view.bottom}; break;
    default:
      r = {r.left, r.top, r.left + width, r.top + height};
      // A free panel that reaches the bottom is pushed up and docked there. With the view's bottom
      // at 600, a top of 500 and a height of 130 give a bottom of 630, so the panel moves up by 30
      // to a top of 470.
      if (r.bottom >= view.bottom) {
        r = r.Offset(0, view.bottom - r.bottom);
        g.mode = kRosterDockedBottom;
      }
      break;
  }
  SetRect(r);
}

void LayoutTeamRoster() {
  Team* team = RosterTeam();
  const int men = team != nullptr ? ManCount(team) : 0;
  // A team without men hides the panel even if it still has a vehicle. The last drawn rectangle is
  // marked dirty so that the area gets drawn over.
  if (men == 0) {
    SetShown(false);
    EraseTeamHighlight();
    return;
  }
  const int width = ImageWidth(kImageRosterMan) + 6;
  const int height =
      (HasVehicleRow(team) ? ImageHeight(kImageRosterVehicle) : 0) + men * ImageHeight(kImageRosterMan) + 6;
  PlaceRosterPanel(width, height);
  // The panel's rectangle relative to the cursor, which thus holds it by its middle. Subtracting
  // the half keeps odd sizes exact: a width of 201 runs from -100 to 101.
  g.grab = {-width / 2, -height / 2, width - width / 2, height - height / 2};
  SetShown(true);
}

// The mode becomes free even when the cursor has not moved.
void RosterFollowCursor(int x, int y) {
  g.mode = kRosterFree;
  if (x == g.cursorX && y == g.cursorY) return;
  g.cursorX = x;
  g.cursorY = y;
  const Rect& view = ViewRect();
  Rect r = g.grab.Offset(x, y);
  // Pushes the panel in from the left and top, then from the right and bottom. With the view's
  // left at 0 and a panel 200 wide, a cursor at x 50 gives a left of -50, which is moved back to
  // 0.
  r = r.Offset(std::max(0, view.left - r.left), std::max(0, view.top - r.top));
  r = r.Offset(std::min(0, view.right - r.right), std::min(0, view.bottom - r.bottom));
  SetRect(r);
}

void FillRosterList(Team* team, Gadget* list) {
  if (list == nullptr) return;
  // Cleared before the team is tested, so a null team or one of the other side leaves an empty
  // list instead of the previous team's rows.
  ClearListBox(list);
  if (team == nullptr || (team->side & 1) != g.side) return;
  if (HasVehicleRow(team))
    AddListBoxRow(list, kImageRosterVehicle, TeamVehicle(*team)->index, &DrawVehicleRow, nullptr, &VehicleRowHit);
  for (int16_t index : team->forceData.member)
    if (SoldierOf(team, index) != nullptr) AddListBoxRow(list, kImageRosterMan, index, &DrawManRow, &DrawManText, nullptr);
  for (int16_t index : team->formerMember)
    if (SoldierOf(team, index) != nullptr) AddListBoxRow(list, kImageRosterMan, index, &DrawManRow, &DrawManText, nullptr);
}

// Refills the rows but does not resize the panel; LayoutTeamRoster does that. The direct redraw
// paints the new rows whole on the back surface.
void RedrawSelectedTeamPanel() {
  Team* team = GetSelectedBattleTeam();
  if (team == nullptr) return;
  FillRosterList(team, g.list);
  if (!IsMapViewPanelShown()) RedrawRosterPanel(true);
}

// Either paints changed rows straight onto the screen, or paints the whole panel on the back
// surface and marks it dirty. `direct` forces the second way.
void RedrawRosterPanel(bool direct) {
  g.rowsDrawn = 0;
  if (RosterTeam() == nullptr || !g.shown) return;
  DrawPort* back = GetBattleViewPort();
  if (back == nullptr) return;
  if (IsTrackingDirtyRects() && !DirtyRects().empty() && !direct && !g.pending) {
    const bool partial = DropDirtyRectsInsideRoster();
    // A partial overlap at the previous check also rules out the short way, so the panel is
    // painted whole once more after the overlap ends.
    const bool before = g.lastPartial;
    g.lastPartial = partial;
    DrawPort* screen = BattleScreenPort();
    // Last frame's rectangles are restored from the map and presented this
    // frame: one that meets the panel needs the panel on the view surface.
    bool restored = false;
    for (const Rect& r : LastFrameDirtyRects()) restored = restored || !r.Intersect(g.rect).empty();
    if (!partial && !before && !restored && screen != nullptr && screen != back) {
      // Nothing under the panel changed in part: its pixels on the screen
      // stand, and only what changed in the rows is drawn there.
      DrawRows(screen, false);
      return;
    }
  }
  // On the back surface the view may have been restored under the panel:
  // the rows are drawn whole.
  DrawRows(back, true);
  // Three nested one-pixel frames fill the border that the rows' offset of 3 leaves free.
  FrameRectangle(g.rect, 245, back);
  FrameRectangle({g.rect.left + 1, g.rect.top + 1, g.rect.right - 1, g.rect.bottom - 1}, 240, back);
  FrameRectangle({g.rect.left + 2, g.rect.top + 2, g.rect.right - 2, g.rect.bottom - 2}, 244, back);
  AddDirtyRect(g.rect);
  g.last = g.rect;
  g.pending = true;
  if (!IsTrackingDirtyRects()) {
    // Untracked frames present whole; the rectangle is not kept.
    const auto rects = DirtyRects();
    // Runs from the end so that a removal does not shift the indices still to be visited.
    for (int i = static_cast<int>(rects.size()) - 1; i >= 0; --i)
      if (rects[size_t(i)] == g.rect) RemoveDirtyRect(i);
    g.pending = false;
  }
  // A panel placed in the corner also touches the bottom, so its first whole draw turns corner
  // docking into bottom docking, and later layouts keep its left edge.
  if (g.rect.bottom >= ViewRect().bottom) g.mode = kRosterDockedBottom;
}

// Returns false, leaving the press to the caller, unless the roster is switched on, a team is
// selected, the panel is shown and the right button went down inside it.
bool RosterRightClick(int x, int y, uint16_t modifiers, uint32_t time) {
  if (GetSetting(kSetSoldierMon) == 0 || GetSelectedBattleTeam() == nullptr || !g.shown) return false;
  if (!g.rect.Contains(x, y) || (modifiers & ScreenInputEvent::kRightButton) == 0) return false;
  BeginMapPress(x, y, modifiers, time, nullptr, nullptr);
  return true;
}

// Marks the area of the last draw dirty, then forgets it, so a second call adds nothing.
void EraseTeamHighlight() {
  if (g.last.empty()) return;
  AddDirtyRect(g.last);
  g.last = {};
}

// Returns true at the first rectangle that overlaps the panel only in part; rectangles after it
// are not looked at. For a panel at (600, 450, 800, 600), (610, 460, 650, 500) is removed, while
// (590, 460, 650, 500) ends the search.
bool DropDirtyRectsInsideRoster() {
  // Tests against the rectangle last drawn, since that is where the panel's pixels are; the
  // planned one serves until there has been a draw.
  const Rect panel = g.last.empty() ? g.rect : g.last;
  int i = 0;
  while (i < static_cast<int>(DirtyRects().size())) {
    const Rect r = DirtyRects()[size_t(i)];
    const Rect common = r.Intersect(panel);
    if (common.empty()) {
      ++i;
    } else if (common == r) {
      // The index stays where it is, because the next rectangle moves into this place.
      RemoveDirtyRect(i);
    } else {
      return true;
    }
  }
  return false;
}

// Removes the panel's own rectangle from the dirty list and clears `pending`, which lets the next
// redraw try the short way again. On an early return `pending` keeps its value.
void DropRosterDuplicates() {
  if (!g.pending || RosterTeam() == nullptr || DirtyRects().size() <= 1) return;
  for (int i = static_cast<int>(DirtyRects().size()) - 1; i >= 0; --i)
    if (DirtyRects()[size_t(i)] == g.last) RemoveDirtyRect(i);
  g.pending = false;
}

int RosterPlacementMode() { return g.mode; }
Rect RosterPanelRect() { return g.rect; }
bool IsRosterPanelShown() { return g.shown; }
Rect RosterLastDrawnRect() { return g.last; }
Gadget* RosterList() { return g.list; }
int RosterRowsDrawnLastPass() { return g.rowsDrawn; }

// The view's frame calls the roster by its switch's name.
bool IsSoldierMonitorShown() { return g.shown && RosterTeam() != nullptr; }
void DrawSoldierMonitor() {
  if (!IsMapViewPanelShown()) RedrawRosterPanel(false);
}
// Draws no rows: it only takes the panel's rectangle off the dirty list, and only while the roster
// is switched on.
void RefreshSoldierMonitorRows() {
  if (GetSetting(kSetSoldierMon) != 0) DropRosterDuplicates();
}

}  // namespace hf4
