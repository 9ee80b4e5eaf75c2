/*
 * Runs TranslateInput over window messages and checks the route it picks, the event it builds and
 * the scroll key it reports. Each table row also gives the state of a keypad flag before and after
 * the call. That flag ties two messages together: a keypad digit's key-down sets it, and the digit
 * character that follows is dropped and clears it. A second test sends such a pair through one
 * flag to show that the digit is handled once.
 */
#include <gtest/gtest.h>

#include "wargame/shell/window.h"

namespace hf4 {
namespace {

using E = ScreenInputEvent;
using M = WindowMessage;

// The fields from message to chatOverlay are the input of a call, and those from route to
// keypadAfter are what must come out of it.
struct Case {
  const char* what;
  Message message;
  bool keypadBefore;
  bool chatLine, chatOverlay;
  InputRoute route;
  ScreenInputEvent event;
  uint32_t scrollKey;
  bool keypadAfter;
};

// wParam holds a key code for KeyDown and a character for Char, so the same '7' can mean either,
// depending on the kind.
Message Key(M kind, uint32_t key, uint16_t mods = 0) {
  Message m;
  m.message = kind;
  m.wParam = key;
  m.modifiers = mods;
  return m;
}

Message Button(M kind, int x, int y, uint16_t mods) {
  Message m;
  m.message = kind;
  m.x = x;
  m.y = y;
  m.modifiers = mods;
  return m;
}

TEST(TranslateInput, OneTableOfKeysCharactersAndButtons) {
  const uint16_t shiftCtrl = E::kShift | E::kCtrl;
  // Keypad keys are written as offsets from kVkNumpad1, so + 7 is keypad 8 and + 2 is keypad 3.
  // With both the chat line and the overlay open, the line gets the digit. A letter passes without
  // clearing a flag that was set, and keypad 5 does not set it when no chat is open.
  const Case cases[] = {
      {"a character with its modifiers", Key(M::Char, 'a', E::kShift), false, false, false, InputRoute::Key,
       {E::kCharacter, 'a', 0, 0, E::kShift}, 0, false},
      {"a main-keyboard digit is a character", Key(M::Char, '7'), false, false, false, InputRoute::Key,
       {E::kCharacter, '7', 0, 0, 0}, 0, false},
      {"the digit key itself without Ctrl is dropped", Key(M::KeyDown, '7'), false, false, false,
       InputRoute::Dropped, {}, 0, false},
      {"a Ctrl digit is a key-down", Key(M::KeyDown, '7', E::kCtrl), false, false, false, InputRoute::Key,
       {E::kKeyDown, '7', 0, 0, E::kCtrl}, 0, false},
      {"Delete is a key-down", Key(M::KeyDown, kVkDelete, E::kAlt), false, false, false, InputRoute::Key,
       {E::kKeyDown, kVkDelete, 0, 0, E::kAlt}, 0, false},
      {"keypad 8 scrolls", Key(M::KeyDown, kVkNumpad1 + 7), false, false, false, InputRoute::ScrollKey, {},
       kVkNumpad1 + 7, true},
      {"keypad 3 goes to an open chat line as a digit", Key(M::KeyDown, kVkNumpad1 + 2), false, true, true,
       InputRoute::ChatLine, {E::kCharacter, '3', 0, 0, 0}, 0, true},
      {"keypad 9 goes to the chat overlay", Key(M::KeyDown, kVkNumpad9), false, false, true,
       InputRoute::ChatOverlay, {E::kCharacter, '9', 0, 0, 0}, 0, true},
      {"keypad 5 is not a scroll key", Key(M::KeyDown, kVkNumpad5), false, false, false, InputRoute::Dropped, {},
       0, false},
      {"the digit after a keypad key is dropped", Key(M::Char, '8'), true, false, false, InputRoute::Dropped, {},
       0, false},
      {"a letter after a keypad key still passes", Key(M::Char, 'x'), true, false, false, InputRoute::Key,
       {E::kCharacter, 'x', 0, 0, 0}, 0, true},
      {"Page Up scrolls", Key(M::KeyDown, kVkPrior), false, false, false, InputRoute::ScrollKey, {}, kVkPrior,
       false},
      {"an arrow scrolls", Key(M::KeyDown, kVkLeft), false, false, false, InputRoute::ScrollKey, {}, kVkLeft, false},
      {"a letter key-down is left to its character", Key(M::KeyDown, 'Q'), false, false, false,
       InputRoute::Dropped, {}, 0, false},
      {"left down carries the modifiers", Button(M::LButtonDown, 10, 20, shiftCtrl), false, false, false,
       InputRoute::Mouse, {E::kButtonDown, 0, 10, 20, shiftCtrl}, 0, false},
      {"right down adds the right-button flag", Button(M::RButtonDown, 3, 4, E::kAlt), false, false, false,
       InputRoute::Mouse, {E::kButtonDown, 0, 3, 4, uint16_t(E::kAlt | E::kRightButton)}, 0, false},
      {"right up carries only the right-button flag", Button(M::RButtonUp, 5, 6, shiftCtrl), false, false, false,
       InputRoute::Mouse, {E::kButtonUp, 0, 5, 6, E::kRightButton}, 0, false},
      {"left up carries no flags", Button(M::LButtonUp, 7, 8, E::kShift), false, false, false, InputRoute::Mouse,
       {E::kButtonUp, 0, 7, 8, 0}, 0, false},
  };
  for (const Case& c : cases) {
    // The call writes through the pointer, so it gets a copy and the row keeps its starting value.
    bool keypad = c.keypadBefore;
    const TranslatedInput out = TranslateInput(c.message, &keypad, c.chatLine, c.chatOverlay);
    EXPECT_EQ(out.route, c.route) << c.what;
    // Dropped and scroll messages carry no event to compare, which is why their rows leave it
    // empty.
    if (c.route != InputRoute::Dropped && c.route != InputRoute::ScrollKey) {
      EXPECT_EQ(out.event, c.event) << c.what;
    }
    if (c.route == InputRoute::ScrollKey) {
      EXPECT_EQ(out.scrollKey, c.scrollKey) << c.what;
    }
    EXPECT_EQ(keypad, c.keypadAfter) << c.what;
  }
}

TEST(TranslateInput, AKeypadDigitIsHandledOnce) {
  bool keypad = false;
  // + 3 is keypad 4: the key-down scrolls and sets the flag, and the first '4' character uses it
  // up.
  EXPECT_EQ(TranslateInput(Key(M::KeyDown, kVkNumpad1 + 3), &keypad, false, false).route, InputRoute::ScrollKey);
  EXPECT_EQ(TranslateInput(Key(M::Char, '4'), &keypad, false, false).route, InputRoute::Dropped);
  // The next digit typed on the main keyboard is a character again.
  EXPECT_EQ(TranslateInput(Key(M::Char, '4'), &keypad, false, false).route, InputRoute::Key);
}

}  // namespace
}  // namespace hf4
