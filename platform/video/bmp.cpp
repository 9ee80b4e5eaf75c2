/*
 * Turns BMP bytes into top-first 32-bit pixels with the top byte set to 0xFF. DecodeBmp reads the
 * fixed header in one run, judges its fields, loads the palette for 8-bit pictures, and proves
 * that all rows lie inside the input before it touches them. LoadBmp only adds reading the file.
 * Failures go through Refuse, which gives the reason and an empty result.
 */
#include "platform/video/bmp.h"

#include "platform/core/bytes.h"
#include "platform/core/paths.h"

namespace plat {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// Lets a check refuse in a single return statement; a null error just drops the reason.
std::optional<BmpImage> Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<BmpImage> DecodeBmp(std::span<const uint8_t> bytes, std::string* error) {
  ByteReader r(bytes);
  if (r.u8() != 'B' || r.u8() != 'M') return Refuse(error, "not a BMP file");
  r.u32();  // the file size, which writers do not all fill in
  r.u32();  // reserved
  const uint32_t dataOffset = r.u32();
  const uint32_t headerSize = r.u32();
  const int32_t width = r.i32();
  const int32_t rawHeight = r.i32();
  const uint16_t planes = r.u16();
  const uint16_t depth = r.u16();
  const uint32_t compression = r.u32();
  r.u32();  // image size, 0 for uncompressed pictures
  r.u32();  // resolution
  r.u32();
  const uint32_t colorsUsed = r.u32();
  r.u32();  // important colours
  // One test covers all the reads above, so no field after the signature is judged until the whole
  // header is known to be present.
  if (r.failed()) return Refuse(error, "the header is cut short");
  if (headerSize < kInfoHeaderSize) return Refuse(error, "only Windows BMP headers are read");
  if (planes != 1) return Refuse(error, "the picture does not have one plane");
  if (depth != 8 && depth != 24) return Refuse(error, "only 8- and 24-bit pictures are read");
  if (compression != 0) return Refuse(error, "compressed pictures are not read");
  // A negative height marks top-down storage. INT32_MIN is refused because its positive
  // counterpart does not fit in 32 bits.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return Refuse(error, "the picture has no size");
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
  // Both limits apply, with the product taken in 64 bits: 16384 x 1024 is exactly 2^24 pixels and
  // passes, 16384 x 1025 does not. This also bounds the allocation below.
  if (width > kBmpMaxSide || height > kBmpMaxSide || int64_t(width) * height > kBmpMaxPixels)
    return Refuse(error, "the picture is too large");

  // The palette follows the header; 0 colours means all 256.
  std::vector<uint32_t> palette;
  if (depth == 8) {
    const uint32_t count = colorsUsed == 0 ? 256 : colorsUsed;
    if (count > 256) return Refuse(error, "the palette has more than 256 colours");
    const uint64_t paletteStart = uint64_t(kFileHeaderSize) + headerSize;
    // With a 40-byte header and 256 entries the palette ends at 14 + 40 + 1024 = 1078, so a data
    // offset of 1078 is the smallest accepted.
    if (paletteStart + uint64_t(count) * 4 > dataOffset) return Refuse(error, "the palette overlaps the pixels");
    // The header may be longer than the 40 bytes read so far, so the palette is found by its
    // computed position.
    if (!r.Seek(paletteStart)) return Refuse(error, "the palette is cut short");
    palette.resize(count);
    for (uint32_t& c : palette) {
      // Entries are stored blue, green, red, filler. The declarators are evaluated left to right,
      // which keeps the reads in that order.
      const uint8_t b = r.u8(), g = r.u8(), red = r.u8();
      r.u8();
      c = 0xFF000000u | uint32_t(red) << 16 | uint32_t(g) << 8 | b;
    }
    if (r.failed()) return Refuse(error, "the palette is cut short");
  }

  // Rows are padded to four bytes; the file must hold all of them.
  const uint64_t stride = (uint64_t(width) * (depth / 8) + 3) & ~uint64_t(3);
  // For example, a 24-bit row 5 pixels wide holds 15 bytes and takes 16. The last row must have
  // its padding too.
  if (uint64_t(dataOffset) + stride * uint64_t(height) > bytes.size())
    return Refuse(error, "the file is too short for its size");

  BmpImage image;
  image.width = width;
  image.height = int(height);
  image.depth = depth;
  image.pixels.resize(size_t(width) * size_t(height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = bytes.data() + dataOffset + stride * uint64_t(row);
    // Bottom-up files are flipped here: with height 3, stored row 0 lands in y = 2.
    const int64_t y = topDown ? row : height - 1 - row;
    uint32_t* out = image.pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      if (depth == 8) {
        // The palette may hold fewer than 256 entries, so each index is checked; a bad one
        // discards the whole picture.
        if (src[x] >= palette.size()) return Refuse(error, "a pixel names a colour outside the palette");
        out[x] = palette[src[x]];
      } else {
        const uint8_t* p = src + size_t(x) * 3;
        out[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
  }
  return image;
}

std::optional<BmpImage> LoadBmp(std::string_view name, std::string* error) {
  const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(name);
  if (!bytes) return Refuse(error, "cannot read the file");
  return DecodeBmp(*bytes, error);
}

}  // namespace plat
