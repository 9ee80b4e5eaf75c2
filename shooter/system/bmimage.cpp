// BMImage records filled from PCX and JPEG bytes; the pixel and palette
// blocks come from the memory pools.
#include "shooter/system/bmimage.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/core/bytes.h"
#include "shooter/JPG/src/jpg.h"
#include "shooter/system/mem.h"

namespace ks2 {

// Interns the name so the returned pointer stays valid until program exit, even after the caller's
// buffer is gone: set nodes never move and nothing erases them. Equal names share one entry, and
// null becomes "".
const char* bmimage_Tag(const char* fileName) {
  static std::set<std::string> names;
  return names.emplace(fileName ? fileName : "").first->c_str();
}

// The record must be initialised first, since stale pointers would be freed. Clearing it
// afterwards makes a second call harmless.
int VBLIT_FREEIMAGE(BMImage* image) {
  if (!image) return 0;
  if (image->palette) mem_FreeMem(image->palette);
  if (image->image) mem_FreeMem(image->image);
  *image = BMImage{};
  return 0;
}

// A byte of 0xC0 or more holds a run length of 0 to 63 for the byte after it; lower bytes stand
// for themselves. C5 07 writes five 07s. Runs may cross row ends, and the count returned lets the
// caller spot short data.
size_t pcx_DecodeRle(std::span<uint8_t> out, std::span<const uint8_t> data) {
  size_t written = 0, in = 0;
  while (written < out.size() && in < data.size()) {
    uint8_t b = data[in++];
    size_t count = 1;
    if (b >= 0xC0) {
      count = b - 0xC0u;
      if (in >= data.size()) break;
      b = data[in++];
    }
    count = std::min(count, out.size() - written);
    std::memset(out.data() + written, b, count);
    written += count;
  }
  return written;
}

bool pcx_ReadHeader(std::span<const uint8_t> file, PcxHeader* header) {
  plat::ByteReader reader(file);
  reader.Seek(3);
  const int bits = reader.u8();
  reader.Seek(6);
  const int ymin = reader.i16();
  reader.Seek(10);
  const int ymax = reader.i16();
  reader.Seek(66);
  // This is the stored bytes per scan line, so any row padding counts as picture and the decoded
  // rows stay aligned.
  const int width = reader.u16();
  const int height = ymax - ymin + 1;
  if (reader.failed() || file.size() < kPcxHeaderSize || width <= 0 || height <= 0 || width > kBMImageMaxSide ||
      height > kBMImageMaxSide)
    return false;
  *header = {width, height, bits};
  return true;
}

// A 0 does not always mean an empty record: when a later allocation fails, the finished 8-bit
// picture stays in it and still has to be freed.
int bmimage_FromPcx(BMImage* image, std::span<const uint8_t> file, const char* fileName, bool to32) {
  VBLIT_FREEIMAGE(image);
  // The header must be whole, the size sane, and an 8-bit file must hold
  // its palette block (marker and palette) after the header.
  PcxHeader header;
  if (!pcx_ReadHeader(file, &header) || (header.bits == 8 && !pcx_HasPalette(file))) return 0;
  const int width = header.width, height = header.height, bits = header.bits;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint8_t*>(mem_GetMemEx(count, 4, 0, bmimage_Tag(fileName)));
  if (!pixels) return 0;
  std::memset(pixels, 0, count);
  // A file cut short, whose palette would be taken from pixel bytes, does
  // not fill its picture before the palette block and is refused.
  const std::span<const uint8_t> data = bits == 8 ? pcx_PaletteData(file) : file.subspan(kPcxHeaderSize);
  // Short data is refused only for 8-bit files; at other depths the rest stays zero from the
  // memset.
  if (pcx_DecodeRle({pixels, count}, data) != count && bits == 8) {
    mem_FreeMem(pixels);
    return 0;
  }
  image->width = width;
  image->height = height;
  image->bits = bits;
  image->image = pixels;
  if (bits != 8) return 1;

  auto* palette = static_cast<uint32_t*>(mem_GetMemEx(256 * 4, 4, 0, "{VMS}ImagePalette"));
  if (!palette) return 0;  // the 8-bit pixels stay, without a palette
  const uint8_t* rgb = file.data() + file.size() - kPcxPaletteSize;
  // Index 0 becomes zero, alpha included, whatever the file holds; the others are opaque, so 10 20
  // 30 gives 0xFF102030.
  palette[0] = 0;
  for (int i = 1; i < 256; ++i)
    palette[i] = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  image->palette = palette;
  if (!to32) return 1;

  auto* wide = static_cast<uint32_t*>(mem_GetMemEx(count * 4, 4, 0, "{VMS}32BitImage"));
  if (!wide) return 0;
  for (size_t i = 0; i < count; ++i) wide[i] = palette[pixels[i]];
  mem_FreeMem(pixels);
  mem_FreeMem(palette);
  // Cleared because the block is already freed and VBLIT_FREEIMAGE would free it again.
  image->palette = nullptr;
  image->image = wide;
  image->bits = 32;
  return 1;
}

int bmimage_FromJpg(BMImage* image, std::span<const uint8_t> file) {
  VBLIT_FREEIMAGE(image);
  int width = 0, height = 0;
  if (!jpg_GetDimensions(file, &width, &height)) return 0;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(mem_GetMemEx(count * 4, 4, 0, "JPEG IMAGE"));
  if (!pixels) return 0;
  std::memset(pixels, 0, count * 4);
  // The record is filled only after decoding succeeds, so a failure leaves it empty.
  if (!jpg_JPGToRGB(file, &width, &height, std::span<uint32_t>(pixels, count))) {
    mem_FreeMem(pixels);
    return 0;
  }
  image->width = width;
  image->height = height;
  image->bits = 32;
  image->image = pixels;
  return 1;
}

}  // namespace ks2
