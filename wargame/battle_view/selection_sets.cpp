// The player's groups: stored and current selections, the digit keys, the
// clicks that build a group, the group's placement during deployment, the
// band and the pointing conversions.
#include "wargame/battle_view/selection_sets.h"

#include <algorithm>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/order_menus.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

// Keeps the player's current group of teams, the stored groups recalled with digit keys, and the
// band that gathers teams inside a dragged rectangle. Clicks and keys work on the current group
// through the single `g_sets`; stored groups are separate copies, so changing one leaves the other
// alone. Groups hold plain pointers to teams, and pruning drops those whose state is not 0. A band
// enters itself in `g_band` when updated, so its teams count as selected while it is being drawn.
// The helpers at the end convert view points to map points and tiles, and fit rectangles.
constexpr uint16_t kModShift = 0x200, kModCtrl = 0x1000;

// Null before CreateTeamSelectionSets and after FreeTeamSelectionSets; the free functions below
// test for that.
std::unique_ptr<TeamSelectionSets> g_sets;
// The band of the interface's band state, read by the outline colours.
const BandSelection* g_band = nullptr;

// Side 0 when there is no settings record. The mask keeps the result usable as an index into
// `Sides`.
int PlayerSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr ? game->playerSide & 1 : 0;
}

bool InActionMember(const TeamSelection* selection, const Team* team) {
  return selection != nullptr && team != nullptr && TeamInAction(team) && selection->Contains(team);
}

// Kinds 1, 2 and 22 upwards count only while they have a vehicle. The band tests such a team by
// its vehicle's position instead of its men's.
bool IsVehicleTeam(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 22) && team.forceData.vehicle >= 0;
}

// The team's vehicle display object, or null.
const ViewObject* TeamVehicleObject(const Team& team) {
  if (team.side < 0 || team.side > 1) return nullptr;
  const std::vector<Vehicle>& vehicles = Sides[size_t(team.side)].vehicles;
  if (team.forceData.vehicle < 0 || size_t(team.forceData.vehicle) >= vehicles.size()) return nullptr;
  return GetVehicleViewObject(&vehicles[size_t(team.forceData.vehicle)]);
}

}  // namespace

// The rule for membership: Append refuses a team that fails it and Prune drops one. Null fails, so
// emptied slots are pruned as well.
bool TeamInAction(const Team* team) { return team != nullptr && team->state == 0; }

// ------------------------------------------------------------ TeamSelection

bool TeamSelection::Contains(const Team* team) const {
  for (int i = 0; i < count; ++i)
    if (teams[size_t(i)] == team) return true;
  return false;
}

// A full group or a team out of action is refused silently. Duplicates are not tested here:
// callers check Contains first or start from an empty group.
void TeamSelection::Append(Team* team) {
  if (count >= kSelectionTeams || !TeamInAction(team)) return;
  teams[size_t(count++)] = team;
}

// Empties the slot and lets Prune close the gap, which also drops other teams out of action.
// Removing B from {A, B, C} leaves {A, null, C}, then {A, C} with a count of 2.
void TeamSelection::Remove(const Team* team) {
  for (int i = 0; i < count; ++i) {
    if (teams[size_t(i)] != team) continue;
    teams[size_t(i)] = nullptr;
    break;
  }
  Prune();
}

// Moves the kept teams forward in their old order. `kept` never passes `i`, so no entry is
// overwritten before it is read. The order matters because LastInAction picks the newest team.
void TeamSelection::Prune() {
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (TeamInAction(teams[size_t(i)])) teams[size_t(kept++)] = teams[size_t(i)];
  for (int i = kept; i < count; ++i) teams[size_t(i)] = nullptr;
  count = kept;
}

// Stops at the first team in action without pruning, so a true result may leave dead entries in
// the group. Only a group with no team in action is pruned, down to a count of 0.
bool TeamSelection::PruneAndTestAny() {
  for (int i = 0; i < count; ++i)
    if (TeamInAction(teams[size_t(i)])) return true;
  Prune();
  return false;
}

