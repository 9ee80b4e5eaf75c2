/*
 * Runs the set-up screen on which the player picks a battle, operation, campaign or saved game,
 * sets its options and starts it. The chosen lists, rows and focus live in one selection object
 * that outlasts the screen, and the settings record receives whatever the focused list points at.
 * Input arrives through Mouse and Key, becomes a slot number for Command, and most changes end in
 * Refresh, which validates the lists, fills the boxes, applies the selection and redraws the
 * panels. Open must run before drawing, since it makes the gadgets, surfaces and lists that
 * drawing uses, and Close gives the drawing resources back. Starting leads through StartGame to
 * LaunchGame, or to the network set-up screen for a host.
 */
#include "wargame/campaign/command_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 3;
// The height of this set's image 0 is the height of a list row, from which Open works out how many
// rows each box shows.
constexpr int kRowImageSet = 222;
constexpr int kGaugeSet = 199;
constexpr int kGaugeX = 517, kGaugeY = 219;
constexpr int kKnobSet = 213;
constexpr int kLeftTrackSet = 200, kRightTrackSet = 192;
constexpr int kEmblemSet = 211;
constexpr int kEmblemX = 481, kEmblemY = 28;
constexpr int kWarningCoverSet = 191;
constexpr int kWarningCoverX = 486, kWarningCoverY = 515;
constexpr int kLabelSet = 201;
constexpr int kTimeMenuRows = 216;
constexpr int kScrollUpSet = 210, kScrollThumbSet = 209, kScrollDownSet = 208;
constexpr int kDeleteKey = 46;
constexpr int kEnterKey = 13;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};
// Upper and lower list box as left, top, right, bottom: 415 by 248 and 415 by 166 pixels. The
// off-screen surfaces are made to the same sizes, so rows are copied to the screen unscaled.
constexpr plat::Rect kBoxRects[2] = {{18, 76, 433, 324}, {18, 372, 433, 538}};
constexpr plat::Rect kWarningArea{506, 515, 630, 535};
constexpr plat::Rect kLabelArea{507, 447, 710, 459};

// Entries by their index: {index, image set, kind, x, y, width, height}.
constexpr ScreenLayoutEntry kLayoutRows[36] = {
    {0, 193, kGadgetHoverToggle, 20, 343, 140, 26},     {1, 194, kGadgetHoverToggle, 21, 46, 140, 26},
    {2, 196, kGadgetHoverToggle, 308, 46, 140, 26},     {3, 198, kGadgetShapedPressHover, 15, 539, 110, 30},
    {4, 202, kGadgetShapedPressHover, 703, 545, 95, 30}, {5, 203, kGadgetHoverToggle, 165, 46, 140, 26},
    {6, 204, kGadgetShapedPressHover, 599, 545, 100, 30}, {7, 206, kGadgetShapedPressHover, 129, 538, 110, 30},
    {8, 207, kGadgetHoverToggle, 164, 343, 140, 26},    {9, 197, kGadgetLatch, 489, 327, 20, 20},
    {10, 197, kGadgetLatch, 489, 350, 20, 20},          {11, 197, kGadgetLatch, 489, 373, 20, 20},
    {12, 197, kGadgetLatch, 489, 396, 20, 20},          {13, 197, kGadgetLatch, 763, 327, 20, 20},
    {14, 197, kGadgetLatch, 763, 350, 20, 20},          {15, 197, kGadgetLatch, 763, 373, 20, 20},
    {16, 197, kGadgetLatch, 763, 396, 20, 20},          {17, 197, kGadgetLatch, 489, 469, 20, 20},
    {18, 197, kGadgetLatch, 489, 493, 20, 20},          {19, 197, kGadgetLatch, 489, 517, 20, 20},
    {20, 212, kGadgetRepeatToggleHover, 674, 189, 70, 40}, {21, kLeftTrackSet, kGadgetPicture, 503, 260, 112, 26},
    {22, kRightTrackSet, kGadgetPicture, 656, 260, 112, 26}, {23, 220, kGadgetScrollBar, 437, 79, 15, 245},
    {24, 214, kGadgetMenuAtGadget, 644, 468, 130, 22},  {25, kScrollUpSet, kGadgetPicture, 437, 79, 15, 15},
    {26, kScrollDownSet, kGadgetPicture, 437, 309, 15, 15}, {27, 195, kGadgetScrollBar, 437, 377, 15, 161},
    {28, kScrollThumbSet, kGadgetPicture, 437, 94, 15, 20}, {29, kScrollUpSet, kGadgetPicture, 437, 377, 15, 15},
    {30, kScrollDownSet, kGadgetPicture, 437, 523, 15, 15}, {31, kScrollThumbSet, kGadgetPicture, 437, 392, 15, 20},
    {32, kGaugeSet, kGadgetPicture, kGaugeX, kGaugeY, 220, 16}, {33, 205, kGadgetShapedPressHover, 493, 546, 100, 30},
    {34, 197, kGadgetLatch, 489, 445, 20, 20},          {35, 221, kGadgetShapedPressHover, 388, 546, 100, 30},
};
// Entry numbers here are not slot numbers: Open pairs the two, and the rest of the screen works
// with slots.
const ScreenLayoutTable kLayout{36, kLayoutRows, {0, 0}};

// The option check boxes: slot, setting, and the record's byte.
struct OptionBox {
  int slot;
  // The player setting written together with the record's byte when the box is toggled.
  int setting;
  bool aid;  // an aid byte (option, side index) or an end byte (option)
  int option;
  // Side index of an aid byte: 1 in the rows whose settings end in P, 0 in those ending in O.
  // OptionByte ignores it for an end byte.
  int index;
};
// One table serves showing, loading and toggling the boxes. A new row also needs a slot inside the
// range that Command's default case hands to ToggleOption, or clicks will not reach it.
constexpr OptionBox kOptionBoxes[] = {
    {13, kSetSeeEnemyP, true, kAidSeeEnemy, 1},     {14, kSetSeeEnemyO, true, kAidSeeEnemy, 0},
    {15, kSetInitiativeP, true, kAidInitiative, 1}, {16, kSetInitiativeO, true, kAidInitiative, 0},
    {17, kSetFullInfoP, true, kAidFullInfo, 1},     {18, kSetFullInfoO, true, kAidFullInfo, 0},
    {19, kSetObeyP, true, kAidObey, 1},             {20, kSetObeyO, true, kAidObey, 0},
    {21, kSetEndTimer, false, kEndTimer, 0},        {22, kSetEndSDeath, false, kEndSuddenDeath, 0},
    {23, kSetEndSDWarn, false, kEndSuddenDeathWarn, 0},
};

