// The model cache: every model a mission's item types name, loaded once
// from its "3DI" file into three fixed tables (500 models, 600 meshes, 2500
// textures) that live until the Game Loop leaves. Loading keeps only the
// textures of the current colour scheme, stores identical textures of
// several models once, and binds each material to its texture (8-bit,
// index-alpha or 32-bit) so that the mesh pipeline and the rasteriser draw
// straight from the tables. The integrity check, the mean colours, the
// colour correction and the hardware registration work over the tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shooter/render/model3di.h"
#include "shooter/system/math.h"
#include "shooter/world/handlers.h"

namespace ks2 {

inline constexpr int kModelCacheSize = 500;
inline constexpr int kMeshTableSize = 600;
inline constexpr int kTextureTableSize = 2500;

// A model of the cache: the file header, the meshes of its detail levels
// (null above its count), the draw routine of each level and the parts
// routine of level 0 (bound by the graphic classes on the first load).
struct Model {
  const Mesh* levels[kModelMaxLevels] = {};
  ModelRecord header;
  PartsRoutine parts = nullptr;
  DrawRoutine draw[kModelMaxLevels] = {};
  std::vector<Vec3> collision;  // the level-0 vertices, 16.16 (filled at load)
};

// A texture of the table: the file's header fields and where its pixels,
// palette (256 x 0x00RRGGBB), 3-byte palette and, for a texture of 32-bit
// texels, alpha map lie. A shared texture (flag 0x80) points into the block
// of the earlier texture it matched and owns none.
struct CachedTexture {
  char name[12] = {};
  char secondName[12] = {};
  uint32_t meanColour = 0;  // 0xLLRRGGBB, LL the grey
  int32_t byteCount = 0;
  int16_t id = 0;
  uint8_t flags = 0;
  uint8_t loadClass = 0;
  int16_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  uint32_t* palette = nullptr;
  uint8_t* palette3 = nullptr;
  uint8_t* alphaMap = nullptr;  // byte 3 of each 32-bit texel; null when too short for them
  std::unique_ptr<uint32_t[]> block;  // owned storage (null when shared)
};

struct ModelCacheTables {
  int32_t modelCount = 0;
  std::array<Model, kModelCacheSize> models;
  int32_t meshCount = 0;
  std::array<Mesh, kMeshTableSize> meshes;
  int32_t textureCount = 0;
  int32_t sharing = 0;
  std::array<CachedTexture, kTextureTableSize> textures;
  int32_t scheme = 0;  // 0..3
};
ModelCacheTables& model_Tables();

// Clears the three tables (start-up).
void model_Init();
void model_SetTextureSharing(int flag);
// 0..3; any other value is taken as 0.
void model_SetColorScheme(int32_t scheme);

// The cached model of `name` (case-insensitive), else loaded from
// "NAME.3di" in whichever archive holds it; *loaded = 1 only when a file
// was read just now. Null when the cache is full or the file is missing,
// damaged or named outside the data folder.
Model* model_FindOrLoad(const char* name, int loadClass, int* loaded);
// Reads `path` into `record`: 1 on success, 0 (nothing kept) otherwise.
int model_LoadFile(Model* record, const char* path, int loadClass);
// The same from a file's bytes already in memory (`path` names its meshes).
int model_LoadBytes(Model* record, std::span<const uint8_t> bytes, const char* path, int loadClass);
// One texture of a file just read into the next table entry (or passed
// over: another scheme's, or a full table); the entry's index, or -1.
int model_LoadTexture(int loadClass, const ModelTexture& texture);
// One level of a file just read into the next mesh slot, its materials
// bound to the textures first..end-1; null when the table is full.
Mesh* model_LoadMesh(int first, int end, const char* path, int level, Mesh&& mesh);

// Null, or the first fault found in a static buffer.
const char* modelbin_IntegrityCheck();

void model_ComputeMeanColours();
void model_CorrectColours();
void model_RegisterHardwareTextures();

void model_FreeAll();
void model_FreeTextures();
void model_FreeMeshes();
void model_FreeMesh(Mesh* mesh);
void model_ClearMesh(Mesh* mesh);
void model_ClearMeshes();
void model_ClearTextures();

// The level-0 vertices of a model in its own frame, 16.16 (the stacking
// of objects on others), and the frame time x frame count of its level-0
// texture animation.
std::span<const Vec3> model_CollisionVertices(const Model* model);
int32_t model_AnimationLength(const Model* model);

}  // namespace ks2
