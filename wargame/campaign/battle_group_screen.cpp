/*
 * Shows the group going into the next battle, lets the player look over and rename its teams, and
 * starts that battle. Open picks the group, builds the gadgets and maps teams to places; the later
 * drawing and input work from that map and look the group up afresh through g_instance. Drawing
 * goes in layers: background picture, clean offscreen copies of it, gadgets, soldier marks, text.
 * The copies later wipe old names and the details panel before new ones are drawn. Selection,
 * details group and return mode are file-wide, so they outlast the screen object.
 */
#include "wargame/campaign/battle_group_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/intro.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

// Of wargame/net/messages.h, whose message type the window's shares a name with.
struct PeerSlot;
void net_SetPeerRegistered(PeerSlot* slot);

namespace {

constexpr int kBackgroundPicture = 0;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};
// An icon's image set is kIconSetBase plus the team type's picture number, so picture number 1
// gives 18, the set the layout starts with.
constexpr int kPlateSet = 16, kIconSet = 18, kIconSetBase = 17, kEmptyPlateFrame = 4;
constexpr int kOperationBackSet = 204;
constexpr int kMarkEmptyPost = 499, kMarkStatus1 = 497, kMarkStatus2 = 500, kMarkOther = 498;
constexpr int kWeaponIconBase = 374;
constexpr int kNameFont = 1000;
constexpr int kMsgExperienceRating = 2035, kMsgMoraleRating = 2025;

// Layout rows in slot order; plates and icons take their place's position.
constexpr ScreenLayoutEntry kFixedRows[] = {
    {kBgPriority, 187, kGadgetPicture, 66, 227, 67, 14},
    {kBgPoolBand, 14, kGadgetPicture, 23, 269, 118, 15},
    {kBgFight, 11, kGadgetShapedPressHover, 702, 546, 88, 29},
    {kBgBack, 12, kGadgetShapedPressHover, 598, 546, 104, 29},
    {kBgTitle, 7, kGadgetPicture, 280, 44, 258, 20},
    {kBgDetails, 15, kGadgetShapedPressHover, 493, 546, 102, 29},
    {kBgMap, 221, kGadgetShapedPressHover, 388, 546, 102, 29},
    {kBgRename, 13, kGadgetShapedPressHover, 504, 496, 57, 18},
    {kBgPicture, 940, kGadgetPicture, 31, 122, 93, 98},
};

// Builds the slot table at compile time. Places 0-4 form the middle column, 5-9 the left one and
// 10-14 the right one, with rows 67 pixels apart. Place 7 is column 1, row 2: its plate sits at
// 231, 275 and its icon at 151, 249.
struct Layout {
  ScreenLayoutEntry rows[kBgSlotCount];
  constexpr Layout() : rows{} {
    for (int i = 0; i < kTeamPlaces; ++i) {
      const int column = i / 5, r = i % 5;
      const int plateX = column == 0 ? 446 : column == 1 ? 231 : 661;
      rows[kBgPlates + i] = {kBgPlates + i, kPlateSet, kGadgetPicture, plateX, 141 + 67 * r, 119, 21};
      rows[kBgIcons + i] = {kBgIcons + i, kIconSet, kGadgetPicture, plateX - 80, 115 + 67 * r, 80, 60};
    }
    // Each fixed row lands at the index of its own id, so the order of kFixedRows does not matter,
    // but every slot needs a row from one of these three sources.
    for (const ScreenLayoutEntry& row : kFixedRows) rows[row.id] = row;
    rows[kBgRow] = {kBgRow, 9, kGadgetPicture, 44, 334, 70, 90};
  }
};
constexpr Layout kLayoutRows;
// Holds a pointer into kLayoutRows, which therefore has to stay a static object.
const ScreenLayoutTable kLayout{kBgSlotCount, kLayoutRows.rows, {0, 0}};