// Returns a reference so that ToggleOption can change the byte in place. The overload below reads
// the same option from a saved game's block, by value.
uint8_t& OptionByte(GameSettingsRecord& record, const OptionBox& box) {
  return box.aid ? record.Aid(box.option, box.index) : record.end[size_t(box.option)];
}
uint8_t OptionByte(const GameSettingsBlock& block, const OptionBox& box) {
  return box.aid ? block.Aid(box.option, box.index) : block.end[size_t(box.option)];
}

// Gadget callbacks carry no screen pointer, so they reach the screen through this. It is null
// while no screen exists, and the callbacks and Slot allow for that.
CommandScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// The selection as it was when a host went on to network set-up. RestoreSelection copies it back,
// but the list pointers inside may be out of date by then and are looked up again.
GameSetupSelection g_published;

// Creates the record on first use, so callers can hold a reference without testing for null.
GameSettingsRecord& Record() {
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  return *GetGameSettingsRecord();
}
GameSetupSelection& Selection() { return GetGameSetupSelection(); }
bool IsNetworkGame() { return Record().networkGame != 0; }

// Looks the gadget up afresh on each call, so no pointer outlives a rebuilt gadget list. The
// result is null without a screen.
Gadget* Slot(int slot) { return g_instance ? GetGadget(g_instance->gadgets, slot) : nullptr; }

// The option boxes (kind 8) draw their checked bit but take no
// SetGadgetChecked, so the bit is set here for every kind.
void SetChecked(Gadget* gadget, bool on) {
  if (gadget == nullptr) return;
  if (on) gadget->flags |= kGadgetChecked;
  else gadget->flags &= ~kGadgetChecked;
}

// StartGame uses this to find a save name already taken: "Save1" and "SAVE1" count as the same
// name.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    // Folds only A to Z, so the result does not depend on the locale; other bytes must match
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

// A press that began on a button ended: over it, the button's command runs.
void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

// The box number is a template argument because the callback's one user pointer is already taken
// by the scroll bar.
template <int Box>
void OnScroll(void* user) {
  if (g_instance == nullptr || user == nullptr || static_cast<Gadget*>(user)->kind != kGadgetScrollBar) return;
  const Gadget* bar = static_cast<Gadget*>(user);
  GameSetupSelection& s = Selection();
  (Box == 0 ? s.upperTop : s.lowerTop) = bar->scroll->position;
  // The new position must be in the selection before this call: FillBox sets the bar from the
  // selection's top row, so an unsaved position would be undone.
  g_instance->Refresh();
  PresentScreen();
}

}  // namespace

// The screen's choice of lists and entries lives for the run: the file
// lists' rows read and change it, and the next visit starts from it.
GameSetupSelection& GetGameSetupSelection() {
  static GameSetupSelection selection;
  return selection;
}

// ---------------------------------------------------------------- helpers

int TimeMenuRow(int32_t value) {
  // A value of 0 to 3 is taken as the row itself, so 2 gives row 2. Other values are time limits
  // and get the first of rows 0 to 2 whose limit is not below the value, or row 3 when all three
  // are smaller. Command stores limits, so both forms can arrive here.
  if (value >= 0 && value <= 3) return value;
  for (int row = 0; row < 3; ++row)
    if (value <= kTimeLimits[row]) return row;
  return 3;
}

// Returns the index of the closest position, not the position. The strict comparison gives a tie
// to the lower index: with positions 0, 10, 20, 30, 40, an x of 15 is 5 away from both 10 and 20
// and gives 1.
int NearestKnobPosition(const int32_t (&positions)[5], int x) {
  int best = 0;
  for (int k = 1; k < 5; ++k)
    if (std::abs(positions[k] - x) < std::abs(positions[best] - x)) best = k;
  return best;
}

CommandScreen* GetCommandScreen() { return g_instance; }
GameSetupSelection& PublishedSelection() { return g_published; }

// ---------------------------------------------------------------- life

CommandScreen::CommandScreen() : HFScreen(1) {
  // A second screen built before the first is destroyed takes this pointer over, which is why the
  // destructor clears it only when it still names the screen being destroyed.
  g_instance = this;
  if (IsNetworkGame()) RedrawNetStatus();
}

CommandScreen::~CommandScreen() {
  // Only what the screen owns: the chat indicator and cursor offset may be
  // another screen's by now.
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  // After Close these pointers are null already; the loop matters for a screen destroyed without
  // being closed.
  for (DrawPort* port : {surfaces_[0], surfaces_[1], blanks_[0], blanks_[1], background_}) FreeOffscreenSurface(port);
  if (g_instance == this) g_instance = nullptr;
}

