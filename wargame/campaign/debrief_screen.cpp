/*
 * Shows the outcome of a battle or operation and decides where the game goes next. Open gathers
 * the operation, side, mode and battle map into the screen object, then adapts the tabs and
 * buttons before Redraw picks a page. ShowPage loads that page's texts and result level, and
 * DrawPageContent fills the lower part with either texts or loss tables, as the detail flag says.
 * Continue and Leave reach the turn manager, the saved game and the network only through the
 * service table, so another table can replace them. The single screen object, its background
 * picture and the detail flag are file-wide state.
 */
#include "wargame/campaign/debrief_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/map_screen.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/battle_end.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/surface_wrapper.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 4;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};
constexpr plat::Rect kPageArea{19, 72, 780, 506};
// Starts one pixel below the map preview and lies inside the page area, so the texts or loss
// tables can be repainted without drawing the preview again.
constexpr plat::Rect kContentArea{19, 372, 780, 506};
constexpr plat::Rect kPreviewArea{290, 76, 776, 371};
constexpr int kOperationTabSetMode2 = 233;
constexpr int kAreaMapSetBase = 241;
constexpr int kTextFont = 1000;
constexpr int kResultTextSize = 200;

constexpr ScreenLayoutEntry kLayoutRows[kDbSlotCount] = {
    {kDbBattleTab, 224, kGadgetHoverToggle, 24, 45, 0, 0},
    {kDbOperationTab, 228, kGadgetHoverToggle, 210, 45, 0, 0},
    {kDbLeave, 234, kGadgetShapedPressHover, 598, 546, 0, 0},
    {kDbContinue, 231, kGadgetShapedPressHover, 702, 546, 0, 0},
    {kDbDetail, 230, kGadgetRepeatToggleHover, 15, 507, 0, 0},
    {kDbResult1, 240, kGadgetPicture, 29, 86, 0, 0},
    {kDbResult2, 239, kGadgetPicture, 29, 159, 0, 0},
    {kDbSaveAs, 237, kGadgetShapedPressHover, 481, 546, 0, 0},
    {kDbDetails, 238, kGadgetShapedPressHover, 373, 546, 0, 0},
};
const ScreenLayoutTable kLayout{kDbSlotCount, kLayoutRows, {0, 0}};

// Indexed by operation map number, in step with the image sets counted from kAreaMapSetBase: map 0
// uses set 241 at (303, 105) and map 42 uses set 283 at (681, 323). A changed order here would put
// area images in the wrong places.
constexpr plat::Point kAreaMapPositions[kOperationMapCount] = {
    {303, 105}, {395, 75},  {483, 75},  {552, 76},  {597, 77},  {691, 77},  {343, 118}, {267, 139}, {354, 154},
    {414, 145}, {468, 105}, {530, 109}, {619, 118}, {537, 154}, {625, 161}, {654, 118}, {645, 163}, {255, 195},
    {310, 180}, {398, 161}, {348, 211}, {441, 236}, {447, 181}, {537, 182}, {623, 204}, {250, 240}, {304, 237},
    {370, 271}, {408, 275}, {470, 263}, {502, 248}, {542, 238}, {639, 243}, {253, 293}, {276, 311}, {380, 319},
    {449, 309}, {536, 289}, {582, 289}, {668, 285}, {508, 343}, {604, 341}, {681, 323},
};

DebriefScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// Lives outside the screen object so that the choice outlasts it; Open clears it only when it has
// to make a new screen surface.
bool g_detailFlag = false;

OperationTurnManager* Manager() { return GetOperationTurnManager(); }

void ProgramFreeBattleData() { FreeBattleData(); }
// Without a turn manager the answer is false, which Continue reads as no further battle this turn.
bool ProgramNextContestedArea(int* map, int* own, int* enemy) {
  OperationTurnManager* manager = Manager();
  return manager != nullptr && manager->NextContestedArea(map, own, enemy);
}
bool ProgramEndTurn(Operation* operation) {
  OperationTurnManager* manager = Manager();
  return manager != nullptr && manager->EndTurn(operation);
}
void ProgramBeginTurn() {
  if (OperationTurnManager* manager = Manager()) manager->BeginTurn();
}
bool ProgramIsClient() { return net_IsClient(); }
// The entries are matched to the fields of DebriefServices by position, so both must keep the same
// order.
const DebriefServices kProgramServices{&ProgramFreeBattleData, &ProgramNextContestedArea, &LoadOperation,
                                       &ProgramEndTurn,        &ProgramBeginTurn,         &ProgramIsClient,
                                       &net_RequestStateFile};
