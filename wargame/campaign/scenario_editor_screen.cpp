/*
 * Runs the screen on which a player builds, loads and saves a scenario, keeping the edited data in
 * one file-level state record and leaving the rules for maps, drops and spans to helper functions
 * on that record. Mouse either hands a press on a control to Command or records it as pending;
 * Tick then offers the pending press to four steps in turn, and the first that takes it keeps it
 * until the release. Drawing works by copying pieces of a saved clean background back to the
 * screen and painting over them. Loading and saving convert the definition between the editor's
 * and the file's side order and turn count, so a value's meaning depends on where in those
 * sequences it is read.
 */
#include "wargame/campaign/scenario_editor_screen.h"

#include <algorithm>
#include <memory>

#include "platform/core/paths.h"
#include "platform/ui/file_chooser.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/front_end_screens.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 19;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};
constexpr plat::Rect kMapArea{111, 38, 694, 436};
constexpr plat::Rect kFolderArea{245, 547, 596, 573};
constexpr plat::Rect kStripArea{136, 432, 656, 465};
// Left edges of the turn slots. The gaps vary between 31 and 32 pixels, so positions come from
// this table rather than a formula, and both hit tests and handle placement rely on the values
// rising.
constexpr int kTurnSlotX[kEditorTurns] = {146, 177, 209, 240, 271, 302, 334, 365,
                                          396, 428, 459, 490, 522, 553, 585, 616};
constexpr int kTurnSlotY = 436, kTurnSlotWidth = 30, kTurnSlotHeight = 25;
constexpr int kTurnSlotSets = 589, kSymbolSet = 614, kStartHandleSet = 612, kEndHandleSet = 623;
constexpr int kStartHandleX = 136, kStartHandleY = 433, kEndHandleX = 636, kEndHandleY = 432;
constexpr int kHandleMinX = 146, kHandleMaxX = 646;
constexpr int kIconWidth = 33, kIconHeight = 29;
// Extra columns requested to the right of the icons when their surface is loaded. SpareIconCell
// counts back from the surface's right edge by this same number, so the two uses have to agree.
constexpr int kSpareIconColumns = 99;

// The 87 entries: turn slots (drawn directly), buttons, radio controls, map
// symbols and handles (drawn directly), the folder buttons and three unused.
std::array<ScreenLayoutEntry, kEditorLayoutEntries> BuildLayoutRows() {
  std::array<ScreenLayoutEntry, kEditorLayoutEntries> rows{};
  for (int t = 0; t < kEditorTurns; ++t)
    rows[size_t(t)] = {t, kTurnSlotSets + t, -1, kTurnSlotX[t], kTurnSlotY, kTurnSlotWidth, kTurnSlotHeight};
  rows[kEdLoad] = {kEdLoad, 613, kGadgetShapedPressHover, 128, 547, 110, 26};
  rows[kEdSave] = {kEdSave, 624, kGadgetShapedPressHover, 10, 547, 110, 26};
  rows[kEdExit] = {kEdExit, 617, kGadgetShapedPressHover, 599, 546, 104, 29};
  rows[kEdSaveAndExit] = {kEdSaveAndExit, 615, kGadgetShapedPressHover, 704, 546, 88, 29};
  constexpr int kRadioSets[15] = {583, 584, 585, 607, 608, 609, 581, 582, 586, 605, 606, 610, 611, 618, 580};
  constexpr int kRadioX[5] = {7, 676, 176, 479, 351};
  for (int k = 0; k < 15; ++k) {
    const int entry = kEdResupply1 + k;
    // Controls stand in columns of three, 18 pixels apart. For k = 7 the entry is 27, the column
    // is 7 / 3 = 2 at x 176, and the row is 7 % 3 = 1 at y 507. Command relies on the same
    // grouping by three.
    rows[size_t(entry)] = {entry, kRadioSets[k], kGadgetRepeatToggleHover, kRadioX[k / 3], 489 + 18 * (k % 3), 110, 18};
  }
  for (int map = 0; map < kOperationMaps; ++map) {
    const plat::Rect r = MapSymbolRect(map);
    rows[size_t(kEdFirstMapSymbol + map)] = {
        kEdFirstMapSymbol + map, kSymbolSet, kGadgetPicture, r.left, r.top, 30, 17};
  }
  rows[kEdStartHandle] = {kEdStartHandle, kStartHandleSet, kGadgetPicture, kStartHandleX, kStartHandleY, 18, 33};
  rows[kEdEndHandle] = {kEdEndHandle, kEndHandleSet, kGadgetPicture, kEndHandleX, kEndHandleY, 19, 33};
  constexpr int kFolderSets[4] = {587, 616, 588, 625};
  constexpr int kFolderX[4] = {245, 314, 401, 484};
  constexpr int kFolderWidth[4] = {66, 84, 80, 110};
  for (int k = 0; k < 4; ++k)
    rows[size_t(kEdFirstFolder + k)] = {
        kEdFirstFolder + k, kFolderSets[k], kGadgetShapedPressHover, kFolderX[k], 547, kFolderWidth[k], 26};
  for (int k = 0; k < 3; ++k) rows[size_t(kEdUnused + k)] = {kEdUnused + k, 620 + k, kGadgetPicture, 0, 0, 0, 0};
  return rows;
}
const std::array<ScreenLayoutEntry, kEditorLayoutEntries> kLayoutRows = BuildLayoutRows();
// Holds a pointer into kLayoutRows, which therefore has to be defined above it and stay alive as
// long as the table is used.
const ScreenLayoutTable kLayout{kEditorLayoutEntries, kLayoutRows.data(), {0, 0}};

