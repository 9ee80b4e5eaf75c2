// The game set-up screen (mode 8): the player chooses a single battle,
// operation or campaign (upper list) or an own battle or saved game (lower
// list), sets the side, the strengths, the aid and end options and the time
// limit, and Start turns the choice into an operation and enters the game.
// The choice (GameSetupSelection) is kept for the run.
#pragma once

#include <cstdint>

#include "wargame/campaign/game_file_lists.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

// Control slots (also the control index given to Command).
enum CommandSlot : int {
  kCmdBack = 0, kCmdStart = 1, kCmdUpperBox = 2, kCmdLowerBox = 3, kCmdCopy = 4, kCmdDelete = 5,
  kCmdSingleBattles = 6, kCmdOperations = 7, kCmdCampaigns = 8, kCmdUserBattles = 9, kCmdSavedGames = 10,
  kCmdUpperScroll = 11, kCmdLowerScroll = 12, kCmdSeeEnemyP = 13, kCmdObeyO = 20, kCmdEndTimer = 21,
  kCmdEndSDeath = 22, kCmdEndSDWarn = 23, kCmdTimeMenu = 24, kCmdSide = 25, kCmdQuit = 26, kCmdUnused = 27,
  kCmdMap = 28, kCmdSlotCount = 29,
};

// The time limits of the menu's four rows.
inline constexpr int32_t kTimeLimits[4] = {9000, 18000, 27000, 36000};
// The menu row of a time value: 0-3 are rows themselves, others the first
// limit they do not exceed (the last row above all).
int TimeMenuRow(int32_t value);
// The nearest of five knob positions to x (the first of equally near ones).
int NearestKnobPosition(const int32_t (&positions)[5], int x);
inline constexpr int32_t kLeftKnobX[5] = {503, 528, 553, 579, 604};
inline constexpr int32_t kRightKnobX[5] = {657, 683, 708, 734, 758};
inline constexpr plat::Rect kLeftTrack{503, 260, 615, 286};
inline constexpr plat::Rect kRightTrack{656, 260, 768, 286};

// Marks the game path while no file is chosen.
inline constexpr const char* kNoGamePath = "poiuyhukijujkl";
inline constexpr int kMsgNoGameFiles = 2064;
inline constexpr int kMsgDeleting = 19452;
inline constexpr int kMsgDeleteQuestion = 19453;
inline constexpr int kMsgGameNotStarted = 19454;

class CommandScreen final : public HFScreen {
 public:
  CommandScreen();
  ~CommandScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;

  void Refresh();
  // Chooses shown list types that have entries (fatal text 2064 without any
  // upper entry); the type buttons of empty lists are disabled.
  void ValidateListTypes();
  void ApplyUpperSelection();
  void ApplyLowerSelection();
  void ShowSelectionOptions();
  void SyncOptionControls();
  void RefreshPanels();
  void LayOutSliders();
  // Follows the held button with the knob of a track (0 left, 1 right).
  void DragSlider(int track);
  void SnapSliders();
  void DrawBalanceGauge();
  void ToggleOption(int index);
  void StartGame();
  // False when the game could not be built or loaded (reported; the screen
  // stays with its lists rebuilt).
  bool LaunchGame();
  void DeleteEntry();
  static void RestoreSelection();
  static int GetFocusedType();
  static int GetFocusedRow();

  // The knob rectangles (left track first) and the shown strengths.
  const plat::Rect& Knob(int track) const { return knobs_[track]; }

 private:
  void BindLists();
  void FillBox(int box);
  void CopyBoxToScreen(int box);
  void DrawSliders();
  void DrawEmblem(int side);
  void RestoreBackground(const plat::Rect& rect);
  void DrawHiddenWarningCover();

  plat::Rect knobs_[2];
  int visibleRows_[2] = {0, 0};
  DrawPort* surfaces_[2] = {nullptr, nullptr};
  DrawPort* blanks_[2] = {nullptr, nullptr};
  DrawPort* background_ = nullptr;
  bool savedShown_ = false;
  int32_t savedStrength_[2] = {2, 2};
};

CommandScreen* GetCommandScreen();
// The choice a network host published, restored by RestoreSelection.
GameSetupSelection& PublishedSelection();

}  // namespace hf4