// Spots of the details panel: six weapons and two ammunition totals, and
// where their numbers go.
constexpr plat::Rect kSpotRects[8] = {
    {633, 464, 673, 476}, {633, 481, 673, 493}, {633, 498, 673, 510}, {709, 464, 749, 476},
    {709, 481, 749, 493}, {709, 498, 749, 510}, {579, 464, 593, 476}, {579, 481, 593, 493},
};
// Each y is the bottom edge of the matching spot; x lies 52 pixels right of a weapon's left edge
// and 30 right of an ammunition spot's.
constexpr plat::Point kNumberAt[8] = {{685, 476}, {685, 493}, {685, 510}, {761, 476},
                                      {761, 493}, {761, 510}, {609, 476}, {609, 493}};

// Set by the constructor and cleared by the destructor; the free functions below reach the screen
// through it and have to cope with null.
BattleGroupScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// These three survive Close and the screen object itself, so a trip to another screen and back
// keeps the player's choice.
int g_previousMode = kModeGameSetUp;
int g_detailsGroup = -1;
int g_selectedTeam = -1;
// Stands in for the force block when no group is shown. The size of its team table is also the
// index limit in TeamEntry.
ForceBlock g_emptyForce;

// Fits the call to the argument-free signature of the service table; no particular peer slot is
// named.
void DefaultSetPeerRegistered() { net_SetPeerRegistered(nullptr); }
void DefaultPlaySound(int sound) { PlaySoundEffect(sound, 0); }
const BattleGroupServices kProgramServices{&net_NotifyPeerContinue,       &net_IsHost,
                                      &net_WaitForPeerTeamNames,     &net_SendBattleGroupTeamNames,
                                      &DefaultSetPeerRegistered,     &DefaultPlaySound};
// Not null at any time, as SetBattleGroupServices turns null into the program's own table; callers
// use it unchecked.
const BattleGroupServices* g_services = &kProgramServices;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

// Creates the settings record on first use, so callers can work with a reference and need no null
// test.
GameSettingsRecord& Record() {
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  return *GetGameSettingsRecord();
}
bool IsNetworkGame() { return Record().networkGame == 1; }

// Finds the group anew on each call instead of keeping a pointer. Null when there is no screen, no
// operation, or a group number outside the operation's list, which includes the -1 of a screen
// without a group.
BattleGroup* ShownGroup() {
  Operation* operation = CurrentOperation();
  const int group = g_instance ? g_instance->Group() : -1;
  if (operation == nullptr || group < 0 || group >= operation->battleGroups.count()) return nullptr;
  return &operation->battleGroups.groups[static_cast<size_t>(group)];
}

// Checks the index against the table's capacity, not against the force's teamCount, so a result
// that is not null does not prove that the team is in use.
const ForceTeamEntry* TeamEntry(int team) {
  if (team < 0 || team >= static_cast<int>(g_emptyForce.teams.size())) return nullptr;
  return &BattleGroupScreenForce()->teams[static_cast<size_t>(team)];
}

// Null both for a bad team index and for a team type that the lookup does not give. Masking with 1
// keeps the side at 0 or 1.
const TeamType* TypeOfTeam(int team) {
  const ForceTeamEntry* entry = TeamEntry(team);
  return entry ? TeamTypeOf(entry->side & 1, entry->record.teamType) : nullptr;
}

// Stops at the first zero byte or at the field's end, so a name that fills its whole field without
// a terminator is still read within bounds.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

Gadget* Slot(int slot) { return g_instance ? GetGadget(g_instance->gadgets, slot) : nullptr; }

}  // namespace

// Out-of-range places are clamped: -1 gives the position of place 0, and 20 that of place 14.
plat::Point TeamPlatePosition(int place) {
  const ScreenLayoutEntry& row = kLayoutRows.rows[kBgPlates + std::clamp(place, 0, kTeamPlaces - 1)];
  return {row.x, row.y};
}
plat::Point TeamIconPosition(int place) {
  const ScreenLayoutEntry& row = kLayoutRows.rows[kBgIcons + std::clamp(place, 0, kTeamPlaces - 1)];
  return {row.x, row.y};
}

