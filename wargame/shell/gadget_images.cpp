// The mapped gadget image file, layout building and gadget lists.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/bytes.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/memory_map.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {

namespace {

constexpr uint32_t kMissingFileText = 7;

// `base` points into the mapping that `map` owns, so the two are replaced together. A null base
// means that no file is loaded.
struct MappedGadgets {
  std::unique_ptr<AutoMemoryMap> map;
  uint8_t* base = nullptr;
  uint32_t size = 0;
};
MappedGadgets g_gadgets;
// Added to the position of each layout entry until SetLayoutOrigin sets it anew.
int32_t g_originX = 0, g_originY = 0;

// Does no range check of its own; callers first make sure that the number lies inside the file.
uint32_t ReadU32(std::span<const uint8_t> file, size_t offset) {
  plat::ByteReader reader(file);
  reader.Seek(offset);
  return reader.u32();
}

// The set's image count and table offset, when the entry and the whole table
// are inside the file.
struct SetEntry {
  uint32_t imageCount = 0;
  size_t tableOffset = 0;
};
std::optional<SetEntry> FindSet(std::span<const uint8_t> file, int set) {
  if (set < 0 || static_cast<uint32_t>(set) >= GadgetSetCount(file)) return std::nullopt;
  // Worked out in 64 bits, so that a large set number cannot wrap round to a small offset that
  // passes the test below.
  const uint64_t entry = kGdgSetTableOffset + kGdgSetEntrySize * static_cast<uint64_t>(set);
  if (entry + kGdgSetEntrySize > file.size()) return std::nullopt;
  SetEntry out;
  out.imageCount = ReadU32(file, entry + kGdgSetImageCountField);
  out.tableOffset = ReadU32(file, entry + kGdgSetImageTableField);
  // The count comes from the file. Widening it before the product keeps a huge one from wrapping
  // and passing as a short table.
  if (out.tableOffset + kGdgImageEntrySize * static_cast<uint64_t>(out.imageCount) > file.size())
    return std::nullopt;
  return out;
}

}  // namespace

// The count as the file states it, which may be more than the file has room for;
// GadgetSetEntriesInFile gives the bounded number.
uint32_t GadgetSetCount(std::span<const uint8_t> file) {
  if (file.size() < kGdgSetCountOffset + 4) return 0;
  return ReadU32(file, kGdgSetCountOffset);
}

std::optional<uint32_t> GadgetSetImageCount(std::span<const uint8_t> file, int set) {
  const auto entry = FindSet(file, set);
  if (!entry) return std::nullopt;
  return entry->imageCount;
}

// Answers the entry as stored, without checking that its pixels are in the file; FindGadgetImage
// adds that check.
std::optional<GadgetImageInfo> GadgetImageEntry(std::span<const uint8_t> file, int set, int image) {
  const auto entry = FindSet(file, set);
  if (!entry || image < 0 || static_cast<uint32_t>(image) >= entry->imageCount) return std::nullopt;
  const size_t at = entry->tableOffset + kGdgImageEntrySize * static_cast<size_t>(image);
  GadgetImageInfo info;
  info.width = ReadU32(file, at);
  info.height = ReadU32(file, at + 4);
  info.pixelOffset = ReadU32(file, at + kGdgImagePixelsField);
  return info;
}

std::optional<GadgetImageInfo> FindGadgetImage(std::span<const uint8_t> file, int set, int image) {
  const auto info = GadgetImageEntry(file, set, image);
  if (!info) return std::nullopt;
  // Sizes are taken as unsigned 32-bit numbers; their product fits 64 bits.
  const uint64_t bytes = uint64_t{info->width} * info->height * 2;
  // Testing the offset first keeps the subtraction from going below zero. In a file of 10000 bytes
  // an image of 20 by 30 needs 1200 bytes, so at offset 9000, with 1000 left, it is refused.
  if (info->pixelOffset >= file.size() || bytes > file.size() - info->pixelOffset) return std::nullopt;
  return info;
}

