// The model cache over the 3DI reader: a file is read whole and checked by
// `model_Read3di`, then its textures and levels go into the tables.
#include "shooter/render/model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/render/mesh.h"
#include "shooter/render/view.h"
#include "shooter/system/file.h"
#include "shooter/system/rastmill.h"
#include "shooter/system/util.h"

namespace ks2 {

namespace {

// The largest file the cache reads (the largest model is a small fraction).
constexpr int32_t kMaxModelFileBytes = 64 << 20;

// Keeps loaded models in fixed tables of models, meshes and textures, created on first use and
// never deleted. A lookup that misses reads the file, stores its textures as one consecutive run
// and then its levels, whose materials are bound to that run, so textures must come first. Later
// passes over the filled tables check them, average and correct colours, and hand materials to the
// rasteriser library. Models point at mesh slots and materials at texture storage by raw pointer,
// so meshes must not be drawn once the textures are cleared. The colour scheme and sharing switch
// are read during loading and have to be set before it.
ModelCacheTables& Tables() {
  static auto* tables = new ModelCacheTables();
  return *tables;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The largest l in 0..15 with 2^l not above `size`.
int16_t Log2Below(int32_t size) {
  // Rounds down to a power of two: 100 gives 6, since 64 fits and 128 does not. A size of 1 or
  // less gives 0.
  int16_t l = 0;
  while (l < 15 && (int32_t{1} << (l + 1)) <= size) ++l;
  return l;
}

// Widened before multiplying, so later byte-count products stay in 64 bits.
int64_t Texels(const CachedTexture& t) { return int64_t{t.width} * t.height; }

// The texture of the model's own (first .. end-1) with the id.
CachedTexture* FindTexture(int first, int end, int8_t id) {
  // Ids are matched only within one model's run of entries, because another model may use the same
  // id. The range is clamped to the filled part of the table, and the first match wins.
  ModelCacheTables& c = Tables();
  first = std::max(first, 0);
  end = std::min(end, c.textureCount);
  for (int i = first; i < end; ++i)
    if (c.textures[size_t(i)].id == id) return &c.textures[size_t(i)];
  return nullptr;
}

// Sizes that are not powers of two are bound to the next smaller one: a width of 100 gets log2 6
// and mask 63. The sizes come from the reader, which refuses zero or negative ones.
void BindSize(Material* m, const CachedTexture& t) {
  m->log2Width = Log2Below(t.width);
  m->log2Height = Log2Below(t.height);
  m->widthMask = int16_t((1 << m->log2Width) - 1);
  m->heightMask = int16_t((1 << m->log2Height) - 1);
}

// Binds a material to its texture, or hides it when the model lacks the
// texture or the texture is too short for the texels the material reads
// (two bytes for index-alpha, four for 32-bit).
void BindMaterial(Material* m, int first, int end, int scheme) {
  // Every binding is reset before the lookups, so a material that is hidden by an early return
  // holds no pointer or index left over from the file.
  m->pixels = nullptr;
  m->pixels32 = nullptr;
  m->palette = nullptr;
  m->alphaMap = nullptr;
  m->hardware = RastmillTexture{};
  m->textureIndex = -1;
  // Scales the frame time to 62 percent, rounding toward zero: 100 becomes 62. This changes the
  // stored value, so a material must be bound only once.
  if (m->flags & kMaterialAnimated) m->frameTime = int16_t(int32_t{m->frameTime} * 62 / 100);
  if (m->flags & kMaterialTextured) {
    const CachedTexture* t = FindTexture(first, end, m->textureIds[scheme]);
    const int64_t bytesPerTexel = (m->flags & kMaterial32Bit) ? 2 : 1;
    // The reader guarantees just one byte per texel, so the wider format is checked here. A 64 by
    // 64 index-alpha texture needs 8192 bytes; with fewer, the material is hidden.
    if (!t || t->byteCount < Texels(*t) * bytesPerTexel) {
      m->flags |= kMaterialHidden;
      return;
    }
    // The table's base address is subtracted to turn the entry pointer into its index, which the
    // mean-colour pass later uses.
    m->textureIndex = int16_t(t - Tables().textures.data());
    m->pixels = t->pixels;
    m->palette = t->palette;
    // Only the address is bound here; the 3-byte palette itself is filled in
    // model_RegisterHardwareTextures.
    m->hardware.palette = t->palette3;
    if (t->flags & kTextureMaterialFlag) m->flags |= kMaterialFromTexture;
    BindSize(m, *t);
  } else if (m->flags & kMaterial32Bit) {
    // An untextured 32-bit material takes its id from the fourth slot, whatever the colour scheme.
    // The alpha map exists only if the entry held four bytes per texel, so testing it also proves
    // that the pixels are long enough.
    const CachedTexture* t = FindTexture(first, end, m->textureIds[3]);
    if (!t || !t->alphaMap) {
      m->flags |= kMaterialHidden;
      return;
    }
    m->textureIndex = int16_t(t - Tables().textures.data());
    m->pixels32 = reinterpret_cast<const uint32_t*>(t->pixels);
    m->alphaMap = t->alphaMap;
    BindSize(m, *t);
  }
}

bool SameName(const char* a, const char* b) { return util_SameText(a, b, 12) != 0; }

// Shared by every fault message: a returned pointer stays valid, but its text is replaced when a
// later check finds a fault.
char g_message[256];

}  // namespace

ModelCacheTables& model_Tables() { return Tables(); }

void model_Init() {
  // The tables are emptied first; model_FreeAll leaves the sharing switch and scheme alone, so
  // they are reset separately.
  model_FreeAll();
  ModelCacheTables& c = Tables();
  c.sharing = 0;
  c.scheme = 0;
}

void model_SetTextureSharing(int flag) { Tables().sharing = flag; }

// The value later indexes the per-scheme texture ids and colours, so it is forced into range here.
// Changing it does not rebind meshes that are already loaded.
void model_SetColorScheme(int32_t scheme) { Tables().scheme = scheme >= 0 && scheme <= 3 ? scheme : 0; }

Model* model_FindOrLoad(const char* name, int loadClass, int* loaded) {
  *loaded = 0;
  if (!name || !name[0]) return nullptr;
  ModelCacheTables& c = Tables();
  // The key is the name before its extension, as the file's header holds it.
  const char* dot = std::strchr(name, '.');
  // Both lengths must agree before the text is compared, otherwise "TANK" would match a cached
  // "TANK2".
  const size_t keyLength = dot ? size_t(dot - name) : std::strlen(name);
  for (int32_t i = 0; i < c.modelCount; ++i) {
    const char* cached = c.models[size_t(i)].header.name;
    if (strnlen(cached, sizeof c.models[0].header.name) == keyLength && util_SameText(cached, name, keyLength))
      return &c.models[size_t(i)];
  }
  if (c.modelCount >= kModelCacheSize) return nullptr;
  // The zero fill and the 127-character limit keep the path terminated, and the extra 8 bytes
  // leave room for the extension.
  char path[128 + 8] = {};
  std::strncpy(path, name, 127);
  util_SetExtension(path, "3di");
  // Names come from "items.def" and the mission: one outside the data
  // folder is as good as missing.
  if (!file_IsPlainName(path)) return nullptr;
  // The next free slot is used directly, but it joins the cache only when the count goes up after
  // a successful load. A failed load leaves the slot to be reused.
  Model& record = c.models[size_t(c.modelCount)];
  file_FindInArchives(path);
  const int ok = model_LoadFile(&record, path, loadClass);
  // Done before the result is tested, so the main archive is selected again on failure as well as
  // on success.
  file_SelectMainArchive();
  if (!ok) {
    record = Model{};
    return nullptr;
  }
  ++c.modelCount;
  *loaded = 1;
  return &record;
}

int model_LoadFile(Model* record, const char* path, int loadClass) {
  if (!file_Exists(path)) return 0;
  const int32_t size = file_FileSizeEx(path);
  // The size is checked before the buffer is allocated, and a read that returns any other length
  // counts as a failure.
  if (size <= 0 || size > kMaxModelFileBytes) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file_RawLoaderEx(path, bytes.data(), size) != size) return 0;
  return model_LoadBytes(record, bytes, path, loadClass);
}

int model_LoadBytes(Model* record, std::span<const uint8_t> bytes, const char* path, int loadClass) {
  ModelFile file;
  // The only failure exit, taken before the record or the tables change, so a refused file uses up
  // no texture or mesh slots. A full table is no failure: the model is kept with what fitted.
  if (!model_Read3di(bytes, &file)) return 0;
  ModelCacheTables& c = Tables();
  *record = Model{};
  record->header = file.record;
  // The count before and after the loop marks this model's run of textures. Entries passed over
  // take no slot, and the run is empty if none were kept. These bounds replace the ones read from
  // the file.
  const int first = c.textureCount;
  for (const ModelTexture& t : file.textures) model_LoadTexture(loadClass, t);
  const int end = c.textureCount;
  record->header.firstTexture = int16_t(first);
  record->header.endTexture = int16_t(end);
  bool full = false;
  for (int level = 0; level < file.record.levelCount && level < kModelMaxLevels; ++level) {
    Mesh& read = file.levels[size_t(level)];
    // The pipeline transforms a part in a buffer of 4000 vertices: a level
    // with a larger part is left out.
    const bool tooLarge = std::any_of(read.parts.begin(), read.parts.end(),
                                      [](const MeshPart& p) { return p.vertexCount > kMeshMaxVertices; });
    if (tooLarge) continue;
    // Once the mesh table is full, the remaining levels are not tried and stay null.
    Mesh* mesh = full ? nullptr : model_LoadMesh(first, end, path, level, std::move(read));
    full = full || !mesh;
    record->levels[level] = mesh;
  }
  if (const Mesh* m = record->levels[0]) {
    // Considers materials on slots 1 to 7 of level 0. Binding has already scaled their frame
    // times, so 8 frames stored as 100 count as 8 x 62 = 496.
    int32_t longest = 0;
    for (const Material& mat : m->materials)
      if (mat.animSlot >= 1 && mat.animSlot <= 7) longest = std::max(longest, int32_t{mat.frameCount} * mat.frameTime);
    record->header.longestAnimation = longest;
    record->header.height = m->height;
    record->collision.reserve(m->vertices.size());
    // Vertices have 8 fraction bits and the collision copy 16, so 256 (1.0) becomes 65536. The
    // shift is done unsigned so that negative coordinates are well defined.
    for (const MeshVertex& v : m->vertices)
      record->collision.push_back(Vec3{int32_t(uint32_t(int32_t{v.x}) << 8), int32_t(uint32_t(int32_t{v.y}) << 8),
                                       int32_t(uint32_t(int32_t{v.z}) << 8)});
  }
  return 1;
}

int model_LoadTexture(int loadClass, const ModelTexture& t) {
  ModelCacheTables& c = Tables();
  if (c.textureCount >= kTextureTableSize) return -1;
  // Schemes 0 to 2 each have a flag bit, so scheme 1 tests bit value 2. Scheme 3 has none and
  // takes only textures marked for every scheme.
  const bool wanted = (t.flags & kTextureEveryScheme) || (c.scheme < 3 && (t.flags & (1 << c.scheme)));
  if (!wanted) return -1;
  CachedTexture& e = c.textures[size_t(c.textureCount)];
  e = CachedTexture{};
  std::memcpy(e.name, t.name, sizeof e.name);
  std::memcpy(e.secondName, t.secondName, sizeof e.secondName);
  e.byteCount = t.byteCount;
  e.id = t.id;
  // The shared bit from the file is dropped, because here it means that this entry borrows
  // another's storage. It is set again only when a match is found below.
  e.flags = uint8_t(t.flags & ~kTextureShared);
  e.loadClass = uint8_t(loadClass);
  e.width = t.width;
  e.height = t.height;
  if (c.sharing) {
    for (int32_t i = 0; i < c.textureCount; ++i) {
      const CachedTexture& o = c.textures[size_t(i)];
      if (o.byteCount == e.byteCount && SameName(o.name, e.name) && SameName(o.secondName, e.secondName) &&
          std::memcmp(o.palette, t.palette.data(), 256) == 0) {
        // The entry borrows the pointers and leaves its own block null. If the match is itself
        // shared, its pointers already lead to the owner's block, so chains need no following.
        e.pixels = o.pixels;
        e.palette = o.palette;
        e.palette3 = o.palette3;
        e.alphaMap = o.alphaMap;
        e.flags |= kTextureShared;
        return c.textureCount++;
      }
    }
  }
  // One block: pixels (rounded to whole words), the 4-byte palette, room
  // for the 3-byte palette, and the alpha map when the pixels hold 32-bit
  // texels.
  const size_t pixelWords = (size_t(e.byteCount) + 3) / 4;
  const bool has32 = e.byteCount >= Texels(e) * 4;
  const size_t alphaWords = has32 ? (size_t(Texels(e)) + 3) / 4 : 0;
  // The palette takes 256 words, and its 3-byte form 768 bytes, which is 192 words.
  const size_t words = pixelWords + 256 + 192 + alphaWords;
  e.block = std::make_unique<uint32_t[]>(words);
  uint32_t* w = e.block.get();
  e.pixels = reinterpret_cast<uint8_t*>(w);
  e.palette = w + pixelWords;
  e.palette3 = reinterpret_cast<uint8_t*>(w + pixelWords + 256);
  std::memcpy(e.pixels, t.pixels.data(), size_t(e.byteCount));
  std::memcpy(e.palette, t.palette.data(), kModelPaletteSize);
  if (has32) {
    e.alphaMap = reinterpret_cast<uint8_t*>(w + pixelWords + 256 + 192);
    for (int64_t i = 0; i < Texels(e); ++i) e.alphaMap[i] = e.pixels[size_t(i) * 4 + 3];
  }
  return c.textureCount++;
}

Mesh* model_LoadMesh(int first, int end, const char* path, int level, Mesh&& mesh) {
  ModelCacheTables& c = Tables();
  // Refusing happens before the move, so the caller's mesh is left untouched when no slot is free.
  if (c.meshCount >= kMeshTableSize || level < 0 || level >= kModelMaxLevels) return nullptr;
  Mesh& m = c.meshes[size_t(c.meshCount)];
  m = std::move(mesh);
  static const char* const kSuffix[kModelMaxLevels] = {"-H", "-M", "-L", "-T"};
  std::string name(path ? path : "");
  // Cuts the four characters of the extension, so "TANK.3di" at level 0 becomes "TANK-H". A path
  // shorter than four characters leaves just the suffix, and the copy below is cut to fit the
  // field with its terminator.
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  name += kSuffix[level];
  std::memset(m.name, 0, sizeof m.name);
  std::memcpy(m.name, name.data(), std::min(name.size(), sizeof m.name - 1));
  const int scheme = c.scheme;
  for (Material& mat : m.materials) BindMaterial(&mat, first, end, scheme);
  // Skinned vertices become relative to their part's pivot. Pivots have 16 fraction bits and
  // vertices 8, hence the shift: a vertex at 768 (3.0) with a pivot of 0x20000 (2.0) becomes 256
  // (1.0).
  if (m.flags & kMeshSkinned) {
    for (MeshVertex& v : m.vertices) {
      const MeshPart& p = m.parts[size_t(v.part)];
      v.x = int16_t(v.x - (p.pivot[0] >> 8));
      v.y = int16_t(v.y - (p.pivot[1] >> 8));
      v.z = int16_t(v.z - (p.pivot[2] >> 8));
    }
    // Offsets become the distance from the parent's pivot, while the root keeps its pivot as
    // offset. The pivots themselves are not changed, so the order of the parts does not matter.
    for (MeshPart& p : m.parts)
      for (int a = 0; a < 3; ++a)
        p.offset[a] = p.parent < 0 ? p.pivot[a]
                                   : int32_t(uint32_t(p.pivot[a]) - uint32_t(m.parts[size_t(p.parent)].pivot[a]));
  }
  // One breakable material is enough to mark the whole part, so the scan stops at the first.
  for (MeshPart& p : m.parts)
    for (int32_t f = p.firstFace; f < p.firstFace + p.faceCount; ++f)
      if (m.materials[size_t(m.faces[size_t(f)].material)].flags & kMaterialBreakable) {
        p.flags |= kPartBreakable;
        break;
      }
  ++c.meshCount;
  return &m;
}

const char* modelbin_IntegrityCheck() {
  ModelCacheTables& c = Tables();
  // Finds a model to name by comparing palette addresses. Entries that share a palette are
  // therefore reported under the first mesh in the table that uses it.
  auto meshUsing = [&c](const uint32_t* palette) -> const Mesh* {
    for (int32_t i = 0; i < c.meshCount; ++i)
      for (const Material& m : c.meshes[size_t(i)].materials)
        if (palette && m.palette == palette) return &c.meshes[size_t(i)];
    return nullptr;
  };
  for (int32_t i = 0; i < c.textureCount; ++i) {
    const CachedTexture& t = c.textures[size_t(i)];
    const bool wide = !IsPowerOfTwo(t.width), tall = !IsPowerOfTwo(t.height);
    if (!wide && !tall) continue;
    const Mesh* m = meshUsing(t.palette);
    // A texture that no material's palette points to is passed over, even with an odd size.
    if (!m) continue;
    char name[12] = {};
    std::memcpy(name, t.name, 11);
    std::snprintf(g_message, sizeof g_message, "modelbin_IntegrityCheck(): %.15s, bad texture %s: %s", m->name,
                  wide ? "size_x" : "size_y", name);
    return g_message;
  }
  for (int32_t i = 0; i < c.meshCount; ++i) {
    const Mesh& m = c.meshes[size_t(i)];
    const size_t count = m.materials.size();
    for (size_t k = 0; k < count; ++k) {
      const Material& mat = m.materials[k];
      if (strnlen(mat.name, sizeof mat.name) > 11) {
        std::snprintf(g_message, sizeof g_message, "modelbin_IntegrityCheck(): Bad material name in model %.15s",
                      m.name);
        return g_message;
      }
      // An animated material's frames are the materials that follow it, itself included. At index
      // 6 with 4 frames, 10 materials are needed, so a mesh with 9 is reported.
      if ((mat.flags & kMaterialAnimated) && int64_t(k) + mat.frameCount > int64_t(count)) {
        std::snprintf(g_message, sizeof g_message, "modelbin_IntegrityCheck(): Animation overrun in model %.15s",
                      m.name);
        return g_message;
      }
    }
    for (const MeshFace& f : m.faces)
      if (f.material < 0 || size_t(f.material) >= count) {
        std::snprintf(g_message, sizeof g_message, "modelbin_IntegrityCheck(): Bad face->mat ptr in model %.15s",
                      m.name);
        return g_message;
      }
  }
  return nullptr;
}

// Reads the palettes as they stand, so correcting them afterwards does not change the means. It
// has to run before hardware registration, which copies the material means.
void model_ComputeMeanColours() {
  ModelCacheTables& c = Tables();
  for (int32_t i = 0; i < c.textureCount; ++i) {
    CachedTexture& t = c.textures[size_t(i)];
    const int64_t n = Texels(t);
    if (n <= 0 || !t.pixels || !t.palette) continue;
    // Each pixel adds its palette colour at a weight of 1/n in 22-bit fractions.
    const uint64_t weight = uint64_t{0x400000} / uint64_t(n);
    uint64_t r = 0, g = 0, b = 0;
    for (int64_t p = 0; p < n; ++p) {
      const uint32_t colour = t.palette[t.pixels[p]];
      // For 64 by 64 pixels the weight is 1024; if every red is 200, the sum is 200 << 22 and
      // shifts back to 200. For other sizes the weight is rounded down, which can lower the mean
      // slightly.
      r += ((colour >> 16) & 0xFF) * weight;
      g += ((colour >> 8) & 0xFF) * weight;
      b += (colour & 0xFF) * weight;
    }
    const uint32_t rr = uint32_t(std::min<uint64_t>(r >> 22, 255)), gg = uint32_t(std::min<uint64_t>(g >> 22, 255)),
                   bb = uint32_t(std::min<uint64_t>(b >> 22, 255));
    // The top byte is a grey that counts green twice: 100, 200 and 60 give 560 / 4 = 140.
    t.meanColour = ((rr + 2 * gg + bb) >> 2) << 24 | rr << 16 | gg << 8 | bb;
  }
  for (int32_t i = 0; i < c.meshCount; ++i)
    for (Material& m : c.meshes[size_t(i)].materials) {
      if ((m.flags & kMaterialTextured) && !(m.flags & kMaterial32Bit) && m.textureIndex >= 0 &&
          m.textureIndex < c.textureCount) {
        m.meanColour = c.textures[size_t(m.textureIndex)].meanColour;
      } else {
        const uint8_t* rgb = m.rgb[c.scheme];
        m.meanColour = uint32_t((rgb[0] + 2 * rgb[1] + rgb[2]) & 0xFF) << 24 | uint32_t{rgb[0]} << 16 |
                       uint32_t{rgb[1]} << 8 | rgb[2];
      }
    }
}

void model_CorrectColours() {
  ModelCacheTables& c = Tables();
  for (int32_t i = 0; i < c.textureCount; ++i) {
    CachedTexture& t = c.textures[size_t(i)];
    // A shared entry uses its owner's palette, so correcting it too would apply the correction
    // twice. For the same reason this pass should run once per load.
    if (!(t.flags & (kTextureUncorrected | kTextureShared)) && t.palette) color_CorrectPalette(t.palette, 256);
  }
  for (int32_t i = 0; i < c.meshCount; ++i)
    for (Material& m : c.meshes[size_t(i)].materials) {
      uint8_t* rgb = m.rgb[c.scheme];
      color_CorrectRgb(&rgb[0], &rgb[1], &rgb[2]);
    }
}

void model_RegisterHardwareTextures() {
  ModelCacheTables& c = Tables();
  for (int32_t i = 0; i < c.meshCount; ++i)
    for (Material& m : c.meshes[size_t(i)].materials) {
      RastmillTexture& h = m.hardware;
      h.colour = m.meanColour;
      h.pixels = m.pixels;
      h.log2Width = uint8_t(m.log2Width);
      h.log2Height = uint8_t(m.log2Height);
      h.format = 0;
      // Expands each 0x00RRGGBB entry into three bytes, red first. Materials on the same texture
      // write the same bytes to the same place, so the repetition is harmless.
      if ((m.flags & kMaterialTextured) && m.palette && h.palette) {
        h.format = 9;
        auto* rgb = const_cast<uint8_t*>(h.palette);
        for (int k = 0; k < 256; ++k) {
          rgb[k * 3] = uint8_t(m.palette[k] >> 16);
          rgb[k * 3 + 1] = uint8_t(m.palette[k] >> 8);
          rgb[k * 3 + 2] = uint8_t(m.palette[k]);
        }
      }
      if (m.flags & kMaterial32Bit) {
        if (m.flags & kMaterialTextured) {
          h.format |= 0x11000000;
        } else {
          h.format |= 0x10020008;
          // An untextured 32-bit material has no 8-bit pixels, so the pointer set above is
          // replaced. A material that is neither textured nor 32-bit keeps format 0 and is not
          // registered.
          h.pixels = reinterpret_cast<const uint8_t*>(m.pixels32);
        }
      }
      // A hidden material has no texture to hand over.
      if (rast_Library && rast_Library->registerTexture && h.format && !(m.flags & kMaterialHidden))
        rast_Library->registerTexture(&h, h.palette, 0, 0);
    }
}

void model_ClearTextures() {
  ModelCacheTables& c = Tables();
  // Overwriting an entry releases the block it owns. Materials bound to it keep their old
  // pointers, so their meshes have to be cleared or left undrawn.
  for (CachedTexture& t : c.textures) t = CachedTexture{};
  c.textureCount = 0;
}

void model_FreeTextures() {
  // Shared entries only forget their pointers; each block goes with its owner.
  model_ClearTextures();
}

void model_ClearMesh(Mesh* mesh) {
  if (mesh) *mesh = Mesh{};
}
void model_FreeMesh(Mesh* mesh) { model_ClearMesh(mesh); }

void model_ClearMeshes() {
  ModelCacheTables& c = Tables();
  // Model records still point at these slots, which stay in place but are now empty; model_FreeAll
  // resets the records as well.
  for (Mesh& m : c.meshes) model_ClearMesh(&m);
  c.meshCount = 0;
}
void model_FreeMeshes() { model_ClearMeshes(); }

void model_FreeAll() {
  model_FreeTextures();
  model_FreeMeshes();
  ModelCacheTables& c = Tables();
  for (Model& m : c.models) m = Model{};
  c.modelCount = 0;
}

std::span<const Vec3> model_CollisionVertices(const Model* model) {
  // The span views the record's own vector, so it must not be kept past model_FreeAll.
  return model ? std::span<const Vec3>(model->collision) : std::span<const Vec3>();
}

int32_t model_AnimationLength(const Model* model) {
  // Uses the mesh's own frame time and count, not the longest material animation kept in the
  // header. A null model or a missing level 0 gives 0.
  const Mesh* m = model ? model->levels[0] : nullptr;
  return m ? int32_t(int64_t{m->frameTime} * m->frameCount) : 0;
}

}  // namespace ks2