// Bands are 25 wide and include their upper end: 25 gives 24 / 25 = 0, 26 gives 25 / 25 = 1, 100
// gives 99 / 25 = 3. Zero and negative values fall into band 0, and anything above 100 that still
// fits 16 bits stays in band 3.
int PoolStrengthBand(int percent) {
  const int16_t p = static_cast<int16_t>(percent);
  return std::clamp(p > 0 ? (p - 1) / 25 : 0, 0, 3);
}

void SetBattleGroupServices(const BattleGroupServices* services) {
  // Only the pointer is kept, so a caller's table must live until it is replaced.
  g_services = services != nullptr ? services : &kProgramServices;
}

BattleGroupScreen* GetBattleGroupScreen() { return g_instance; }
// Does not return null. Without a shown group, callers read and write the shared empty block.
ForceBlock* BattleGroupScreenForce() {
  BattleGroup* group = ShownGroup();
  return group ? &group->force : &g_emptyForce;
}
int GetDetailsGroup() { return g_detailsGroup; }
void SetDetailsGroup(int group) { g_detailsGroup = group; }
int GetSelectedForceTeam() { return g_selectedTeam; }
void SetSelectedForceTeam(int team) { g_selectedTeam = team; }
int GetBattleGroupPreviousMode() { return g_previousMode; }

// ---------------------------------------------------------------- life

BattleGroupScreen::BattleGroupScreen() : HFScreen(kBgSlotCount) {
  g_instance = this;
  // Zero would mean team 0, so empty places have to be marked -1 before anything reads them.
  places_.fill(-1);
}

// Close leaves the surface pointers null, so destroying a closed screen does not hand over the
// same surface twice.
BattleGroupScreen::~BattleGroupScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  FreeOffscreenSurface(details_);
  FreeOffscreenSurface(background_);
  // A newer screen may already have registered itself; its pointer must not be wiped by the older
  // one going away.
  if (g_instance == this) g_instance = nullptr;
}

void BattleGroupScreen::Open() {
  SetCurrentScreen(this);
  const int previous = GetPreviousMode();
  // Only an arrival from one of these three modes starts afresh with team 0. Coming back from
  // Details or Map keeps the selected team and the mode that Back leads to.
  if (previous == kModeStrategic || previous == kModeGameSetUp || previous == kModeNetSetUp) {
    g_previousMode = previous;
    g_selectedTeam = 0;
  }
  // Any value other than 1 becomes 0, which keeps the side usable as an index in DrawTeamDetails.
  playerSide_ = Record().playerSide == 1 ? 1 : 0;
  GadgetBuilder builder = RebuildGadgets(kBgSlotCount, &OnButton);
  AddLayoutGadgets(builder, kLayout);
  // Both buttons act on the selected team, so they stay disabled until EnableTeamButtons runs for
  // a selection.
  EnableGadget(Slot(kBgRename), false);
  EnableGadget(Slot(kBgDetails), false);

  group_ = -1;
  // In game mode 1 the group number equals the player's side. Otherwise it is the player's group
  // in the next contested area; if there is none, group_ stays -1 and the screen shows empty
  // places.
  if (Record().gameMode == 1) {
    group_ = playerSide_;
  } else {
    if (Gadget* back = Slot(kBgBack)) {
      back->imageSet = kOperationBackSet;
      back->rect = back->rect.Offset(0, -1);
    }
    int map = -1, own = -1, enemy = -1;
    OperationTurnManager* manager = GetOperationTurnManager();
    if (manager != nullptr && manager->NextContestedArea(&map, &own, &enemy)) group_ = own;
  }
  g_detailsGroup = group_;
  const BattleGroup* group = ShownGroup();
  const BattleGroupDef* definition = group ? group->Definition() : nullptr;
  if (Gadget* row = Slot(kBgRow)) row->image = group ? group->definition : 0;
  groupClass_ = definition ? definition->groupClass : 0;

  // Freeing before allocating lets Open run again on the same object without leaking the surfaces.
  FreeOffscreenSurface(details_);
  // The copy has the panel's size, 628 by 59, but starts at 0, 0; blits must therefore pair
  // kTeamDetailsArea on screen with this surface's portRect.
  details_ = AllocOffscreenSurface({0, 0, kTeamDetailsArea.width(), kTeamDetailsArea.height()});
  FreeOffscreenSurface(background_);
  background_ = AllocOffscreenSurface(kScreenArea);
  CreateChatIndicator(11, 580);
  LoadHelpText(kHelpBattleGroups);
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  SetCursorOffsetToScreenPort();
  SetDrawTarget(GetScreenPort());

  // The order matters: UpdateGroupControls reads the places that BuildTeamPlaces fills, and Redraw
  // then draws the images it has set.
  BuildTeamPlaces();
  UpdateGroupControls();
  Redraw();
  PresentScreen();
}