// In the order of the four folder buttons; Command indexes it with the button's distance from
// kEdFirstFolder.
constexpr ProgramFolder kLoadFolders[4] = {ProgramFolder::BattleData, ProgramFolder::Operations,
                                           ProgramFolder::Campaign, ProgramFolder::SavedBattles};

BMMainScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// Outlives the screen object. Open resets it through NewScenario, so edits do not carry over from
// one visit to the next.
ScenarioEditorState g_state;
ScenarioFileChooser g_chooser = nullptr;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

plat::Rect EntryRect(int entry) {
  const ScreenLayoutEntry& e = kLayoutRows[size_t(entry)];
  return {e.x, e.y, e.x + e.width, e.y + e.height};
}
plat::Rect TurnSlotRect(int turn) { return EntryRect(kEdFirstTurnSlot + turn); }
plat::Rect StartHandleRect() {
  return {kStartHandleX + g_state.startOffset, kStartHandleY, kStartHandleX + g_state.startOffset + 18,
          kStartHandleY + 33};
}
plat::Rect EndHandleRect() {
  return {kEndHandleX + g_state.endOffset, kEndHandleY, kEndHandleX + g_state.endOffset + 19, kEndHandleY + 33};
}
// The turn slot under x (the nearest at either end).
int TurnAtX(int x) {
  for (int t = kEditorTurns - 1; t >= 0; --t)
    if (x >= kTurnSlotX[t]) return t;
  return 0;
}
// The handles' offsets that put them at the span's first and last slots.
void PlaceHandles(ScenarioEditorState& s) {
  s.startOffset = kTurnSlotX[s.definition.startTurn] - 10 - kStartHandleX;
  s.endOffset = kTurnSlotX[s.LastTurn()] + 20 - kEndHandleX;
}

int ShowBox(int text, int caption, uint32_t flags) {
  return ShowMessageBox(GetAppWindow(), GetResString(text), GetResString(caption), flags);
}

// Gives an empty string when the program folder is not known.
std::string FolderPathOf(ProgramFolder which) {
  const FolderId* folder = GetProgramFolder(which);
  return folder ? GetFolderPath(folder->index) : std::string();
}

// Returns false when nothing was chosen. In the dialog branch *path is then left untouched, and an
// accepted dialog with an empty name counts as a cancel.
bool ChooseScenarioFile(const std::string& folder, std::string* path) {
  if (g_chooser != nullptr) return g_chooser(folder, path);
  std::string chosen;
  const int result = RunModalDialog(plat::FileChooserLayout("Load Scenario"), GetAppWindow(),
                                    plat::FileChooserHandlers(plat::NativePath(folder), &chosen));
  if (result != 1 || chosen.empty()) return false;
  *path = chosen;
  return true;
}

}  // namespace

const ScreenLayoutTable& ScenarioEditorLayout() { return kLayout; }
ScenarioEditorState& GetScenarioEditorState() { return g_state; }
BMMainScreen* GetBMMainScreen() { return g_instance; }
void SetScenarioFileChooserForTest(ScenarioFileChooser chooser) { g_chooser = chooser; }

BMMainScreen::BMMainScreen() : HFScreen(1) { g_instance = this; }

BMMainScreen::~BMMainScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  FreeOffscreenSurface(backgroundCopy_);
  FreeOffscreenSurface(icons_);
  // Another screen object may have registered itself since, so the pointer is cleared only if it
  // still refers to this one.
  if (g_instance == this) g_instance = nullptr;
}

void BMMainScreen::Open() {
  SetCurrentScreen(this);
  g_state.startOffset = g_state.endOffset = 0;
  CreateChatIndicator(11, 580);
  GadgetBuilder builder = RebuildGadgets(kEditorLayoutEntries, &OnButton);
  // Starts after the turn slots, which get no gadget because the strip is painted directly. The
  // gadget's index is set to its layout entry, the number the cases in Command are written for.
  // The folder buttons begin hidden until Load shows them.
  for (int entry = kEdLoad; entry < kEdUnused; ++entry) {
    builder.entryIndex = entry;
    builder.hidden = entry >= kEdFirstFolder ? 1 : 0;
    if (Gadget* gadget = AddGadgetFromLayout(builder, kLayout, entry)) gadget->index = entry;
  }
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  // Needs the gadgets made above, since it also sets the radio controls, and has to come before
  // Redraw, which paints both the controls and the fresh state.
  NewScenario();
  SetCursorOffsetToScreenPort();
  SetDrawTarget(GetScreenPort());
  LoadHelpText(kHelpScenario);
  Redraw();
  PresentScreen();
}

