/*
 * Writes views as 8-bit RGB PNGs and reads 8-bit RGB or RGBA ones back into 32-bit pixels.
 * Encoding unpacks the view into unfiltered rows, compresses them and wraps the result in
 * checksummed chunks. Decoding walks the chunks, gathers the image data, then inflates it, undoes
 * the row filters and packs the pixels, in that order, since each step relies on the sizes the one
 * before has established. The encoder reports failure as an empty vector, the decoder as an empty
 * optional with a reason.
 */
#include "platform/video/png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"

namespace plat {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kMaxChunk = 0x7FFFFFFF;  // the format's own limit

// The checksum covers the four type bytes and the data, but not the length field.
uint32_t ChunkCrc(std::span<const uint8_t> typeAndData) {
  uLong crc = crc32(0, Z_NULL, 0);
  // crc32 takes at most uInt bytes a call; chunks never exceed 2^31.
  return static_cast<uint32_t>(crc32(crc, typeAndData.data(), static_cast<uInt>(typeAndData.size())));
}

void PutChunk(ByteWriter& w, const char (&type)[5], std::span<const uint8_t> data) {
  w.u32be(static_cast<uint32_t>(data.size()));
  // Marks where the type begins, after the length, so the checksum below starts there. The type
  // array has five elements because of the literal's NUL; only four are written.
  const size_t start = w.size();
  w.Bytes(type, 4);
  w.Bytes(data);
  w.u32be(ChunkCrc(std::span(w.bytes()).subspan(start)));
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Predicts a byte from left (a), above (b) and above-left (c), taking whichever is nearest to a +
// b - c. For a = 10, b = 20, c = 10 the estimate is 20, so b wins. Ties must go to a, then b, then
// c, or the result differs from what the encoder subtracted.
uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int(a) + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; `raw` holds height rows of one
// filter byte and `stride` bytes of `bpp`-byte pixels.
bool Unfilter(std::vector<uint8_t>& raw, int height, size_t stride, int bpp, std::string* error) {
  // Points at the row above, already restored; null on the first row, where the missing neighbours
  // count as 0.
  const uint8_t* prev = nullptr;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + size_t(y) * (stride + 1);
    const uint8_t filter = row[0];
    uint8_t* px = row + 1;
    for (size_t i = 0; i < stride; ++i) {
      // The neighbour is bpp bytes back, the same channel of the pixel to the left. Bytes must be
      // restored left to right, because this one has to be final before it is used.
      const uint8_t a = i >= size_t(bpp) ? px[i - bpp] : 0;
      const uint8_t b = prev ? prev[i] : 0;
      const uint8_t c = prev && i >= size_t(bpp) ? prev[i - bpp] : 0;
      switch (filter) {
        case 0: break;
        case 1: px[i] = uint8_t(px[i] + a); break;
        case 2: px[i] = uint8_t(px[i] + b); break;
        // The average is taken in int, so 250 and 251 give 250 with no wrap; only the final
        // addition wraps modulo 256, as the filters require.
        case 3: px[i] = uint8_t(px[i] + (int(a) + b) / 2); break;
        case 4: px[i] = uint8_t(px[i] + Paeth(a, b, c)); break;
        default: return Fail(error, "unknown row filter");
      }
    }
    prev = px;
  }
  return true;
}

// Inflates exactly `expected` bytes; a shorter or longer stream is refused.
bool Inflate(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t expected, std::string* error) {
  out.assign(expected, 0);
  z_stream z{};
  // From here on each way out passes through inflateEnd, which frees zlib's state.
  if (inflateInit(&z) != Z_OK) return Fail(error, "zlib could not start");
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(expected);
  // All the input and all the room for output are given at once, so a single call normally
  // finishes the stream.
  int ret = inflate(&z, Z_FINISH);
  if ((ret == Z_OK || ret == Z_BUF_ERROR) && z.avail_out == 0) {
    // The picture is full; the stream may still hold its end, or more.
    uint8_t extra;
    // One spare byte tells the cases apart: if it gets filled, the stream holds more than
    // expected; if not, zlib can still consume the end marker and checksum and report
    // Z_STREAM_END.
    z.next_out = &extra;
    z.avail_out = 1;
    ret = inflate(&z, Z_FINISH);
    const bool more = z.avail_out == 0;
    inflateEnd(&z);
    if (more) return Fail(error, "image data longer than the picture");
    if (ret == Z_STREAM_END) return true;
    return Fail(error, ret == Z_DATA_ERROR ? "image data damaged" : "image data truncated");
  }
  inflateEnd(&z);
  // Success needs both a proper end of stream and a completely filled buffer, so Unfilter never
  // works on rows that were not delivered.
  if (ret == Z_STREAM_END && z.avail_out == 0) return true;
  if (ret == Z_STREAM_END) return Fail(error, "image data shorter than the picture");
  if (ret == Z_DATA_ERROR) return Fail(error, "image data damaged");
  return Fail(error, "image data truncated");
}

}  // namespace