void BattleGroupScreen::Close() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  ClearCursorOffset();
  DestroyChatIndicator();
  DeleteGadgetList(gadgets);
  // Redraw and Mouse test this pointer to tell that the screen has been closed.
  gadgets = nullptr;
  FreeOffscreenSurface(details_);
  FreeOffscreenSurface(background_);
  details_ = background_ = nullptr;
}

// ---------------------------------------------------------------- places and controls

void BattleGroupScreen::BuildTeamPlaces() {
  // Turns the force's team order into screen places: the index is the team's definition slot, the
  // value its index in the force block. A team whose slot lies outside 0-14 gets no place, and of
  // two teams with the same slot the later one wins.
  places_.fill(-1);
  const ForceBlock& force = *BattleGroupScreenForce();
  const int count = std::clamp<int>(force.teamCount, 0, static_cast<int>(force.teams.size()));
  for (int t = 0; t < count; ++t) {
    const int slot = ForceTeamDefinitionSlot(force.teams[static_cast<size_t>(t)]);
    if (slot >= 0 && slot < kTeamPlaces) places_[static_cast<size_t>(slot)] = t;
  }
  for (int i = 0; i < kTeamPlaces; ++i) {
    const plat::Point icon = TeamIconPosition(i), plate = TeamPlatePosition(i);
    // The box runs from the icon's top left corner to the plate's right edge, 60 pixels high. For
    // place 0 that is 366, 115 to 565, 175. An empty place gets an empty box.
    hitBoxes_[static_cast<size_t>(i)] =
        places_[static_cast<size_t>(i)] < 0 ? plat::Rect{} : plat::Rect{icon.x, icon.y, plate.x + kPlateWidth,
                                                                          icon.y + kIconHeight};
  }
}

// Brings the gadget images in line with the group and the selection. Callers draw the icons
// afterwards to make a new selection visible.
void BattleGroupScreen::UpdateGroupControls() {
  const BattleGroup* group = ShownGroup();
  const BattleGroupDef* definition = group ? group->Definition() : nullptr;
  // Side 1 uses the second run of six titles: class 2 shows image 2 for side 0 and image 8 for
  // side 1.
  if (Gadget* title = Slot(kBgTitle)) title->image = groupClass_ + (playerSide_ == 1 ? 6 : 0);
  if (Gadget* picture = Slot(kBgPicture)) picture->image = definition ? definition->image : 0;
  if (Gadget* priority = Slot(kBgPriority)) priority->image = definition ? definition->movePriority : 0;
  const ForcePool* pool = group ? group->Pool() : nullptr;
  if (Gadget* band = Slot(kBgPoolBand)) band->image = PoolStrengthBand(pool ? pool->StrengthPercent() : 0);
  for (int i = 0; i < kTeamPlaces; ++i) {
    Gadget* icon = Slot(kBgIcons + i);
    if (icon == nullptr) continue;
    const int team = places_[static_cast<size_t>(i)];
    if (team < 0) {
      HideGadget(icon);
      continue;
    }
    const TeamType* type = TypeOfTeam(team);
    icon->imageSet = kIconSetBase + (type ? type->pictureNumber : 0);
    // Image 1 is the highlighted icon, so moving the selection needs nothing more than setting all
    // icons again.
    icon->image = team == g_selectedTeam ? 1 : 0;
    ShowGadget(icon);
  }
}