void BMMainScreen::Close() {
  FreeOffscreenSurface(backgroundCopy_);
  backgroundCopy_ = nullptr;
  FreeOffscreenSurface(icons_);
  icons_ = nullptr;
  CloseScreenWithBackground(this, g_background);
}

void BMMainScreen::NewScenario() {
  NewScenarioState(g_state);
  // Passing the group as its own choice checks the first control of each, which matches the
  // defaults of a new scenario: resupply 3, support 0 and option 0.
  for (int group : {kEdResupply1, kEdResupply0, kEdSupport1, kEdSupport0, kEdOption}) SetRadioGroup(group, group);
}

// Checks one control of three and clears the other two. It does not draw; callers repaint the
// controls themselves.
void BMMainScreen::SetRadioGroup(int first, int chosen) {
  for (int k = 0; k < 3; ++k) SetGadgetChecked(GetGadget(gadgets, first + k), first + k == chosen ? 1 : 0);
}

void BMMainScreen::CheckRadiosFromDefinition() {
  const OpDefinition& d = g_state.definition;
  // The resupply controls run downwards, so level 3 checks the first and level 1 the third.
  // Clamping keeps a value outside the range on a control of its own group; a level of 5, for
  // example, gives 3 - 5 = -2 and so the first control.
  auto resupply = [](int level) { return std::clamp(3 - level, 0, 2); };
  auto level = [](int value) { return std::clamp(value, 0, 2); };
  SetRadioGroup(kEdOption, kEdOption + level(d.option));
  // Still in the file's order here: side 0 is palette 1.
  SetRadioGroup(kEdResupply1, kEdResupply1 + resupply(d.resupplyLevel[0]));
  SetRadioGroup(kEdResupply0, kEdResupply0 + resupply(d.resupplyLevel[1]));
  SetRadioGroup(kEdSupport1, kEdSupport1 + level(d.supportLevel[0]));
  SetRadioGroup(kEdSupport0, kEdSupport0 + level(d.supportLevel[1]));
}

// ---------------------------------------------------------------- drawing

void BMMainScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  {
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  }
  if (backgroundCopy_ == nullptr) backgroundCopy_ = AllocOffscreenSurface(kScreenArea);
  // Taken while the screen shows nothing but the picture. Anything painted before this copy would
  // come back each time RestoreFromBackground is used.
  if (backgroundCopy_ != nullptr)
    qd_CopyBits(port->pixMap.get(), backgroundCopy_->pixMap.get(), kScreenArea, kScreenArea, 0);
  for (int t = 0; t < kEditorTurns; ++t) DrawGadgetImage(port, kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY, 1, false);
  {
    ScopedCurrentPort current(port);
    DrawGadgetList(gadgets);
  }
  LoadIcons();
  for (int k = 0; k < kEditorIcons; ++k) {
    EditorIcon& icon = g_state.icons[size_t(k)];
    // The palette rectangles are filled in here, and the hit tests in Mouse and DragGroupIcon read
    // them, so a new state needs a Redraw before its icons can be picked up.
    icon.paletteRect = PaletteIconRect(k);
    if (!icon.placed) {
      icon.turn = -1;
      DrawIcon(k, icon.paletteRect);
    }
  }
  DrawTurnStrip();
  DrawMapArea();
}

void BMMainScreen::LoadIcons() {
  // The surface is kept until Close, so repeated redraws reuse it.
  if (icons_ != nullptr) return;
  icons_ = LoadUnitIconSurface(kSpareIconColumns);
}

void BMMainScreen::RestoreFromBackground(const plat::Rect& rect) {
  DrawPort* port = GetScreenPort();
  if (port != nullptr && backgroundCopy_ != nullptr)
    qd_CopyBits(backgroundCopy_->pixMap.get(), port->pixMap.get(), rect, rect, 0);
}

// The spare cell starts at the first of the extra columns and has the size of one icon. Without an
// icon surface the result is an empty rectangle.
plat::Rect BMMainScreen::SpareIconCell() const {
  if (icons_ == nullptr) return {};
  const int x = icons_->surface.width - kSpareIconColumns;
  return {x, 0, x + kIconWidth, kIconHeight};
}

void BMMainScreen::DrawIcon(int icon, const plat::Rect& where) {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || icons_ == nullptr || icon < 0 || icon >= kEditorIcons) return;
  // The icons lie side by side in one row, so icon 5 is taken from x 165 to 198.
  const plat::Rect cell{kIconWidth * icon, 0, kIconWidth * icon + kIconWidth, kIconHeight};
  qd_CopyBits(icons_->pixMap.get(), port->pixMap.get(), cell, where, kTransparentMode);
}

