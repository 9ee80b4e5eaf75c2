// PCX and TGA readers of the mission side. The file is read whole and
// decoded from memory; every read is bounded by the file's length.
#include "shooter/render/image.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/core/bytes.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

constexpr size_t kPcxHeaderSize = 128;
constexpr size_t kPcxPaletteSize = 768;

// The part of a file name between its last folder separator and its first
// dot, cut to 8 characters, into a 12-byte field.
void SetBaseName(char (&field)[12], const char* fileName) {
  std::memset(field, 0, sizeof field);
  if (!fileName) return;
  const char* start = fileName;
  for (const char* p = fileName; *p; ++p)
    if (*p == '\\' || *p == '/') start = p + 1;
  for (size_t i = 0; i < 8 && start[i] && start[i] != '.'; ++i) field[i] = start[i];
}

int16_t Log2Of(int side, int16_t old) {
  for (int n = 1; n <= 14; ++n)
    if (side == (1 << n)) return static_cast<int16_t>(n);
  return old;
}

bool SideOk(int side) { return side >= 0 && side <= kImageMaxSide; }

}  // namespace

void image_Clear(Image* image) {
  if (image) *image = Image{};
}

void image_ClearTga(TgaImage* image) {
  if (image) *image = TgaImage{};
}

void image_Free(Image* image) {
  if (!image) return;
  if (image->pixels) mem_FreeMem(image->pixels);
  *image = Image{};
}

void image_FreeTga(TgaImage* image) {
  if (!image) return;
  if (image->pixels) mem_FreeMem(image->pixels);
  *image = TgaImage{};
}

void image_SetInfo(Image* image, const char* fileName) {
  SetBaseName(image->name, fileName);
  image->log2Width = Log2Of(image->width, image->log2Width);
  image->log2Height = Log2Of(image->height, image->log2Height);
  image->widthMask = (1u << image->log2Width) - 1;
  image->heightMask = (1u << image->log2Height) - 1;
  if (image->width == (1 << image->log2Width) && image->height == (1 << image->log2Height))
    image->flags |= kImagePowerOfTwo;
  if (image->pixels && std::memchr(image->pixels, 0, image->pixelCount)) image->flags |= kImageHasIndexZero;
}

int image_DecodePcx(Image* image, std::span<const uint8_t> file, const char* fileName) {
  plat::ByteReader header(file);
  header.Skip(3);
  const int bits = header.u8();
  const int xmin = header.i16(), ymin = header.i16(), xmax = header.i16(), ymax = header.i16();
  header.Seek(65);
  const int planes = header.u8();
  const int bytesPerLine = header.u16();
  if (header.failed()) return kImageNoMemory;  // shorter than its header
  image_Free(image);
  // A file of three or four 8-bit planes is 24 or 32 bits per pixel.
  if (bits != 8 || planes != 1) return kImageNot8Bit;
  const int width = xmax - xmin + 1, height = ymax - ymin + 1;
  // The header, the palette marker and the palette must all be there.
  if (width <= 0 || height <= 0 || !SideOk(width) || !SideOk(height) ||
      file.size() < kPcxHeaderSize + 1 + kPcxPaletteSize)
    return kImageNoMemory;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The palette follows the pixels in the same block, on a 4-byte boundary.
  const size_t paletteAt = (count + 3) & ~size_t{3};
  auto* block = static_cast<uint8_t*>(mem_GetMemEx(paletteAt + 1024, 32, 0, "PCX IMAGE"));
  if (!block) return kImageNoMemory;
  std::memset(block, 0, paletteAt);
  image->pixels = block;
  image->palette = reinterpret_cast<uint32_t*>(block + paletteAt);
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->pixelCount = static_cast<uint32_t>(count);
  image->flags = 0;

  const uint8_t* pal = file.data() + file.size() - kPcxPaletteSize;
  for (int i = 0; i < 256; ++i) {
    image->palette[i] = uint32_t{pal[3 * i]} << 16 | uint32_t{pal[3 * i + 1]} << 8 | pal[3 * i + 2];
  }

  // Run-length rows: a row ends once bytes-per-line bytes are produced, of
  // which the first `width` are kept. The data ends where the palette block
  // begins: a file cut short, whose palette would be taken from pixel bytes,
  // does not fill its picture there and is refused.
  const size_t end = file.size() - (1 + kPcxPaletteSize);
  size_t in = kPcxHeaderSize;
  bool filled = true;
  for (int y = 0; y < height && filled; ++y) {
    uint8_t* row = block + static_cast<size_t>(y) * static_cast<size_t>(width);
    int produced = 0;
    while (produced < bytesPerLine) {
      if (in >= end || (file[in] >= 0xC0 && in + 1 >= end)) {
        filled = false;
        break;
      }
      uint8_t b = file[in++];
      int run = 1;
      if (b >= 0xC0) {
        run = b & 0x3F;
        b = file[in++];
      }
      for (int i = 0; i < run; ++i, ++produced)
        if (produced < width) row[produced] = b;
    }
  }
  if (!filled) {
    image_Free(image);
    return kImageNoMemory;
  }
  image_SetInfo(image, fileName);
  return kImageLoaded;
}