void BattleGroupScreen::SetPlateFrames() {
  const ForceBlock& force = *BattleGroupScreenForce();
  for (int i = 0; i < kTeamPlaces; ++i)
    if (Gadget* plate = Slot(kBgPlates + i)) {
      const int team = places_[static_cast<size_t>(i)];
      // Occupied plates show the rating class of the team's value; frame 4 is kept for empty
      // places.
      plate->image = team < 0 ? kEmptyPlateFrame : RatingClass(ForceTeamValue(force, team));
    }
}

// Draws the icons alone, so a change of selection does not repaint plates, marks and names.
void BattleGroupScreen::DrawPlaceIcons() {
  ScopedCurrentPort current(GetScreenPort());
  for (int i = 0; i < kTeamPlaces; ++i)
    if (places_[static_cast<size_t>(i)] >= 0) DrawGadget(Slot(kBgIcons + i));
}

// ---------------------------------------------------------------- drawing

void BattleGroupScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || gadgets == nullptr) return;
  {
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  }
  // The copies must be taken here, while the port holds nothing but the background. Taken after
  // RedrawGroup, they would bring old names and buttons back whenever they are used for wiping.
  if (background_ != nullptr) BlitSurfaceTracked(port, background_, kScreenArea, kScreenArea);
  if (details_ != nullptr) BlitSurfaceTracked(port, details_, kTeamDetailsArea, details_->portRect);
  RedrawGroup();
  if (g_selectedTeam != -1) {
    DrawTeamDetails();
    EnableTeamButtons();
  }
}

// Rename sits on the details panel, which its restoring covers: enabled, it
// is drawn again.
void BattleGroupScreen::EnableTeamButtons() {
  ScopedCurrentPort current(GetScreenPort());
  for (int slot : {kBgRename, kBgDetails}) {
    EnableGadget(Slot(slot), true);
    DrawGadget(Slot(slot));
  }
}

// The gadget list goes first because plates and icons would otherwise cover the marks and names.
// With a team selected, the icons are then updated and drawn once more to show the highlight.
void BattleGroupScreen::RedrawGroup() {
  SetPlateFrames();
  {
    ScopedCurrentPort current(GetScreenPort());
    DrawGadgetList(gadgets);
  }
  for (int i = 0; i < kTeamPlaces; ++i) {
    const int team = places_[static_cast<size_t>(i)];
    if (team < 0) continue;
    const plat::Point plate = TeamPlatePosition(i);
    DrawSoldierMarks(team, plate.x + 18, plate.y + 4);
  }
  DrawTeamNames();
  if (g_selectedTeam != -1) {
    UpdateGroupControls();
    DrawPlaceIcons();
  }
}

// A member number outside the soldier list counts as an empty post. With member -1, a soldier type
// of 3 gives 499, while 0xFF, or no team type at all, gives -1. A present member with health 2
// gives 500.
int SoldierPostMarkSet(const ForceBlock& force, const ForceTeamEntry& team, const TeamType* type, int post) {
  if (post < 0 || post >= 10) return -1;
  const int member = team.record.member[static_cast<size_t>(post)];
  if (member < 0 || member >= static_cast<int>(force.soldiers.size()))
    return type != nullptr && type->soldierType[static_cast<size_t>(post)] != 0xFF ? kMarkEmptyPost : -1;
  const int32_t status = force.soldiers[static_cast<size_t>(member)].data.health;
  return status == 1 ? kMarkStatus1 : status == 2 ? kMarkStatus2 : kMarkOther;
}

// Measured on one mark set and used as the spacing for all of them.
int SoldierMarkWidth() {
  int32_t w = 0, h = 0;
  GetGadgetImageSize(kMarkOther, 0, &w, &h);
  return w;
}

void BattleGroupScreen::DrawSoldierMarks(int team, int x, int y) {
  DrawPort* port = GetScreenPort();
  const ForceTeamEntry* entry = TeamEntry(team);
  if (port == nullptr || entry == nullptr) return;
  const int w = SoldierMarkWidth();
  for (int k = 0; k < 10; ++k) {
    const int set = SoldierPostMarkSet(*BattleGroupScreenForce(), *entry, TypeOfTeam(team), k);
    // The position depends on the post number, so an undefined post leaves a gap and the others
    // keep their places. Were a mark 8 wide, a plate at x 446 would pass 464 and put posts 0 and 1
    // at 453 and 463. The marks sit 22 pixels below the plate's top, just under its 21-pixel
    // height.
    if (set >= 0) DrawGadgetImage(port, set, x - w - 3 + k * (w + 2), y + 18, 0, false);
  }
}

