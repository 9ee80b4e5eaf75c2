/*
 * Runs the main menu, whose buttons lead to the other modes, the options sheet or the quit
 * question. Open loads the background, builds the buttons from the layout table and draws; a
 * released button then reaches Command through OnButton and the shared g_instance. The background
 * handle is also shared by the file, so Open, Close and the destructor all work on the same
 * picture.
 */
#include "wargame/campaign/main_screen.h"

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/options_sheet.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 10;

// Each row names its own button, so row order need not follow the ids. A missing row would still
// compile, leaving a zero-filled entry.
constexpr ScreenLayoutEntry kLayoutRows[kMainButtonCount] = {
    {kMainBootCamp, 328, kGadgetShapedPressHover, 28, 236, 263, 39},
    {kMainQuit, 331, kGadgetShapedPressHover, 600, 546, 103, 30},
    {kMainScenarioEditor, 330, kGadgetShapedPressHover, 27, 279, 263, 39},
    {kMainMultiplayer, 332, kGadgetShapedPressHover, 28, 323, 263, 39},
    {kMainOptions, 333, kGadgetShapedPressHover, 494, 546, 103, 30},
    {kMainGameSetUp, 334, kGadgetShapedPressHover, 28, 192, 263, 39},
};
const ScreenLayoutTable kLayout{kMainButtonCount, kLayoutRows, {0, 0}};

MainScreen* g_instance = nullptr;
PicHandle g_background = nullptr;

// A press that began on a button ended: over it, the button's command runs.
void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

}  // namespace

const ScreenLayoutTable& MainScreenLayout() { return kLayout; }
MainScreen* GetMainScreen() { return g_instance; }

MainScreen::MainScreen() : HFScreen(1) { g_instance = this; }

// Releases a picture still held, and clears the instance pointer only if a newer screen has not
// taken it over.
MainScreen::~MainScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  if (g_instance == this) g_instance = nullptr;
}

void MainScreen::Open() {
  SetCurrentScreen(this);
  CreateChatIndicator(11, 580);
  LoadHelpText(kHelpMain);
  // Opening again while a picture is held would otherwise lose its handle.
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  DrawPort* port = GetScreenPort();
  // Every visit builds its controls afresh.
  GadgetBuilder builder = RebuildGadgets(kMainButtonCount, &OnButton);
  AddLayoutGadgets(builder, kLayout);
  SetCursorOffsetToScreenPort();
  // Redraw passes no port, so the target is set before it.
  SetDrawTarget(port);
  Redraw();
  PresentScreen();
}

void MainScreen::Close() { CloseScreenWithBackground(this, g_background); }

void MainScreen::Redraw() { DrawPictureAndGadgets(this, g_background); }

// Ids without a case do nothing.
void MainScreen::Command(int index, int) {
  switch (index) {
    case kMainBootCamp: GoToMode(kModeBootCamp); break;
    case kMainQuit: ConfirmQuitFromScreen(); break;
    case kMainScenarioEditor: GoToMode(kModeScenarioSetUp); break;
    case kMainMultiplayer: GoToMode(kModeNetSetUp); break;
    case kMainOptions: ShowOptionsSheet(0); break;
    case kMainGameSetUp: GoToMode(kModeGameSetUp); break;
    default: break;
  }
}

void MainScreen::Key(ScreenInputEvent*) {}

void MainScreen::Mouse(ScreenInputEvent* event) { MouseToScreenCommand(this, event); }

void MainScreen::Tick() {
  // Returns after closing, so hover handling does not run on a closed screen.
  if (IsStopRequested()) {
    Close();
    return;
  }
  TickScreenHover(this);
}

}  // namespace hf4