// Builds gadgets, then box surfaces and the background copy, then file lists and selection, and
// draws last. The final Redraw relies on all of it: it returns at once without gadgets, and it
// fills the boxes from the bound lists on the surfaces made here.
void CommandScreen::Open() {
  LoadHelpText(kHelpCommand);
  ResetListClick();
  visibleRows_[0] = visibleRows_[1] = 0;
  // Cleared before LayOutSliders runs below, so that the knobs are placed from the record's
  // strengths and not from a saved game shown on an earlier visit.
  savedShown_ = false;
  DrawPort* port = GetScreenPort();
  GadgetBuilder builder = RebuildGadgets(kCmdSlotCount, &OnButton);
  // The entry picks picture, kind and place from the layout; the slot is the number Slot and
  // Command know the gadget by. The pair {0, 9} puts entry 0, image set 193 at (20, 343), into
  // slot 9.
  auto build = [&](int entry, int slot) {
    builder.entryIndex = entry;
    if (Gadget* gadget = AddGadgetFromLayout(builder, kLayout, slot)) gadget->index = slot;
  };
  static constexpr int kOrder[][2] = {{0, 9}, {8, 10}, {1, 6}, {2, 8}, {5, 7}, {6, 0}, {4, 1}, {7, 4}, {3, 5}};
  for (const auto& [entry, slot] : kOrder) build(entry, slot);
  // The eight aid boxes stand in two columns of four. Entries 9 to 12 on the left take even slots
  // 14 to 20, and entries 13 to 16 on the right take odd slots 13 to 19. For i = 0 that is slot 14
  // at x 489 and slot 13 at x 763, both at y 327: the two sides of one option.
  for (int i = 0; i < 4; ++i) {
    build(9 + i, 14 + 2 * i);
    build(13 + i, 13 + 2 * i);
  }
  static constexpr int kRest[][2] = {{17, 21}, {18, 22}, {19, 23}, {20, 25}, {33, 26}, {34, 27}, {35, 28}, {24, 24}};
  for (const auto& [entry, slot] : kRest) build(entry, slot);
  InitMenuGadget(Slot(kCmdTimeMenu), kTimeMenuRows, 4, 18, -3);

  // Each box draws its rows on a surface of its own, cleared from a copy of
  // the background under it.
  int32_t rowWidth = 0, rowHeight = 0;
  GetGadgetImageSize(kRowImageSet, 0, &rowWidth, &rowHeight);
  for (int box = 0; box < 2; ++box) {
    const plat::Rect size{0, 0, kBoxRects[box].width(), kBoxRects[box].height()};
    FreeOffscreenSurface(surfaces_[box]);
    FreeOffscreenSurface(blanks_[box]);
    blanks_[box] = AllocOffscreenSurface(size);
    surfaces_[box] = AllocOffscreenSurface(size);
    Gadget* listBox = CreateListBoxGadget(surfaces_[box], kBoxRects[box]);
    listBox->index = box == 0 ? kCmdUpperBox : kCmdLowerBox;
    listBox->port = port;
    AddGadgetToList(listBox, gadgets, listBox->index);
    const int scrollSlot = box == 0 ? kCmdUpperScroll : kCmdLowerScroll;
    Gadget* bar = CreateScrollBarGadget(kLayout, nullptr, box == 0 ? 23 : 27, kScrollUpSet, kScrollThumbSet,
                                        kScrollDownSet);
    if (bar) bar->index = scrollSlot;
    AddGadgetToList(bar, gadgets, scrollSlot);
    // Counts whole rows only: with a 20-pixel row the upper box's 248 pixels give 12. A row height
    // of 0 gives no rows instead of a division by zero.
    visibleRows_[box] = rowHeight > 0 ? kBoxRects[box].height() / rowHeight : 0;
  }
  // The background as drawn, for putting parts of it back.
  FreeOffscreenSurface(background_);
  background_ = AllocOffscreenSurface(kScreenArea);
  LayOutSliders();
  int32_t x = 0, y = 0;
  GetScreenOrigin(&x, &y);
  SetCursorOffset(static_cast<int16_t>(-x), static_cast<int16_t>(-y));
  // Coming back from a battle, the front end's display mode and a new screen surface are set up
  // first, and the port is fetched again because it becomes the draw target below.
  if (GetPreviousMode() == kModeBattle) {
    RestoreFrontEndDisplayMode();
    CreateScreenSurface();
    port = GetScreenPort();
  }
  // LaunchGame destroys the lists when a game starts, so each opening reads them again, and
  // BindLists must follow before a list is used.
  CreateGameFileLists();
  GameSetupSelection& s = Selection();
  // Only the first visit picks the defaults, list types 1 and 4 with the upper box in focus; later
  // visits find the last choice unchanged.
  if (s.firstOpen) {
    s.upperType = 1;
    s.lowerType = 4;
    s.upperRow = s.lowerRow = s.upperTop = s.lowerTop = 0;
    s.focus = 0;
    s.firstOpen = 0;
  }
  BindLists();
  // Drops the path of the last visit. The Redraw below applies the current selection, and that
  // builds the paths again.
  Record().gamePath = kNoGamePath;
  SetCurrentScreen(this);
  RestartMusic();
  CreateChatIndicator(11, 580);
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = GetPicture(kPictureKind, kBackgroundPicture);
  if (g_background == nullptr) FatalErrorExit(GetResString(12));
  SetCursorOffset(static_cast<int16_t>(-x), static_cast<int16_t>(-y));
  SetDrawTarget(port);
  // List boxes draw on their own surfaces.
  for (int box = 0; box < 2; ++box)
    if (Gadget* listBox = Slot(box == 0 ? kCmdUpperBox : kCmdLowerBox)) listBox->listBox->port = surfaces_[box];
  SetChecked(Slot(kCmdUnused), false);
  EnableGadget(Slot(kCmdUnused), false);
  if (IsNetworkGame()) EnableGadget(Slot(kCmdBack), false);
  Redraw();
  PresentScreen();
}

void CommandScreen::Close() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  ClearCursorOffset();
  DestroyChatIndicator();
  for (int box = 0; box < 2; ++box) {
    FreeOffscreenSurface(surfaces_[box]);
    FreeOffscreenSurface(blanks_[box]);
    surfaces_[box] = blanks_[box] = nullptr;
  }
  FreeOffscreenSurface(background_);
  background_ = nullptr;
  DeleteGadgetList(gadgets);
  // Null gadgets mark the screen as closed: Redraw and Refresh return at once, and Mouse checks
  // for it after running a command.
  gadgets = nullptr;
}

// The selection only borrows these pointers. After CreateGameFileLists or a change of list type
// they must be looked up again before use, and they can be null, which the callers test.
void CommandScreen::BindLists() {
  GameSetupSelection& s = Selection();
  s.upperList = GameFileListOfType(s.upperType);
  s.lowerList = GameFileListOfType(s.lowerType);
}

// ---------------------------------------------------------------- drawing

void CommandScreen::RestoreBackground(const plat::Rect& rect) {
  // The copy covers the whole screen, so the same rectangle serves as source and destination.
  DrawPort* port = GetScreenPort();
  if (port != nullptr && background_ != nullptr) BlitSurfaceTracked(background_, port, rect, rect);
}

// Paints the whole screen from the background picture up, where Refresh repaints only what lies on
// top of it.
void CommandScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || gadgets == nullptr) return;
  {
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
    // These copies must be taken here, with the bare picture on the screen and no gadgets yet.
    // Taken after Refresh, they would hold old buttons and rows, and each later restore would
    // paint those back.
    if (background_ != nullptr) BlitSurfaceTracked(port, background_, kScreenArea, kScreenArea);
    for (int box = 0; box < 2; ++box)
      if (blanks_[box] != nullptr)
        BlitSurfaceTracked(port, blanks_[box], kBoxRects[box], blanks_[box]->portRect);
    Refresh();
    DrawBalanceGauge();
  }
  RedrawNetStatus();
}