void BattleGroupScreen::DrawTeamNames() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  for (int i = 0; i < kTeamPlaces; ++i) {
    if (places_[static_cast<size_t>(i)] < 0 || background_ == nullptr) continue;
    const plat::Point plate = TeamPlatePosition(i);
    // The 21 pixels above the plate hold the custom name. Restoring them from the clean copy keeps
    // a new name from being drawn over the old one.
    const plat::Rect band{plate.x, plate.y - 21, plate.x + kPlateWidth, plate.y};
    BlitSurfaceTracked(background_, port, band, band);
  }
  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kNameFont, 11, kStyleBold);
  for (int i = 0; i < kTeamPlaces; ++i) {
    const int team = places_[static_cast<size_t>(i)];
    if (team < 0) continue;
    const plat::Point plate = TeamPlatePosition(i);
    const std::string name = FieldText(TeamEntry(team)->record.name.data(), TeamEntry(team)->record.name.size());
    const TeamType* type = TypeOfTeam(team);
    const std::string typeName = type ? type->shortName : std::string();
    // A team still named after its type shows only the type name on the plate; a renamed one also
    // gets its own name above.
    if (name != typeName) DrawTextPlain(name.c_str(), plate.x + 4, plate.y - 7, 0);
    DrawTextPlain(typeName.c_str(), plate.x + 4, plate.y + 15, 0);
  }
  qd_SetFont(kNameFont, 12, kStyleBold);
  const BattleGroup* group = ShownGroup();
  // The slots are the first place of each column, listed left, middle, right; that is why 5 comes
  // before 0. A missing leader draws as empty text.
  static constexpr struct {
    int slot, x, y;
  } kLeaders[] = {{5, 154, 112}, {0, 368, 94}, {10, 584, 112}};
  for (const auto& leader : kLeaders) {
    const char* name = group ? group->TeamLeaderName(leader.slot) : nullptr;
    DrawTextPlain(name ? name : "", leader.x, leader.y, 0);
  }
  const BattleGroupDef* definition = group ? group->Definition() : nullptr;
  // Cuts the text to its first 25 characters.
  const std::string text = definition ? definition->text.substr(0, 25) : std::string();
  int left = 0;
  CenteredTextLeft(text.c_str(), 0, 81, &left);
  DrawTextPlain(text.c_str(), left, 441, 0);
  qd_ClosePortDC();
}

