/*
 * Builds one fixed table of key rows at compile time and answers lookups from it. Each row ties an
 * SDL symbol and a physical position to a virtual-key number and says which of the two decides.
 * VirtualKeyFor searches by position first, lets the symbol override where the row allows it, then
 * adjusts the keypad for Num Lock; SdlWindow::Translate calls it for each key event. KeyTable
 * hands out the same rows, which SdlWindow::Live walks to read the held keys. Nothing changes at
 * run time, so no call has to come first.
 */
#include "platform/backends/sdl/sdl_keymap.h"

#include <array>

#include "platform/video/events.h"

namespace plat::detail {
namespace {

// A row decided by position: VirtualKeyFor keeps its number whatever symbol the layout puts on the
// key.
constexpr KeyRow Pos(SDL_Keycode k, SDL_Scancode s, uint8_t vk, bool ext = false) {
  return {k, s, {vk, ext}, false};
}
// A row decided by symbol; its position serves only when the typed symbol has no such row. None of
// these keys is extended.
constexpr KeyRow Sym(SDL_Keycode k, SDL_Scancode s, uint8_t vk) { return {k, s, {vk, false}, true}; }

constexpr auto MakeTable() {
  // Room for more rows than are filled: 70 from the loops and 80 from the list make 150.
  // Outgrowing the array stops the build, since the table is a constant expression.
  std::array<KeyRow, 190> t{};
  size_t n = 0;
  // SDL's letter symbols are lower-case codes, the virtual keys upper-case ones: i = 2 gives
  // SDLK_c and 67.
  for (int i = 0; i < 26; ++i)
    t[n++] = Sym(SDLK_a + i, static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), static_cast<uint8_t>(65 + i));
  // The digit row: SDL numbers 1..9 then 0.
  for (int i = 0; i < 10; ++i)
    t[n++] = Pos(SDLK_0 + i, static_cast<SDL_Scancode>(i == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + i - 1),
                 static_cast<uint8_t>(48 + i));
  for (int i = 0; i < 12; ++i)
    t[n++] = Pos(SDLK_F1 + i, static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), static_cast<uint8_t>(112 + i));
  // A loop of its own, because SDL's codes for F13 do not follow on from F12, though the virtual
  // keys do (123, then 124).
  for (int i = 0; i < 12; ++i)
    t[n++] = Pos(SDLK_F13 + i, static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + i), static_cast<uint8_t>(124 + i));
  // Keypad digits: SDL numbers 1..9 then 0.
  for (int i = 0; i < 10; ++i)
    t[n++] = Pos(i == 0 ? SDLK_KP_0 : SDLK_KP_1 + i - 1,
                 static_cast<SDL_Scancode>(i == 0 ? SDL_SCANCODE_KP_0 : SDL_SCANCODE_KP_1 + i - 1),
                 static_cast<uint8_t>(96 + i));
  // Numbers may repeat, as both Shift keys share 16, but a symbol or position should not: the
  // searches stop at the first match. The last argument marks extended keys, which tells keypad
  // Enter from the main one, both 13.
  const KeyRow rest[] = {
      Sym(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186),
      Sym(SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187),
      Sym(SDLK_COMMA, SDL_SCANCODE_COMMA, 188),
      Sym(SDLK_MINUS, SDL_SCANCODE_MINUS, 189),
      Sym(SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190),
      Sym(SDLK_SLASH, SDL_SCANCODE_SLASH, 191),
      Sym(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192),
      Sym(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219),
      Sym(SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220),
      Sym(SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221),
      Sym(SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222),
      Pos(SDLK_UNKNOWN, SDL_SCANCODE_NONUSHASH, 220),
      Pos(SDLK_UNKNOWN, SDL_SCANCODE_NONUSBACKSLASH, 226),
      Pos(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8),
      Pos(SDLK_TAB, SDL_SCANCODE_TAB, 9),
      Pos(SDLK_CLEAR, SDL_SCANCODE_CLEAR, 12),
      Pos(SDLK_KP_CLEAR, SDL_SCANCODE_KP_CLEAR, 12),
      Pos(SDLK_RETURN, SDL_SCANCODE_RETURN, 13),
      Pos(SDLK_RETURN2, SDL_SCANCODE_RETURN2, 13),
      Pos(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13, true),
      Pos(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16),
      Pos(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16),
      Pos(SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17),
      Pos(SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17, true),
      Pos(SDLK_LALT, SDL_SCANCODE_LALT, 18),
      Pos(SDLK_RALT, SDL_SCANCODE_RALT, 18, true),
      Pos(SDLK_MODE, SDL_SCANCODE_MODE, 18, true),
      Pos(SDLK_PAUSE, SDL_SCANCODE_PAUSE, 19),
      Pos(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 20),
      Pos(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27),
      Pos(SDLK_SPACE, SDL_SCANCODE_SPACE, 32),
      Pos(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33, true),
      Pos(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34, true),
      Pos(SDLK_END, SDL_SCANCODE_END, 35, true),
      Pos(SDLK_HOME, SDL_SCANCODE_HOME, 36, true),
      Pos(SDLK_LEFT, SDL_SCANCODE_LEFT, 37, true),
      Pos(SDLK_UP, SDL_SCANCODE_UP, 38, true),
      Pos(SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39, true),
      Pos(SDLK_DOWN, SDL_SCANCODE_DOWN, 40, true),
      Pos(SDLK_SELECT, SDL_SCANCODE_SELECT, 41),
      Pos(SDLK_EXECUTE, SDL_SCANCODE_EXECUTE, 43),
      Pos(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 44, true),
      Pos(SDLK_INSERT, SDL_SCANCODE_INSERT, 45, true),
      Pos(SDLK_DELETE, SDL_SCANCODE_DELETE, 46, true),
      Pos(SDLK_HELP, SDL_SCANCODE_HELP, 47),
      Pos(SDLK_LGUI, SDL_SCANCODE_LGUI, 91, true),
      Pos(SDLK_RGUI, SDL_SCANCODE_RGUI, 92, true),
      Pos(SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 93, true),
      Pos(SDLK_MENU, SDL_SCANCODE_MENU, 93, true),
      Pos(SDLK_SLEEP, SDL_SCANCODE_SLEEP, 95, true),
      Pos(SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106),
      Pos(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 107),
      Pos(SDLK_KP_COMMA, SDL_SCANCODE_KP_COMMA, 108),
      Pos(SDLK_SEPARATOR, SDL_SCANCODE_SEPARATOR, 108),
      Pos(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 109),
      Pos(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 110),
      Pos(SDLK_KP_DECIMAL, SDL_SCANCODE_KP_DECIMAL, 110),
      Pos(SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111, true),
      Pos(SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 144, true),
      Pos(SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 145),
      Pos(SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, 166, true),
      Pos(SDLK_AC_FORWARD, SDL_SCANCODE_AC_FORWARD, 167, true),
      Pos(SDLK_AC_REFRESH, SDL_SCANCODE_AC_REFRESH, 168, true),
      Pos(SDLK_AC_STOP, SDL_SCANCODE_AC_STOP, 169, true),
      Pos(SDLK_AC_SEARCH, SDL_SCANCODE_AC_SEARCH, 170, true),
      Pos(SDLK_AC_BOOKMARKS, SDL_SCANCODE_AC_BOOKMARKS, 171, true),
      Pos(SDLK_AC_HOME, SDL_SCANCODE_AC_HOME, 172, true),
      Pos(SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE, 173, true),
      Pos(SDLK_MUTE, SDL_SCANCODE_MUTE, 173, true),
      Pos(SDLK_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN, 174, true),
      Pos(SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 175, true),
      Pos(SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, 176, true),
      Pos(SDLK_AUDIOPREV, SDL_SCANCODE_AUDIOPREV, 177, true),
      Pos(SDLK_AUDIOSTOP, SDL_SCANCODE_AUDIOSTOP, 178, true),
      Pos(SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 179, true),
      Pos(SDLK_MAIL, SDL_SCANCODE_MAIL, 180, true),
      Pos(SDLK_MEDIASELECT, SDL_SCANCODE_MEDIASELECT, 181, true),
      Pos(SDLK_APP1, SDL_SCANCODE_APP1, 182, true),
      Pos(SDLK_APP2, SDL_SCANCODE_APP2, 183, true),
      Pos(SDLK_CALCULATOR, SDL_SCANCODE_CALCULATOR, 183, true),
  };
  for (const KeyRow& r : rest) t[n++] = r;
  // The count travels with the array so that the unfilled rows at its end can be cut off.
  return std::pair{t, n};
}