// Fills a box from its list and keeps scroll bar and selection in step. The top row is a reference
// into the selection, so it goes to the bar before filling and is read back afterwards.
void CommandScreen::FillBox(int box) {
  GameSetupSelection& s = Selection();
  Gadget* listBox = Slot(box == 0 ? kCmdUpperBox : kCmdLowerBox);
  Gadget* bar = Slot(box == 0 ? kCmdUpperScroll : kCmdLowerScroll);
  GameFileList* list = box == 0 ? s.upperList : s.lowerList;
  int16_t& top = box == 0 ? s.upperTop : s.lowerTop;
  if (bar && bar->scroll) bar->scroll->position = top;
  ClearListBox(listBox);
  int count = 0;
  if (list && listBox) list->FillListBox(listBox, top, &count, visibleRows_[box], kRowImageSet);
  if (bar && bar->scroll) top = bar->scroll->position;
  if (listBox && bar)
    SetupScrollBar(bar, 0, std::max(count - visibleRows_[box], 0), top, box == 0 ? &OnScroll<0> : &OnScroll<1>, bar,
                   kSoundRelease, 1, visibleRows_[box]);
}

// Rows are drawn on the box's own surface, and this step brings them to the screen, so a
// half-filled box is not seen.
void CommandScreen::CopyBoxToScreen(int box) {
  DrawPort* port = GetScreenPort();
  if (port != nullptr && surfaces_[box] != nullptr)
    BlitSurfaceTracked(surfaces_[box], port, surfaces_[box]->portRect, kBoxRects[box]);
}

// The order is needed: ValidateListTypes may switch to another list, BindLists then fetches that
// list, and only after that can the boxes be filled and the selection applied.
void CommandScreen::Refresh() {
  if (gadgets == nullptr) return;
  ValidateListTypes();
  BindLists();
  GameSetupSelection& s = Selection();
  FillBox(0);
  FillBox(1);
  const int upperCount = s.upperList ? s.upperList->Count() : 0;
  const int lowerCount = s.lowerList ? s.lowerList->Count() : 0;
  // A list can have shrunk since the row was chosen. Row 5 of a list that now has 5 entries is
  // past the end, so the choice returns to row 0 and the scroll position with it.
  if (s.upperRow >= upperCount) s.upperRow = s.upperTop = 0;
  if (s.lowerRow >= lowerCount) s.lowerRow = s.lowerTop = 0;
  if (s.focus == 1) ApplyLowerSelection();
  else ApplyUpperSelection();
  RefreshPanels();
  for (int slot = kCmdSingleBattles; slot <= kCmdSavedGames; ++slot) SetGadgetChecked(Slot(slot), 0);
  // The list buttons occupy consecutive slots in type order, with types 1 to 3 for the upper box
  // and 4 and 5 for the lower. A lower type of 5 therefore checks the slot after kCmdUserBattles.
  SetGadgetChecked(Slot(kCmdSingleBattles + s.upperType - 1), 1);
  SetGadgetChecked(Slot(kCmdUserBattles + s.lowerType - 4), 1);
  {
    ScopedCurrentPort current(GetScreenPort());
    for (int slot = kCmdSingleBattles; slot <= kCmdSavedGames; ++slot) DrawGadget(Slot(slot));
  }
  DrawBalanceGauge();
}

void CommandScreen::DrawBalanceGauge() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  const int value = std::clamp(GetChosenEntryForceBalance(), 0, 20);
  int32_t width = 0, height = 0;
  GetGadgetImageSize(kGaugeSet, 0, &width, &height);
  DrawGadgetImage(port, kGaugeSet, kGaugeX, kGaugeY, 1, false);
  // The gauge has 20 equal parts, and half of the pixels left over by the division is added as a
  // margin. At a width of 227 and a value of 13 that is 13 * 11 + 3 = 146 pixels.
  const int shown = value * (width / 20) + (width % 20) / 2;
  // The filled part goes over the empty gauge drawn before it. It is skipped at 0, where the
  // margin alone would still show a sliver.
  if (value > 0) CopyGadgetImagePart(port, kGaugeSet, {0, 0, shown, height}, kGaugeX, kGaugeY);
}

void CommandScreen::DrawEmblem(int side) {
  if (DrawPort* port = GetScreenPort()) DrawGadgetImage(port, kEmblemSet, kEmblemX, kEmblemY, side == 1 ? 1 : 0, false);
}

// Must follow the drawing of the gadgets, because it paints over the place of the sudden-death
// warning box while the sudden-death box is unchecked.
void CommandScreen::DrawHiddenWarningCover() {
  Gadget* deathBox = Slot(kCmdEndSDeath);
  if (deathBox && !(deathBox->flags & kGadgetChecked))
    if (DrawPort* port = GetScreenPort()) DrawGadgetImage(port, kWarningCoverSet, kWarningCoverX, kWarningCoverY, 0, false);
}

// ---------------------------------------------------------------- list types

void CommandScreen::ValidateListTypes() {
  GameSetupSelection& s = Selection();
  int counts[6] = {};
  for (int type = 1; type <= 5; ++type) {
    const GameFileList* list = GameFileListOfType(type);
    counts[type] = list ? list->Count() : 0;
    EnableGadget(Slot(kCmdSingleBattles + type - 1), counts[type] > 0);
  }
  // User battles and saved games do not count here: with nothing in the three upper lists the
  // program ends. This also guarantees that the fallback to type 3 below finds entries.
  if (counts[1] + counts[2] + counts[3] == 0) FatalErrorExit(GetResString(kMsgNoGameFiles));
  if (s.upperType < 1 || s.upperType > 3 || counts[s.upperType] == 0) {
    s.upperType = counts[1] > 0 ? 1 : counts[2] > 0 ? 2 : 3;
    // Keeps the scroll position only if the new list still fills the box from there. With 12
    // visible rows and a top of 5, a list of 14 entries is shorter than 17 and starts at the top.
    if (counts[s.upperType] < visibleRows_[0] + s.upperTop) s.upperTop = 0;
  }
  if (s.lowerType < 4 || s.lowerType > 5 || counts[s.lowerType] == 0) {
    const int other = s.lowerType == 4 ? 5 : 4;
    if (counts[other] > 0) {
      s.lowerType = other;
      if (counts[other] < visibleRows_[1] + s.lowerTop) s.lowerTop = 0;
    }
    if (counts[4] + counts[5] == 0) s.lowerTop = 0;
  }
  // With both lower lists empty the focus moves up, so that Refresh applies an entry that exists.
  if (counts[4] + counts[5] == 0 && s.focus == 1) s.focus = 0;
}