int image_DecodeTga(TgaImage* image, std::span<const uint8_t> file, const char* fileName) {
  plat::ByteReader header(file);
  const size_t idLength = header.u8();
  header.u8();  // colour-map type
  const int type = header.u8();
  header.u16();  // first map index: not applied
  const size_t mapLength = header.u16();
  const int mapEntryBits = header.u8();
  header.Skip(4);  // origin
  const int width = header.u16(), height = header.u16();
  const int depth = header.u8();
  header.u8();  // descriptor: the picture is turned over whatever it says
  if (header.failed()) return kImageNoMemory;

  image_FreeTga(image);
  SetBaseName(image->name, fileName);
  if (!SideOk(width) || !SideOk(height)) return kImageNoMemory;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* px = static_cast<uint32_t*>(mem_GetMemEx(count * 4, 32, 0, "TGA IMAGE"));
  if (!px) return kImageNoMemory;
  std::memset(px, 0, count * 4);
  image->pixels = px;
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->pixelCount = static_cast<uint32_t>(count);

  auto truncated = [&]() {
    image_FreeTga(image);
    return kImageNoMemory;
  };
  auto bgra = [](const uint8_t* p, int bytes) -> uint32_t {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | (bytes == 4 ? uint32_t{p[3]} : 0xFFu) << 24;
  };
  const size_t start = 18 + idLength;
  const size_t size = file.size();
  const uint8_t* data = file.data();
  if (start > size) return truncated();
  switch (type) {
    case 1:
      if (mapEntryBits == 24) {
        const size_t pixels = start + mapLength * 3;
        if (pixels > size || count > size - pixels) return truncated();
        for (size_t i = 0; i < count; ++i) {
          size_t index = data[pixels + i];
          // An index beyond the map stays black.
          if (index < mapLength) px[i] = bgra(data + start + index * 3, 3);
        }
      }
      break;
    case 2:
      if (depth == 24 || depth == 32) {
        const size_t bytes = static_cast<size_t>(depth / 8);
        if (count > (size - start) / bytes) return truncated();
        for (size_t i = 0; i < count; ++i) px[i] = bgra(data + start + i * bytes, static_cast<int>(bytes));
      }
      break;
    case 3:
      if (depth == 8) {
        if (count > size - start) return truncated();
        for (size_t i = 0; i < count; ++i) {
          uint32_t g = data[start + i];
          px[i] = g | g << 8 | g << 16 | 0xFF000000u;
        }
      }
      break;
    case 10:
      if (depth == 24 || depth == 32) {
        const size_t bytes = static_cast<size_t>(depth / 8);
        size_t in = start, out = 0;
        while (out < count) {
          if (in >= size) return truncated();
          const uint8_t h = data[in++];
          size_t n = (h & 0x7Fu) + 1;
          if (n > count - out) n = count - out;
          if (h & 0x80) {
            if (bytes > size - in) return truncated();
            uint32_t v = bgra(data + in, static_cast<int>(bytes));
            in += bytes;
            for (size_t i = 0; i < n; ++i) px[out++] = v;
          } else {
            if (n > (size - in) / bytes) return truncated();
            for (size_t i = 0; i < n; ++i, in += bytes) px[out++] = bgra(data + in, static_cast<int>(bytes));
          }
        }
      }
      break;
    default:
      break;  // other types: black
  }
  // Rows are turned over whatever the descriptor's origin bit says.
  for (int y = 0; y < height / 2; ++y) {
    uint32_t* a = px + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint32_t* b = px + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) std::swap(a[x], b[x]);
  }
  return kImageLoaded;
}

}  // namespace ks2

// ---- through the file layer ----

namespace ks2 {

int image_LoadPcx(Image* image, const char* fileName) {
  if (!file_Exists(fileName)) return kImageNotFound;
  if (file_OpenEx(fileName) < 0) return kImageNotFound;
  const int32_t size = file_Seek(0, 2);
  file_Seek(0, 0);
  // The file is decoded from one block of the temporary pool, so the main
  // pool does not fragment.
  void* block = size > 0 ? mem_GetTempMem(static_cast<size_t>(size)) : nullptr;
  if (!block) {
    file_Close();
    image_Free(image);
    return kImageNoMemory;
  }
  const int32_t got = file_Read(block, size);
  file_Close();
  int result = kImageNoMemory;
  if (got == size)
    result = image_DecodePcx(image, {static_cast<const uint8_t*>(block), static_cast<size_t>(size)}, fileName);
  else
    image_Free(image);
  mem_FreeTempMem(block);
  return result;
}

int image_LoadTga(TgaImage* image, const char* fileName) {
  if (!file_Exists(fileName)) return kImageNotFound;
  if (file_OpenEx(fileName) < 0) return kImageNotFound;
  const int32_t size = file_Seek(0, 2);
  file_Seek(0, 0);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  } catch (const std::bad_alloc&) {
    bytes.clear();
  }
  if (size < 0 || bytes.size() != static_cast<size_t>(size)) {
    file_Close();
    image_FreeTga(image);
    return kImageNoMemory;
  }
  const int32_t got = file_Read(bytes.data(), size);
  file_Close();
  if (got != size) {
    image_FreeTga(image);
    return kImageNoMemory;
  }
  return image_DecodeTga(image, bytes, fileName);
}

}  // namespace ks2
