// The terrain sprite store "TerrainA.stm" of the graphics folder: small
// 32-bit images with per-pixel blend codes (team markers, icons, and the
// blended replacements of ground marks painted into the map), mapped into
// memory for the whole battle. Loading it also makes the battle view's
// pools, draw list and view surface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace hf4 {

struct DrawPort;

inline constexpr int kTerrainStoreHeaderSize = 12;
inline constexpr int kTerrainRecordSize = 20;
// Largest side of a store image.
inline constexpr int kTerrainImageMaxSide = 1024;

// One checked image: its words lie wholly inside the file.
struct TerrainImage {
  int hotspotX = 0, hotspotY = 0, width = 0, height = 0;
  const uint8_t* words = nullptr;  // height rows of width little-endian words
};

// Battle set-up: pools, draw list, view surface, then the mapping; a file
// that cannot be mapped ends the program (text 30012 with the path).
void LoadTerrainSprites();
void FreeTerrainSprites();
bool IsTerrainStoreLoaded();

// Records the file can hold (its size less the header, in records).
int TerrainImageCapacity();
// The image, or nothing for a number the file cannot hold or a record whose
// size or pixels do not fit in the file.
std::optional<TerrainImage> GetTerrainImage(int image);
// Checks a store image of a file's bytes (also for the tools).
std::optional<TerrainImage> TerrainImageOf(std::span<const uint8_t> file, int image);

// Draws the image with its hotspot at (x, y) on a port, clipped to the battle
// view rectangle, locking the port unless it is locked; the drawn rectangle
// is dirty. False when nothing was drawn.
bool DrawStoreImage(DrawPort* port, int x, int y, int image);
// The same for checked words of another source (the effect frames).
bool DrawBlendImage(DrawPort* port, int x, int y, const TerrainImage& image);
// The same onto a pixel buffer, clipped to `clip` (tests and the map
// painter).
bool DrawStoreImagePixels(uint16_t* pixels, int pitch, int clipLeft, int clipTop, int clipRight, int clipBottom,
                          int x, int y, const TerrainImage& image, bool is555);

// Tests: the store from a file at this path (null: the graphics folder's).
void SetTerrainStorePathForTest(const char* path);

}  // namespace hf4