// ---------------------------------------------------------------- selection

void CommandScreen::ApplyUpperSelection() {
  GameSetupSelection& s = Selection();
  if (s.focus != 0) return;
  GameSettingsRecord& r = Record();
  const GameFileList* list = GameFileListOfType(s.upperType);
  r.gameMode = list ? list->GetEntryKind(s.upperRow) : 0;
  r.savedGameChosen = 0;
  r.userBattleChosen = 0;
  const char* name = list ? list->GetEntryName(s.upperRow) : nullptr;
  r.fileName = name ? name : "";
  r.ReloadFromSettings();
  r.BuildFilePaths();
}

void CommandScreen::ApplyLowerSelection() {
  GameSetupSelection& s = Selection();
  if (s.focus != 1) return;
  // On this screen both buttons are disabled when both lower lists are empty, and the record then
  // keeps what it had.
  if (GetCurrentMode() == kModeGameSetUp && !IsGadgetEnabled(Slot(kCmdUserBattles)) &&
      !IsGadgetEnabled(Slot(kCmdSavedGames)))
    return;
  GameSettingsRecord& r = Record();
  const GameFileList* list = GameFileListOfType(s.lowerType);
  r.gameMode = list ? list->GetEntryKind(s.lowerRow) : 0;
  r.savedGameChosen = s.lowerType == 5 ? 1 : 0;
  r.userBattleChosen = s.lowerType == 4 ? 1 : 0;
  const char* name = list ? list->GetEntryName(s.lowerRow) : nullptr;
  r.fileName = name ? name : "";
  // A saved game brings its own options, so the record is not refilled from the player's settings
  // for it.
  if (!r.savedGameChosen) r.ReloadFromSettings();
  r.BuildFilePaths();
}

// Shows the options that belong to the selection. A saved game's are read from its file and
// locked; for anything else the player's own settings are shown and can be changed.
void CommandScreen::ShowSelectionOptions() {
  GameSetupSelection& s = Selection();
  GameSettingsRecord& r = Record();
  EnableGadget(Slot(kCmdCopy), s.focus == 1);
  EnableGadget(Slot(kCmdDelete), s.focus == 1);
  savedShown_ = s.focus == 1 && s.lowerType == 5;
  if (savedShown_) {
    GameSettingsBlock block;
    ReadSavedSettingsBlock(r.gamePath, block);
    for (const OptionBox& box : kOptionBoxes) SetChecked(Slot(box.slot), OptionByte(block, box) != 0);
    const int side = block.playerSide == 1 ? 1 : 0;
    SetGadgetChecked(Slot(kCmdSide), side == 0 ? 1 : 0);
    DrawEmblem(side);
    SetMenuSelection(Slot(kCmdTimeMenu), TimeMenuRow(block.timerValue));
    // Kept apart from the record so that looking at a saved game does not replace the player's
    // strengths. The clamp matters because LayOutSliders uses 4 minus this value as an index into
    // five knob positions.
    savedStrength_[0] = std::clamp(block.strength[0], 0, 4);
    savedStrength_[1] = std::clamp(block.strength[1], 0, 4);
    r.SetPlayerSide(side, false);
    for (int slot = kCmdSeeEnemyP; slot <= kCmdSide; ++slot) EnableGadget(Slot(slot), false);
    ShowGadget(Slot(kCmdEndSDWarn));
  } else {
    r.ReloadFromSettings();
    SyncOptionControls();
    for (int slot = kCmdSeeEnemyP; slot <= kCmdObeyO; ++slot) {
      EnableGadget(Slot(slot), true);
      ShowGadget(Slot(slot));
    }
    EnableGadget(Slot(kCmdEndTimer), true);
    EnableGadget(Slot(kCmdEndSDeath), true);
    EnableGadget(Slot(kCmdSide), true);
    EnableGadget(Slot(kCmdTimeMenu), r.end[kEndTimer] != 0);
    // Reads the checked bit that SyncOptionControls has just set from the record, so it has to
    // come after that call.
    const bool death = (Slot(kCmdEndSDeath) && (Slot(kCmdEndSDeath)->flags & kGadgetChecked));
    EnableGadget(Slot(kCmdEndSDWarn), death);
    if (death) ShowGadget(Slot(kCmdEndSDWarn));
    else HideGadget(Slot(kCmdEndSDWarn));
  }
  // The label is wiped each time and drawn again only for list type 1 of the upper box; otherwise
  // it would stay when the selection moves on.
  RestoreBackground(kLabelArea);
  if (s.focus == 0 && s.upperType == 1)
    if (DrawPort* port = GetScreenPort()) DrawGadgetImage(port, kLabelSet, kLabelArea.left, kLabelArea.top, 0, false);
}

// Sets the controls from the record, except for the side, which comes from the settings, and draws
// them. The warning box is shown and enabled only while sudden death is on, the time menu only
// enabled while the end timer is.
void CommandScreen::SyncOptionControls() {
  GameSettingsRecord& r = Record();
  for (const OptionBox& box : kOptionBoxes) SetChecked(Slot(box.slot), OptionByte(r, box) != 0);
  const bool death = r.end[kEndSuddenDeath] != 0;
  EnableGadget(Slot(kCmdEndSDWarn), death);
  if (death) ShowGadget(Slot(kCmdEndSDWarn));
  else HideGadget(Slot(kCmdEndSDWarn));
  SetMenuSelection(Slot(kCmdTimeMenu), TimeMenuRow(r.timerValue));
  EnableGadget(Slot(kCmdTimeMenu), r.end[kEndTimer] != 0);
  // Checked stands for side 0, from the settings as from a saved game.
  SetGadgetChecked(Slot(kCmdSide), GetSetting(kSetPlayerSide) != 1 ? 1 : 0);
  DrawEmblem(GetSetting(kSetPlayerSide) == 1 ? 1 : 0);
  RestoreBackground(kWarningArea);
  {
    ScopedCurrentPort current(GetScreenPort());
    DrawGadgetList(gadgets);
  }
  DrawHiddenWarningCover();
}