std::vector<uint8_t> EncodePng(const PixelView& view) {
  // The pitch test also refuses negative pitches and rows that would overlap.
  if (view.empty() || view.pitch < view.RowBytes() || view.width > kPngMaxSide ||
      view.height > kPngMaxSide)
    return {};
  // Three bytes per pixel whatever the view's format, plus one filter byte per row: a 2 x 2 view
  // makes 14 raw bytes.
  const size_t stride = size_t(view.width) * 3;
  std::vector<uint8_t> raw((stride + 1) * size_t(view.height));
  for (int y = 0; y < view.height; ++y) {
    uint8_t* out = raw.data() + size_t(y) * (stride + 1);
    *out++ = 0;  // no filter
    for (int x = 0; x < view.width; ++x) {
      const RGB8 c = UnpackRGB(view.format, view.Get(x, y));
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
  // compressBound gives the worst case, so the buffer cannot be too small. compress2 then replaces
  // packedSize with the real length, hence the resize afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK ||
      packedSize > kMaxChunk)
    return {};
  packed.resize(packedSize);

  ByteWriter w;
  w.Bytes(kSignature, sizeof kSignature);
  ByteWriter header;
  header.u32be(uint32_t(view.width));
  header.u32be(uint32_t(view.height));
  header.u8(8);  // bits per channel
  header.u8(2);  // RGB
  header.u8(0);  // deflate
  header.u8(0);  // standard filters
  header.u8(0);  // not interlaced
  PutChunk(w, "IHDR", header.bytes());
  PutChunk(w, "IDAT", packed);
  PutChunk(w, "IEND", {});
  return w.Take();
}

std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, std::string* error) {
  ByteReader r(bytes);
  uint8_t sig[8];
  if (!r.Bytes(sig, 8) || std::memcmp(sig, kSignature, 8) != 0) {
    Fail(error, "not a PNG file");
    return std::nullopt;
  }
  PngImage img;
  int channels = 0;
  bool haveHeader = false, haveEnd = false;
  std::vector<uint8_t> packed;
  while (!haveEnd) {
    const uint32_t length = r.u32be();
    // Remembered because the checksum is taken over the type and data together, straight from the
    // input.
    const size_t typeAt = r.pos();
    uint8_t type[4];
    r.Bytes(type, 4);
    // The length is compared with what remains before it is used. The four checksum bytes after
    // the data are covered by the second failed() test.
    if (r.failed() || length > kMaxChunk || length > r.remaining()) {
      Fail(error, "truncated chunk");
      return std::nullopt;
    }
    std::span<const uint8_t> data = r.Span(length);
    const uint32_t crc = r.u32be();
    if (r.failed()) {
      Fail(error, "truncated chunk");
      return std::nullopt;
    }
    if (ChunkCrc(bytes.subspan(typeAt, 4 + size_t(length))) != crc) {
      Fail(error, "chunk checksum mismatch");
      return std::nullopt;
    }
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    // Forcing the header to come first guarantees that size and channel count are set before any
    // other chunk is handled.
    if (!haveHeader && name != "IHDR") {
      Fail(error, "header chunk missing");
      return std::nullopt;
    }
    if (name == "IHDR") {
      // A second header is refused as well, so the size cannot change midway. The 13 bytes are two
      // 4-byte sides and five single-byte fields.
      if (haveHeader || length != 13) {
        Fail(error, "bad header chunk");
        return std::nullopt;
      }
      ByteReader h(data);
      const uint32_t w = h.u32be(), ht = h.u32be();
      const uint8_t depth = h.u8(), colour = h.u8(), method = h.u8(), filter = h.u8(), interlace = h.u8();
      // The sides are compared as unsigned values, so a huge one cannot turn negative and slip
      // through before the casts to int below.
      if (w == 0 || ht == 0 || w > uint32_t(kPngMaxSide) || ht > uint32_t(kPngMaxSide) ||
          int64_t(w) * ht > kPngMaxPixels) {
        Fail(error, "picture size not supported");
        return std::nullopt;
      }
      if (depth != 8 || (colour != 2 && colour != 6)) {
        Fail(error, "only 8-bit RGB and RGBA pictures are supported");
        return std::nullopt;
      }
      if (method != 0 || filter != 0) {
        Fail(error, "unknown compression or filter method");
        return std::nullopt;
      }
      if (interlace != 0) {
        Fail(error, "interlaced pictures are not supported");
        return std::nullopt;
      }
      img.width = int(w);
      img.height = int(ht);
      img.alpha = colour == 6;
      channels = img.alpha ? 4 : 3;
      haveHeader = true;
    } else if (name == "IDAT") {
      // The cap applies to the sum of all image chunks, which keeps the total within the 32-bit
      // count that Inflate hands to zlib.
      if (packed.size() + data.size() > kMaxChunk) {
        Fail(error, "image data too large");
        return std::nullopt;
      }
      // Image chunks are pieces of one zlib stream and may be cut anywhere, so they are joined
      // before inflating.
      packed.insert(packed.end(), data.begin(), data.end());
    } else if (name == "IEND") {
      // Ends the loop; bytes after this chunk are not looked at. Input that stops without it fails
      // as a truncated chunk.
      haveEnd = true;
    } else if (!(type[0] & 0x20)) {
      // Ancillary chunks (lower-case first letter) may be skipped, and so may
      // the palette an RGB picture suggests; any other critical chunk changes
      // the meaning of the picture.
      if (name != "PLTE") {
        Fail(error, "unsupported critical chunk");
        return std::nullopt;
      }
    }
  }
  if (packed.empty()) {
    Fail(error, "no image data");
    return std::nullopt;
  }
  const size_t stride = size_t(img.width) * size_t(channels);
  std::vector<uint8_t> raw;
  // Inflate must succeed first: it guarantees the exact row layout Unfilter walks. A 4 x 2 RGBA
  // picture has a stride of 16 and needs 34 bytes.
  if (!Inflate(packed, raw, (stride + 1) * size_t(img.height), error) ||
      !Unfilter(raw, img.height, stride, channels, error))
    return std::nullopt;
  img.pixels.resize(size_t(img.width) * size_t(img.height));
  for (int y = 0; y < img.height; ++y) {
    // The extra 1 steps over the row's filter byte.
    const uint8_t* in = raw.data() + size_t(y) * (stride + 1) + 1;
    uint32_t* out = img.pixels.data() + size_t(y) * size_t(img.width);
    for (int x = 0; x < img.width; ++x, in += channels) {
      // Pixels come out as 0xAARRGGBB; RGB pictures get full alpha.
      const uint32_t a = channels == 4 ? in[3] : 0xFF;
      out[x] = a << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
  }
  return img;
}

bool SavePng(const PixelView& view, std::string_view name) {
  const std::vector<uint8_t> bytes = EncodePng(view);
  // When encoding fails the write is not attempted, so a file already under that name is left
  // alone.
  return !bytes.empty() && WriteFileAtomic(name, bytes);
}

std::optional<PngImage> LoadPng(std::string_view name, std::string* error) {
  const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(name);
  if (!bytes) {
    Fail(error, "cannot read the file");
    return std::nullopt;
  }
  return DecodePng(*bytes, error);
}

}  // namespace plat
