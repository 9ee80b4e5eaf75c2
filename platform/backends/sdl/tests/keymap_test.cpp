// The SDL key table against the virtual-key numbers the programs' key files
// and handlers use.
#include "platform/backends/sdl/sdl_keymap.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using plat::detail::VirtualKey;
using plat::detail::VirtualKeyFor;

// One key as the tests expect it. The same row is checked twice, once looked up by scancode and
// once by keycode, so both fields must describe the same physical key. A row whose key is
// SDLK_UNKNOWN is checked by position alone.
struct Expect {
  SDL_Keycode key;
  SDL_Scancode scancode;
  uint8_t vk;
  // Separates keys that share a number: both Ctrl keys are 0x11, the right one with ext set, and
  // the keypad's Enter is 0x0D like Return but with ext set.
  bool ext;
};

// Every key the programs can see, written out from the system's key list.
std::vector<Expect> Expected() {
  // The runs below rely on SDL's codes and the virtual keys rising in step; whatever breaks a run
  // gets a row of its own.
  std::vector<Expect> e;
  // SDL's letter keycodes are the lower-case characters, while the virtual keys are the upper-case
  // ones: i = 25 pairs SDLK_z with 'Z'.
  for (int i = 0; i < 26; ++i)
    e.push_back({SDLK_a + i, SDL_Scancode(SDL_SCANCODE_A + i), uint8_t('A' + i), false});
  // Zero stands apart because SDL's scancodes run 1 to 9 and then 0, while its keycodes and the
  // virtual keys start at 0.
  e.push_back({SDLK_0, SDL_SCANCODE_0, '0', false});
  // The scancode is offset by i - 1 because its run begins at the 1 key: i = 9 gives SDLK_9,
  // SDL_SCANCODE_9 and '9'.
  for (int i = 1; i <= 9; ++i) e.push_back({SDLK_0 + i, SDL_Scancode(SDL_SCANCODE_1 + i - 1), uint8_t('0' + i), false});
  for (int i = 0; i < 12; ++i) e.push_back({SDLK_F1 + i, SDL_Scancode(SDL_SCANCODE_F1 + i), uint8_t(0x70 + i), false});
  // F13 to F24 need a second loop because SDL's scancodes jump after F12. The virtual keys do not:
  // F12 is 0x7B and F13 is 0x7C.
  for (int i = 0; i < 12; ++i) e.push_back({SDLK_F13 + i, SDL_Scancode(SDL_SCANCODE_F13 + i), uint8_t(0x7C + i), false});
  // As in the digit row, the keypad's 0 comes after its 9 in SDL's scancodes, so it cannot join
  // the loop below.
  e.push_back({SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60, false});
  for (int i = 1; i <= 9; ++i) e.push_back({SDLK_KP_1 + i - 1, SDL_Scancode(SDL_SCANCODE_KP_1 + i - 1), uint8_t(0x60 + i), false});
  // Several keys may share one number, as SDLK_MUTE and SDLK_AUDIOMUTE do with 0xAD, but a
  // scancode must not appear twice: the maps built from these rows would keep just the last one.
  // The two non-US keys have no keycode of their own and carry SDLK_UNKNOWN.
  const Expect rest[] = {
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A, false}, {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B, false},
      {SDLK_KP_COMMA, SDL_SCANCODE_KP_COMMA, 0x6C, false},       {SDLK_SEPARATOR, SDL_SCANCODE_SEPARATOR, 0x6C, false},
      {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D, false},       {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x6E, false},
      {SDLK_KP_DECIMAL, SDL_SCANCODE_KP_DECIMAL, 0x6E, false},   {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D, true},        {SDLK_KP_CLEAR, SDL_SCANCODE_KP_CLEAR, 0x0C, false},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA, false},     {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0xBB, false},
      {SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC, false},             {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD, false},
      {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0xBE, false},           {SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF, false},
      {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0xC0, false},         {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
      {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0xDC, false},     {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0xDD, false},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0xDE, false},        {SDLK_UNKNOWN, SDL_SCANCODE_NONUSHASH, 0xDC, false},
      {SDLK_UNKNOWN, SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},  {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08, false},
      {SDLK_TAB, SDL_SCANCODE_TAB, 0x09, false},                 {SDLK_CLEAR, SDL_SCANCODE_CLEAR, 0x0C, false},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D, false},           {SDLK_RETURN2, SDL_SCANCODE_RETURN2, 0x0D, false},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10, false},           {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10, false},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11, false},             {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11, true},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0x12, false},               {SDLK_RALT, SDL_SCANCODE_RALT, 0x12, true},
      {SDLK_MODE, SDL_SCANCODE_MODE, 0x12, true},                {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13, false},
      {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14, false},       {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B, false},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20, false},             {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21, true},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22, true},        {SDLK_END, SDL_SCANCODE_END, 0x23, true},
      {SDLK_HOME, SDL_SCANCODE_HOME, 0x24, true},                {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25, true},
      {SDLK_UP, SDL_SCANCODE_UP, 0x26, true},                    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27, true},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28, true},                {SDLK_SELECT, SDL_SCANCODE_SELECT, 0x29, false},
      {SDLK_EXECUTE, SDL_SCANCODE_EXECUTE, 0x2B, false},         {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0x2C, true},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D, true},            {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E, true},
      {SDLK_HELP, SDL_SCANCODE_HELP, 0x2F, false},               {SDLK_LGUI, SDL_SCANCODE_LGUI, 0x5B, true},
      {SDLK_RGUI, SDL_SCANCODE_RGUI, 0x5C, true},                {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0x5D, true},
      {SDLK_MENU, SDL_SCANCODE_MENU, 0x5D, true},                {SDLK_SLEEP, SDL_SCANCODE_SLEEP, 0x5F, true},
      {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true}, {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 0x91, false},
      {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, 0xA6, true},          {SDLK_AC_FORWARD, SDL_SCANCODE_AC_FORWARD, 0xA7, true},
      {SDLK_AC_REFRESH, SDL_SCANCODE_AC_REFRESH, 0xA8, true},    {SDLK_AC_STOP, SDL_SCANCODE_AC_STOP, 0xA9, true},
      {SDLK_AC_SEARCH, SDL_SCANCODE_AC_SEARCH, 0xAA, true},      {SDLK_AC_BOOKMARKS, SDL_SCANCODE_AC_BOOKMARKS, 0xAB, true},
      {SDLK_AC_HOME, SDL_SCANCODE_AC_HOME, 0xAC, true},          {SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE, 0xAD, true},
      {SDLK_MUTE, SDL_SCANCODE_MUTE, 0xAD, true},                {SDLK_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN, 0xAE, true},
      {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0xAF, true},        {SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, 0xB0, true},
      {SDLK_AUDIOPREV, SDL_SCANCODE_AUDIOPREV, 0xB1, true},      {SDLK_AUDIOSTOP, SDL_SCANCODE_AUDIOSTOP, 0xB2, true},
      {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0xB3, true},      {SDLK_MAIL, SDL_SCANCODE_MAIL, 0xB4, true},
      {SDLK_MEDIASELECT, SDL_SCANCODE_MEDIASELECT, 0xB5, true},  {SDLK_APP1, SDL_SCANCODE_APP1, 0xB6, true},
      {SDLK_APP2, SDL_SCANCODE_APP2, 0xB7, true},                {SDLK_CALCULATOR, SDL_SCANCODE_CALCULATOR, 0xB7, true},
  };
  e.insert(e.end(), std::begin(rest), std::end(rest));
  return e;
}