const DebriefServices* g_services = &kProgramServices;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

// Creates the settings record on first use, so callers get a reference and need no null check of
// their own.
GameSettingsRecord& Record() {
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  return *GetGameSettingsRecord();
}
bool IsNetworkGame() { return Record().networkGame == 1; }
bool OperationOver() {
  const OperationTurnManager* manager = Manager();
  return manager != nullptr && manager->operationOver != 0;
}

void ReturnToSetUp() { GoToMode(IsNetworkGame() ? kModeNetSetUp : kModeGameSetUp); }

Gadget* Slot(int slot) { return g_instance ? GetGadget(g_instance->gadgets, slot) : nullptr; }

// Hiding also steers the page choice: Redraw asks whether the battle tab is hidden and then shows
// the operation page.
void HideSlot(int slot) {
  Gadget* gadget = Slot(slot);
  EnableGadget(gadget, false);
  HideGadget(gadget);
}

void HideStatusBar() {
  if (StatusBar* bar = GetStatusBar()) bar->SetVisible(false);
}

// The picture of a result level -4..4: image 4 is an even result.
int ResultImage(int level) { return 4 - std::clamp(level, -4, 4); }

// A number centred on its column with the one-pixel shadow.
void DrawLossNumber(int value, int centreX, int y) {
  // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes 11 and the
  // terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  int left = 0;
  CenteredTextLeft(text, 0, centreX, &left);
  DrawShadowedTextColour(text, left, y, 56);
}

}  // namespace

// Clamps instead of failing: map -1 gives the first position and map 50 the last, that of map 42.
plat::Point AreaMapPosition(int map) { return kAreaMapPositions[std::clamp(map, 0, kOperationMapCount - 1)]; }

// Keeps the pointer and not a copy, so the table passed in must live until it is replaced or reset
// with null.
void SetDebriefServices(const DebriefServices* services) {
  g_services = services != nullptr ? services : &kProgramServices;
}

DebriefScreen* GetDebriefScreen() { return g_instance; }
bool GetDebriefDetailFlag() { return g_detailFlag; }
void SetDebriefDetailFlag(bool on) { g_detailFlag = on; }

// One rectangle serves as both source and target, which works because the picture has the same
// coordinates as the screen. A missing picture or port leaves the port unchanged.
void RestorePictureArea(PicHandle picture, DrawPort* port, const plat::Rect& rect) {
  Picture* source = PictureOf(picture);
  if (source == nullptr || port == nullptr) return;
  BlitSurface(port->surface, rect, source->surface, rect, 0);
}

// ---------------------------------------------------------------- life

DebriefScreen::DebriefScreen() : HFScreen(1) { g_instance = this; }

DebriefScreen::~DebriefScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  // Clears the pointer only if it still means this object, so destroying an older screen does not
  // unregister a newer one.
  if (g_instance == this) g_instance = nullptr;
}