// Wipes the box surfaces, brings the option controls up to date, draws the gadgets and then copies
// the boxes to the screen. It does not refill the lists, so a click on a row can use it without
// the full Refresh.
void CommandScreen::RefreshPanels() {
  for (int box = 0; box < 2; ++box)
    if (surfaces_[box] && blanks_[box])
      BlitSurfaceTracked(blanks_[box], surfaces_[box], blanks_[box]->portRect, surfaces_[box]->portRect);
  ShowSelectionOptions();
  RestoreBackground(kWarningArea);
  {
    ScopedCurrentPort current(GetScreenPort());
    DrawGadgetList(gadgets);
  }
  DrawHiddenWarningCover();
  // Comes after ShowSelectionOptions, which decides whether the knobs follow the saved game's
  // strengths or the record's.
  LayOutSliders();
  DrawSliders();
  CopyBoxToScreen(0);
  CopyBoxToScreen(1);
}

// ---------------------------------------------------------------- sliders

void CommandScreen::LayOutSliders() {
  const GameSettingsRecord& r = Record();
  const int a = std::clamp(savedShown_ ? savedStrength_[0] : r.strength[0], 0, 4);
  const int b = std::clamp(savedShown_ ? savedStrength_[1] : r.strength[1], 0, 4);
  plat::Rect knob;
  GetGadgetImageRect(kKnobSet, &knob);
  knobs_[0] = knob.Offset(kLeftKnobX[4 - a], kLeftTrack.top);
  knobs_[1] = knob.Offset(kRightKnobX[4 - b], kRightTrack.top);
}

void CommandScreen::DrawSliders() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  DrawGadgetImage(port, kLeftTrackSet, kLeftTrack.left, kLeftTrack.top, 0, false);
  DrawGadgetImage(port, kRightTrackSet, kRightTrack.left, kRightTrack.top, 0, false);
  for (const plat::Rect& knob : knobs_) DrawGadgetImage(port, kKnobSet, knob.left, knob.top, 0, false);
}

// Holds control until the mouse button is released, moving the knob towards the cursor by 2 pixels
// a pass and then snapping it to a valid position. It does nothing while a saved game is shown,
// whose strengths are fixed.
void CommandScreen::DragSlider(int track) {
  if (savedShown_ || track < 0 || track > 1) return;
  const plat::Rect& bounds = track == 0 ? kLeftTrack : kRightTrack;
  plat::Rect& knob = knobs_[track];
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  while (IsMouseButtonDown()) {
    int step = 0;
    if (x < knob.left + 5 && knob.left > bounds.left) step = -2;
    else if (x >= knob.left + 5 && knob.right < bounds.right) step = 2;
    // The knob is held 5 pixels in from its left edge, and a distance of 1 is left alone because a
    // step of 2 would make it jump to and fro. With the knob at 100 and the cursor at 109 the
    // distances are 4, 2 and 0, so it stops at 104.
    if (std::abs(x - knob.left - 5) > 1) knob = knob.Offset(step, 0);
    for (int k = 0; k < 2; ++k) {
      const plat::Rect& b = k == 0 ? kLeftTrack : kRightTrack;
      plat::Rect& r = knobs_[k];
      // A step of 2 can carry a knob one pixel past the end of its track, so both are pushed back
      // inside before drawing.
      if (r.left < b.left) r = r.Offset(b.left - r.left, 0);
      if (r.right > b.right) r = r.Offset(b.right - r.right, 0);
    }
    DrawSliders();
    PresentScreen();
    // This loop does not return to the caller while the button is down, so window messages have to
    // be handled here.
    PumpMessagesInBattle();
    GetCursorPosition(&x, &y);
  }
  SnapSliders();
}

// Moves each knob to its nearest position and stores the strength it stands for: index 1 gives
// strength 3. Record and settings are both written, since the record is reloaded from the settings
// later.
void CommandScreen::SnapSliders() {
  const int left = NearestKnobPosition(kLeftKnobX, knobs_[0].left);
  const int right = NearestKnobPosition(kRightKnobX, knobs_[1].left);
  knobs_[0] = knobs_[0].Offset(kLeftKnobX[left] - knobs_[0].left, 0);
  knobs_[1] = knobs_[1].Offset(kRightKnobX[right] - knobs_[1].left, 0);
  GameSettingsRecord& r = Record();
  r.strength[0] = 4 - left;
  r.strength[1] = 4 - right;
  ChangeSettingsTogether([&] {
    SetSetting(kSetStrengthO, r.strength[0]);
    SetSetting(kSetStrengthP, r.strength[1]);
  });
  DrawSliders();
  PresentScreen();
}

// ---------------------------------------------------------------- commands

void CommandScreen::ToggleOption(int index) {
  GameSettingsRecord& r = Record();
  for (const OptionBox& box : kOptionBoxes) {
    if (box.slot != index) continue;
    // The warning depends on sudden death, so it cannot be toggled while that box is unchecked.
    if (index == kCmdEndSDWarn && !(Slot(kCmdEndSDeath)->flags & kGadgetChecked)) break;
    uint8_t& value = OptionByte(r, box);
    value = value ? 0 : 1;
    SetSetting(box.setting, value);
  }
  Refresh();
}