// Restoring first is what removes an icon that has moved to a map; one that is not placed is then
// painted again.
void BMMainScreen::DrawPaletteSpot(int icon) {
  const EditorIcon& record = g_state.icons[size_t(icon)];
  RestoreFromBackground(record.paletteRect);
  if (!record.placed) DrawIcon(icon, record.paletteRect);
}

void BMMainScreen::DrawMapSymbol(int map) {
  DrawPort* port = GetScreenPort();
  const int image =
      MapSymbolImage(g_state.definition.mapState[size_t(map)], g_state.definition.mapStartOwner[size_t(map)]);
  const plat::Rect r = MapSymbolRect(map);
  // Image 0 and a pair outside the table (-1) are both drawn as image 0, over freshly restored
  // background, so that the previous symbol does not remain around it.
  if (image <= 0) RestoreFromBackground(r);
  DrawGadgetImage(port, kSymbolSet, r.left, r.top, std::max(image, 0), true);
}

void BMMainScreen::DrawMapArea() {
  RestoreFromBackground(kMapArea);
  for (int map = 0; map < kOperationMaps; ++map) DrawMapSymbol(map);
  const int turn = g_state.currentTurn;
  // Icons are painted after the symbols, in placement order, so where they overlap a later one
  // lies on top. Only the current turn's arrivals appear.
  if (turn >= 0 && turn < kEditorTurns)
    for (int icon : g_state.arrivals[size_t(turn)].groups) DrawIcon(icon, g_state.icons[size_t(icon)].mapRect);
}

void BMMainScreen::DrawTurnStrip() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  RestoreFromBackground(kStripArea);
  const ScenarioEditorState& s = g_state;
  for (int t = 0; t < kEditorTurns; ++t) {
    // The images are layered: 0 for a slot outside the span, then 1 inside it, 2 when groups
    // arrive and 3 for the current turn. The last one drawn is what shows, so the current turn's
    // mark wins over the arrivals mark.
    DrawGadgetImage(port, kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY, 0, false);
    if (!s.InSpan(t)) continue;
    DrawGadgetImage(port, kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY, 1, false);
    if (s.arrivals[size_t(t)].hasGroups) DrawGadgetImage(port, kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY, 2, false);
    if (t == s.currentTurn) DrawGadgetImage(port, kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY, 3, false);
  }
  const plat::Rect start = StartHandleRect(), end = EndHandleRect();
  DrawGadgetImage(port, kStartHandleSet, start.left, start.top, 0, true);
  DrawGadgetImage(port, kEndHandleSet, end.left, end.top, 0, true);
  // The area check's panel stays readable until the next press.
  if (s.errorPanelShown) return;
  // The strip area starts at y 432 while the map area reaches down to 436, so the restore above
  // can cut into symbols at the bottom of the map.
  for (int map = 0; map < kOperationMaps; ++map) DrawMapSymbol(map);
}

// ---------------------------------------------------------------- input

void BMMainScreen::Command(int index, int) {
  switch (index) {
    case kEdLoad:
      for (int k = 0; k < 4; ++k) {
        Gadget* folder = GetGadget(gadgets, kEdFirstFolder + k);
        ShowGadget(folder);
        EnableGadget(folder, true);
        DrawGadget(folder);
      }
      return;
    case kEdSave:
      SaveScenario();
      return;
    case kEdExit:
      if (ShowBox(kMsgEditorExit, kMsgEditorExitCaption, kMbOkCancel) == kIdOk) GoToMode(kModeMainMenu);
      return;
    case kEdSaveAndExit:
      SaveScenario();
      GoToMode(kModeMainMenu);
      return;
    default:
      break;
  }
  OpDefinition& d = g_state.definition;
  if (index >= kEdResupply1 && index < kEdResupply1 + 15) {
    // Integer division finds the first control of the group. Index 21 gives group 20 and choice 1,
    // so palette 1's resupply becomes 3 - 1 = 2; index 30 gives group 29 and choice 1, so palette
    // 0's support becomes 1.
    const int group = kEdResupply1 + (index - kEdResupply1) / 3 * 3, choice = index - group;
    SetRadioGroup(group, index);
    if (group == kEdResupply1) d.resupplyLevel[1] = 3 - choice;
    if (group == kEdResupply0) d.resupplyLevel[0] = 3 - choice;
    if (group == kEdSupport1) d.supportLevel[1] = choice;
    if (group == kEdSupport0) d.supportLevel[0] = choice;
    if (group == kEdOption) d.option = choice;
    ScopedCurrentPort current(GetScreenPort());
    for (int k = 0; k < 3; ++k) DrawGadget(GetGadget(gadgets, group + k));
    return;
  }
  // A folder button counts only while it is shown, that is after Load and before LoadScenario
  // hides the four again.
  if (index >= kEdFirstFolder && index < kEdFirstFolder + 4 && !IsGadgetHidden(GetGadget(gadgets, index)))
    LoadScenario(FolderPathOf(kLoadFolders[index - kEdFirstFolder]));
}

