// Mission font pictures: cut into glyphs, then every character code drawn
// plain and anti-aliased under a clip reaching past a small surface, and a
// text of every code measured and wrapped.
#include <cstdint>
#include <span>
#include <vector>

#include "shooter/menus/font.h"
#include "shooter/render/image.h"
#include "shooter/system/mem.h"

// Each input is decoded as a PCX picture and dropped unless the decoder accepts it, so the font
// calls only see pictures that loaded. The pools are set up once per process, and the two pixel
// buffers are static, so they keep earlier drawing between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pools = ks2::mem_Init() == 0;
  if (!pools) return 0;
  ks2::Image picture{};
  if (ks2::image_DecodePcx(&picture, std::span<const uint8_t>(data, size), "fuzz.pcx") != ks2::kImageLoaded)
    return 0;
  constexpr int kW = 96, kH = 40;
  static std::vector<uint32_t> colour(kW * kH), second(kW * kH);
  std::vector<uint32_t*> rows, secondRows;
  for (int y = 0; y < kH; ++y) rows.push_back(&colour[y * kW]), secondRows.push_back(&second[y * kW]);
  char text[256];
  // Codes start at 1 because a zero would end the text early; text[254] holds 255.
  for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  text[255] = 0;
  ks2::BitmapFont font{};
  // The input's length picks the last argument: an odd size gives 3, an even one 2.
  ks2::font_FromImage(&font, &picture, size % 2 ? 3 : 2);
  const int32_t clip[4] = {-8, -8, 1024, 768};
  // Each part starts 32 codes later but runs on to the shared terminator, so part 0 draws codes 1
  // to 255 and part 7 draws 225 to 255.
  for (int part = 0; part < 8; ++part) {
    ks2::font_DrawText(&font, -3, part * 5 - 4, 7, text + 32 * part, rows.data(), secondRows.data(), clip,
                       0x80FFEEDD, kW, kH);
    ks2::font_DrawTextCentred(&font, kW / 2, part * 5, 7, text + 32 * part, rows.data(), nullptr, nullptr,
                              0x00FF00FF, kW, kH);
  }
  ks2::font_DrawTextRight(&font, kW, kH - 2, 7, text, rows.data(), nullptr, clip, 0x00FFFFFF, kW, kH);
  ks2::font_GetTextWidth(&font, text);
  char words[] = "one two\tthree\nfour five six seven eight nine ten eleven twelve";
  ks2::font_WrapText(&font, words, 40, 3);
  ks2::font_Free(&font);
  return 0;
}