// Walks SDL's whole scancode range rather than the listed keys, so a mapping that the list does
// not have fails just as a missing one does.
TEST(SdlKeyTable, EveryScancodeMapsToItsVirtualKeyOrToNothing) {
  std::map<int, VirtualKey> want;
  for (const Expect& x : Expected()) want[x.scancode] = {x.vk, x.ext};
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    // With an unknown keycode the position alone has to decide. Num Lock is passed as on, since
    // without it the keypad digits turn into navigation keys and would not match the list.
    VirtualKey got = VirtualKeyFor(SDLK_UNKNOWN, SDL_Scancode(sc), true);
    auto it = want.find(sc);
    // A scancode outside the list must give a default VirtualKey, which also covers scancode 0,
    // SDL_SCANCODE_UNKNOWN.
    VirtualKey expect = it == want.end() ? VirtualKey{} : it->second;
    EXPECT_EQ(got, expect) << "scancode " << sc << " (" << SDL_GetScancodeName(SDL_Scancode(sc)) << ")";
  }
}

// The counterpart of the scancode test: here the position is unknown and the keycode alone has to
// decide.
TEST(SdlKeyTable, EveryKeycodeMapsToItsVirtualKeyOrToNothing) {
  std::map<SDL_Keycode, VirtualKey> want;
  // Keycode 0 is SDLK_UNKNOWN and is among the keys tried below, where it must map to nothing.
  // Without this check the non-US rows would both write to it, and the test would expect 0xE2.
  for (const Expect& x : Expected())
    if (x.key != SDLK_UNKNOWN) want[x.key] = {x.vk, x.ext};
  // The keycodes SDL can report: the character ones and one per scancode.
  std::vector<SDL_Keycode> keys;
  // This range takes in codes that must give nothing, such as the upper-case 'A' (65): the letter
  // key is listed under SDLK_a (97).
  for (int c = 0; c < 256; ++c) keys.push_back(c);
  // The macro sets a high bit, so these codes never collide with the characters above. For a
  // letter's scancode it gives a code that is not SDLK_a, and that one must map to nothing.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) keys.push_back(SDL_SCANCODE_TO_KEYCODE(sc));
  for (SDL_Keycode k : keys) {
    auto it = want.find(k);
    VirtualKey expect = it == want.end() ? VirtualKey{} : it->second;
    EXPECT_EQ(VirtualKeyFor(k, SDL_SCANCODE_UNKNOWN, true), expect) << "keycode " << k;
  }
  EXPECT_EQ(VirtualKeyFor(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, true), VirtualKey{});
}

