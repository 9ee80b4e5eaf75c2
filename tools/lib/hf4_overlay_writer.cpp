/*
 * Cuts the houses out of a battle map as pairs of closed and open pictures and packs them in one
 * of two binary layouts. DemoOverlayChunks finds the houses and makes the pixels; the two builders
 * write a header, a table of records and then the pixels through PutPictures. Both add up the
 * picture offsets while writing the table, so the table and PutPictures must keep the same order,
 * closed before open.
 */
#include "tools/lib/hf4_overlay_writer.h"

#include <algorithm>

#include <cstdlib>

#include "tools/lib/hf4_adb_writer.h"

namespace demo {
namespace {

constexpr uint32_t kForm2Tag = 0x1F002E0;
// Equals the battle picture's pixels per tile and makes a sub-cell 10 pixels wide, the divisor
// used in DemoOverlayChunks.
constexpr int kTile = 40;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutPixels(std::vector<uint8_t>& out, const std::vector<uint16_t>& pixels) {
  for (uint16_t p : pixels) Put16(out, p);
}

// Every chunk's closed then open picture, chunk after chunk.
void PutPictures(std::vector<uint8_t>& out, const std::vector<OverlayChunkSpec>& chunks) {
  for (const OverlayChunkSpec& c : chunks) {
    PutPixels(out, c.closed);
    PutPixels(out, c.open);
  }
}

bool IsHouse(const MapTileSpec& tile) {
  return std::count(tile.elements.begin(), tile.elements.end(), element::kBuildingWall) >= 8;
}

}  // namespace

std::vector<uint8_t> BuildOverlayForm1(const std::vector<OverlayChunkSpec>& chunks) {
  std::vector<uint8_t> out;
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(chunks.size()));
  Put32(out, 0);
  Put32(out, 0);
  uint32_t offset = 0;  // from the end of the table
  for (const OverlayChunkSpec& c : chunks) {
    Put16(out, static_cast<uint16_t>(c.left));
    Put16(out, static_cast<uint16_t>(c.right));
    Put16(out, static_cast<uint16_t>(c.top));
    Put16(out, static_cast<uint16_t>(c.bottom));
    Put32(out, offset);
    Put32(out, offset + static_cast<uint32_t>(c.closed.size() * 2));
    // A 40 x 40 picture takes 3200 bytes, so the first house has offsets 0 and 3200 and the second
    // starts at 6400.
    offset += static_cast<uint32_t>((c.closed.size() + c.open.size()) * 2);
  }
  PutPictures(out, chunks);
  return out;
}

std::vector<uint8_t> BuildOverlayForm2(const std::vector<OverlayChunkSpec>& chunks) {
  std::vector<uint8_t> out;
  Put32(out, kForm2Tag);
  Put32(out, static_cast<uint32_t>(chunks.size()));
  Put32(out, 0);
  Put32(out, 0);
  // Here offsets count from the start of the file, past the 16-byte header and 132 bytes per
  // record (104 + 4 + 16 + 8). With two houses the first picture lies at 280.
  uint32_t offset = static_cast<uint32_t>(16 + chunks.size() * 132);
  for (const OverlayChunkSpec& c : chunks) {
    out.resize(out.size() + 104, 0);
    Put32(out, static_cast<uint32_t>((c.right - c.left) * 2));
    for (int v : {c.left, c.top, c.right, c.bottom}) Put32(out, static_cast<uint32_t>(v));
    Put32(out, offset);
    Put32(out, offset + static_cast<uint32_t>(c.closed.size() * 2));
    offset += static_cast<uint32_t>((c.closed.size() + c.open.size()) * 2);
  }
  PutPictures(out, chunks);
  return out;
}

std::vector<OverlayChunkSpec> DemoOverlayChunks(const MapSpec& map, bool whiteWalls) {
  std::vector<OverlayChunkSpec> chunks;
  const std::vector<uint16_t> picture = DemoMapPicture(map, kTile);
  const int width = map.columns * kTile;
  for (int ty = 0; ty < map.rows; ++ty)
    for (int tx = 0; tx < map.columns; ++tx) {
      const MapTileSpec& tile = map.tiles[static_cast<size_t>(ty * map.columns + tx)];
      if (!IsHouse(tile)) continue;
      // Right and bottom are exclusive: tile (5, 5) spans pixels 200 up to but not including 240.
      OverlayChunkSpec c{tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile, {}, {}};
      for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) {
          // The closed picture is a plain copy of the map picture, so it matches the ground around
          // it.
          c.closed.push_back(picture[static_cast<size_t>(y * width + x)]);
          // A pixel 25 across and 12 down falls in sub-cell 1 * 4 + 2 = 6, which is floor in a
          // house.
          const int sub = ((y - c.top) / 10) * 4 + (x - c.left) / 10;
          const int e = tile.elements[static_cast<size_t>(sub)];
          uint16_t inside;
          if (e == element::kBuildingWall) {
            inside = whiteWalls ? uint16_t{0x7FFF} : uint16_t{6 << 10 | 4 << 5 | 3};
          } else {
            // Floorboards, and a table in the middle of the room.
            const bool board = ((y - c.top) % 5) == 0;
            // The strict limits make the table 9 pixels wide and 7 high, and it wins over the
            // boards.
            const bool table = std::abs(x - (c.left + 20)) < 5 && std::abs(y - (c.top + 20)) < 4;
            inside = table ? uint16_t{11 << 10 | 6 << 5 | 2}
                           : board ? uint16_t{14 << 10 | 10 << 5 | 6} : uint16_t{20 << 10 | 15 << 5 | 9};
          }
          c.open.push_back(inside);
        }
      chunks.push_back(std::move(c));
    }
  return chunks;
}

}  // namespace demo
