// The front-end screens as the screen manager needs them until each screen
// is built: every class opens a cleared screen port and takes nothing.
#include "wargame/shell/front_end_screens.h"

#include "wargame/campaign/battle_group_screen.h"
#include "wargame/campaign/boot_camp_screen.h"
#include "wargame/campaign/command_screen.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/main_screen.h"
#include "wargame/campaign/map_screen.h"
#include "wargame/campaign/scenario_editor_screen.h"
#include "wargame/campaign/strategic_screen.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/hf_screen.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// What every placeholder screen does: a cleared screen port with the
// screen's help text, nothing taken.
class PlaceholderScreen : public HFScreen {
 public:
  PlaceholderScreen(int slotCount, const char* helpFile) : HFScreen(slotCount), helpFile_(helpFile) {}
  void Open() override {
    DrawPort* port = GetScreenPort();
    SetDrawTarget(port);
    SetCurrentScreen(this);
    // Runs without the data folders (the network tests' screens) have no help.
    if (GetProgramFolder(ProgramFolder::Help) != nullptr) LoadHelpText(helpFile_);
    int32_t x = 0, y = 0;
    GetScreenOrigin(&x, &y);
    SetCursorOffset(static_cast<int16_t>(-x), static_cast<int16_t>(-y));
    Redraw();
  }
  void Close() override { ClearCursorOffset(); }
  void Redraw() override {
    if (DrawPort* port = GetScreenPort()) FillRectIndex(port->portRect, 255, port);
    PresentScreen();
  }
  void Key(ScreenInputEvent*) override {}
  void Mouse(ScreenInputEvent*) override {}
  void Tick() override {}

 private:
  const char* helpFile_;
};

// Stand-in: the network set-up shows a cleared screen with its help text.
class NetScreen final : public PlaceholderScreen {
 public:
  NetScreen() : PlaceholderScreen(0, kHelpNet) {}
};

}  // namespace

HFScreen* CreateFrontEndScreen(ScreenClass screenClass) {
  switch (screenClass) {
    case ScreenClass::Main: return new MainScreen;
    case ScreenClass::Net: return new NetScreen;
    case ScreenClass::BMMain: return new BMMainScreen;
    case ScreenClass::Command: return new CommandScreen;
    case ScreenClass::Debrief: return new DebriefScreen;
    case ScreenClass::Details: return new DetailsScreen;
    case ScreenClass::Strategic: return new StrategicScreen;
    case ScreenClass::BattleGroup: return new BattleGroupScreen;
    case ScreenClass::BootCamp: return new BootCampScreen;
    case ScreenClass::Map: return new MapScreen;
    case ScreenClass::Count: break;
  }
  return nullptr;
}

}  // namespace hf4