void DebriefScreen::Open() {
  SetCurrentScreen(this);
  page_ = 1;
  ResetCursorCount();
  GadgetBuilder builder = RebuildGadgets(kDbSlotCount, &OnButton);
  AddLayoutGadgets(builder, kLayout);

  operation_ = CurrentOperation();
  playerSide_ = Record().playerSide == 1 ? 1 : 0;
  gameMode_ = Record().gameMode;
  battleMap_ = -1;
  battleGroup_ = -1;
  // In mode 1 the map comes straight from the operation data and the group is the player's side.
  // In the other modes the turn manager refreshes its areas first and then names the current
  // battle; with no manager both values stay -1.
  if (gameMode_ == 1) {
    battleMap_ = FirstOperationMap();
    battleGroup_ = playerSide_;
  } else if (OperationTurnManager* manager = Manager()) {
    manager->RefreshAreas();
    manager->CurrentBattle(&battleMap_, &battleGroup_);
  }
  // Folds every number outside 0 to 42 into -1, the one value Redraw tests to open on the
  // operation page.
  if (battleMap_ < 0 || battleMap_ >= kOperationMapCount) battleMap_ = -1;

  // A return from the soldiers' details leaves the display and the detail flag as they were. From
  // elsewhere the size is read before the mode is restored, since afterwards the old size is lost.
  // A new surface is made only if the restore returns 1 and the old size was not 800 by 600.
  const int previous = GetPreviousMode();
  if (previous != kModeDetails2) {
    const plat::Rect before = GetDisplayRect();
    const bool wasFrontEndSize = before.width() == kScreenArea.width() && before.height() == kScreenArea.height();
    if (RestoreFrontEndDisplayMode() == 1 && !wasFrontEndSize) {
      CreateScreenSurface();
      qd_SetGWorld(GetScreenPort());
      g_detailFlag = false;
    }
  }

  CreateChatIndicator(11, 580);
  LoadHelpText(kHelpDebrief);
  // Open may run again while a picture is still held, so the old one is released before its handle
  // is overwritten.
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  SetCursorOffsetToScreenPort();
  SetDrawTarget(GetScreenPort());

  SetGadgetChecked(Slot(kDbBattleTab), 1);
  // Mode 2 gives the operation tab another image set, mode 3 keeps the one from the layout, and
  // the remaining modes have no operation tab.
  if (gameMode_ == 2) {
    if (Gadget* tab = Slot(kDbOperationTab)) tab->imageSet = kOperationTabSetMode2;
  } else if (gameMode_ != 3) {
    HideSlot(kDbOperationTab);
  }
  const bool over = OperationOver();
  if (gameMode_ == 1 || over) HideSlot(kDbSaveAs);
  // This must come before Redraw, which reads the hidden state of the battle tab to choose the
  // page.
  if (previous == kModeStrategic) {
    HideSlot(kDbBattleTab);
    page_ = 1;
    if (over) HideSlot(kDbDetails);
  }
  SetGadgetChecked(Slot(kDbDetail), g_detailFlag ? 1 : 0);

  Redraw();
  PresentScreen();

  // Limited to these three earlier modes, so coming back from the details does not announce the
  // end again. The next key or mouse event hides the bar.
  if (gameMode_ != 1 && over &&
      (previous == kModeBattle || previous == kModeStrategic || previous == kModeMovie))
    if (StatusBar* bar = GetStatusBar()) {
      bar->SetText(GetResString(kMsgOperationOver));
      bar->SetVisible(true);
    }
}

void DebriefScreen::Close() { CloseScreenWithBackground(this, g_background); }

void DebriefScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || gadgets == nullptr) return;
  {
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  }
  // Coming from the strategic map the battle page is not offered.
  ShowPage(battleMap_ == -1 || IsGadgetHidden(Slot(kDbBattleTab)) ? 1 : 0);
}

void DebriefScreen::RestoreBackground(const plat::Rect& rect) {
  RestorePictureArea(g_background, GetScreenPort(), rect);
}

// ---------------------------------------------------------------- pages

void DebriefScreen::ShowPage(int page) {
  // Page numbers equal the slots of the two tabs, 0 and 1, which lets Command pass its index
  // straight in. Every value but 0 counts as the operation page.
  page = page == 0 ? 0 : 1;
  SetGadgetChecked(Slot(kDbBattleTab), page == 0 ? 1 : 0);
  SetGadgetChecked(Slot(kDbOperationTab), page == 1 ? 1 : 0);
  RestoreBackground(kPageArea);
  page_ = page;
  // Emptied first so that nothing of the other page remains; without an operation the texts stay
  // empty and DrawResultTexts skips them.
  for (auto& text : texts_) text.fill(0);
  SideScore score;
  if (operation_ != nullptr) {
    if (page == 0) {
      GetBattleEndTexts(operation_, texts_[0].data(), texts_[1].data(), texts_[2].data());
      score = operation_->battleScores[1];
    } else {
      GetOperationResultTexts(operation_, texts_[0].data(), texts_[1].data(), texts_[2].data(), texts_[0].size());
      score = operation_->operationScores[1];
    }
  }
  // The image runs against the level: 4 gives image 0, 0 gives image 4 and -4 gives image 8, with
  // levels beyond that clamped. Only the image number is set here; DrawPageContent draws the
  // gadgets later.
  for (int slot : {kDbResult1, kDbResult2})
    if (Gadget* picture = Slot(slot)) picture->image = ResultImage(score.resultLevel);
  if (page == 0) {
    DrawMapPreview(kPreviewArea, battleMap_);
    DrawPageContent();
  } else {
    DrawGadgetImageKeyed(GetScreenPort(), 232, 232, 72, 0);
    DrawPageContent();
    DrawAreaMap();
  }
}

