// SDL keys to the Windows virtual-key numbers the programs store and compare.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <span>

namespace plat::detail {

struct VirtualKey {
  uint8_t vk = 0;         // 0: the programs have no number for this key
  bool extended = false;  // the system's extended-key flag
  friend bool operator==(const VirtualKey&, const VirtualKey&) = default;
};

// Letters and punctuation follow the keyboard layout (the key that types "a"
// is 65 wherever it sits); every other key follows its position, so the
// digit row stays 48-57 on any layout. With Num Lock off the keypad digits
// and point act as the navigation keys they are labelled with (not extended,
// as the system reports them).
VirtualKey VirtualKeyFor(SDL_Keycode key, SDL_Scancode scancode, bool numLock);

struct KeyRow {
  SDL_Keycode key;        // SDLK_UNKNOWN when only the position is known
  SDL_Scancode scancode;  // SDL_SCANCODE_UNKNOWN when only the symbol is known
  VirtualKey vk;
  bool byLayout;          // letters and punctuation: the symbol decides
};
std::span<const KeyRow> KeyTable();

}  // namespace plat::detail
