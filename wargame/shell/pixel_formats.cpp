#include "wargame/shell/pixel_formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hf4 {

namespace {
bool gDisplay555 = false;

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t To565(uint16_t p) {
  uint16_t out = static_cast<uint16_t>((((p & 0xFC00) | (p & 0x03E0)) << 1) | (p & 0x001F));
  if ((p & 0x03E0) == 0x03E0) out |= 0x0020;
  return out;
}

// Sprites keep the low green bit clear, so full green becomes 62.
uint16_t SpriteTo565(uint16_t p) { return static_cast<uint16_t>(((p & 0xFFE0) << 1) | (p & 0x001F)); }

bool CarriesCount(uint8_t code) {
  return code == kRleSkip || code == kRleCopy || code == kRleShadow || code == kRleFill ||
         code == kRleFillOrShadow || (code >= kRleTintFirst && code <= kRleTintLast);
}
bool CarriesPixels(uint8_t code) {
  return code == kRleCopy || (code >= kRleTintFirst && code <= kRleTintLast);
}
}  // namespace

int IsDisplay555() { return gDisplay555 ? 1 : 0; }
void SetDisplay555(bool is555) { gDisplay555 = is555; }

uint16_t Convert555To565(uint16_t pixel) { return gDisplay555 ? pixel : To565(pixel); }

void ConvertPixels555To565(uint16_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) pixels[i] = To565(pixels[i]);
}

SpriteFrameHeader ReadSpriteFrameHeader(std::span<const uint8_t, kSpriteFrameHeaderSize> b) {
  SpriteFrameHeader h;
  h.width = Load16(&b[0]);
  h.rowCount = Load16(&b[2]);
  h.anchorX = static_cast<int16_t>(Load16(&b[4]));
  h.anchorY = static_cast<int16_t>(Load16(&b[6]));
  h.dataSize = static_cast<uint32_t>(b[8] | (b[9] << 8) | (b[10] << 16)) | (uint32_t(b[11]) << 24);
  return h;
}

void WriteSpriteFrameHeader(const SpriteFrameHeader& h, std::span<uint8_t, kSpriteFrameHeaderSize> b) {
  Store16(&b[0], h.width);
  Store16(&b[2], h.rowCount);
  Store16(&b[4], static_cast<uint16_t>(h.anchorX));
  Store16(&b[6], static_cast<uint16_t>(h.anchorY));
  for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(h.dataSize >> (8 * i));
}

uint8_t* FixUpSpriteFrame(std::span<uint8_t> data, FrameRect& rect, SpriteFrameHeader& header) {
  const size_t rows = header.rowCount;
  const size_t tableBytes = rows * 2;
  if (tableBytes > data.size()) return nullptr;
  uint8_t* table = data.data();
  const size_t streamStart = tableBytes;
  const bool convert = !gDisplay555;

  auto rowOffset = [&](size_t row) { return Load16(table + row * 2); };

  size_t leading = 0;
  while (leading < rows && rowOffset(leading) == kRleEmptyRow) ++leading;

  // First pass: measure (and convert) every kept row, checking each code
  // against the end of the data before it is read.
  // Identical rows may share their data: each stream is measured and
  // converted once, and each margin count trimmed once, however many rows
  // point at it.
  std::vector<bool> done(data.size());
  int left = 255, right = 0;
  size_t trailing = 0;
  bool anyRow = false;
  for (size_t row = leading; row < rows; ++row) {
    const uint16_t offset = rowOffset(row);
    if (offset == kRleEmptyRow) {
      ++trailing;
      continue;
    }
    trailing = 0;
    anyRow = true;
    size_t pos = streamStart + offset;
    if (pos >= data.size()) return nullptr;  // row outside the data
    if (done[pos]) continue;
    done[pos] = true;
    int x = 0;
    for (;;) {
      if (pos >= data.size()) return nullptr;  // row without its end code
      const uint8_t code = data[pos++];
      if (code == kRleEndOfRow) break;
      if (CarriesCount(code)) {
        if (pos >= data.size()) return nullptr;
        const int n = data[pos++];
        if (code == kRleSkip) {
          if (x == 0) left = std::min(left, n);
        } else if (x == 0) {
          left = 0;
        }
        if (CarriesPixels(code)) {
          if (static_cast<size_t>(n) * 2 > data.size() - pos) return nullptr;
          if (convert)
            for (int i = 0; i < n; ++i) Store16(&data[pos + i * 2], SpriteTo565(Load16(&data[pos + i * 2])));
          pos += static_cast<size_t>(n) * 2;
        }
        x += n;
      }
      right = std::max(right, x);
    }
  }
  if (!anyRow || left > right) {
    // A frame without drawn columns keeps width 0 rather than a negative one.
    left = 0;
    right = 0;
  }

  // Second pass: a row that starts with a skip loses the common left margin.
  if (left > 0) {
    done.assign(data.size(), false);
    for (size_t row = leading; row < rows; ++row) {
      const uint16_t offset = rowOffset(row);
      if (offset == kRleEmptyRow) continue;
      size_t pos = streamStart + offset;
      while (pos < data.size() && data[pos] != kRleEndOfRow && !CarriesCount(data[pos])) ++pos;
      if (pos + 1 < data.size() && data[pos] == kRleSkip && !done[pos + 1]) {
        data[pos + 1] = static_cast<uint8_t>(data[pos + 1] - left);
        done[pos + 1] = true;
      }
    }
  }

  const size_t kept = rows - leading - trailing;
  const int width = right - left;
  rect.left = left - header.anchorX;
  rect.top = static_cast<int32_t>(leading) - header.anchorY;
  rect.right = rect.left + width;
  rect.bottom = rect.top + static_cast<int32_t>(kept);

  // The kept entries move up so that they end where the table ended: their
  // offsets count from the table's end and so stay valid.
  if (trailing != 0 && kept != 0)
    std::memmove(table + (leading + trailing) * 2, table + leading * 2, kept * 2);

  header.anchorX = static_cast<int16_t>(header.anchorX - left);
  header.anchorY = static_cast<int16_t>(header.anchorY - static_cast<int>(leading));
  header.rowCount = static_cast<uint16_t>(kept);
  header.width = static_cast<uint16_t>(width);
  return table + (leading + trailing) * 2;
}

}  // namespace hf4
