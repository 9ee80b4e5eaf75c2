// The interface state machine's one set of data, shared by the state
// machine (interface_state.cpp) and the order target pick (order_pick.cpp).
// Nothing else reads it: the rest of the program goes through
// interface_state.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/pixels.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/shell/gadgets.h"

namespace hf4 {

struct InterfaceData {
  int state = kInterfaceIdle;
  // States 1 and 2.
  Gadget* pressed = nullptr;
  plat::Rect pressedRect;
  uint32_t pressTimeMs = 0;
  GadgetCallback gadgetCallback = nullptr;
  bool tickBusy = false;
  // Every action.
  int anchorX = 0, anchorY = 0;
  int currentX = 0, currentY = 0;
  bool cancelled = false, released = false;
  InterfaceCallback callback = nullptr;
  int pickMode = 0;
  int pickKind = kPickNone;
  PlayerOrder* pickedOrder = nullptr;
  Team* pickingTeam = nullptr;
  Team* pickedTargetTeam = nullptr;
  int pickedX = 0, pickedY = 0;
  int menuChoice = -1;
  bool menuAfterRight = false;
  // State 4.
  struct {
    int x = 0, y = 0;
    uint16_t modifiers = 0;
    uint32_t time = 0;
    bool left = true;
    ViewObject* object = nullptr;
    Team* team = nullptr;
  } mapPress;
  // State 7: the object that was clicked.
  ViewObject* dragObject = nullptr;
  // State 13.
  struct {
    bool active = false;
    PlayerOrder* order = nullptr;
    bool draw = false;
    int x = 0, y = 0;
    Team* team = nullptr;
  } facing;
  // State 14.
  std::unique_ptr<BandSelection> band;
  // States 16 and 17.
  int32_t fireSupportStart = 0;
  // States 11 and 12: the view rectangle saved at the start, the last drawn
  // pick point.
  plat::Rect savedView;
  int lastPickX = 0, lastPickY = 0;
  // State 3.
  std::string readout;
  int readoutX = -1, readoutY = -1;
  // A network client's last placement.
  int lastPlacedTile = -1, lastPlacedSubCell = 0;
};

InterfaceData& Interface();

// Ends the action (state 0) and tells its starter.
void EndInterfaceAction(bool accepted);
// Text on the view surface, outside the frame's pixel lock.
void DrawViewText(const char* text, int x, int y, int font, int size, int style, int colour, bool outlined);

}  // namespace hf4
