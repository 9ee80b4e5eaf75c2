// Window events and key numbers in the programs' own terms.
//
// Keys carry Windows virtual-key numbers because both programs store key codes
// in their settings and key-binding files. Characters are single bytes in the
// Windows Western code page (1252). Mouse positions are in program pixels,
// whatever the window's real size.
#pragma once

#include <cstdint>

namespace plat {

// Virtual-key numbers the platform layer itself refers to.
namespace vk {
constexpr uint8_t kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
constexpr uint8_t kBack = 8, kTab = 9, kClear = 12, kReturn = 13;
constexpr uint8_t kShift = 16, kControl = 17, kMenu = 18, kPause = 19, kCapital = 20;
constexpr uint8_t kEscape = 27, kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35;
constexpr uint8_t kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr uint8_t kSnapshot = 44, kInsert = 45, kDelete = 46;
constexpr uint8_t k0 = 48, kA = 65, kLWin = 91, kRWin = 92, kApps = 93;
constexpr uint8_t kNumpad0 = 96, kMultiply = 106, kAdd = 107, kSeparator = 108;
constexpr uint8_t kSubtract = 109, kDecimal = 110, kDivide = 111, kF1 = 112, kF24 = 135;
constexpr uint8_t kNumLock = 144, kScroll = 145;
constexpr uint8_t kLShift = 160, kRShift = 161, kLControl = 162, kRControl = 163;
constexpr uint8_t kLMenu = 164, kRMenu = 165;
}  // namespace vk

// Modifier flags carried by key and mouse events.
enum KeyMod : uint8_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

enum class MouseButton : uint8_t { Left, Right, Middle };
// Bits of the button mask (Event::buttons, Window::MouseButtons()).
constexpr uint8_t ButtonBit(MouseButton b) { return static_cast<uint8_t>(1u << static_cast<int>(b)); }

enum class EventKind : uint8_t {
  KeyDown,       // vk, extended, repeat, mods
  KeyUp,         // vk, extended, mods
  Char,          // ch, mods: a typed character (text input on)
  MouseMove,     // x, y, buttons, mods
  MouseDown,     // button, x, y, buttons (after the press), mods
  MouseUp,       // button, x, y, buttons (after the release), mods
  MouseWheel,    // wheel (120 per notch, positive away from the user), x, y, mods
  Activate,      // the program became the active one (focus gained)
  Deactivate,    // another program became active (focus lost; keys read as up)
  Minimize,
  Restore,
  Paint,         // the window's contents were lost and should be presented again
  CloseRequest,  // the window's close button (the program decides what to do)
};

struct Event {
  EventKind kind = EventKind::Paint;
  uint8_t vk = 0;
  bool extended = false;  // right Ctrl/Alt, the cursor block, keypad Enter and /
  bool repeat = false;    // a key-down from auto-repeat
  uint8_t ch = 0;
  uint8_t mods = 0;
  uint8_t buttons = 0;
  MouseButton button = MouseButton::Left;
  int x = 0, y = 0;
  int wheel = 0;
};

}  // namespace plat
