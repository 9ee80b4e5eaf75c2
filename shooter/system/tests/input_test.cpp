/*
 * Feeds window messages to sys_WindowProc and checks what the keyboard and mouse code makes of
 * them. Key messages fill a ring of events, which the tests read back with kbd_GetEvent or
 * kbd_GetKeyRecord; mouse messages update mouse_State and call a handler if one is set. All of
 * this state is global, so the fixture resets it before each test. The joystick test calls
 * joy_Init directly.
 */
#include "shooter/system/input.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shooter/system/sysmgr.h"
#include "shooter/system/window.h"
#include "shooter/system/winmsg.h"

namespace ks2 {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_ResetWindowState();
    SysMgr_Reset();
    kbd_Init();
    mouse_ResetState();
  }
  // Through the window procedure, as the messages arrive.
  static void Key(uint32_t message, uint64_t vk, int64_t lParam = 0) { sys_WindowProc(message, vk, lParam); }
};

TEST_F(InputTest, KeyEventsCarryCharacterAndModifiers) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint64_t>> held;  // keys down first
    int64_t lParam;
    uint64_t ch;
    KeyRecord expected;
  } cases[] = {
      {"Shift+A", {{WM_KEYDOWN, 16}}, 0, 'A', {'A', 65, 0x200}},
      {"Ctrl+A", {{WM_KEYDOWN, 17}}, 0, 1, {1, 65, 0x800}},
      {"right Ctrl+A", {{WM_KEYDOWN, 17}}, kKeyExtendedBit, 1, {1, 65, 0x900}},
      {"Alt+A", {{WM_SYSKEYDOWN, 18}}, 0, 0, {0, 65, 0}},
      {"plain a", {}, 0, 'a', {'a', 65, 0}},
  };
  for (const Case& c : cases) {
    kbd_Init();
    // Held keys go in with lParam 0. In the right Ctrl case the extended bit comes with the letter
    // instead, and adds 0x100 to Ctrl's 0x800.
    for (auto [m, vk] : c.held) Key(m, vk);
    kbd_FlushEvents();  // only the letter's event is looked at
    // The empty check comes first because held[0] must not be read for "plain a". With Alt held,
    // the letter arrives as WM_SYSKEYDOWN too.
    Key(c.held.empty() || c.held[0].first == WM_KEYDOWN ? WM_KEYDOWN : WM_SYSKEYDOWN, 65, c.lParam);
    if (c.ch) Key(WM_CHAR, c.ch);
    const KeyRecord* r = kbd_GetKeyRecord();
    EXPECT_EQ(r->character, c.expected.character) << c.name;
    EXPECT_EQ(r->virtualKey, c.expected.virtualKey) << c.name;
    EXPECT_EQ(r->modifiers, c.expected.modifiers) << c.name;
    // Reading the record took the event out of the ring, so nothing is left.
    EXPECT_EQ(kbd_GetEvent(), 0u) << c.name;
  }
}

TEST_F(InputTest, KeyUpAddsNoEventAndRepeatsAddOneEach) {
  Key(WM_KEYDOWN, 'X');
  Key(WM_KEYUP, 'X');
  Key(WM_KEYDOWN, 'X');
  Key(WM_KEYDOWN, 'X');  // auto-repeat
  // Three key-downs, three events. No WM_CHAR came, so the character byte is 0 and the event
  // equals the key code.
  EXPECT_EQ(kbd_GetEvent(), uint32_t{'X'});
  EXPECT_EQ(kbd_GetEvent(), uint32_t{'X'});
  EXPECT_EQ(kbd_GetEvent(), uint32_t{'X'});
  EXPECT_EQ(kbd_GetEvent(), 0u);
  const KeyRecord* empty = kbd_GetKeyRecord();
  // The OR is 0 only if all three fields are 0; an empty ring still gives a record to read.
  EXPECT_EQ(empty->character | empty->virtualKey | empty->modifiers, 0);
}

TEST_F(InputTest, FullRingDropsNewEventsAndKeepsTheUnreadOnes) {
  for (int i = 0; i < 200; ++i) Key(WM_KEYDOWN, 0x30 + (i % 10));
  // The character of a dropped key must not land on a kept event.
  Key(WM_CHAR, '!');
  int count = 0;
  while (const uint32_t e = kbd_GetEvent()) {
    // The digits repeat in order, so a lost or overwritten early event would break the sequence.
    EXPECT_EQ(e & 0xFF, 0x30u + (count % 10)) << count;
    EXPECT_EQ((e >> 8) & 0xFF, 0u) << count;
    ++count;
  }
  EXPECT_EQ(count, kKeyRingSize - 1);
  // Room again: new events are taken.
  Key(WM_KEYDOWN, 'Q');
  Key(WM_CHAR, 'q');
  // Key code in the low byte, character in the next: 0x51 | 0x7100 = 0x7151.
  EXPECT_EQ(kbd_GetEvent(), uint32_t{'Q'} | uint32_t{'q'} << 8);
}