// The copy holds the same team pointers; the teams themselves are not duplicated.
std::unique_ptr<TeamSelection> TeamSelection::Copy() const { return std::make_unique<TeamSelection>(*this); }

// Searches from the end, so the team added last leads the group.
Team* TeamSelection::LastInAction() const {
  for (int i = count - 1; i >= 0; --i)
    if (TeamInAction(teams[size_t(i)])) return teams[size_t(i)];
  return nullptr;
}

// -------------------------------------------------------- TeamSelectionSets

TeamSelectionSets::TeamSelectionSets() : shade_(std::make_unique<ShadeTable>(0, 0, 0, 0.2f)) {}
TeamSelectionSets::~TeamSelectionSets() = default;

// Drops the shade table along with the groups.
void TeamSelectionSets::Release() {
  for (auto& set : stored_) set.reset();
  current_.reset();
  shade_.reset();
}

void TeamSelectionSets::ClearCurrent() { current_.reset(); }

bool TeamSelectionSets::IsInCurrent(const Team* team) const { return current_ != nullptr && current_->Contains(team); }

// The pointer is borrowed: storing to, releasing or emptying that group frees the object behind
// it.
TeamSelection* TeamSelectionSets::Stored(int n) const {
  return n >= 0 && n < kStoredSelectionSets ? stored_[size_t(n)].get() : nullptr;
}

// Also stores the group as number 0. That step prunes it, so a selection with no team in action
// ends with no current group.
void TeamSelectionSets::SetCurrent(const TeamSelection& selection) {
  current_ = selection.Copy();
  StoreSet(0);
}

// Keeps the selected team if it already belongs to the group and is in action. Otherwise the
// newest team in action is selected, or none if the group has none.
void TeamSelectionSets::SelectLeadTeam() {
  if (InActionMember(current_.get(), GetSelectedBattleTeam())) return;
  Team* lead = current_ != nullptr ? current_->LastInAction() : nullptr;
  if (lead != nullptr) SelectTeam(lead);
  else DeselectTeam();
}

void TeamSelectionSets::StoreSet(int n) {
  if (n < 0 || n >= kStoredSelectionSets || current_ == nullptr) return;
  // Pruned before storing. If nothing is left, the current group is dropped and stored group `n`
  // keeps its old content.
  current_->Prune();
  if (current_->count == 0) {
    current_.reset();
    return;
  }
  stored_[size_t(n)].reset();
  if (n != 0) {
    // A team belongs to one numbered group at a time; group 0 is the last
    // group made by a click or a band and keeps its own copy.
    for (int i = 0; i < current_->count; ++i) {
      const Team* team = current_->teams[size_t(i)];
      for (int s = 1; s < kStoredSelectionSets; ++s) {
        TeamSelection* set = stored_[size_t(s)].get();
        if (set == nullptr || !set->Contains(team)) continue;
        // With group 1 as {A, B} and the current group as {B, C}, storing to 2 leaves group 1 as
        // {A} and makes group 2 {B, C}. A group emptied this way stays with a count of 0 until a
        // recall or PruneSets frees it.
        set->Remove(team);
        break;
      }
    }
  }
  stored_[size_t(n)] = current_->Copy();
}

// A missing group, or one with no team left in action, changes neither the current group nor the
// selected team; the dead group is freed.
void TeamSelectionSets::RecallSet(int n) {
  if (n < 0 || n >= kStoredSelectionSets || stored_[size_t(n)] == nullptr) return;
  TeamSelection& set = *stored_[size_t(n)];
  set.Prune();
  if (set.count == 0) {
    stored_[size_t(n)].reset();
    return;
  }
  // Copied, so later clicks that add or remove teams do not alter the stored group.
  current_ = set.Copy();
  SelectLeadTeam();
}

