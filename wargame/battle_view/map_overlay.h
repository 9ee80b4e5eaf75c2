// The battle map's overlay (".rfm" beside the map's pictures): chunks of the
// map picture, typically buildings, each with a closed picture (the roof) and
// an open one (the inside). While soldiers of the watching side stand in a
// chunk it shows its open picture in the map surface; the other side's
// soldiers and vehicles inside a chunk the player's side does not hold are
// hidden. The file stays open for the battle; pictures are read on demand.
//
// Two forms: form 2 (header tag 0x1F002E0) has 132-byte records with a row
// length and white-transparent pictures at offsets from the file's start;
// form 1 has 16-byte records of opaque pictures at offsets from the end of
// the table. The table is checked against the file and the map when it is
// loaded, so no chunk reads past the file or writes outside the map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"

namespace hf4 {

struct ViewObject;

inline constexpr int32_t kOverlayForm2Tag = 0x1F002E0;
inline constexpr size_t kOverlayHeaderSize = 16;
inline constexpr size_t kOverlayForm1Record = 16;
inline constexpr size_t kOverlayForm2Record = 132;
// The near zone reaches this far around a chunk.
inline constexpr int kOverlayNearZone = 20;
inline constexpr int kOverlayMaxHits = 10;
inline constexpr int32_t kOverlayInsideHit = 10000;
inline constexpr int32_t kOverlayNearHit = 20000;
inline constexpr uint16_t kOverlayWhite = 0x7FFF;

struct OverlayChunk {
  plat::Rect rect;  // map pixels
  plat::Rect near;  // the rectangle grown by the near zone
  int16_t state = 1;  // 1 closed picture shown, 0 open
  // The view frame in which each side last stood in the chunk: a side holds
  // it in this frame only (the vehicle stage marks before the overlay's
  // update, the soldiers during it).
  std::array<int32_t, 2> occupiedFrame{-1, -1};
  bool Occupied(int side) const;
  int32_t closedOffset = 0, openOffset = 0;  // from the file's start
  int32_t rowLength = 0;                     // bytes
};

struct OverlayTable {
  int form = 1;
  std::vector<OverlayChunk> chunks;
};

// The table of a file (`bytes` at least the header and records; the file is
// `fileSize` long) checked against a map of the given size: every chunk
// inside the map, its row length at least its width, both pictures inside the
// file. Nothing on any fault (`why` tells which).
std::optional<OverlayTable> DecodeOverlayTable(std::span<const uint8_t> bytes, uint64_t fileSize, int mapWidth,
                                               int mapHeight, std::string* why = nullptr);
// The bytes of the header and table of a file whose header is `header`
// (16 bytes); 0 for a count that cannot be.
uint64_t OverlayTableBytes(std::span<const uint8_t> header);
// A chunk's picture out of a file's bytes, as 5-5-5 pixels, rows of the
// chunk's width; transparent pixels (form 2) stay white. False when short.
bool ReadOverlayPicture(std::span<const uint8_t> file, const OverlayTable& table, int chunk, bool open,
                        std::vector<uint16_t>& out);

// Battle start: the overlay of the map, if it has one (a file that cannot be
// opened or whose table is short or damaged ends the program, text 7).
void LoadMapOverlay(std::string_view mapName);
// Every frame: occupancy from the sprite stages, then the pictures switch.
void UpdateMapOverlay();
void MarkOverlayOccupancy(int side, ViewObject* object);
bool IsHiddenByOverlay(int side, const ViewObject* object);
// After the map picture is reloaded: the open chunks draw again.
void DrawMapOverlay();
void FreeMapOverlay();

// What is loaded (tests and tools).
const OverlayTable& MapOverlay();
// Tests: the table from bytes at hand, pictures read from them.
bool LoadMapOverlayFromBytes(std::vector<uint8_t> bytes, int mapWidth, int mapHeight);

}  // namespace hf4