void BattleGroupScreen::DrawTeamDetails() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  if (details_ != nullptr) BlitSurfaceTracked(details_, port, details_->portRect, kTeamDetailsArea);
  // Silences all eight spots before the early return below, so an empty panel does not play the
  // sounds of the team shown before.
  for (size_t k = 0; k < spots_.size(); ++k) spots_[k] = {-1, kSpotRects[k]};
  const ForceTeamEntry* entry = TeamEntry(g_selectedTeam);
  const TeamType* type = TypeOfTeam(g_selectedTeam);
  // A place without a team type (a group without teams) shows an empty panel.
  if (entry == nullptr || type == nullptr) return;
  const BattleGroup* group = ShownGroup();
  EquipmentSummary summary;
  ForceTeamEquipmentSummary(entry->index, BattleGroupScreenForce(), &summary, group ? group->supplyLevel : 0);
  for (int k = 0; k < 6; ++k) {
    const int weapon = summary.weaponType[static_cast<size_t>(k)];
    // A skipped weapon keeps its spot at -1. The number loop further down tests that, so no count
    // appears without its icon.
    if (summary.count[static_cast<size_t>(k)] == 0 || weapon >= static_cast<int>(WeaponTypes.size())) continue;
    const WeaponType& w = WeaponTypes[static_cast<size_t>(weapon)];
    spots_[static_cast<size_t>(k)].sound = w.fireSound;
    DrawGadgetImageKeyed(port, kWeaponIconBase + w.iconNumber, kSpotRects[k].left, kSpotRects[k].top, 0);
  }
  // The row is the player's side, the column the ammunition total: side 1 shows set 366 for the
  // first total and 368 for the second.
  static constexpr int kAmmoSets[2][2] = {{367, 373}, {366, 368}};
  for (int k = 0; k < 2; ++k)
    if (summary.ammoTotal[static_cast<size_t>(k)] != 0)
      DrawGadgetImage(port, kAmmoSets[playerSide_][k], kSpotRects[6 + k].left, kSpotRects[6 + k].top, 0, false);

  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kNameFont, 10, kStyleBold);
  for (int k = 0; k < 6; ++k)
    if (const int count = summary.count[static_cast<size_t>(k)]; count != 0 && spots_[static_cast<size_t>(k)].sound != -1)
      DrawNumberShadowed(count, kNumberAt[k].x, kNumberAt[k].y, 56);
  for (int k = 0; k < 2; ++k)
    if (const int total = summary.ammoTotal[static_cast<size_t>(k)]; total != 0) {
      DrawNumberCentredShadowed(total, kNumberAt[6 + k].x, kNumberAt[6 + k].y, 56);
      // Only an ammunition total that is not zero makes its spot answer to clicks.
      spots_[static_cast<size_t>(6 + k)].sound = kSoundAmmunition;
    }
  qd_SetFont(kNameFont, 11, kStyleBold);
  const std::string heading = type->shortName + "  -  " + type->displayName;
  DrawTextPlain(heading.c_str(), 153, 475, 208);
  // The rating is added to the first message number, so a rating of 2 fetches message 2037. Morale
  // counts from 2025 in the same way.
  DrawTextPlain(GetResString(kMsgExperienceRating + AttributeRating(entry->record.meanExperience)), 225, 502, 209);
  DrawTextPlain(GetResString(kMsgMoraleRating + AttributeRating(entry->record.meanMorale)), 201, 515, 209);
  qd_SetFont(kNameFont, 12, kStyleBold);
  qd_ClosePortDC();
}

// ---------------------------------------------------------------- commands

void BattleGroupScreen::Command(int index, int) {
  // Cases that change mode, wait or ignore the click return at once; Rename leaves the switch and
  // reaches the redraw at the end, which shows the new name.
  switch (index) {
    case kBgFight:
      if (!IsNetworkGame()) {
        if (ShouldPlayVideos()) {
          static constexpr int kEntryMovies[4] = {7, 4, 5, 6};
          // Picks the film by the entry sides: 0 plays 7, 1 plays 4, 2 plays 5 and 3 plays 6.
          // Values outside that range are clamped.
          MovieToPlay = kEntryMovies[std::clamp(BattleEntrySides(), 0, 3)];
          // Has to be set before the mode change, since it names the mode that follows the film.
          ModeAfterMovie = kModeBattleLoading;
          GoToMode(kModeMovie);
        } else {
          GoToMode(kModeBattleLoading);
        }
        return;
      }
      g_services->notifyPeerContinue();
      SetLocalReady(true);
      TraceStep(std::string("battle group: fight, the other player ") + (IsOpponentReady() ? "ready" : "not ready"));
      // Whoever presses Fight first only gets the waiting text; the player who finds the other one
      // ready goes straight on to LaunchBattle.
      if (!IsOpponentReady()) {
        if (StatusBar* bar = GetStatusBar()) {
          bar->SetText(GetResString(kMsgWaitingForOpponent));
          bar->SetVisible(true);
        }
        return;
      }
      LaunchBattle();
      return;
    case kBgBack:
      // Once the opponent is ready in a network game, Back does nothing, so the other player is
      // not left with a battle that cannot start.
      if (IsNetworkGame() && IsOpponentReady()) return;
      if (Record().gameMode == 1) GoToMode(g_previousMode);
      else GoToMode(IsNetworkGame() ? kModeNetSetUp : kModeMainMenu);
      return;
    case kBgDetails: GoToMode(kModeDetails); return;
    case kBgMap: GoToMode(kModeMap); return;
    case kBgRename:
      if (const TeamType* type = TypeOfTeam(g_selectedTeam)) {
        // The dialog starts from the type's short name, not from the team's current name.
        // Cancelling or entering nothing keeps the current name.
        std::string name = type->shortName;
        if (AskUnitName(&name) && !name.empty()) {
          ForceTeamEntry& entry = BattleGroupScreenForce()->teams[static_cast<size_t>(g_selectedTeam)];
          // Clearing the whole field and copying at most one byte less than its size keeps the
          // name terminated, however long the input is.
          entry.record.name.fill(0);
          std::memcpy(entry.record.name.data(), name.data(), std::min(name.size(), entry.record.name.size() - 1));
        }
      }
      break;
    default: break;
  }
  RedrawGroup();
}