// Takes a slot number, whether it came from a button, a key or a click in a list. Cases that
// change mode return without refreshing, since another screen takes over.
void CommandScreen::Command(int index, int) {
  GameSetupSelection& s = Selection();
  GameSettingsRecord& r = Record();
  switch (index) {
    case kCmdBack:
      if (IsNetworkGame()) {
        // Puts back the selection the host published before returning to network set-up, so that a
        // choice made here but not started is dropped.
        RestoreSelection();
        GoToMode(kModeNetSetUp);
      } else {
        ClearInterfaceState();
        StopMusicTrack(0);
        GoToMode(kModeMainMenu);
      }
      return;
    case kCmdStart: StartGame(); return;
    case kCmdUpperBox:
      s.focus = 0;
      ApplyUpperSelection();
      RefreshPanels();
      DrawBalanceGauge();
      return;
    case kCmdLowerBox:
      // With both lower lists empty, a click in the box must not take the focus away from the
      // upper list.
      if (!IsGadgetEnabled(Slot(kCmdUserBattles)) && !IsGadgetEnabled(Slot(kCmdSavedGames))) return;
      s.focus = 1;
      ApplyLowerSelection();
      RefreshPanels();
      DrawBalanceGauge();
      return;
    case kCmdCopy:
      if (s.lowerList && s.lowerList->CopyEntryAs(s.lowerRow)) {
        // The copy is a new file, so the folders are read again, and the pointers are bound to the
        // new lists before drawing.
        CreateGameFileLists();
        BindLists();
        Redraw();
      }
      return;
    case kCmdDelete:
      if (s.lowerRow != -1) DeleteEntry();
      return;
    case kCmdSingleBattles:
    case kCmdOperations:
    case kCmdCampaigns: {
      const int type = index - kCmdSingleBattles + 1;
      // Choosing another list, or coming from the other box, starts at the top; pressing the
      // button of the list already in focus keeps the scroll position.
      if (!(s.upperType == type && s.focus == 0)) s.upperTop = 0;
      s.upperType = type;
      s.focus = 0;
      Refresh();
      return;
    }
    case kCmdUserBattles:
    case kCmdSavedGames: {
      const int type = index - kCmdUserBattles + 4;
      if (!(s.lowerType == type && s.focus == 1)) s.lowerTop = 0;
      s.lowerType = type;
      s.focus = 1;
      Refresh();
      return;
    }
    case kCmdTimeMenu: {
      const int row = GetMenuSelection(Slot(kCmdTimeMenu));
      // The menu gives a row, but the setting holds the time limit of that row. TimeMenuRow turns
      // the limit back into a row for display.
      const int32_t value = row >= 0 && row <= 3 ? kTimeLimits[row] : row;
      SetSetting(kSetTimerVal, value);
      r.timerValue = value;
      Refresh();
      return;
    }
    case kCmdSide: {
      const int side = r.playerSide == 1 ? 0 : 1;
      SetSetting(kSetPlayerSide, side);
      r.SetPlayerSide(side, true);
      SetGadgetChecked(Slot(kCmdSide), side == 0 ? 1 : 0);
      DrawEmblem(side);
      SyncOptionControls();
      Refresh();
      return;
    }
    case kCmdQuit: ConfirmQuitFromScreen(); return;
    case kCmdMap: GoToMode(kModeMap); return;
    default:
      if ((index >= kCmdSeeEnemyP && index <= kCmdEndSDWarn) || index == kCmdUnused) {
        ToggleOption(index);
        r.SetPlayerSide(-1, true);
        return;
      }
      Refresh();
      return;
  }
}

// Settles mode, name and paths in the record, then launches the game or, for a host, goes to
// network set-up. A saved game or a game of mode 1 runs under its entry's own name; other games
// first ask for the name to save under.
void CommandScreen::StartGame() {
  GameSetupSelection& s = Selection();
  GameSettingsRecord& r = Record();
  r.spareFlags = {0, 0};
  const int type = GetFocusedType(), row = GetFocusedRow();
  GameFileList* focused = GameFileListOfType(type);
  if (!r.savedGameChosen) {
    if (s.focus == 0) {
      GameFileList* upper = GameFileListOfType(s.upperType);
      // Entries of list type 2 get mode 2 without asking the list; the other upper lists supply
      // the mode for each entry.
      r.gameMode = s.upperType == 2 ? 2 : (upper ? upper->GetEntryKind(s.upperRow) : 0);
    }
  } else {
    r.gameMode = focused ? focused->GetEntryMode(row) : 0;
  }
  r.userBattleChosen = s.focus == 1 && s.lowerType == 4 ? 1 : 0;
  if (r.gameMode == 1 || r.savedGameChosen) {
    const char* name = focused ? focused->GetEntryName(row) : nullptr;
    r.fileName = name ? name : "";
  } else {
    std::string initial;
    const GameFileList* named = nullptr;
    int namedRow = 0;
    if (s.focus == 0 && (s.upperType == 2 || s.upperType == 3)) named = GameFileListOfType(s.upperType), namedRow = s.upperRow;
    else if (r.userBattleChosen) named = UserBattlesList(), namedRow = s.lowerRow;
    if (named && named->GetEntryName(namedRow)) initial = named->GetEntryName(namedRow);
    std::string name, second;
    for (;;) {
      // Cancelling the question leaves the player on this screen with nothing started.
      if (!AskSaveNameBool(&name, &second, initial, false)) return;
      bool exists = false;
      if (const GameFileList* saves = SavedGamesList())
        for (int k = 0; k < saves->Count() && !exists; ++k)
          exists = saves->GetEntryName(k) && SameNameIgnoringCase(name, saves->GetEntryName(k));
      // A name already in use needs consent. If it is refused, the question comes again with the
      // name just typed as its starting text.
      if (!exists || ConfirmOverwrite(1)) break;
      initial = name;
    }
    r.fileName = name;
    r.BuildFilePaths();
  }
  r.end[kEndBattleMorale] = r.gameMode == 1 ? 0 : 1;
  // Needed even though the naming branch has built the paths already, because the branch that
  // takes the entry's own name has not.
  r.BuildFilePaths();
  if (net_IsHost()) {
    net_PublishSessionInfo();
    StopMusicTrack(0);
    GoToMode(kModeNetSetUp);
    // The host does not launch from here; this copy is what RestoreSelection later returns to.
    g_published = s;
    return;
  }
  LaunchGame();
}