void BMMainScreen::Key(ScreenInputEvent*) {}

void BMMainScreen::Mouse(ScreenInputEvent* event) {
  ScenarioEditorState& s = g_state;
  if (s.errorPanelShown) {
    // The first press after a failed area check takes the panel away and repaints the icons it may
    // have covered. The press itself still goes on to be handled below; the symbols return with
    // the next DrawTurnStrip.
    s.errorPanelShown = false;
    RestoreFromBackground(s.errorPanel);
    const int turn = s.currentTurn;
    if (turn >= 0 && turn < kEditorTurns)
      for (int icon : s.arrivals[size_t(turn)].groups) DrawIcon(icon, s.icons[size_t(icon)].mapRect);
  }
  int button = 1;
  const int result = DispatchScreenMouse(this, *event, &button);
  if (result >= 0) {
    Command(result, button);
  } else {
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    const int x = event->x - ox, y = event->y - oy;
    bool editorPress = false;
    // The controls take their own presses; the strip, the symbols, the
    // handles and the icons are the editor's.
    for (int entry = 0; entry < kEdUnused && !editorPress; ++entry) {
      // Skips the controls, which DispatchScreenMouse has already been asked about. The handles
      // are tested at their present offsets, because their layout entries hold just the starting
      // places.
      if (entry >= kEdLoad && entry < kEdFirstMapSymbol) continue;
      if (entry >= kEdFirstFolder) continue;
      const plat::Rect r = entry == kEdStartHandle ? StartHandleRect()
                           : entry == kEdEndHandle ? EndHandleRect()
                                                   : EntryRect(entry);
      editorPress = r.Contains(x, y);
    }
    for (int k = 0; k < kEditorIcons && !editorPress; ++k) {
      const EditorIcon& icon = s.icons[size_t(k)];
      editorPress = icon.placed ? icon.mapRect.Contains(x, y) : icon.paletteRect.Contains(x, y);
    }
    // idle means that no press is being held. It is cleared for a press on an editor item, and the
    // release sets it again. pressPending_ is separate, so a click that is released before the
    // next tick is still acted upon.
    s.idle = !editorPress;
    pressPending_ = editorPress;
    s.pressPoint = {x, y};
    s.releasePoint = {x, y};
  }
  PresentScreen();
}

// Changes nothing but the flag. The running step sees it at the next Tick and finishes there, so
// drops and snaps happen in the tick rather than in the event.
void BMMainScreen::OnMouseUp() { g_state.idle = true; }

void BMMainScreenMouseUp(const ScreenInputEvent& event) {
  if (g_instance == nullptr || GetCurrentScreen() != g_instance) return;
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  // Stored before the press is ended, since the drag steps use this point instead of the cursor
  // once idle is set.
  g_state.releasePoint = {event.x - ox, event.y - oy};
  g_instance->OnMouseUp();
}

void BMMainScreen::Tick() {
  if (!IsLocalReady() && !IsChatOverlayOpen()) UpdateHoverHelp(gadgets);
  TickChatIndicator();
  DrawTurnStrip();
  // The order settles who gets a press where areas overlap: at the start turn a press on a symbol
  // cycles it before DragGroupIcon can take an icon lying over it. A step that takes the press
  // clears pressPending_, which stops the later ones.
  SelectTurn();
  CycleMapSymbol();
  DragGroupIcon();
  DragTurnHandle();
  // A press that no step took, such as one on a slot outside the span, is dropped here instead of
  // being offered again at the next tick.
  pressPending_ = false;
  PresentScreen();
}

bool BMMainScreen::PressFree() const {
  const ScenarioEditorState& s = g_state;
  return pressPending_ && !s.iconDrag && !s.turnPress && !s.handleDrag && !s.symbolPress;
}

void BMMainScreen::SelectTurn() {
  ScenarioEditorState& s = g_state;
  if (s.turnPress) {
    if (s.idle) s.turnPress = false;
    return;
  }
  if (!PressFree()) return;
  const plat::Point p = s.pressPoint;
  // The handles overlap the slots: at offset zero the start handle covers x 136 to 154 and slot 0
  // begins at 146. Leaving the press pending lets DragTurnHandle take it.
  if (StartHandleRect().Contains(p.x, p.y) || EndHandleRect().Contains(p.x, p.y)) return;
  for (int t = 0; t < kEditorTurns; ++t) {
    if (!TurnSlotRect(t).Contains(p.x, p.y)) continue;
    if (!s.InSpan(t)) return;
    // For a click already released, idle is true and the press does not stay open; the turn is
    // selected all the same. CycleMapSymbol does likewise.
    s.turnPress = !s.idle;
    pressPending_ = false;
    s.currentTurn = t;
    DrawGadgetImage(GetScreenPort(), kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY, 3, false);
    DrawMapArea();
    return;
  }
}