uint32_t GadgetSetEntriesInFile(std::span<const uint8_t> file) {
  if (file.size() < kGdgSetTableOffset) return 0;
  const uint64_t fit = (file.size() - kGdgSetTableOffset) / kGdgSetEntrySize;
  // The smallest of the stated count, the entries that fit behind the header, and the largest int,
  // as the lookups take the set as an int.
  return static_cast<uint32_t>(std::min<uint64_t>({GadgetSetCount(file), fit, INT32_MAX}));
}

// Rewrites the pixels in place, so it may run only once on a fresh mapping: a second pass would
// take 565 pixels for 555 ones. Sets and images that do not fit the file are skipped and the rest
// still converted.
void ConvertGadgetFile555To565(std::span<uint8_t> file) {
  const uint32_t sets = GadgetSetEntriesInFile(file);
  for (uint32_t set = 0; set < sets; ++set) {
    const auto entry = FindSet(file, static_cast<int>(set));
    if (!entry) continue;
    // The second test keeps the cast to int below in range.
    for (uint32_t image = 0; image < entry->imageCount && image <= INT32_MAX; ++image) {
      const auto info = FindGadgetImage(file, static_cast<int>(set), static_cast<int>(image));
      if (!info) continue;
      uint8_t* p = file.data() + info->pixelOffset;
      const uint64_t count = uint64_t{info->width} * info->height;
      for (uint64_t i = 0; i < count; ++i, p += 2) {
        uint16_t pixel;
        // Copied through memcpy because the offset comes from the file and may be odd, where a
        // direct 16-bit access would be misaligned.
        std::memcpy(&pixel, p, 2);
        pixel = Convert555To565(pixel);
        std::memcpy(p, &pixel, 2);
      }
    }
  }
}

// White in either format, with all fifteen colour bits set in 555 and all sixteen in 565.
uint16_t GadgetTransparentPixel() { return IsDisplay555() ? 0x7FFF : 0xFFFF; }

void ResetGadgetImages() { g_gadgets = MappedGadgets{}; }

void LoadGadgetImages(int which) {
  const char* name = which == 0 ? kScreenGadgetFile : which == 1 ? kBattleGadgetFile : nullptr;
  if (!name) DisplayFatalErrorExit("");
  // The conversion writes into the mapping, which therefore has to be a private copy; a 555
  // display uses the pixels as they are and maps the file read-only.
  const bool convert = !IsDisplay555();
  std::unique_ptr<AutoMemoryMap> map;
  try {
    map = std::make_unique<AutoMemoryMap>(GraphicsFilePath(name),
                                          convert ? AutoMemoryMap::kPrivateCopy : AutoMemoryMap::kReadOnly);
  } catch (const HFException&) {
    DisplayFatalErrorExit(DisplayResourceText(kMissingFileText));
  }
  // A file without room for its header and one set entry is damaged: every
  // gadget would come out empty. It ends start-up as a missing one does.
  if (map->GetSize() < kGdgSetTableOffset + kGdgSetEntrySize)
    DisplayFatalErrorExit(DisplayResourceText(kMissingFileText));
  // The old file goes only now, after the new one is mapped and its size checked.
  UnloadGadgetImages();
  // Base and size are read before the move, which leaves `map` null.
  g_gadgets.base = map->GetBase();
  g_gadgets.size = map->GetSize();
  g_gadgets.map = std::move(map);
  if (convert) ConvertGadgetFile555To565({g_gadgets.base, g_gadgets.size});
}

void UnloadGadgetImages() { ResetGadgetImages(); }

// Empty while no file is loaded; the lookups then find no set and answer null or a size of 0.
std::span<const uint8_t> MappedGadgetFile() {
  if (!g_gadgets.base) return {};
  return {g_gadgets.base, g_gadgets.size};
}

// The pointer leads into the mapping and is good until the gadget images are unloaded or another
// file is loaded.
const uint8_t* GetGadgetImageTable(int set) {
  const auto file = MappedGadgetFile();
  const auto entry = FindSet(file, set);
  if (!entry) return nullptr;
  return file.data() + entry->tableOffset;
}

const uint8_t* GetGadgetImagePixels(int set, int image) {
  const auto file = MappedGadgetFile();
  const auto info = FindGadgetImage(file, set, image);
  if (!info) return nullptr;
  return file.data() + info->pixelOffset;
}

