/*
 * Turns window messages into key and mouse state that callers poll, and into calls to one
 * installed mouse handler. A key-down puts an entry in the ring and the character message after it
 * completes that same entry, so the two must arrive in that order. Mouse messages update
 * mouse_State before the handler runs, so it sees the new position. Mouse look pumps pending mouse
 * messages, then measures how far the pointer got from the window's middle.
 */
#include "shooter/system/input.h"

#include <cstring>

#include "shooter/system/sysmgr.h"
#include "shooter/system/window.h"
#include "shooter/system/winmsg.h"

namespace ks2 {

namespace {

constexpr int kVkShift = 16;
constexpr int kVkControl = 17;

// Equal `read` and `write` mean an empty ring, so one slot stays unused and at most 127 events
// wait.
struct KeyState {
  uint8_t down[256];
  uint32_t ring[kKeyRingSize];
  int read;
  int write;
  uint32_t* lastWritten;  // the entry the next WM_CHAR belongs to
};
KeyState g_keys{};
KeyRecord g_keyRecord{};
MouseHandler g_handler = nullptr;

}  // namespace

MouseState mouse_State{};
JoystickState joy_State{};

void kbd_Init() { g_keys = KeyState{}; }

void kbd_OnKeyDown(uint64_t wParam, int64_t lParam) {
  const uint32_t vk = wParam & 0xFF;
  g_keys.down[vk] = 1;
  // The mask wraps 127 + 1 to 0, which works only while kKeyRingSize is a power of two.
  const int next = (g_keys.write + 1) & (kKeyRingSize - 1);
  if (next == g_keys.read) {
    // The ring is full: this event is dropped rather than wrapping onto the
    // unread ones, and its character must not land on an older event.
    g_keys.lastWritten = nullptr;
    return;
  }
  uint32_t mods = 0;
  if (g_keys.down[kVkControl]) mods |= kKeyModCtrl;
  if (g_keys.down[kVkShift]) mods |= kKeyModShift;
  if (lParam & kKeyExtendedBit) mods |= kKeyModExtended;
  uint32_t& entry = g_keys.ring[g_keys.write];
  // Shift+A stores 0x41 | 0x200 << 16 = 0x02000041; the character 'A' then makes it 0x02004141.
  entry = vk | mods << 16;
  g_keys.lastWritten = &entry;
  g_keys.write = next;
}

void kbd_OnKeyUp(uint64_t wParam, int64_t) { g_keys.down[wParam & 0xFF] = 0; }

void kbd_OnChar(uint64_t wParam) {
  if (g_keys.lastWritten) {
    *g_keys.lastWritten = (*g_keys.lastWritten & ~0xFF00u) | (static_cast<uint32_t>(wParam & 0xFF) << 8);
  }
}

int32_t kbd_IsKeyDown(int virtualKey) { return g_keys.down[virtualKey & 0xFF]; }

uint32_t kbd_GetEvent() {
  if (g_keys.read == g_keys.write) return 0;
  const uint32_t e = g_keys.ring[g_keys.read];
  g_keys.read = (g_keys.read + 1) & (kKeyRingSize - 1);
  return e;
}

// The record is shared and overwritten by the next call; with no event waiting its fields are all
// 0.
KeyRecord* kbd_GetKeyRecord() {
  const uint32_t e = kbd_GetEvent();
  g_keyRecord.character = static_cast<int32_t>((e >> 8) & 0xFF);
  g_keyRecord.virtualKey = static_cast<int32_t>(e & 0xFF);
  g_keyRecord.modifiers = static_cast<int32_t>(e >> 16);
  return &g_keyRecord;
}

// Forgets held keys but keeps the queued events; kbd_FlushEvents does the reverse.
void kbd_ClearState() { std::memset(g_keys.down, 0, sizeof g_keys.down); }

void kbd_FlushEvents() {
  g_keys.read = 0;
  g_keys.write = 0;
  // Without this a late character would be written into a slot that no longer holds its key.
  g_keys.lastWritten = nullptr;
}

void mouse_ResetState() {
  mouse_State = MouseState{};
  g_handler = nullptr;
}

void mouse_SetHandler(MouseHandler handler) { g_handler = handler; }

void mouse_SetOrigin(int32_t x, int32_t y) {
  mouse_State.originX = x;
  mouse_State.originY = y;
}

void mouse_HideCursor() { sys_ShowCursor(false); }
void mouse_ShowCursor() { sys_ShowCursor(true); }

void mouse_HandleMessage(uint64_t wParam, int64_t lParam, uint32_t message, int client) {
  // Other messages do not carry client coordinates, so the last client position stands.
  if (client) {
    // The signed 16-bit cast keeps positions left of or above the client area negative: 0xFFFF
    // becomes -1.
    mouse_State.x = static_cast<int16_t>(lParam & 0xFFFF);
    mouse_State.y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  }
  mouse_State.xPlusOrigin = mouse_State.x + mouse_State.originX;
  mouse_State.yPlusOrigin = mouse_State.y + mouse_State.originY;
  mouse_State.buttons = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  if (!g_handler) return;
  if (message == WM_MOUSEWHEEL) {
    // The turn is the signed high word, and part notches carry over: two turns of 80 make 160,
    // which sends one wheel-up and leaves 40.
    mouse_State.wheel += static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    while (mouse_State.wheel >= 120) {
      mouse_State.wheel -= 120;
      g_handler(kMouseWheelUp, wParam);
    }
    while (mouse_State.wheel <= -120) {
      mouse_State.wheel += 120;
      g_handler(kMouseWheelDown, wParam);
    }
    return;
  }
  // A message not listed below reaches the handler under its own number.
  int32_t event = static_cast<int32_t>(message);
  switch (message) {
    case WM_MOUSEMOVE: event = kMouseMove; break;
    case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: event = kMouseLeftDown; break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: event = kMouseLeftUp; break;
    case WM_RBUTTONDOWN: case WM_NCRBUTTONDOWN: event = kMouseRightDown; break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: event = kMouseRightUp; break;
    case WM_MBUTTONDOWN: case WM_NCMBUTTONDOWN: event = kMouseMiddleDown; break;
    case WM_MBUTTONUP: case WM_NCMBUTTONUP: event = kMouseMiddleUp; break;
    default: break;
  }
  g_handler(event, wParam);
}

void mouse_UpdateRelative() {
  sys_PumpMouseMessages();
  // Without the focus the pointer belongs to the window in front: this one
  // neither pulls it back to its middle nor reads its moves as turning.
  if (!SysMgr.focused.load()) {
    mouse_State.relX = mouse_State.relY = 0;
    return;
  }
  int width = 0, height = 0;
  sys_ClientSize(&width, &height);
  sys_WarpCursor(width / 2, height / 2);
  // Uses the position from the last message pumped, not the warped one: in a 640-wide window x =
  // 330 gives relX 10.
  mouse_State.relX = mouse_State.x - width / 2;
  mouse_State.relY = mouse_State.y - height / 2;
}

void joy_Init() { joy_Setup(1024); }

void joy_Setup(int32_t) {
  // This also clears the axis masks, so joy_SetAxes has to come after it.
  joy_State = JoystickState{};
  // The platform layer offers no joystick: the record says so and nothing
  // else changes (the bindings then never see a joystick button).
  joy_State.missing = 1;
}

void joy_SetAxes(uint32_t mask) {
  joy_State.axisMask = mask;
  joy_State.axisFlags = mask;
}

}  // namespace ks2