// Returns true when the key was used. With the control modifier the digit stores the current
// group, without it the digit recalls one; `7` means group 7. Storing with no current group, or
// recalling an empty slot, returns false.
bool TeamSelectionSets::HandleDigitKey(uint32_t character, uint16_t modifiers) {
  if (character < '0' || character > '9') return false;
  const int n = static_cast<int>(character - '0');
  if ((modifiers & kModCtrl) != 0) {
    if (current_ == nullptr) return false;
    StoreSet(n);
    return true;
  }
  if (stored_[size_t(n)] == nullptr) return false;
  // Read before the recall, which may change the selected team.
  const Team* before = GetSelectedBattleTeam();
  RecallSet(n);
  // The first press selects the group; one that leaves the selected team
  // unchanged (usually the second) brings it into view.
  if (before != nullptr && GetSelectedBattleTeam() == before) CenterViewOnTeam(before);
  return true;
}

// With shift, a team of the player's side is added to or taken from the group, and the selected
// team stays as it is. False means a null team, a refused one or one just removed.
bool TeamSelectionSets::ClickTeam(Team* team, uint16_t modifiers, bool makeSelected) {
  if (team == nullptr) return false;
  const bool own = team->side == PlayerSide();
  // A shift click on a team of another side falls through and acts as a plain click.
  if ((modifiers & kModShift) != 0 && own) {
    if (!TeamInAction(team) || IsMapViewPanelShown()) return false;
    if (current_ != nullptr) {
      if (current_->Contains(team)) {
        current_->Remove(team);
        return false;
      }
      current_->Append(team);
      // Group 0 is stored when a click begins a group, not when one is extended or reduced here.
      return true;
    }
    current_ = std::make_unique<TeamSelection>();
    current_->Append(team);
    StoreSet(0);
    return true;
  }
  // A plain click on a member keeps the whole group. A click on any other team ends the group and,
  // for the player's own team in action, begins a new one with that team alone.
  if (!IsInCurrent(team)) {
    current_.reset();
    if (own && TeamInAction(team)) {
      current_ = std::make_unique<TeamSelection>();
      current_->Append(team);
      StoreSet(0);
    }
  }
  if (makeSelected && own) SelectTeam(team);
  return true;
}

// Drops teams out of action from every group and frees groups left empty.
void TeamSelectionSets::PruneSets() {
  for (auto& set : stored_) {
    if (set == nullptr) continue;
    set->Prune();
    if (set->count == 0) set.reset();
  }
  if (current_ == nullptr) return;
  current_->Prune();
  if (current_->count == 0) {
    current_.reset();
    return;
  }
  const Team* selected = GetSelectedBattleTeam();
  if (InActionMember(current_.get(), selected)) return;
  // A selected team that is still in action but outside the group is left alone; only a lost
  // selection passes to the group's lead.
  if (selected == nullptr || !TeamInAction(selected)) {
    if (Team* lead = current_->LastInAction()) SelectTeam(lead);
  }
}

void TeamSelectionSets::DrawGroupVehicleBoxes() const {
  if (current_ != nullptr) ShowSelectedVehiclesOnMap();
}

// Moves the rest of the group by the lead's own shift in pixels, so call it after the lead is
// placed, with the location it came from. If the lead goes from x 400 to 480, a member at 440 is
// tried at 520.
void TeamSelectionSets::PlaceRestOfSelection(Team* lead, int previousTile, int previousSubCell) {
  if (current_ == nullptr || lead == nullptr) return;
  int newX = 0, newY = 0, oldX = 0, oldY = 0;
  // A network client's own record of the lead is not moved until the host
  // answers: the drop's tile stands for it.
  if (net_IsClient()) MapLocationToPixels(LastPlacedTile(), LastPlacedSubCell(), newX, newY);
  else MapLocationToPixels(lead->position.tile, lead->position.subCell, newX, newY);
  MapLocationToPixels(previousTile, previousSubCell, oldX, oldY);
  const BattleViewGeometry& geometry = GetViewGeometry();
  // Keeps targets 5 pixels inside the map. Members pushed against this margin lose their spacing
  // from the lead.
  const Rect bounds{5, 5, geometry.mapWidth - 5, geometry.mapHeight - 5};
  // Placing a member may change the group (a refused one stays in it), so
  // the members are taken first.
  const TeamSelection members = *current_;
  for (int i = 0; i < members.count; ++i) {
    Team* member = members.teams[size_t(i)];
    // The lead is already in place, and a negative tile means the member has no place on the map
    // to shift from.
    if (member == lead || !TeamInAction(member) || member->position.tile < 0) continue;
    int x = 0, y = 0;
    MapLocationToPixels(member->position.tile, member->position.subCell, x, y);
    x += newX - oldX;
    y += newY - oldY;
    ClampPointToRect(&x, &y, bounds);
    TryPlaceTeam(member, x, y);
  }
}