// Repaints just the content area, which is enough when the Detail button switches between texts
// and tables.
void DebriefScreen::DrawPageContent() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  RestoreBackground(kContentArea);
  if (page_ == 0) {
    if (g_detailFlag) {
      DrawGadgetImageKeyed(port, 223, 23, 373, 0);
      DrawLossTables(0);
    } else {
      DrawResultTexts(0);
    }
  } else if (g_detailFlag) {
    DrawGadgetImageKeyed(port, 226, 23, 427, 0);
    DrawLossTables(1);
  } else {
    DrawResultTexts(1);
  }
  ScopedCurrentPort current(port);
  // Gadgets come last because ShowPage has wiped the whole page area, in which the two result
  // pictures lie.
  DrawGadgetList(gadgets);
}

void DebriefScreen::DrawResultTexts(int page) {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  // The first line starts 20 pixels below the top of the panel image: 393 for a panel at 373, 447
  // for one at 427.
  int y = page == 0 ? 393 : 447;
  DrawGadgetImageKeyed(port, page == 0 ? 225 : 229, 23, page == 0 ? 373 : 427, 0);
  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kTextFont, 12, kStyleBold);
  for (const auto& stored : texts_) {
    // The buffer is zeroed and one longer than the 200 characters copied at most, so the text is
    // terminated even when the stored one is longer.
    char text[kResultTextSize + 1] = {};
    std::memcpy(text, stored.data(), strnlen(stored.data(), kResultTextSize));
    if (text[0] == '\0') continue;
    int end = y;
    DrawWrappedText(text, 742, 35, y, 58, 20, &end);
    // Each text starts 20 pixels below the end of the one before; an empty text is skipped above
    // and leaves no gap.
    y = end + 20;
  }
  qd_ClosePortDC();
}

void DebriefScreen::DrawAreaMap() {
  OperationTurnManager* manager = Manager();
  DrawPort* port = GetScreenPort();
  if (manager == nullptr || port == nullptr) return;
  for (const OperationArea* area = manager->Areas(); area != nullptr; area = area->next) {
    // Map numbers from 43 up have no place in the position table. An area on map 2, for example,
    // is drawn from set 243 at (483, 75), its status choosing the image.
    if (area->map >= kOperationMapCount) continue;
    const plat::Point at = kAreaMapPositions[area->map];
    DrawGadgetImageKeyed(port, kAreaMapSetBase + area->map, at.x, at.y, area->status);
  }
}

std::vector<LossCell> LossTableCells(const Operation& operation, int which) {
  const auto& records = which == 0 ? operation.battleScores : operation.operationScores;
  std::vector<LossCell> cells;
  for (int block = 0; block < 2; ++block) {
    // Block 0 takes record 1 and block 1 takes record 0, because each record counts the losses of
    // the opposing side.
    const auto& c = records[static_cast<size_t>(1 - block)].counters;
    auto at = [&](int counter) { return int{c[static_cast<size_t>(counter)]}; };
    if (which == 0) {
      // The right block repeats the left one 372 pixels further on, so the columns 152, 248 and
      // 344 become 524, 620 and 716.
      const int shift = block * (524 - 152);
      // Crew and foot soldiers: condition 4, condition 3, captured.
      static constexpr int kColumns[3] = {152, 248, 344};
      static constexpr int kPersonnel[2][3] = {{10, 11, 12}, {0, 1, 2}};
      static constexpr int kPersonnelRows[2] = {412, 428};
      for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
          cells.push_back({at(kPersonnel[row][col]), kColumns[col] + shift, kPersonnelRows[row]});
      // Class-1 vehicles, other vehicles, guns: destroyed, damaged, abandoned.
      static constexpr int kVehicleRows[3] = {463, 479, 495};
      static constexpr int kDestroyed[3] = {3, 6, 8}, kAbandoned[3] = {5, 7, 9};
      for (int row = 0; row < 3; ++row) {
        cells.push_back({at(kDestroyed[row]), kColumns[0] + shift, kVehicleRows[row]});
        // Only the class-1 vehicles have a damaged counter, number 4; the other two rows show 0 in
        // this column.
        cells.push_back({row == 0 ? at(4) : 0, kColumns[1] + shift, kVehicleRows[row]});
        cells.push_back({at(kAbandoned[row]), kColumns[2] + shift, kVehicleRows[row]});
      }
    } else {
      const int shift = block * (579 - 203);
      // The operation table adds up what the battle table lists apart: crew and foot soldiers are
      // joined, and each vehicle row is one total. Two destroyed, one damaged and three abandoned
      // class-1 vehicles appear as 6.
      cells.push_back({at(0) + at(10), 203 + shift, 471});
      cells.push_back({at(1) + at(11), 203 + shift, 487});
      cells.push_back({at(3) + at(4) + at(5), 351 + shift, 463});
      cells.push_back({at(6) + at(7), 351 + shift, 479});
      cells.push_back({at(8) + at(9), 351 + shift, 495});
    }
  }
  return cells;
}

