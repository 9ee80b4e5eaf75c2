/*
 * Runs the boot camp menu and starts its lessons. Open loads the picture and buttons, puts the
 * display back after a battle, then stores the record's difficulty and aids in saved_ before
 * overwriting them. Command either starts a lesson or leaves for the main menu. StartLesson builds
 * a new operation and goes on to battle loading without calling RestoreSettings, so the lesson
 * runs under the boot camp's values; only the way to the main menu calls it. The picture, the
 * instance and the lesson number live at file scope, outside the screen object.
 */
#include "wargame/campaign/boot_camp_screen.h"

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 2;

constexpr ScreenLayoutEntry kLayoutRows[kBcSlotCount] = {
    {0, 2, kGadgetShapedPressHover, 133, 87, 180, 36},  {1, 4, kGadgetShapedPressHover, 31, 191, 180, 36},
    {2, 3, kGadgetShapedPressHover, 10, 298, 180, 36},  {3, 1, kGadgetShapedPressHover, 49, 406, 180, 36},
    {4, 0, kGadgetShapedPressHover, 178, 506, 180, 36}, {kBcLeave, 5, kGadgetShapedPressHover, 702, 546, 89, 30},
    {kBcLeave2, 6, kGadgetShapedPressHover, 598, 546, 104, 30},
};
const ScreenLayoutTable kLayout{kBcSlotCount, kLayoutRows, {0, 0}};

constexpr const char* kLessonDefinitions[kBootCampLessons] = {"boot0.op", "boot1.op", "boot2.op", "boot3.op",
                                                              "boot4.op"};
constexpr const char* kLessonScripts[kBootCampLessons] = {"boot0.txt", "boot1.txt", "boot2.txt", "boot3.txt",
                                                          "boot4.txt"};
// The aid options the boot camp switches off; fear keeps the player's value.
constexpr AidOption kSavedAids[4] = {kAidSeeEnemy, kAidFullInfo, kAidObey, kAidInitiative};

BootCampScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// Kept outside the screen object, so the script path can still be asked for once the lesson's
// battle has replaced the screen.
int g_lesson = 0;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

std::string BootCampFolderPath() {
  const FolderId* folder = GetProgramFolder(ProgramFolder::BootCamp);
  return folder ? GetFolderPath(folder->index) : std::string();
}

}  // namespace

const ScreenLayoutTable& BootCampScreenLayout() { return kLayout; }
BootCampScreen* GetBootCampScreen() { return g_instance; }
int GetBootCampLesson() { return g_lesson; }

// StartLesson stores only 0..4, and any other value falls back to lesson 0 so the table is never
// read out of bounds. A null path is ignored.
void BootCampScreen_GetLessonTextPath(std::string* path) {
  if (path == nullptr) return;
  const int lesson = g_lesson >= 0 && g_lesson < kBootCampLessons ? g_lesson : 0;
  *path = BootCampFolderPath() + kLessonScripts[lesson];
}

BootCampScreen::BootCampScreen() : HFScreen(1) { g_instance = this; }

BootCampScreen::~BootCampScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  // Only the registered instance clears the pointer; if a newer screen has already registered
  // itself, destroying the older one must not unregister it.
  if (g_instance == this) g_instance = nullptr;
}