void BMMainScreen::CycleMapSymbol() {
  ScenarioEditorState& s = g_state;
  if (s.symbolPress) {
    if (s.idle) s.symbolPress = false;
    return;
  }
  // Map states belong to the start of the operation, so they can be cycled only while the start
  // turn is selected.
  if (!PressFree() || s.currentTurn != s.definition.startTurn) return;
  for (int map = 0; map < kOperationMaps; ++map) {
    if (!MapSymbolRect(map).Contains(s.pressPoint.x, s.pressPoint.y)) continue;
    s.symbolPress = !s.idle;
    pressPending_ = false;
    CycleMapState(s, map);
    s.lastSymbol = map;
    s.lastSymbolState = MapSymbolImage(s.definition.mapState[size_t(map)], s.definition.mapStartOwner[size_t(map)]);
    DrawMapSymbol(map);
    return;
  }
}

// Works over several ticks: the first takes an icon from its palette or the current turn's maps,
// each further tick moves it, and the tick that finds idle set drops it. A quick click goes
// through pick-up and drop in a single call.
void BMMainScreen::DragGroupIcon() {
  ScenarioEditorState& s = g_state;
  if (!s.iconDrag) {
    if (!PressFree()) return;
    const plat::Point p = s.pressPoint;
    int picked = -1;
    for (int k = 0; k < kEditorIcons && picked < 0; ++k) {
      const EditorIcon& icon = s.icons[size_t(k)];
      if (!icon.placed && icon.paletteRect.Contains(p.x, p.y)) picked = k;
    }
    if (picked >= 0) {
      s.icons[size_t(picked)].turn = -1;
      RestoreFromBackground(s.icons[size_t(picked)].paletteRect);
    } else {
      for (int k = 0; k < kEditorIcons && picked < 0; ++k) {
        const EditorIcon& icon = s.icons[size_t(k)];
        if (!icon.placed || icon.turn != s.currentTurn || !icon.mapRect.Contains(p.x, p.y)) continue;
        // The palette and the place within it come from the icon number: icon 25 is slots[1][4].
        // The slot names the map the icon stands on.
        const EditorSlot& slot = s.slots[size_t(k < kPaletteIcons ? 0 : 1)][size_t(k % kPaletteIcons)];
        const plat::Rect symbol = MapSymbolRect(slot.map);
        const int cx = symbol.left + 15, cy = symbol.top + 8;
        if (std::abs(p.x - cx) < 15 && std::abs(p.y - cy) < 8) continue;  // the symbol itself
        picked = k;
      }
      if (picked < 0) return;
      PickUpFromMap(s, picked);
      DrawMapArea();
    }
    pressPending_ = false;
    s.iconDrag = true;
    s.dragIcon = picked;
    // An empty rectangle says that nothing has been saved in the spare cell yet, so the first pass
    // below does not copy stale pixels to the screen.
    s.dragRect = {};
  }
  // The icon follows the cursor, 15 pixels up and left of it, on the
  // screen; what it covers waits in the icon surface's spare cell.
  int32_t x = s.releasePoint.x, y = s.releasePoint.y;
  if (!s.idle) GetCursorPosition(&x, &y);
  const int left = std::clamp<int>(x - 15, 0, kScreenArea.right - kIconWidth);
  const int top = std::clamp<int>(y - 15, 0, kScreenArea.bottom - kIconHeight);
  DrawPort* port = GetScreenPort();
  const plat::Rect spare = SpareIconCell();
  if (s.dragRect.width() > 0 && icons_ != nullptr && port != nullptr)
    qd_CopyBits(icons_->pixMap.get(), port->pixMap.get(), spare, s.dragRect, 0);
  s.dragRect = {left, top, left + kIconWidth, top + kIconHeight};
  if (!s.idle) {
    if (icons_ != nullptr && port != nullptr)
      qd_CopyBits(port->pixMap.get(), icons_->pixMap.get(), s.dragRect, spare, 0);
    DrawIcon(s.dragIcon, s.dragRect);
    return;
  }
  // Released: onto the first map that takes the group now, or back.
  const int icon = s.dragIcon;
  s.iconDrag = false;
  s.dragIcon = -1;
  s.dragRect = {};
  // The drag fields are already cleared, so the rectangle is passed from the local position.
  // DropTarget judges the icon's whole area rather than the cursor point.
  const DropResult result = DropIcon(s, icon, DropTarget(s, {left, top, left + kIconWidth, top + kIconHeight}));
  switch (result) {
    case DropResult::TooManyThisTurn:
      ShowBox(icon < kPaletteIcons ? kMsgEditorTooManyPalette0 : kMsgEditorTooManyPalette1, kMsgEditorDropCaption,
              kMbOk);
      break;
    case DropResult::SlotTaken:
      ShowBox(kMsgEditorSlotTaken, kMsgEditorDropCaption, kMbOk);
      break;
    case DropResult::MapFull:
      ShowBox(kMsgEditorMapFull, kMsgEditorDropCaption, kMbOk);
      break;
    default:
      break;
  }
  // Shows the icon in its palette again if the drop did not place it, and leaves the spot empty if
  // it did.
  DrawPaletteSpot(icon);
  DrawMapArea();
}

