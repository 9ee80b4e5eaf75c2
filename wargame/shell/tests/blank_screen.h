// A front-end screen that draws nothing and only becomes the current screen
// when opened: for tests that need a screen but no data folders.
#pragma once

#include "wargame/shell/hf_screen.h"
#include "wargame/shell/screens.h"

namespace hf4::testing {

class BlankScreen final : public HFScreen {
 public:
  BlankScreen() : HFScreen(0) {}
  void Open() override { SetCurrentScreen(this); }
  void Close() override {}
  void Redraw() override {}
  void Key(ScreenInputEvent*) override {}
  void Mouse(ScreenInputEvent*) override {}
  void Tick() override {}
};

}  // namespace hf4::testing