void BootCampScreen::Open() {
  SetCurrentScreen(this);
  // A picture left from an earlier visit is released first, or its handle would be lost when the
  // new one is stored.
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  GadgetBuilder builder = RebuildGadgets(kBcSlotCount, &OnButton);
  SetCursorOffsetToScreenPort();
  AddLayoutGadgets(builder, kLayout);
  // Straight from a lesson's battle the display is still in the battle's mode.
  if (GetPreviousMode() == kModeBattle) {
    RestoreFrontEndDisplayMode();
    CreateScreenSurface();
    // The port is fetched after CreateScreenSurface, so drawing goes to the surface just made and
    // not to the one used before the mode change.
    qd_SetGWorld(GetScreenPort());
  }
  SetDrawTarget(GetScreenPort());

  GameSettingsRecord& record = *GetGameSettingsRecord();
  record.end[kEndDeath] = 1;
  record.end[kEndTimer] = 0;
  record.end[kEndSuddenDeath] = 0;
  record.end[kEndSuddenDeathWarn] = 0;
  // Taken at every visit, the return from a lesson included: what a
  // lesson's visit keeps aside are the boot camp's own values.
  saved_.difficulty = record.difficulty;
  for (int k = 0; k < 4; ++k)
    for (int index = 0; index < 2; ++index) {
      // Each aid takes two neighbouring bytes, one per index: the fourth aid (k = 3) at index 1
      // lands in 3 * 2 + 1 = 7, the last of the eight. The value must be copied before the next
      // line zeroes it.
      saved_.aid[size_t(k * 2 + index)] = record.Aid(kSavedAids[k], index);
      record.Aid(kSavedAids[k], index) = 0;
    }
  record.SetDifficulty(1);

  LoadHelpText(kHelpBootCamp);
  Redraw();
  PresentScreen();
}

void BootCampScreen::Close() { CloseScreenWithBackground(this, g_background); }

void BootCampScreen::Redraw() { DrawPictureAndGadgets(this, g_background); }

void BootCampScreen::Command(int index, int) {
  if (index >= 0 && index < kBootCampLessons) {
    StartLesson(index);
  } else if (index == kBcLeave || index == kBcLeave2) {
    RestoreSettings();
    GoToMode(kModeMainMenu);
  }
}

// The operation is created first because the builder needs a freshly made one, and the record is
// filled in before the transfer block is written from it. A lesson outside 0..4 returns false
// before anything is touched.
bool BootCampScreen::StartLesson(int lesson) {
  if (lesson < 0 || lesson >= kBootCampLessons) return false;
  ClearCursorOffset();
  g_lesson = lesson;
  Operation* operation = CreateOperation();
  const std::string path = BootCampFolderPath() + kLessonDefinitions[lesson];
  GameSettingsRecord& record = *GetGameSettingsRecord();
  record.gameMode = 4;
  record.SetPlayerSide(0, false);
  record.networkGame = 0;
  GameSettingsBlock block;
  record.WriteTransferBlock(block);
  if (NewOperationFromDefinition(operation, path, 4, block) != 1) {
    // The definition's reader has told the player why; nothing half built
    // goes into battle, and the lessons stay on offer.
    CreateOperation();
    // Undoes the ClearCursorOffset made above, since the menu stays on screen after a failed
    // build.
    SetCursorOffsetToScreenPort();
    Redraw();
    PresentScreen();
    return false;
  }
  GoToMode(kModeBattleLoading);
  return true;
}

// Aids and difficulty come from saved_, while the end options and the player's side are read from
// the stored settings, which is why Open keeps no copy of those. Any nonzero end setting becomes
// 1.
void BootCampScreen::RestoreSettings() {
  GameSettingsRecord& record = *GetGameSettingsRecord();
  for (int k = 0; k < 4; ++k)
    for (int index = 0; index < 2; ++index) record.Aid(kSavedAids[k], index) = saved_.aid[size_t(k * 2 + index)];
  record.SetDifficulty(saved_.difficulty);
  record.end[kEndDeath] = GetSetting(kSetEndDeath) != 0 ? 1 : 0;
  record.end[kEndTimer] = GetSetting(kSetEndTimer) != 0 ? 1 : 0;
  record.end[kEndSuddenDeath] = GetSetting(kSetEndSDeath) != 0 ? 1 : 0;
  record.end[kEndSuddenDeathWarn] = GetSetting(kSetEndSDWarn) != 0 ? 1 : 0;
  record.SetPlayerSide(GetSetting(kSetPlayerSide), false);
}

void BootCampScreen::Key(ScreenInputEvent*) {}

void BootCampScreen::Mouse(ScreenInputEvent* event) { MouseToScreenCommand(this, event); }

void BootCampScreen::Tick() {
  if (!IsLocalReady() && !IsChatOverlayOpen()) UpdateHoverHelp(gadgets);
  PresentScreen();
}

}  // namespace hf4