void BMMainScreen::DragTurnHandle() {
  ScenarioEditorState& s = g_state;
  OpDefinition& d = s.definition;
  if (!s.handleDrag) {
    if (!PressFree()) return;
    if (StartHandleRect().Contains(s.pressPoint.x, s.pressPoint.y))
      s.dragHandle = kEdStartHandle;
    else if (EndHandleRect().Contains(s.pressPoint.x, s.pressPoint.y))
      s.dragHandle = kEdEndHandle;
    else
      return;
    pressPending_ = false;
    s.handleDrag = true;
  }
  int firstArrival = -1, lastArrival = -1;
  for (int t = 0; t < kEditorTurns; ++t)
    if (s.arrivals[size_t(t)].hasGroups) {
      if (firstArrival < 0) firstArrival = t;
      lastArrival = t;
    }
  int32_t x = s.releasePoint.x, y = s.releasePoint.y;
  if (!s.idle) GetCursorPosition(&x, &y);
  x = std::clamp<int32_t>(x, kHandleMinX, kHandleMaxX);
  const bool start = s.dragHandle == kEdStartHandle;
  if (start) {
    // A handle cannot cut off turns with arrivals. With the first arrival on turn 3 the start
    // handle stops at 240 + 9 = 249, which TurnAtX still reads as turn 3, and it also stays 15
    // pixels left of the end handle. Without arrivals the limit is the last slot's left edge.
    const int limit = firstArrival >= 0 ? kTurnSlotX[firstArrival] + 9 : 616;
    x = std::min<int32_t>({x, limit, EndHandleRect().left - 15});
  } else {
    // The mirror case: with the last arrival on turn 5 the end handle stops at 302 + 9 = 311,
    // still turn 5, and keeps 30 pixels from the start handle's left edge.
    const int limit = lastArrival >= 0 ? kTurnSlotX[lastArrival] + 9 : kHandleMinX;
    x = std::max<int32_t>({x, limit, StartHandleRect().left + 30});
  }
  if (!s.idle) {
    (start ? s.startOffset : s.endOffset) = x - (start ? kStartHandleX : kEndHandleX);
    DrawPort* port = GetScreenPort();
    RestoreFromBackground(kStripArea);
    for (int t = 0; t < kEditorTurns; ++t) {
      // A preview taken from the handles' pixels, because the definition does not change until the
      // release. With the start handle snapped to turn 1 its right edge is 185: slot 0 ends at 176
      // and is drawn as outside, slot 1 ends at 207 and as inside.
      const bool between =
          kTurnSlotX[t] + kTurnSlotWidth > StartHandleRect().right && kTurnSlotX[t] < EndHandleRect().left;
      DrawGadgetImage(port, kTurnSlotSets + t, kTurnSlotX[t], kTurnSlotY,
                      between ? (s.arrivals[size_t(t)].hasGroups ? 2 : 1) : 0, false);
    }
    DrawGadgetImage(port, kStartHandleSet, StartHandleRect().left, kStartHandleY, 0, true);
    DrawGadgetImage(port, kEndHandleSet, EndHandleRect().left, kEndHandleY, 0, true);
    return;
  }
  // Released: the handle snaps to the slot under it.
  s.handleDrag = false;
  s.dragHandle = -1;
  const int slot = TurnAtX(x);
  const int oldStart = d.startTurn, oldLast = s.LastTurn();
  if (start) {
    const int newStart = std::min(slot, firstArrival >= 0 ? firstArrival : slot);
    // Moving the start keeps the last turn where it was: start 2 and last 9 moved to start 4 gives
    // a span of 5. The span is the distance between the first and last turn, so 0 stands for a
    // single turn.
    const int span = oldLast - newStart;
    d.startTurn = newStart;
    d.turnCount = static_cast<int8_t>(span < 1 ? 0 : span);
    s.currentTurn = newStart;
  } else {
    const int last = std::max({slot, lastArrival, d.startTurn});
    d.turnCount = static_cast<int8_t>(last - d.startTurn);
  }
  PlaceHandles(s);
  if ((start && d.startTurn > oldStart) || s.arrivals[size_t(s.currentTurn)].hasGroups || start) DrawMapArea();
}

// Loading and saving open dialogs in the middle of input, so a press still held is abandoned first
// rather than resumed as a drag afterwards.
void BMMainScreen::EndPress() {
  ScenarioEditorState& s = g_state;
  s.idle = true;
  s.iconDrag = s.turnPress = s.handleDrag = s.symbolPress = false;
  pressPending_ = false;
}

// ---------------------------------------------------------------- files

