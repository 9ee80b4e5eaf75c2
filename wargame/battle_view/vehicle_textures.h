// Vehicle textures and textured polygons: the ".tex" files of the vehicle
// archives (two header forms), the 1000 texture slots, the cache of
// tilt-variant textures, and the textured quadrilateral that is rotated to a
// vehicle's facing and scan-converted straight into a 16-bit surface, opaque
// or translucent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/video/pixels.h"

namespace hf4 {

struct ViewObject;

inline constexpr int kTextureSlots = 1000;
inline constexpr int kTiltVariants = 17;
inline constexpr uint32_t kTextureMagic = 0x66747874;  // "txtf"
inline constexpr uint32_t kTextureVersion = 0x20000;
inline constexpr size_t kFormAHeaderSize = 24;
inline constexpr size_t kFormBHeaderSize = 484;
// Neither side of a texture image may pass this (the widest vehicle picture
// is a few hundred pixels).
inline constexpr int kMaxTextureSide = 1024;

// One decoded image: pixels row-major, in the display's form.
struct TextureImage {
  int32_t width = 0, height = 0;
  float pivotX = 0, pivotY = 0;
  std::vector<uint16_t> pixels;
};

// Form A: "txtf", version 0x20000, width, height, pivot, pixels. Nullopt for
// a wrong magic or version, a size outside 1..kMaxTextureSide or pixels past
// the entry's end.
std::optional<TextureImage> DecodeTextureFormA(std::span<const uint8_t> bytes, bool display555);

// One variant of a form-B file: its image inside the pixel block (pixel
// index), pivot, second point (the turret's pivot on a hull), size. A
// variant whose image does not lie inside the block has width and height 0.
struct TextureVariant {
  int32_t pivotX = 0, pivotY = 0;
  int32_t pointX = 0, pointY = 0;
  int32_t width = 0, height = 0;
  size_t first = 0;
  bool valid() const { return width > 0 && height > 0; }
};
struct FormBTexture {
  std::array<TextureVariant, kTiltVariants> variants{};
  std::vector<uint16_t> pixels;
};
// Form B: the point grid, the 17 variant offsets and the pixel block. Only
// the first `variantsUsed` variants are checked and kept; nullopt when the
// header or pixel block is cut short or variant 0 does not fit.
std::optional<FormBTexture> DecodeTextureFormB(std::span<const uint8_t> bytes, bool display555, int variantsUsed);

// The pixel value that is not drawn: 0x7FFF (5-5-5) or 0xFFFF (5-6-5).
uint16_t TransparentTexel(bool display555);

struct VehicleTextureSlot {
  std::vector<uint16_t> pixels;  // empty while not loaded
  int32_t width = 0, height = 0;
  float pivotX = 0, pivotY = 0;
  int32_t kind = 0;
  bool tried = false;  // a failed load is not tried again every frame
  bool loaded() const { return !pixels.empty(); }
};

// A tilt-variant texture, one per (vehicle type, tilt kind).
struct TiltTextureRecord {
  FormBTexture texture;
  int32_t vehicleType = 0;
  int32_t kind = 0;
  bool loaded() const { return !texture.pixels.empty(); }
};

struct PolygonVertex {
  float modelX = 0, modelY = 0;
  float x = 0, y = 0;
  int32_t screenX = 0, screenY = 0;
};

struct TiltPolygon {
  TiltTextureRecord* record = nullptr;
  int32_t variant = 0;
  int32_t hold = 0;  // calls left before the target is computed again
  float angle = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  std::array<PolygonVertex, 4> vertices{};
  uint16_t transparent = 0x7FFF;
  float offsetX = 0, offsetY = 0;  // the turret's place on a tilted hull
  bool offsetFlag = false;
  plat::Rect bounds;
};

struct TexturedPolygon {
  float pivotX = 0, pivotY = 0;
  float angle = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t vertexCount = 4;
  std::array<PolygonVertex, 4> vertices{};
  VehicleTextureSlot* texture = nullptr;
  std::array<std::array<int32_t, 2>, 4> corners{};
  plat::Rect bounds;  // for picking: a square of side height - 1 around the pivot
  std::unique_ptr<TiltPolygon> tilt;
};

// Where a polygon is drawn: the pixel of (0, 0), pitch in pixels, the size.
struct RasterTarget {
  uint16_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};

// Battle set-up and teardown of the slots and the tilt cache.
void InitVehicleTextures();
void FreeVehicleTextures();
// The entry name of a slot's texture of `kind` (empty for a kind no file
// serves), and its archive.
std::string VehicleTextureEntryName(int slot, int kind);
// Null for a slot of 1000 or more; loads on first use.
VehicleTextureSlot* GetVehicleTexture(int slot, int kind);
void LoadVehicleTexture(int slot, int kind);
// Tilt kinds 1 and 6 read the hull's "_but" file, 3 and 8 the turret's; a
// missing file is replaced by "MissingTexPic.tex".
TiltTextureRecord* GetTiltTexture(int vehicleType, int tiltKind);
int TiltTextureCount();

TexturedPolygon* NewTexturedPolygon(int slot, int kind);
TexturedPolygon* NewTiltPolygon(int vehicleType, int tiltKind);
void FreeTexturedPolygon(TexturedPolygon* polygon);

// The target variant for nine ground heights (three rows of three, left to
// right, top to bottom).
int TiltVariantFromHeights(std::array<int, 9> heights);
// One step on the 5 x 5 grid of variants from `current` toward `target`.
int NextTiltVariant(int current, int target);
// Stores the angle; every eighth call after a change steps the variant one
// step toward the tilt of the heights.
void SetTiltVariant(TiltPolygon& tilt, float angle, std::array<int, 9> heights);
// The offset from the variant's pivot to its second point, rotated by the
// polygon's angle: where a turret sits on a tilted hull.
void TiltPolygonPivotOffset(const TiltPolygon& tilt, float* x, float* y);
// The bounding rectangle of the object's hull polygon (its tilt polygon's
// when it has one), relative to the object's position.
plat::Rect TexturedPolygonBounds(const ViewObject& object);

// Transforms the polygon to (x, y) of the target (pixels of the target) and
// rasterises it; translucent 1 averages with what lies under it, 2 does so
// for a plain polygon only. Nothing outside the target is written.
void RasteriseTexturedPolygon(TexturedPolygon& polygon, float x, float y, int translucent, const RasterTarget& target,
                              bool display555);
// Target 0: the battle view's back buffer (x, y map pixels); 1: the map
// surface. While dirty-rectangle tracking is on, the box drawn is dirty.
void DrawTexturedPolygon(TexturedPolygon* polygon, int x, int y, int translucent, int target);

}  // namespace hf4