// Does nothing unless the lead belongs to the current group, so an order to a team outside it does
// not spread to the group.
void TeamSelectionSets::OrderRestOfSelection(Team* lead, const PlayerOrder* order, bool exitFlag) {
  if (current_ == nullptr || !current_->Contains(lead)) return;
  current_->OrderWithLead(lead, order, exitFlag);
}

TeamSelectionSets* GetTeamSelectionSets() { return g_sets.get(); }

void CreateTeamSelectionSets() { g_sets = std::make_unique<TeamSelectionSets>(); }
void FreeTeamSelectionSets() { g_sets.reset(); }

// Never changes the selected team. Without selection sets it returns true.
bool ClickTeam(Team* team, uint16_t modifiers) {
  return g_sets == nullptr || g_sets->ClickTeam(team, modifiers, false);
}
void ClearCurrentSelection() {
  if (g_sets != nullptr) g_sets->ClearCurrent();
}
void PruneSelectionSets() {
  if (g_sets != nullptr) g_sets->PruneSets();
}
void DrawGroupVehicleBoxes() {
  if (g_sets != nullptr) g_sets->DrawGroupVehicleBoxes();
}
// True for the current group as well as for the teams a band holds at the moment, so outlines can
// follow the drag before it ends.
bool IsTeamSelectedOrBanded(const Team* team) {
  if (g_sets != nullptr && g_sets->IsInCurrent(team)) return true;
  return g_band != nullptr && g_band->Collected().Contains(team);
}

// ------------------------------------------------------------ BandSelection

BandSelection::~BandSelection() { ForgetBand(this); }

// The start is kept in map coordinates, so it stays on the same ground if the view scrolls during
// the drag.
BandSelection::BandSelection(int x, int y) {
  ViewToMapPoint(x, y, &startX_, &startY_);
  currentX_ = startX_;
  currentY_ = startY_;
  band_ = {startX_, startY_, startX_, startY_};
}

void BandSelection::Update() {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  UpdateTo(x, y);
}

void BandSelection::UpdateTo(int cursorX, int cursorY) {
  // Registers this band for the outline test. The pointer is borrowed, and the destructor
  // withdraws it through ForgetBand.
  g_band = this;
  const Rect& screen = GetViewGeometry().view;
  int x = cursorX, y = cursorY;
  // Clamped to the last pixel inside the view, hence the 1 taken from right and bottom.
  ClampPointToRect(&x, &y, {screen.left, screen.top, screen.right - 1, screen.bottom - 1});
  ViewToMapPoint(x, y, &currentX_, &currentY_);
  // A band without width or height collects nothing, as after a press that has not moved.
  degenerate_ = currentX_ == startX_ || currentY_ == startY_;
  // Minimum and maximum put the corners in order, whichever way the cursor was dragged.
  band_ = {std::min(startX_, currentX_), std::min(startY_, currentY_), std::max(startX_, currentX_),
           std::max(startY_, currentY_)};
  // Rebuilt at each update, so a team the band no longer covers drops out.
  collected_ = TeamSelection{};
  if (degenerate_) return;
  const auto inside = [this](int px, int py) {
    // All four edges count as inside.
    return px >= band_.left && px <= band_.right && py >= band_.top && py <= band_.bottom;
  };
  BattleSide& side = Sides[size_t(PlayerSide())];
  const int teams = std::min<int>(side.teamCount, static_cast<int>(side.teams.size()));
  // Stops when the group is full, so with many teams under the band those earlier in the side's
  // list win.
  for (int t = 0; t < teams && collected_.count < kSelectionTeams; ++t) {
    Team& team = side.teams[size_t(t)];
    if (team.state != 0) continue;
    bool taken = false;
    if (IsVehicleTeam(team)) {
      const ViewObject* object = TeamVehicleObject(team);
      taken = object != nullptr && inside(object->x, object->y);
    } else {
      // One man inside the band is enough to take the whole team.
      for (int16_t member : team.forceData.member) {
        if (member < 0) continue;
        const ViewObject* object = GetSoldierViewObject(member, team.side);
        if (object != nullptr && inside(object->x, object->y)) {
          taken = true;
          break;
        }
      }
    }
    if (taken) collected_.Append(&team);
  }
}