void BMMainScreen::LoadScenario(std::string_view folder) {
  ScenarioEditorState& s = g_state;
  EndPress();
  s.definition.mapState.fill(-1);
  s.definition.mapStartOwner.fill(-1);
  for (int k = 0; k < 4; ++k) {
    Gadget* button = GetGadget(gadgets, kEdFirstFolder + k);
    HideGadget(button);
    EnableGadget(button, false);
  }
  RestoreFromBackground(kFolderArea);
  std::string path;
  if (!ChooseScenarioFile(std::string(folder), &path)) {
    ShowBox(kMsgEditorLoadCancelled, kMsgEditorLoadCaption, kMbOk);
    GoToMode(kModeScenarioSetUp);
    return;
  }
  OpDefinition header;
  // The file is read into a copy, which replaces the editor's definition only after the placement
  // check, so a half-read or unsuitable file does not get into the state.
  OpDefinition read = s.definition;
  int result = CheckOpFileHeader(path, header);
  if (result == 1) result = ReadOpDefinition(path, read);
  // Placements index the editor's icons, cells and turns: a definition
  // whose placements do not fit them is refused like an unknown file.
  if (result != 1 || !PlacementsFitEditor(read)) {
    // The reader has told of a file it could not open; anything else is
    // told here. The editor starts afresh rather than keep groups on maps
    // the refused load took out of the scenario.
    if (plat::ReadWholeFile(path).has_value()) ShowWarning(FormatResPath(kMsgCampaignFileMissing, path));
    NewScenario();
    Redraw();
    return;
  }
  s.definition = std::move(read);
  RestoreFromBackground(kScreenArea);
  RebuildFromDefinition(s);
  {
    ScopedCurrentPort current(GetScreenPort());
    DrawGadgetList(gadgets);
  }
  for (int k = 0; k < kEditorIcons; ++k) DrawPaletteSpot(k);
  // Must run before SwapSides, because it reads the levels in the file's side order; after the
  // swap the two palettes' controls would show each other's values.
  CheckRadiosFromDefinition();
  {
    ScopedCurrentPort current(GetScreenPort());
    for (int entry = kEdResupply1; entry < kEdResupply1 + 15; ++entry) DrawGadget(GetGadget(gadgets, entry));
  }
  // Brings the sides into the editor's order and turns the count into a span. A file with start 0
  // and count 4 ends on turn 3, so its span is 3; placing the handles before this step would set
  // the end one slot too far.
  SwapSides(s, true, true);
  if (s.definition.turnCount < 0) s.definition.turnCount = 0;
  PlaceHandles(s);
  DrawTurnStrip();
  DrawMapArea();
}

bool BMMainScreen::SaveScenario() {
  ScenarioEditorState& s = g_state;
  OpDefinition& d = s.definition;
  EndPress();
  // From here until fail runs, the byte holds the number of turns as the file stores it, not the
  // span: turns 2 to 5 are a span of 3 and a count of 4.
  d.turnCount = static_cast<int8_t>(SpanToCount(d.turnCount, d.startTurn));
  // Has to come before SwapSides, which exchanges the arrays built here.
  BuildPlacementArrays(s);
  if (ClassifyScenario(s)) {
    PlaceHandles(s);
    RestoreFromBackground(kStripArea);
    DrawTurnStrip();
  }
  SwapSides(s, false, false);
  // Returns the definition to editing form: sides back in the editor's order, count lowered to a
  // span, and the placement arrays freed, since the next save builds them again from the slots.
  // Every exit after the swap has to go through it, the successful one included.
  auto fail = [&] {
    SwapSides(s, false, true);
    OpDefinition::FreePlacements(d);
    return false;
  };
  // The dialog edits copies, so cancelling it leaves the definition's name and description as they
  // were. Once accepted they are kept, even if a later check fails.
  std::string name = d.name, description = d.description;
  if (!AskScenarioSaveName(&name, &description)) return fail();
  d.name = name;
  d.description = description;
  const std::string path = FolderPathOf(ProgramFolder::SavedBattles) + name;
  if (!ValidateOpDefinition(d)) {
    ShowBox(kMsgEditorInvalid, kMsgEditorSaveCaption, kMbOk);
    return fail();
  }
  {
    auto operation = std::make_unique<Operation>();
    // The turn manager works on an operation of its own holding a copy, so the trial run does not
    // alter the definition about to be written.
    operation->definition = d;
    OperationTurnManager manager;
    const bool reset = manager.Reset(operation.get());
    if (!reset || !manager.Validate()) {
      // Failures other than an unreachable area, a failed Reset among them, are reported with the
      // text for a missing entry area.
      const int code = manager.LastError() == kErrUnreachableArea ? kErrUnreachableArea : kErrNoEntryArea;
      const std::string text = GetResString(kMsgAreaCheckBase + code);
      DrawTextPanel(&s.errorPanel, text.c_str(), 500);
      s.errorPanelShown = s.errorPanel.width() > 0;
      SetPresentSkip(true);
      return fail();
    }
  }
  if (WriteOpDefinition(path, d) != 1) {
    ShowBox(kMsgEditorWriteFailed, kMsgEditorSaveCaption, kMbOk);
    return fail();
  }
  // Called for its clean-up alone; its false result is ignored because the file has been written.
  fail();
  return true;
}

}  // namespace hf4
