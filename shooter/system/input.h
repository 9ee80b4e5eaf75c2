// Keyboard, mouse and joystick state, fed by the window procedure: the
// key-down table, the ring of key events with their characters and
// modifiers, the mouse position, buttons and wheel, the current screen's
// mouse handler, and the relative-mouse step used for mouse look.
#pragma once

#include <cstdint>

namespace ks2 {

inline constexpr int kKeyRingSize = 128;

struct KeyRecord {
  int32_t character;
  int32_t virtualKey;
  int32_t modifiers;
};

// Key event modifiers (bits 16-31 of an event hold them shifted down).
inline constexpr uint32_t kKeyModCtrl = 0x800;
inline constexpr uint32_t kKeyModShift = 0x200;
inline constexpr uint32_t kKeyModExtended = 0x100;

void kbd_Init();
void kbd_OnKeyDown(uint64_t wParam, int64_t lParam);
void kbd_OnKeyUp(uint64_t wParam, int64_t lParam);
void kbd_OnChar(uint64_t wParam);
int32_t kbd_IsKeyDown(int virtualKey);
// The next event (virtual key, character << 8, modifiers << 16), 0 when none.
uint32_t kbd_GetEvent();
KeyRecord* kbd_GetKeyRecord();
void kbd_ClearState();
void kbd_FlushEvents();

// Mouse handler events.
inline constexpr int32_t kMouseMove = 1, kMouseLeftDown = 2, kMouseLeftUp = 4;
inline constexpr int32_t kMouseRightDown = 8, kMouseRightUp = 16;
inline constexpr int32_t kMouseMiddleDown = 32, kMouseMiddleUp = 64;
inline constexpr int32_t kMouseWheelUp = 256, kMouseWheelDown = 512;
using MouseHandler = void (*)(int32_t event, uint64_t wParam);

struct MouseState {
  int32_t x, y;          // client coordinates of the last client message
  int32_t buttons;       // the message's word: MK_ flags (and a wheel turn)
  int32_t relX, relY;    // from mouse_UpdateRelative
  int32_t xPlusOrigin, yPlusOrigin;
  int32_t originX, originY;
  int32_t wheel;         // wheel accumulator
};
extern MouseState mouse_State;

void mouse_ResetState();
void mouse_SetHandler(MouseHandler handler);
void mouse_SetOrigin(int32_t x, int32_t y);
void mouse_HideCursor();
void mouse_ShowCursor();
void mouse_HandleMessage(uint64_t wParam, int64_t lParam, uint32_t message, int client);
void mouse_UpdateRelative();

struct JoystickState {
  int32_t missing;
  uint32_t axisMask, axisFlags;
  int32_t halfRange[4];  // x, y, z, r
  int32_t scale[4];
  int32_t hasPov;
  uint32_t buttons;      // held buttons; nothing samples the joystick
};
extern JoystickState joy_State;

void joy_Init();
void joy_Setup(int32_t range);
void joy_SetAxes(uint32_t mask);

}  // namespace ks2
