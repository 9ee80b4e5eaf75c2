// Font sheets: cut into glyphs, then every character code drawn, measured
// and aligned on a target of its own.
#include <cstdint>
#include <span>
#include <vector>

#include "shooter/system/mem.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pools = ks2::mem_Init() == 0;
  if (!pools) return 0;
  // Allocated on the first input that gets this far and reused, so later runs skip the allocation.
  static std::vector<uint32_t> screen(size_t{ks2::kVBlitWidth} * ks2::kVBlitHeight);
  ks2::VBLIT_INITTARGET(screen.data());
  ks2::VFont* font = ks2::vfont_FromSheet(std::span<const uint8_t>(data, size), "fuzz.pcx");
  if (font) {
    char text[256];
    // Codes 1 to 255 in order, with the terminator last. An offset therefore drops the low codes:
    // text + 32 starts at code 33, text + 64 at 65.
    for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
    text[255] = 0;
    ks2::VFONT_BLITTEXT(font, text, -20, 5, 0x00FFFFFF);
    ks2::VFONT_BLITTEXTALIGN(font, text + 32, 320, 200, 0x00FF8000, ks2::kVFontAlignCentre);
    ks2::VFONT_BLITTEXTJITTER(font, text + 64, 600, 470, 0x0000FF00, 723, 1, 2);
    const int32_t box[4] = {10, 630, 300, 320};
    ks2::VFONT_BLITTEXTALIGNBOX(font, text + 96, box, 0x00FFFFFF, ks2::kVFontAlignRight);
    ks2::VFONT_GETWIDTH(font, text);
    ks2::VFONT_FREEFONT(font);
  }
  // Outside the if, so the target set above is reset even when the sheet gave no font.
  ks2::VBLIT_RESETTARGET();
  return 0;
}