// Image 0 stands for the size of the whole set; an unknown set gives an empty rectangle.
void GetGadgetImageRect(int set, plat::Rect* rect) {
  int32_t width = 0, height = 0;
  GetGadgetImageSize(set, 0, &width, &height);
  *rect = {0, 0, width, height};
}

bool GetGadgetImageSize(int set, int image, int32_t* width, int32_t* height) {
  const auto info = GadgetImageEntry(MappedGadgetFile(), set, image);
  *width = info ? static_cast<int32_t>(info->width) : 0;
  *height = info ? static_cast<int32_t>(info->height) : 0;
  return info.has_value();
}

// ---------------------------------------------------------------- layout

void SetLayoutOrigin(int32_t x, int32_t y) {
  g_originX = x;
  g_originY = y;
}
void GetLayoutOrigin(int32_t* x, int32_t* y) {
  *x = g_originX;
  *y = g_originY;
}

// Makes the gadget for the row the builder names and hands it to the builder's list, which owns it
// from then on; the returned pointer is only for further set-up. Null means that there is no list,
// no such row, or no such slot. In each case the builder is used up and has to be filled again for
// the next gadget.
Gadget* AddGadgetFromLayout(GadgetBuilder& builder, const ScreenLayoutTable& table, int slot) {
  const int row = builder.entryIndex;
  Gadget* made = nullptr;
  if (builder.list && table.rows && row >= 0 && row < table.rowCount) {
    const ScreenLayoutEntry& entry = table.rows[row];
    int32_t width = 0, height = 0;
    GetGadgetImageSize(entry.imageSet, 0, &width, &height);
    // An entry at 10, 20 with origin 100, 50 and an image of 64 by 32 gets the rectangle 110, 70,
    // 174, 102.
    const int left = entry.x + g_originX, top = entry.y + g_originY;
    auto gadget = std::make_unique<Gadget>(entry.kind, plat::Rect{left, top, left + width, top + height},
                                           entry.imageSet, nullptr);
    // Only these four kinds take the builder's checked state and callback; for others both are
    // ignored.
    if (entry.kind == kGadgetLatch || entry.kind == kGadgetShapedPressHover ||
        entry.kind == kGadgetRepeatToggleHover || entry.kind == kGadgetHoverToggle) {
      SetGadgetChecked(gadget.get(), builder.checked);
      SetGadgetCallback(gadget.get(), builder.callback ? builder.callback : builder.defaultCallback);
    }
    if (builder.hidden) gadget->flags |= kGadgetDisabled | kGadgetHidden;
    if (!builder.enabled) gadget->flags |= kGadgetDisabled;
    gadget->shaped = builder.shaped;
    // Ownership passes only when the list took the gadget; otherwise the unique_ptr deletes it
    // here.
    if (AddGadgetToList(gadget.get(), builder.list, slot) >= 0) made = gadget.release();
  }
  // Only the list and the default callback carry over, so flags set for one gadget do not leak
  // into the next.
  const GadgetCallback keep = builder.defaultCallback;
  GadgetList* list = builder.list;
  builder = GadgetBuilder{};
  builder.list = list;
  builder.defaultCallback = keep;
  return made;
}

// ---------------------------------------------------------------- lists

GadgetList* CreateGadgetList(DrawPort* port, int slotCount) {
  auto* list = new GadgetList;
  // A negative count gives a list without slots, which can still grow by appending.
  list->slots.assign(static_cast<size_t>(std::max(slotCount, 0)), nullptr);
  list->port = port;
  return list;
}

// The list owns its gadgets, so pointers obtained from GetGadget or AddGadgetFromLayout end with
// it.
void DeleteGadgetList(GadgetList* list) {
  if (!list) return;
  for (Gadget* gadget : list->slots) DeleteGadget(gadget);
  delete list;
}

