// The main menu (mode 5): six buttons over the full-screen picture 10,
// leading to game set-up, boot camp, the scenario editor, multiplayer set-up,
// the options sheet and quitting.
#pragma once

#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

// The buttons by slot (also the control index given to Command).
enum MainScreenButton : int {
  kMainBootCamp = 0,
  kMainQuit = 1,
  kMainScenarioEditor = 2,
  kMainMultiplayer = 3,
  kMainOptions = 4,
  kMainGameSetUp = 5,
  kMainButtonCount = 6,
};
// The layout table: each row {slot, image set, kind 10, x, y, width, height}
// on the 800 x 600 screen.
const ScreenLayoutTable& MainScreenLayout();

class MainScreen final : public HFScreen {
 public:
  MainScreen();
  ~MainScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;
};

// The one instance while it exists (made on the first visit of mode 5).
MainScreen* GetMainScreen();

}  // namespace hf4