void BandSelection::Draw() {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  DrawTo(x, y);
}

// Updates the band before drawing, so the collected teams match the rectangle shown.
void BandSelection::DrawTo(int cursorX, int cursorY) {
  UpdateTo(cursorX, cursorY);
  DrawPort* port = GetBattleViewPort();
  const Rect& screen = GetViewGeometry().view;
  if (port == nullptr) return;
  // A flat band is drawn as a single line between the two clamped ends, without shading.
  if (degenerate_) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    MapToViewPoint(startX_, startY_, &x0, &y0);
    MapToViewPoint(currentX_, currentY_, &x1, &y1);
    const Rect inner{screen.left, screen.top, screen.right - 1, screen.bottom - 1};
    ClampPointToRect(&x0, &y0, inner);
    ClampPointToRect(&x1, &y1, inner);
    DrawLine(x0, y0, x1, y1, 255, port);
    return;
  }
  // Worked on as a copy: the stored band stays in map coordinates.
  Rect band = band_;
  MapToViewRect(&band);
  Rect clipped;
  if (!ClipRectToViewScreen(band, &clipped)) return;
  if (g_sets != nullptr && g_sets->Shade() != nullptr) {
    uint16_t* pixels = nullptr;
    int pitch = 0;
    // The frame normally holds the view locked; a lock taken here is undone here.
    const bool lockedHere = !GetViewPixels(&pixels, &pitch) && LockViewSurface();
    // Asked again because the first call gives no pixels when the view was not locked. If the lock
    // failed, only the shading is skipped.
    if (GetViewPixels(&pixels, &pitch)) {
      const ShadeTable& shade = *g_sets->Shade();
      // Shading stops short of the rows and columns the frame takes.
      const int left = clipped.left + 1, right = clipped.right - 1;
      // With 15-bit pixels the top bit carries no colour and is masked off, so the table is
      // indexed by 0 to 0x7FFF.
      const uint16_t mask = IsDisplay555() != 0 ? 0x7FFF : 0xFFFF;
      for (int y = clipped.top; y < clipped.bottom; ++y) {
        uint16_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = left; x < right; ++x) row[x] = shade[uint16_t(row[x] & mask)];
      }
    }
    if (lockedHere) UnlockViewSurface();
    // Needed because the shading wrote pixels directly into the surface.
    AddDirtyRect(clipped);
  }
  const int right = std::min(band.right, screen.right - 1), bottom = std::min(band.bottom, screen.bottom - 1);
  const int left = std::max(band.left, screen.left), top = std::max(band.top, screen.top);
  // An edge outside the view is left out, and the sides next to it are cut at the border. With the
  // view's top at 0 and a band top of -20, no top line is drawn and the sides begin at 0.
  if (band.top >= screen.top) DrawLine(left, band.top, right, band.top, 255, port);
  if (band.right <= screen.right - 1) DrawLine(band.right, top, band.right, bottom, 255, port);
  if (band.bottom <= screen.bottom - 1) DrawLine(left, band.bottom, right, band.bottom, 255, port);
  if (band.left >= screen.left) DrawLine(band.left, top, band.left, bottom, 255, port);
  ShowSelectedVehiclesOnMap();
}