void LaunchChosenBattle() { BattleGroupScreen::LaunchBattle(); }

void BattleGroupScreen::LaunchBattle() {
  // A second continue from the other player (Fight pressed twice) can
  // arrive while the host waits for the team names or while the battle
  // loads: the battle is under way and starts only once.
  static bool launching = false;
  if (launching) return;
  launching = true;
  // Clears the flag on every way out. It holds back calls that arrive while this one is still
  // running, and a later battle can launch again.
  struct Done {
    ~Done() { launching = false; }
  } done;
  if (StatusBar* bar = GetStatusBar()) bar->SetVisible(false);
  // The two machines take opposite parts: the host waits for the names, the other one sends its
  // own. If they do not arrive, that is only traced and the launch goes on.
  if (g_services->isHost()) {
    const bool arrived = g_services->waitForPeerTeamNames();
    TraceStep(arrived ? "battle group: the other player's team names arrived"
                      : "battle group: the other player's team names never came");
    g_services->setPeerRegistered();
  } else {
    g_services->sendTeamNames(g_instance ? g_instance->group_ : -1);
  }
  GoToMode(ShouldPlayVideos() ? kModeMovie : kModeBattleLoading);
  // Both flags are reset so that the next network battle again needs a press from each player.
  SetLocalReady(false);
  SetOpponentReady(false);
}

// ---------------------------------------------------------------- input

void BattleGroupScreen::Key(ScreenInputEvent*) {}

// Takes coordinates relative to the screen's origin. The boxes do not overlap, so at most one
// place matches although the loop runs on after a hit.
void BattleGroupScreen::SelectTeamAt(int x, int y) {
  for (int i = 0; i < kTeamPlaces; ++i) {
    if (places_[static_cast<size_t>(i)] < 0 || !hitBoxes_[static_cast<size_t>(i)].Contains(x, y)) continue;
    g_selectedTeam = places_[static_cast<size_t>(i)];
    DrawTeamDetails();
    UpdateGroupControls();
    DrawPlaceIcons();
    EnableTeamButtons();
  }
}

void BattleGroupScreen::Mouse(ScreenInputEvent* event) {
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  // The gadget dispatcher gets the raw event, whereas the hit boxes and spots below are in screen
  // coordinates and need the origin taken off.
  const int x = event->x - ox, y = event->y - oy;
  int button = 1;
  const int result = DispatchScreenMouse(this, *event, &button);
  {
    ScopedCurrentPort current(GetScreenPort());
    if (result >= 0) Command(result, button);
    // The command above may have closed the screen; with the gadgets gone there is nothing left to
    // select or draw on.
    if (gadgets != nullptr) SelectTeamAt(x, y);
  }
  // Without a selected team the panel is empty, so its spots are not tested. A click that has just
  // selected a team already uses that team's spots.
  if (g_selectedTeam != -1)
    for (const EquipmentSpot& spot : spots_)
      if (spot.rect.Contains(x, y)) {
        if (spot.sound != -1) g_services->playSound(spot.sound);
        break;
      }
  PresentScreen();
}

void BattleGroupScreen::Tick() { TickScreenHover(this); }

}  // namespace hf4