void DebriefScreen::DrawLossTables(int which) {
  DrawPort* port = GetScreenPort();
  // The operation is dereferenced below, so without one the tables stay undrawn.
  if (port == nullptr || operation_ == nullptr) return;
  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kTextFont, 12, kStyleBold);
  for (const LossCell& cell : LossTableCells(*operation_, which)) DrawLossNumber(cell.value, cell.centreX, cell.y);
  qd_ClosePortDC();
}

// ---------------------------------------------------------------- commands

void DebriefScreen::Leave() {
  g_services->freeBattleData();
  ReturnToSetUp();
}

void DebriefScreen::Continue() {
  g_services->freeBattleData();
  if (gameMode_ == 1 || operation_ == nullptr) {
    ReturnToSetUp();
    return;
  }
  int map = -1, own = -1, enemy = -1;
  // A copy of its own, so the path stays valid even if the settings record changes during the
  // service calls below.
  const std::string path = Record().gamePath;
  // Only the answer matters here; the map and groups filled in are not used further. The end of
  // the operation is considered only when no contested area is left.
  const bool another = g_services->nextContestedArea(&map, &own, &enemy);
  if (!another && OperationOver()) {
    ReturnToSetUp();
    return;
  }
  // Asked for before the load below, and only between turns: a client with another battle to fight
  // in this turn goes on with its present file.
  if (!another && IsNetworkGame() && g_services->isNetworkClient()) g_services->requestStateFile();
  // A working file that cannot be read back would leave a partly loaded
  // operation: the game goes back to set-up instead.
  if (g_services->loadOperation(operation_, path, 0) != 1) {
    ShowWarning(GetResString(kMsgContinueFailed));
    ReturnToSetUp();
    return;
  }
  // With a battle left, the turn simply goes on from the strategic map. Otherwise the turn is
  // ended on the operation just loaded, and only then does the next one begin.
  if (!another) {
    g_services->endTurn(operation_);
    g_services->beginTurn();
  }
  GoToMode(kModeStrategic);
}

void DebriefScreen::Command(int index, int) {
  switch (index) {
    case kDbBattleTab:
    case kDbOperationTab: ShowPage(index); break;
    case kDbLeave: Leave(); break;
    case kDbContinue: Continue(); break;
    case kDbDetail:
      g_detailFlag = !g_detailFlag;
      SetGadgetChecked(Slot(kDbDetail), g_detailFlag ? 1 : 0);
      DrawPageContent();
      break;
    case kDbSaveAs: SaveGameAs(); break;
    case kDbDetails: GoToMode(kModeDetails2); break;
    default: break;
  }
}

void DebriefScreen::Key(ScreenInputEvent*) { HideStatusBar(); }

void DebriefScreen::Mouse(ScreenInputEvent* event) {
  HideStatusBar();
  int button = 1;
  const int result = DispatchScreenMouse(this, *event, &button);
  {
    ScopedCurrentPort current(GetScreenPort());
    // A negative result means that no control was triggered; otherwise it is the slot number
    // Command expects.
    if (result >= 0) Command(result, button);
  }
  PresentScreen();
}

void DebriefScreen::Tick() { TickScreenHover(this); }

// ---------------------------------------------------------------- save game as

bool SaveGameAs() {
  const GameSettingsRecord& record = Record();
  const FolderId* folder = GetProgramFolder(ProgramFolder::SavedGames);
  DataFilePtr source;
  // The source must be open before a name is asked for, and the code below relies on the fatal
  // exit not returning.
  if (folder == nullptr || DataFile_Create(*folder, record.fileName, DataFile::kRead, &source) != kFileOk)
    FatalErrorExit(GetResString(6));
  source->path = record.gamePath;
  const bool copy = GetCurrentMode() == kModeDebrief;
  // The two ways of writing report success differently, kFileOk for the copy and 1 for
  // SaveOperation, so both are turned into a bool here. The source file must stay open until this
  // call returns, as the copy reads from it.
  return SaveUnderAskedName(*source, *folder, record.fileName, kMsgSaveGameFailed, [&](DataFile& target) {
    if (copy) return DataFile_CopyTo(source.get(), &target) == kFileOk;
    return SaveOperation(CurrentOperation(), target.path) == 1;
  });
}

}  // namespace hf4