constexpr auto kBuilt = MakeTable();
// Only the filled rows show. The span points into kBuilt, which lives as long as the program, so
// what KeyTable returns stays valid.
constexpr std::span<const KeyRow> kTable(kBuilt.first.data(), kBuilt.second);

// With `layoutOnly` set, rows decided by position are passed over, so a digit typed by a
// punctuation key does not turn it into a digit-row key.
const KeyRow* BySymbol(SDL_Keycode key, bool layoutOnly) {
  // Some rows carry SDLK_UNKNOWN as their symbol; without this, a key with no symbol would match
  // the first of them and come out as 220.
  if (key == SDLK_UNKNOWN) return nullptr;
  for (const KeyRow& r : kTable)
    if (r.key == key && (r.byLayout || !layoutOnly)) return &r;
  return nullptr;
}

const KeyRow* ByPosition(SDL_Scancode scancode) {
  if (scancode == SDL_SCANCODE_UNKNOWN) return nullptr;
  for (const KeyRow& r : kTable)
    if (r.scancode == scancode) return &r;
  return nullptr;
}

}  // namespace

std::span<const KeyRow> KeyTable() { return kTable; }

VirtualKey VirtualKeyFor(SDL_Keycode key, SDL_Scancode scancode, bool numLock) {
  // A key that keeps its number on every layout is known by its position;
  // letters and punctuation by the symbol the layout gives them.
  const KeyRow* row = ByPosition(scancode);
  // On a French layout the key at the Q position types "a": its row is by layout, so the symbol
  // gives 65. The key at the 1 position types "&" but its row is by position, so it stays 49. If
  // the symbol has no row, as with a Cyrillic letter, the position's number stands.
  if (row == nullptr || row->byLayout) {
    if (const KeyRow* symbol = BySymbol(key, true); symbol != nullptr) row = symbol;
  }
  // Reached when neither the position nor a layout symbol is known, as for an event carrying only
  // SDLK_RETURN: a row of either kind will do, here giving 13.
  if (row == nullptr) row = BySymbol(key, false);
  // Number 0, on which Translate drops the event.
  if (row == nullptr) return {};
  VirtualKey v = row->vk;
  if (!numLock && ((v.vk >= vk::kNumpad0 && v.vk <= vk::kNumpad0 + 9) || v.vk == vk::kDecimal)) {
    // Keypad 0..9 and point without Num Lock: Insert, End, Down, Page Down,
    // Left, Clear, Right, Home, Up, Page Up, and Delete.
    static constexpr uint8_t kNav[10] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33};
    // Keypad 7 is 103 in the table, so index 7 gives 36, Home.
    v.vk = v.vk == vk::kDecimal ? vk::kDelete : kNav[v.vk - vk::kNumpad0];
    // The separate navigation keys have extended rows, so this flag is what tells keypad Home from
    // the real Home key.
    v.extended = false;
  }
  return v;
}

}  // namespace plat::detail