// Builds the operation from a save or a definition and moves to its first screen. On failure it
// puts the lists and the screen back in order and returns false, with the player still here.
bool CommandScreen::LaunchGame() {
  GameSettingsRecord& r = Record();
  Operation* operation = CreateOperation();
  OperationTurnManager* manager = GetOperationTurnManager();
  bool built = false;
  bool reported = true;  // the loaders and writers report their own failures
  if (r.savedGameChosen) {
    built = LoadOperation(operation, r.gamePath, 1) == 1;
    // The options stored in the save replace those in the record, so the game goes on under its
    // own rules.
    if (built) r.ReadTransferBlock(operation->settings);
    // The file code names only a file it cannot open; one that opened but
    // does not read as a saved game of this version is named here.
    else if (plat::Exists(r.gamePath)) ShowWarning(FormatResPath(kMsgSavedGameUnopened, r.gamePath));
  } else {
    GameSettingsBlock block;
    r.WriteTransferBlock(block);
    if (r.gameMode == 1) {
      built = NewOperationFromDefinition(operation, r.gamePath, 1, block) == 1;
    } else if (NewOperationFromDefinition(operation, r.definitionPath, r.gameMode, block) == 1) {
      // An area whose battle data cannot be read abandons the operation.
      built = manager != nullptr && manager->Reset(operation);
      // A failed reset is the one case without a message of its own, so it alone leads to the
      // general warning below.
      reported = built;
      // Writes the new game to its save path at once, so a game that cannot be saved is not
      // started.
      if (built) built = SaveOperation(operation, r.gamePath) == 1, reported = true;
    }
  }
  if (!built) {
    if (!reported) ShowWarning(GetResString(kMsgGameNotStarted));
    // Nothing half built is kept, and the folders are read again.
    CreateOperation();
    CreateGameFileLists();
    BindLists();
    Redraw();
    PresentScreen();
    return false;
  }
  StopMusicTrack(0);
  // From here the list pointers in the selection are stale; Open rebuilds and rebinds them on the
  // next visit.
  DestroyGameFileLists();
  if (r.gameMode == 1) {
    GoToMode(kModeBattleGroups);
  } else {
    // The first turn is begun before the strategic screen opens. Mode 1 has no turn to begin and
    // goes straight to its battle groups.
    if (manager != nullptr) manager->BeginTurn();
    GoToMode(kModeStrategic);
  }
  return true;
}

// Asks first, then deletes the file of the focused entry while the status bar shows a message, and
// redraws the whole screen at the end.
void CommandScreen::DeleteEntry() {
  if (!AskYesNo(GetResString(kMsgDeleteQuestion))) {
    InvalidateScreen();
    return;
  }
  GameSetupSelection& s = Selection();
  PresentScreen();
  StatusBar* bar = GetStatusBar();
  if (bar != nullptr) {
    bar->SetVisible(true);
    bar->ShowText(GetResString(kMsgDeleting), GetScreenPort(), nullptr);
  }
  if (s.focus == 1) {
    Gadget* scroll = Slot(kCmdLowerScroll);
    // Scrolls up by one row because the list is about to lose an entry. Bar and selection are
    // lowered together, as FillBox would otherwise put the old position back.
    if (scroll && scroll->scroll && scroll->scroll->position > 0) --scroll->scroll->position;
    if (s.lowerTop > 0) --s.lowerTop;
    if (s.lowerList) s.lowerList->DeleteEntryFile(s.lowerRow);
  } else if (s.upperList) {
    s.upperList->DeleteEntryFile(s.upperRow);
  }
  if (bar != nullptr) bar->SetVisible(false);
  PresentScreen();
  Redraw();
}

// Returns to the selection published by the host and sends the settings again if the peer is on
// the network set-up screen. The lists are new, so the copied pointers are replaced before either
// Apply method runs.
void CommandScreen::RestoreSelection() {
  CreateGameFileLists();
  GameSetupSelection& s = Selection();
  s = g_published;
  s.upperList = GameFileListOfType(s.upperType);
  s.lowerList = GameFileListOfType(s.lowerType);
  if (g_instance) {
    if (s.focus == 1) g_instance->ApplyLowerSelection();
    else g_instance->ApplyUpperSelection();
  }
  if (net_GetLinkState() == 3 && net_GetPeerMode() == kModeNetSetUp) {
    NetScreen_ClearReadyFlags();
    net_BroadcastSessionSettings();
  }
}

int CommandScreen::GetFocusedType() {
  const GameSetupSelection& s = Selection();
  return s.focus == 1 ? s.lowerType : s.upperType;
}
int CommandScreen::GetFocusedRow() {
  const GameSetupSelection& s = Selection();
  return s.focus == 1 ? s.lowerRow : s.upperRow;
}

// ---------------------------------------------------------------- input

void CommandScreen::Mouse(ScreenInputEvent* event) {
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  // Event positions are in window coordinates; gadgets and slider tracks are placed relative to
  // the screen's origin.
  const int x = event->x - ox, y = event->y - oy;
  const int button = (event->flags & ScreenInputEvent::kRightButton) ? 2 : 1;
  // Clears any click left over from before, so that the test below sees only what this event
  // caused.
  ResetListClick();
  ScopedCurrentPort current(GetScreenPort());
  const int result = DispatchGadgetMouse(gadgets, x, y, button);
  if (result >= 0) Command(result, button);
  if (HasListClick() && gadgets != nullptr) {
    const int value = GetListClick();
    ResetListClick();
    // A value of 1 asks for the start command, which runs only if its button is enabled; other
    // values are slots for Command.
    if (value == 1) {
      if (IsGadgetEnabled(Slot(kCmdStart))) Command(kCmdStart, 0);
    } else {
      Command(value, 0);
    }
  }
  // A command may have closed this screen or brought up another, so the slider tracks are looked
  // at only if it is still the current one.
  if (gadgets == nullptr || GetCurrentScreen() != this) return;
  if (kLeftTrack.Contains(x, y)) DragSlider(0);
  else if (kRightTrack.Contains(x, y)) DragSlider(1);
  PresentScreen();
}

void CommandScreen::Key(ScreenInputEvent* event) {
  if (event->kind == ScreenInputEvent::kCharacter) {
    const int index = DispatchGadgetKey(gadgets, static_cast<int>(event->code));
    // Other characters may be handled by a gadget but run no command; only Enter does.
    if (index >= 0 && event->code == kEnterKey) Command(index, 0);
  } else if (event->kind == ScreenInputEvent::kKeyDown && event->code == kDeleteKey) {
    if (IsGadgetEnabled(Slot(kCmdDelete))) Command(kCmdDelete, 0);
  }
}

void CommandScreen::Tick() {
  // Returns right after closing, because the steps below would work on gadgets that are gone.
  if (IsStopRequested()) {
    Close();
    return;
  }
  UpdateHoverHelp(gadgets);
  TickChatIndicator();
  PresentScreen();
}

// The window became active again: files may have come or gone meanwhile.
void CommandScreenOnActivate() {
  // The window can become active in another mode, where rebuilding the lists and painting this
  // screen would be out of place.
  if (GetCurrentMode() != kModeGameSetUp || g_instance == nullptr) return;
  CreateGameFileLists();
  GameSetupSelection& s = Selection();
  s.upperList = GameFileListOfType(s.upperType);
  s.lowerList = GameFileListOfType(s.lowerType);
  g_instance->Redraw();
}

}  // namespace hf4
