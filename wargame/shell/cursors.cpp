/*
 * Decodes the program's cursor resources, defines them as window cursors by slot number and
 * switches between them and the system's arrow. LoadCursors comes first, since a slot not marked
 * as loaded shows the arrow instead. Program cursors reach the window through ShowSlot, and all
 * bookkeeping sits in g_cursors. SetCursorShape and ShowArrowCursor skip a slot that is already
 * current.
 */
#include "wargame/shell/cursors.h"

#include <array>

#include "platform/core/bytes.h"
#include "wargame/shell/display_glue.h"

namespace hf4 {

namespace {

constexpr int kMaxCursorSide = 64;
// The system's own arrow as the window knows it.
constexpr int kSystemCursor = -1;
// Means "none yet"; it differs from kSystemCursor, which can be selected.
constexpr int kNoCursor = -2;

// `current` follows LoadCursors, SetCursorShape and ShowArrowCursor, while `programCursor` also
// follows direct SetProgramCursor calls, so the two can differ.
struct CursorSet {
  std::array<bool, kCursorCount> loaded{};
  int current = 0;
  bool set = false;
  int systemCursor = kNoCursor;   // shown before the program's first cursor
  int programCursor = kNoCursor;  // slot set last
};
CursorSet g_cursors;

// Shows a program slot; the system's cursor is remembered from the first one
// on. An empty slot shows the system's arrow, as an absent cursor would.
void ShowSlot(int slot) {
  if (g_cursors.systemCursor == kNoCursor) g_cursors.systemCursor = kSystemCursor;
  SelectWindowCursor(IsCursorSlotLoaded(slot) ? slot : kSystemCursor);
}

}  // namespace

std::optional<CursorShape> DecodeCursor(std::span<const uint8_t> bytes) {
  plat::ByteReader r(bytes);
  CursorShape shape;
  shape.width = r.u16();
  shape.height = r.u16();
  shape.hotX = r.u16();
  shape.hotY = r.u16();
  if (!r.ok() || shape.width < 1 || shape.height < 1 || shape.width > kMaxCursorSide ||
      shape.height > kMaxCursorSide || shape.hotX >= shape.width || shape.hotY >= shape.height)
    return std::nullopt;
  // One byte per pixel: a 32 by 32 cursor needs 1024 bytes after the 8-byte header, and fewer
  // reject it.
  const auto cells = r.Span(size_t(shape.width) * shape.height);
  if (!r.ok()) return std::nullopt;
  shape.pixels.reserve(cells.size());
  for (uint8_t c : cells) {
    switch (c) {
      case 0: shape.pixels.push_back(0x00000000); break;
      case 1: shape.pixels.push_back(0xFF000000); break;
      case 2: shape.pixels.push_back(0xFFFFFFFF); break;
      default: return std::nullopt;
    }
  }
  return shape;
}

std::optional<CursorShape> LoadCursorById(int id) {
  // These ids are slots 11 to 29, which therefore stay empty.
  if (id >= 139 && id <= 157) return std::nullopt;
  const auto bytes = FindProgramResource(kCursorResourceType, static_cast<uint32_t>(id));
  if (!bytes) return std::nullopt;
  return DecodeCursor(*bytes);
}

void LoadCursors() {
  for (int slot = 0; slot < kCursorCount; ++slot) {
    const auto shape = LoadCursorById(kFirstCursorId + slot);
    g_cursors.loaded[slot] = shape.has_value();
    if (shape) DefineWindowCursor(slot, shape->pixels, shape->width, shape->height, shape->hotX, shape->hotY);
  }
  g_cursors.current = 0;
  // Slot 0 becomes current even if its resource failed; ShowSlot then shows the arrow.
  SetProgramCursor(0);
  g_cursors.set = true;
}

void SetCursorShape(int slot) {
  if (slot < 0 || slot >= kCursorCount || slot == g_cursors.current || !g_cursors.loaded[slot]) return;
  SetProgramCursor(slot);
  g_cursors.current = slot;
}

void ShowArrowCursor() {
  // Does nothing before LoadCursors has finished.
  if (!g_cursors.set || g_cursors.current == kArrowCursorSlot || !g_cursors.loaded[kArrowCursorSlot])
    return;
  SetProgramCursor(kArrowCursorSlot);
  g_cursors.current = kArrowCursorSlot;
}

void SetProgramCursor(int slot) {
  ShowSlot(slot);
  g_cursors.programCursor = slot;
}

// Leaves `programCursor` alone, so ShowProgramCursor can bring the same slot back.
void ShowSystemCursor() {
  if (g_cursors.systemCursor != kNoCursor) SelectWindowCursor(g_cursors.systemCursor);
}

void ShowProgramCursor() {
  if (g_cursors.programCursor != kNoCursor) ShowSlot(g_cursors.programCursor);
}

int CurrentCursorSlot() { return g_cursors.current; }
bool IsCursorSlotLoaded(int slot) { return slot >= 0 && slot < kCursorCount && g_cursors.loaded[slot]; }

}  // namespace hf4