// Clears the entry only if it is this band's own, so destroying an old band does not drop a newer
// one.
void ForgetBand(const BandSelection* band) {
  if (g_band == band) g_band = nullptr;
}

// ------------------------------------------------------- pointing helpers

void ViewToMapPoint(int x, int y, int* mapX, int* mapY) {
  const BattleViewGeometry& geometry = GetViewGeometry();
  // While the map panel is shown it has its own conversion. Otherwise the point moves by the
  // scroll position: with the view's left at 0 and the visible left at 300, x 50 becomes 350.
  if (IsMapViewPanelShown()) {
    MapViewPanelViewToMap(x, y, mapX, mapY);
    return;
  }
  *mapX = x - geometry.view.left + geometry.visible.left;
  *mapY = y - geometry.view.top + geometry.visible.top;
}

// Works in place: the coordinates go in by value before the same fields are written.
void MapToViewRect(Rect* rect) {
  MapToViewPoint(rect->left, rect->top, &rect->left, &rect->top);
  MapToViewPoint(rect->right, rect->bottom, &rect->right, &rect->bottom);
}

void ViewPointToTile(int x, int y, int* tile, int* subCell) {
  int mx = 0, my = 0;
  ViewToMapPoint(x, y, &mx, &my);
  MapPointToTile(mx, my, tile, subCell);
}

// Tiles are 40 pixels wide, each split into 4 by 4 sub-cells of 10. On a map of 20 columns, (95,
// 130) is column 2, row 3, so tile 62; the remainders 15 and 10 give sub-cell 1 + 4 * 1 = 5.
void MapPointToTile(int x, int y, int* tile, int* subCell) {
  // At least 1, so an empty map does not clamp the column or row to -1.
  const int columns = std::max<int>(Map.columns, 1), rows = std::max<int>(Map.rows, 1);
  const int column = std::min(x / 40, columns - 1);
  const int row = std::min(y / 40, rows - 1);
  *tile = static_cast<int16_t>(column + columns * row);
  *subCell = static_cast<uint8_t>((x % 40) / 10 + 4 * ((y % 40) / 10));
}

// The inner maximum keeps the upper limit from falling below the lower one, which std::clamp
// requires. A rectangle with its edges reversed gives its left or top.
void ClampPointToRect(int* x, int* y, const Rect& rect) {
  *x = std::clamp(*x, rect.left, std::max(rect.left, rect.right));
  *y = std::clamp(*y, rect.top, std::max(rect.top, rect.bottom));
}

// When it returns false, `clipped` is not written.
bool ClipRectToViewScreen(const Rect& rect, Rect* clipped) {
  const Rect& screen = GetViewGeometry().view;
  if (rect.bottom <= screen.top || rect.right <= screen.left || rect.top > screen.bottom || rect.left > screen.right)
    return false;
  *clipped = rect.Intersect(screen);
  return true;
}

// Shifts the rectangle into the bounds without resizing it. Returns false with `fitted` unwritten
// when the two lie apart. In bounds of 0 to 100, a span of 90 to 120 moves by -20 to 70 to 100.
bool FitRectInside(const Rect& bounds, const Rect& rect, Rect* fitted) {
  if (rect.right < bounds.left || rect.left >= bounds.right || rect.bottom < bounds.top || rect.top >= bounds.bottom)
    return false;
  int dx = 0, dy = 0;
  if (rect.left < bounds.left) dx += bounds.left - rect.left;
  if (rect.right > bounds.right) dx += bounds.right - rect.right;
  if (rect.top < bounds.top) dy += bounds.top - rect.top;
  if (rect.bottom > bounds.bottom) dy += bounds.bottom - rect.bottom;
  *fitted = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  // Fails for a rectangle larger than the bounds, where both corrections add up: -10 to 130 in 0
  // to 100 moves by 10 - 30 = -20 and still sticks out. `fitted` has been written by then.
  return fitted->left >= bounds.left && fitted->right <= bounds.right && fitted->top >= bounds.top &&
         fitted->bottom <= bounds.bottom;
}

}  // namespace hf4