// Slot -1 appends; any other slot must exist already, as the list does not grow to reach it. On -1
// as the answer the gadget still belongs to the caller.
int AddGadgetToList(Gadget* gadget, GadgetList* list, int slot) {
  if (!gadget || !list) return -1;
  if (slot == -1) {
    list->slots.push_back(gadget);
    slot = static_cast<int>(list->slots.size()) - 1;
  } else {
    if (slot < 0 || static_cast<size_t>(slot) >= list->slots.size()) return -1;
    // A slot filled again drops the gadget it held.
    if (list->slots[static_cast<size_t>(slot)] != gadget) DeleteGadget(list->slots[static_cast<size_t>(slot)]);
    list->slots[static_cast<size_t>(slot)] = gadget;
  }
  // The gadget takes over the list's port and its own slot number.
  gadget->port = list->port;
  gadget->index = slot;
  return slot;
}

Gadget* GetGadget(const GadgetList* list, int slot) {
  if (!list || slot < 0 || static_cast<size_t>(slot) >= list->slots.size()) return nullptr;
  return list->slots[static_cast<size_t>(slot)];
}

namespace {
bool HoverKind(int32_t kind) {
  return kind == kGadgetShapedPressHover || kind == kGadgetRepeatToggleHover || kind == kGadgetHoverToggle;
}
}  // namespace

void DrawGadgetList(GadgetList* list) {
  if (!list) return;
  ScopedCurrentPort current(list->port);
  // Drawn in slot order, so where gadgets overlap the later slot ends up on top.
  for (Gadget* gadget : list->slots)
    if (gadget) DrawGadget(gadget);
}

// Answers the last slot under the point, the one drawn on top: with slots 2 and 5 both hit it is
// 5. There is no early exit, since each hover gadget has to have its highlight set or cleared.
// Only flags change here; RedrawHoverGadgets does the drawing.
int UpdateGadgetHover(GadgetList* list, int x, int y) {
  if (!list) return -1;
  int result = -1;
  for (size_t slot = 0; slot < list->slots.size(); ++slot) {
    Gadget* gadget = list->slots[slot];
    if (!gadget) continue;
    // The rectangle is tested first, so the pixel test runs only for points inside it.
    const bool inside = gadget->rect.Contains(x, y) && HitTestGadgetPixel(x, y, gadget);
    if (!inside) {
      if (HoverKind(gadget->kind)) gadget->flags &= ~kGadgetHighlighted;
      continue;
    }
    result = static_cast<int>(slot);
    if (HoverKind(gadget->kind)) gadget->flags |= kGadgetHighlighted;
  }
  return result;
}

void RedrawHoverGadgets(GadgetList* list) {
  if (!list) return;
  ScopedCurrentPort current(list->port);
  for (Gadget* gadget : list->slots) {
    if (!gadget || !HoverKind(gadget->kind)) continue;
    DrawGadget(gadget);
    const plat::Rect& r = gadget->rect;
    // Drawing the gadget may have covered a picture that overlaps it, so those pictures are drawn
    // again on top.
    for (Gadget* picture : list->slots) {
      if (!picture || picture->kind != kGadgetPicture) continue;
      const plat::Rect& p = picture->rect;
      // Edges count as overlap: a picture whose left is 100 is redrawn for a gadget whose right is
      // 100.
      if (p.left <= r.right && p.right >= r.left && p.top <= r.bottom && p.bottom >= r.top) DrawGadget(picture);
    }
  }
}

void OffsetGadget(Gadget* gadget, int dx, int dy) {
  if (!gadget || (gadget->flags & kGadgetFixed)) return;
  // The distances are cut to 16 bits, so 40000 would move the gadget by -25536.
  const int16_t x = static_cast<int16_t>(dx), y = static_cast<int16_t>(dy);
  gadget->rect = gadget->rect.Offset(x, y);
  if (gadget->kind == kGadgetScrollBar && gadget->scroll) {
    // The parts of a scroll bar have rectangles of their own that do not follow from the gadget's,
    // so they move by the same distance.
    ScrollState& s = *gadget->scroll;
    for (plat::Rect* r : {&s.track, &s.up, &s.down, &s.thumb, &s.page}) *r = r->Offset(x, y);
  }
}

void OffsetGadgetList(GadgetList* list, int dx, int dy) {
  if (!list) return;
  // Empty slots are passed on as null, which OffsetGadget ignores.
  for (Gadget* gadget : list->slots) OffsetGadget(gadget, dx, dy);
}

}  // namespace hf4
