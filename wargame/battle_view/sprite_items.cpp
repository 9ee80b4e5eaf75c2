// A sprite draw item's pixels: the slot's frame drawn by the routine its
// kind, draw mode and display format ask for, into the battle view's area
// of the locked view surface.
#include <cstddef>

#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {

bool SpriteSlotFrame(const SpriteSlot& slot, int index, RleFrame* frame) {
  // Both tables are checked because the header comes from `frames` and the row table from
  // `rowTables`; an index past the end of either returns false and leaves `*frame` untouched.
  if (index < 0 || static_cast<size_t>(index) >= slot.frames.size() || index >= static_cast<int>(slot.rowTables.size()))
    return false;
  const SpriteFrameHeader h = slot.FrameHeader(index);
  *frame = {h.width, h.rowCount, slot.rowTables[static_cast<size_t>(index)]};
  return true;
}

void DrawSpriteItemPixels(const DrawItem& item, int x, int y, bool clipped) {
  if (item.spriteSet < 0 || item.spriteSet >= kSpriteSlots) return;
  const SpriteSlot& slot = GetSpriteStore().slots[static_cast<size_t>(item.spriteSet)];
  RleFrame frame;
  if (!SpriteSlotFrame(slot, item.spriteIndex, &frame)) return;
  // Read again for the anchors, which `RleFrame` does not carry.
  const SpriteFrameHeader h = slot.FrameHeader(item.spriteIndex);
  uint16_t* pixels = nullptr;
  int pitch = 0;
  // The draw passes hold the view surface locked.
  if (GetViewPixels(&pixels, &pitch)) {
    const plat::Rect& view = GetViewGeometry().view;
    // `pitch` counts 16-bit pixels in the pointer sum, while the target takes bytes, hence `pitch
    // * 2`: with pitch 800, top 10 and left 20 the area starts at pixel 8020 and its rows are 1600
    // bytes apart.
    const RleTarget target{pixels + static_cast<ptrdiff_t>(view.top) * pitch + view.left, pitch * 2, view.width(),
                           view.height()};
    // Relative to the view area, since the target starts at its corner: x 100, anchor 12 and view
    // left 20 give 68. A sprite reaching over the edge gets a negative value.
    const int left = x - h.anchorX - view.left, top = y - h.anchorY - view.top;
    const uint16_t fill = static_cast<uint16_t>(item.outline);
    // Remapped items ignore both `drawMode` and `clipped`.
    if (item.kind == kDrawRemapped) {
      const ColourRemapTable& table = GetColourRemapTable(item.remap);
      if (IsDisplay555())
        DrawRleTinted555(frame, left, top, target, fill, table);
      else
        DrawRleTinted565(frame, left, top, target, fill, table);
    } else {
      using Routine = void (*)(const RleFrame&, int, int, const RleTarget&, uint16_t);
      // Indexed by draw mode, so both tables must keep the same order: plain, translucent, shaded.
      static constexpr Routine kClipped[3] = {DrawRleClipped, DrawRleTranslucentClipped, DrawRleShadedClipped};
      static constexpr Routine kUnclipped[3] = {DrawRleUnclipped, DrawRleTranslucentUnclipped,
                                                DrawRleShadedUnclipped};
      // Any other mode draws plain, which keeps the index inside the tables.
      const int mode = item.drawMode >= 0 && item.drawMode <= 2 ? item.drawMode : 0;
      (clipped ? kClipped : kUnclipped)[mode](frame, left, top, target, fill);
    }
  }
}

}  // namespace hf4
