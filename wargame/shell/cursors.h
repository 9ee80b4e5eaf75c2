// The program's 32 cursors (resource ids 128-159, slot = id - 128) and the
// bookkeeping between the program's cursor and the system's.
//
// A cursor resource of the program's resource file: uint16 width, height,
// hot spot x and y (1..64 wide and high, the hot spot inside), then one byte
// per pixel, rows top-down: 0 transparent, 1 black, 2 white.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hf4 {

constexpr int kCursorCount = 32;
constexpr int kFirstCursorId = 128;
constexpr int kArrowCursorSlot = 9;

struct CursorShape {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
};
// Decodes a cursor resource; nullopt when it is damaged.
std::optional<CursorShape> DecodeCursor(std::span<const uint8_t> bytes);

// Loads the 32 slots, makes slot 0 current and shows it.
void LoadCursors();
// None for ids 139-157 and for ids without a resource.
std::optional<CursorShape> LoadCursorById(int id);
// Nothing for a slot outside 0..31, the current slot or an empty one.
void SetCursorShape(int slot);
void ShowArrowCursor();
// Shows a slot as the program cursor; the first call remembers that the
// system's cursor was showing before.
void SetProgramCursor(int slot);
void ShowSystemCursor();
void ShowProgramCursor();
int CurrentCursorSlot();
bool IsCursorSlotLoaded(int slot);

}  // namespace hf4