TEST_F(InputTest, FocusLossReleasesKeysButKeepsTheRing) {
  Key(WM_KEYDOWN, 'W');
  EXPECT_EQ(kbd_IsKeyDown('W'), 1);
  SysMgr.focused = 1;
  sys_WindowProc(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(kbd_IsKeyDown('W'), 0);
  EXPECT_EQ(SysMgr.focused.load(), 0);
  EXPECT_EQ(kbd_GetEvent(), uint32_t{'W'});
  sys_WindowProc(WM_SETFOCUS, 0, 0);
  EXPECT_EQ(SysMgr.focused.load(), 1);
}

std::vector<std::pair<int32_t, uint64_t>> g_calls;
void Record(int32_t event, uint64_t wParam) { g_calls.emplace_back(event, wParam); }

// The turn sits in the high word as 16-bit two's complement: -120 becomes 0xFF88, giving
// 0xFF880000. The cast to uint16_t keeps the sign out of the higher bits.
uint64_t Wheel(int delta) { return static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16; }

TEST_F(InputTest, WheelStepsAreWholeNotches) {
  // Part turns add up: 60 + 60 makes one notch, while -180 in three moves gives one event and
  // leaves -60 over.
  struct Case {
    std::vector<int> moves;
    std::vector<int32_t> events;
  } cases[] = {
      {{240}, {256, 256}},
      {{60, 60}, {256}},
      {{-120, 30}, {512}},
      {{-60, -60, -60}, {512}},
      {{90}, {}},
  };
  for (const Case& c : cases) {
    mouse_ResetState();
    mouse_SetHandler(Record);
    g_calls.clear();
    for (int m : c.moves) sys_WindowProc(WM_MOUSEWHEEL, Wheel(m), MakePointParam(10, 10));
    std::vector<int32_t> events;
    for (auto [e, w] : g_calls) events.push_back(e);
    EXPECT_EQ(events, c.events) << c.moves[0];
  }
}

TEST_F(InputTest, MouseMessagesUpdateStateWithOrWithoutHandler) {
  mouse_SetOrigin(3, 4);
  // A negative x checks that the packed coordinate is read as signed; with the origin it gives -5
  // + 3 = -2.
  sys_WindowProc(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(-5, 300));
  EXPECT_EQ(mouse_State.x, -5);
  EXPECT_EQ(mouse_State.y, 300);
  EXPECT_EQ(mouse_State.xPlusOrigin, -2);
  EXPECT_EQ(mouse_State.yPlusOrigin, 304);
  EXPECT_EQ(mouse_State.buttons, int32_t{MK_LBUTTON});
  // The button mask is the message's whole word: a wheel message keeps its
  // turn in the high half.
  sys_WindowProc(WM_MOUSEWHEEL, Wheel(-120) | MK_SHIFT, MakePointParam(-5, 300));
  EXPECT_EQ(mouse_State.buttons, static_cast<int32_t>(0xFF880000u | MK_SHIFT));

  // Up to here no handler was set, yet the state followed the messages.
  mouse_SetHandler(Record);
  g_calls.clear();
  const std::pair<uint32_t, int32_t> map[] = {
      {WM_MOUSEMOVE, 1}, {WM_LBUTTONDOWN, 2}, {WM_LBUTTONUP, 4}, {WM_RBUTTONDOWN, 8},
      {WM_RBUTTONUP, 16}, {WM_MBUTTONDOWN, 32}, {WM_MBUTTONUP, 64}, {WM_NCLBUTTONDOWN, 2},
      {WM_NCRBUTTONUP, 16}};
  for (auto [message, event] : map) {
    g_calls.clear();
    sys_WindowProc(message, 0, MakePointParam(1, 2));
    ASSERT_EQ(g_calls.size(), 1u) << message;
    EXPECT_EQ(g_calls[0].first, event) << message;
  }
  // A non-client press carries the window's own button mask and leaves the
  // client position alone.
  sys_WindowProc(WM_NCLBUTTONUP, 0, 0);
  // Sets a known client position, which the press at (500, 500) must not replace.
  sys_WindowProc(WM_MOUSEMOVE, 0, MakePointParam(7, 8));
  g_calls.clear();
  sys_WindowProc(WM_NCRBUTTONDOWN, 0, MakePointParam(500, 500));
  // The message's wParam was 0, so this bit comes from the tracked mask; the left button's bit is
  // gone after its release above.
  EXPECT_EQ(g_calls.back().second, uint64_t{MK_RBUTTON});
  EXPECT_EQ(mouse_State.x, 7);
  sys_WindowProc(WM_NCRBUTTONUP, 0, 0);
  mouse_SetHandler(nullptr);
}

TEST_F(InputTest, NoJoystickOnThisPlatform) {
  // A stale value, so that the zero below shows joy_Init cleared it.
  joy_State.buttons = 5;
  joy_Init();
  EXPECT_EQ(joy_State.missing, 1);
  EXPECT_EQ(joy_State.buttons, 0u);
  EXPECT_EQ(joy_State.hasPov, 0);
}

}  // namespace
}  // namespace ks2