TEST(SdlKeyTable, LettersFollowTheLayoutAndTheDigitRowItsPosition) {
  // A layout that puts "a" where Q sits gives 65; the digit row's "&" on
  // the 1 key still gives 49; a symbol the table lacks falls back to the
  // position of its key.
  EXPECT_EQ(VirtualKeyFor(SDLK_a, SDL_SCANCODE_Q, true), (VirtualKey{'A', false}));
  // On its own SDLK_AMPERSAND maps to nothing, so the 49 can come just from the key's position.
  EXPECT_EQ(VirtualKeyFor(SDLK_AMPERSAND, SDL_SCANCODE_1, true), (VirtualKey{'1', false}));
  // SDLK_QUOTE does have an entry, 0xDE, yet the position wins here: the digit row has to be
  // tested before the keycode is looked up.
  EXPECT_EQ(VirtualKeyFor(SDLK_QUOTE, SDL_SCANCODE_4, true), (VirtualKey{'4', false}));
  // Keycode 0xFC has no entry, so the scancode supplies the number the left bracket key has, 0xDB.
  EXPECT_EQ(VirtualKeyFor(0xFC /* u-umlaut */, SDL_SCANCODE_LEFTBRACKET, true), (VirtualKey{0xDB, false}));
}

TEST(SdlKeyTable, KeypadWithoutNumLockActsAsNavigationKeys) {
  // The numbers are those of the separate navigation keys, but ext stays false. That is how a
  // handler can tell keypad 4 (0x25, false) from the Left arrow (0x25, true).
  const std::pair<SDL_Scancode, uint8_t> cases[] = {
      {SDL_SCANCODE_KP_0, 0x2D}, {SDL_SCANCODE_KP_1, 0x23}, {SDL_SCANCODE_KP_2, 0x28}, {SDL_SCANCODE_KP_3, 0x22},
      {SDL_SCANCODE_KP_4, 0x25}, {SDL_SCANCODE_KP_5, 0x0C}, {SDL_SCANCODE_KP_6, 0x27}, {SDL_SCANCODE_KP_7, 0x24},
      {SDL_SCANCODE_KP_8, 0x26}, {SDL_SCANCODE_KP_9, 0x21}, {SDL_SCANCODE_KP_PERIOD, 0x2E}};
  // The keycode passed still names the keypad digit, so the Num Lock flag must be looked at before
  // the keycode table; otherwise keypad 4 would come out as 0x64.
  for (auto [sc, vk] : cases)
    EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_TO_KEYCODE(sc), sc, false), (VirtualKey{vk, false})) << sc;
  // The other keypad keys do not change.
  EXPECT_EQ(VirtualKeyFor(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, false), (VirtualKey{0x0D, true}));
  EXPECT_EQ(VirtualKeyFor(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, false), (VirtualKey{0x6B, false}));
}

}  // namespace
