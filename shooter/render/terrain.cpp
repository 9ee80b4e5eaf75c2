// The terrain definition, the maps, the character table and the load order.
#include "shooter/render/terrain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "shooter/JPG/src/jpg.h"
#include "shooter/render/image.h"
#include "shooter/render/view.h"
#include "shooter/system/def.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/util.h"
#include "shooter/system/window.h"
#include "shooter/world/mission.h"

namespace ks2 {

// Loads one mission terrain at a time and keeps it in two shared globals, the definition and the
// state, which the loaders here fill in a fixed order. terrain_Load allocates the buffers, reads
// the definition, lays the mission's overrides over it, decodes the maps and then derives the
// smaller levels. Later steps read what earlier ones left behind: darkening needs the heights, and
// the detail tiles and character table need the class numbering. A failed load ends in
// terrain_Free, which returns both globals to zero, so a half-filled terrain is not kept. Colour
// correction and the water texture are separate steps on a finished load.
TerrainDef terrain_Def{};
TerrainState terrain_State{};
void (*terrain_ReportError)(const char* text) = app_ProgramError;

namespace {

// Set between a successful load and the next free.
bool g_loaded = false;

// The text with its "%s" (if any) replaced by the name.
void Report(const char* format, const char* name = nullptr) {
  std::string text = format;
  // The name is spliced in as plain text, so a percent sign inside it is not taken as a format.
  // Just the first "%s" is replaced, and a null name becomes empty text.
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name ? name : "");
  terrain_ReportError(text.c_str());
}

void ReportOutOfMemory(const char* name) { Report("!Out of memory loading terrain (%s)", name); }

// Copies `name` with `extension` into a field of `size` bytes. False (the
// field left empty) when the result does not fit or is no plain file name.
bool TakeName(char* field, int size, const char* name, const char* extension) {
  field[0] = '\0';
  if (!file_IsPlainName(name)) return false;
  char buffer[kTokenLineMax + 8];
  std::snprintf(buffer, sizeof buffer, "%s", name);
  // The base name ends at the first dot, not the last. With a 16-byte field and "tga", a base of
  // 11 characters fits (11 + 1 + 3 = 15, plus the terminator), while 12 is refused.
  const char* dot = std::strchr(buffer, '.');
  const size_t base = dot ? static_cast<size_t>(dot - buffer) : std::strlen(buffer);
  if (base + 1 + std::strlen(extension) >= static_cast<size_t>(size)) return false;
  util_SetExtension(buffer, extension);
  // Checked again because the name has changed since the first test; the field is written after
  // both tests have passed.
  if (!file_IsPlainName(buffer)) return false;
  std::memcpy(field, buffer, std::strlen(buffer) + 1);
  return true;
}

// Keeps the refusal bit in step with the field: a name that is taken clears the bit, so a later
// line or a mission override can replace one refused earlier. A refused name leaves the field
// empty and makes Find return null for that map.
void TakeMapName(TerrainDef* def, char* field, int size, const char* name, const char* extension,
                 uint32_t bit) {
  if (TakeName(field, size, name, extension))
    def->refusedNames &= ~bit;
  else
    def->refusedNames |= bit;
}

void CopyText(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// A real as 16.16, truncated; out-of-range values stop at the ends.
int32_t Real16(const char* text) {
  const double v = std::atof(text) * 65536.0;
  // NaN is the one value unequal to itself; it must be caught here because the clamp would let it
  // through to the integer cast. As an ordinary case, "1.5" gives 98304.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The definition that ReadDefLine writes to, since the line callback has no parameter for it. It
// is set just around the def_ReadFile call in terrain_ReadDef, so two definitions cannot be read
// at the same time.
TerrainDef* g_reading = nullptr;

// Takes one tokenised line and dispatches on its first word. Unknown keywords are ignored, and
// when a keyword repeats, the last line wins. A missing number reads as 0, so "filter 128" sets
// the other two filters to 0. The number of the line is not used.
int ReadDefLine(TokenList* tokens, int) {
  if (!tokens || tokens->count < 1) return 0;
  TerrainDef* d = g_reading;
  const char* key = tokens->tokens[0];
  const char* v = tokens->count > 1 ? tokens->tokens[1] : "";
  auto is = [key](const char* k) { return util_SameText(key, k) != 0; };
  auto number = [tokens](int i) { return i < tokens->count ? std::atoi(tokens->tokens[i]) : 0; };
  if (is("terrain_name")) CopyText(d->terrainName, sizeof d->terrainName, v);
  else if (is("terrain_creator")) CopyText(d->terrainCreator, sizeof d->terrainCreator, v);
  else if (is("saturation")) d->saturation = number(1);
  else if (is("gamma")) d->gamma = number(1);
  else if (is("sun_slope")) d->sunSlope = number(1);
  else if (is("sky_height")) d->skyHeight = number(1);
  else if (is("water_height")) d->waterHeight = static_cast<int32_t>(static_cast<uint32_t>(number(1)) << 15);
  else if (is("water_opacity")) d->waterOpacity = Real16(v);
  else if (is("color_map")) TakeMapName(d, d->colorMap, kMapNameSize, v, "tga", kNameColor);
  else if (is("elev_map")) TakeMapName(d, d->elevMap, kMapNameSize, v, "pcx", kNameElev);
  else if (is("detail_map")) TakeMapName(d, d->detailMap, kMapNameSize, v, "pcx", kNameDetail);
  else if (is("detail_color")) TakeMapName(d, d->detailColor, kMapNameSize, v, "tga", kNameDetailColor);
  else if (is("detail_elev")) TakeMapName(d, d->detailElev, kMapNameSize, v, "pcx", kNameDetailElev);
  else if (is("sky_map")) TakeMapName(d, d->skyMap, kMapNameSize, v, "pcx", kNameSky);
  else if (is("sky_palette")) TakeMapName(d, d->skyPalette, kMapNameSize, v, "tga", kNameSkyPalette);
  else if (is("water_map")) TakeMapName(d, d->waterMap, kMapNameSize, v, "pcx", kNameWater);
  else if (is("char_data")) TakeMapName(d, d->charData, kCharNameSize, v, "cal", kNameCharData);
  else if (is("filter")) {
    for (int i = 0; i < 3; ++i) d->filter[i] = number(1 + i);
  } else if (is("fog_level")) d->fogLevel = std::clamp(number(1), 0, kFogLevelMax);
  else if (is("fog_color")) {
    // Packs red, green and blue as 0xRRGGBB, so 255 128 0 gives 0xFF8000. The parts are added
    // without masking, so a part above 255 carries into the next one up.
    d->fogColor = (static_cast<uint32_t>(number(1)) << 16) + (static_cast<uint32_t>(number(2)) << 8) +
                  static_cast<uint32_t>(number(3));
  } else if (is("turbidity")) {
    for (int i = 0; i < 3; ++i) d->turbidity[i] = number(1 + i);
  } else if (is("horizon")) d->horizon = Real16(v);
  else if (is("height_scale")) d->heightScale = number(1);
  return 0;
}

// The map's name if it was taken and is found in an archive (leaving that
// archive current), else null.
const char* Find(const char* name, uint32_t bit) {
  // A refused name has an empty field, so the bit is tested before the field is used at all.
  if (terrain_Def.refusedNames & bit) return nullptr;
  if (!file_IsPlainName(name) || !file_FindInArchives(name)) return nullptr;
  return name;
}

bool Allocate(void** slot, size_t bytes, size_t alignment, const char* tag) {
  *slot = mem_GetMemEx(bytes, alignment, 0, tag);
  return *slot != nullptr;
}

// Reserves the buffers whose sizes are fixed; water waits for LoadMaps because it depends on the
// definition, and the detail tiles wait for the class count. Freeing first also zeroes
// terrain_Def, so this must run before the definition is read. On failure the blocks already
// obtained stay in terrain_State for the caller to release with terrain_Free.
int Alloc() {
  terrain_Free();
  TerrainState& s = terrain_State;
  for (int k = 0; k < kTerrainLevels; ++k) {
    // Sides run from 1024 at level 0 down to 2 at level 9.
    const size_t side = static_cast<size_t>(kTerrainSide >> k);
    if (!Allocate(reinterpret_cast<void**>(&s.height[k]), side * side * 2, 32, "VHeight")) return 0;
    if (!Allocate(reinterpret_cast<void**>(&s.colour[k]), side * side * 4, 32, "VColor")) return 0;
  }
  if (!Allocate(reinterpret_cast<void**>(&s.charMap), kTerrainCells, 16, "Detail Map")) return 0;
  for (int k = 0; k < kSkyLevels; ++k) {
    const size_t side = static_cast<size_t>(kSkySide >> k);
    if (!Allocate(reinterpret_cast<void**>(&s.sky[k]), side * side, 16, "Sky Map")) return 0;
  }
  return 1;
}

// Turns the image upside down in place by swapping rows from both ends; with an odd number of rows
// the middle one stays put.
void FlipRows(uint8_t* pixels, int rowBytes, int rows) {
  for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + static_cast<size_t>(top) * rowBytes, pixels + static_cast<size_t>(top + 1) * rowBytes,
                     pixels + static_cast<size_t>(bottom) * rowBytes);
}

uint32_t Crc(const void* data, size_t bytes) { return crc32_Block(data, static_cast<int>(bytes)); }

// The colour map as a JPEG of the same name: 1 when it decoded to 1024 x
// 1024 straight into colour level 0.
int LoadColorJpeg() {
  char name[kMapNameSize];
  // Each failure in this function is silent, because LoadMaps then tries the TGA, which overwrites
  // all of colour level 0, including anything a broken decode left there.
  if (!TakeName(name, sizeof name, terrain_Def.colorMap, "jpg") || !file_FindInArchives(name)) return 0;
  const int32_t size = file_FileSizeEx(name);
  if (size <= 0) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(mem_GetMemEx(static_cast<size_t>(size), 16, 0, "JPEG"));
  if (!buffer) return 0;
  int ok = 0;
  if (file_OpenEx(name) >= 0) {
    const int32_t got = file_Read(buffer, size);
    file_Close();
    const std::span<const uint8_t> bytes(buffer, static_cast<size_t>(size));
    int w = 0, h = 0;
    // The size is checked before decoding because the target holds exactly 1024 x 1024 pixels.
    if (got == size && jpg_GetDimensions(bytes, &w, &h) && w == kTerrainSide && h == kTerrainSide)
      ok = jpg_JPGToRGB(bytes, &w, &h, std::span<uint32_t>(terrain_State.colour[0], kTerrainCells));
  }
  mem_FreeMem(buffer);
  if (!ok) return 0;
  // The checksum covers the decoded rows in their original order, before the flip, as for the TGA.
  // Later changes to the colours do not affect it.
  terrain_State.crc.colour = Crc(terrain_State.colour[0], size_t{kTerrainCells} * 4);
  FlipRows(reinterpret_cast<uint8_t*>(terrain_State.colour[0]), kTerrainSide * 4, kTerrainSide);
  return 1;
}

// Tiles of a 64-wide strip for the class values that occur, packed by
// ordinal, rows turned over.
template <class T>
void PackTiles(const T* strip, int height, T* level6) {
  // Tile t of the strip belongs to class value t. A class in use whose tile lies beyond the end of
  // the strip keeps the zeros terrain_NumberClasses wrote.
  const int tiles = std::min(height / kDetailSide, 256);
  const TerrainState& s = terrain_State;
  for (int t = 0; t < tiles; ++t) {
    // Unused values also have ordinal 0, so without this test they would overwrite the first real
    // class's tile. If values 0, 5 and 9 occur, tile 5 goes to ordinal 1, which starts at texel
    // 4096.
    if (!s.histogram[t]) continue;
    const T* from = strip + static_cast<size_t>(t) * kDetailSide * kDetailSide;
    T* to = level6 + static_cast<size_t>(s.ordinal[t]) * kDetailSide * kDetailSide;
    for (int row = 0; row < kDetailSide; ++row)
      std::memcpy(to + static_cast<size_t>(kDetailSide - 1 - row) * kDetailSide,
                  from + static_cast<size_t>(row) * kDetailSide, kDetailSide * sizeof(T));
  }
}

// Needs the histogram, ordinals and buffers from terrain_NumberClasses. Only the width of each
// strip must be 64, since its height decides how many tiles it offers. Premultiplying comes last,
// when the colour tiles with their alpha bytes are in place.
int LoadDetailMaps() {
  TerrainDef& d = terrain_Def;
  TerrainState& s = terrain_State;
  {
    TgaImage image{};
    const char* name = Find(d.detailColor, kNameDetailColor);
    if (!name || image_LoadTga(&image, name) != kImageLoaded) {
      image_FreeTga(&image);
      Report("!Unable to open detail color map");
      return 0;
    }
    if (image.width != kDetailSide) {
      image_FreeTga(&image);
      Report("Detail color map is incorrect size");
      return 0;
    }
    s.crc.detailColour = Crc(image.pixels, size_t{image.pixelCount} * 4);
    PackTiles(image.pixels, image.height, s.detailColour[6]);
    image_FreeTga(&image);
  }
  {
    Image image{};
    const char* name = Find(d.detailElev, kNameDetailElev);
    if (!name || image_LoadPcx(&image, name) != kImageLoaded) {
      image_Free(&image);
      Report("Unable to open detail elevation map");
      return 0;
    }
    if (image.width != kDetailSide) {
      image_Free(&image);
      Report("Detail elevation map is incorrect size");
      return 0;
    }
    s.crc.detailElev = Crc(image.pixels, image.pixelCount);
    PackTiles(image.pixels, image.height, s.detailElev[6]);
    image_Free(&image);
  }
  terrain_PremultiplyDetail();
  return 1;
}

// An 8-bit 1024 x 1024 map: the image, or 0 after its error was reported.
int LoadSquarePcx(Image* image, const char* field, uint32_t bit, const char* findText, const char* openText,
                  const char* sizeText) {
  const char* name = Find(field, bit);
  if (!name) {
    Report(findText, field);
    return 0;
  }
  // On success the decoded image passes to the caller, which must free it; each failure below
  // frees it here.
  const int result = image_LoadPcx(image, name);
  if (result != kImageLoaded) {
    image_Free(image);
    Report(openText, field);
    return 0;
  }
  if (image->width != kTerrainSide || image->height != kTerrainSide) {
    image_Free(image);
    Report(sizeText, field);
    return 0;
  }
  return 1;
}

int LoadSkyGradient() {
  TerrainState& s = terrain_State;
  const char* name = Find(terrain_Def.skyPalette, kNameSkyPalette);
  if (!name) {
    Report("!Unable to find sky gradient");
    return 0;
  }
  TgaImage image{};
  // The 257 rows are one for the cloud colour and 256 for the gradient.
  if (image_LoadTga(&image, name) != kImageLoaded || image.height < 257 || image.width < 1) {
    image_FreeTga(&image);
    Report("Unable to open sky gradient");
    return 0;
  }
  s.crc.skyGradient = Crc(image.pixels, size_t{image.pixelCount} * 4);
  // Reads the first pixel of rows 1 to 256 and stores them reversed: row 1 lands in entry 255 and
  // row 256 in entry 0.
  for (int i = 0; i < 256; ++i) s.skyGradient[255 - i] = image.pixels[static_cast<size_t>(1 + i) * image.width];
  s.cloudColour = terrain_WithLuminance(image.pixels[0]);
  image_FreeTga(&image);
  return 1;
}

int LoadSkyMap() {
  TerrainDef& d = terrain_Def;
  TerrainState& s = terrain_State;
  const char* name = Find(d.skyMap, kNameSky);
  if (!name) {
    Report("!Unable to find sky map");
    return 0;
  }
  Image image{};
  // A sky map that is found but cannot be decoded does not stop the load. Its flag stays clear, so
  // terrain_Load skips the smaller sky levels; a sky map that is missing or of the wrong size is
  // an error.
  if (image_LoadPcx(&image, name) != kImageLoaded) {
    image_Free(&image);
    d.mapFlags &= ~kTerrainHasSky;
    s.crc.sky = 0;
    return 1;
  }
  s.crc.sky = Crc(image.pixels, image.pixelCount);
  d.mapFlags |= kTerrainHasSky;
  if (image.width != kSkySide || image.height != kSkySide) {
    image_Free(&image);
    Report("!Sky map is incorrect size");
    return 0;
  }
  std::memcpy(s.sky[0], image.pixels, size_t{kSkySide} * kSkySide);
  image_Free(&image);
  return 1;
}

int LoadWaterMap() {
  TerrainDef& d = terrain_Def;
  TerrainState& s = terrain_State;
  Image image{};
  const char* name = Find(d.waterMap, kNameWater);
  // A missing or undecodable water map turns water off instead of failing. The zero height makes
  // terrain_SetupWaterTexture return early, and the buffers already allocated stay until
  // terrain_Free.
  if (!name || image_LoadPcx(&image, name) != kImageLoaded) {
    image_Free(&image);
    d.waterHeight = 0;
    s.crc.water = 0;
    return 1;
  }
  s.crc.water = Crc(image.pixels, image.pixelCount);
  d.mapFlags |= kTerrainHasWater;
  if (image.width != kWaterSide || image.height != kWaterSide) {
    image_Free(&image);
    Report("Water map is incorrect size");
    return 0;
  }
  std::memcpy(s.water[0], image.pixels, size_t{kWaterSide} * kWaterSide);
  std::memcpy(s.waterPalette, image.palette, sizeof s.waterPalette);
  image_Free(&image);
  return 1;
}

// Runs the map loaders in dependency order and polls the sessions between them. It returns 0 on
// the first failure without releasing terrain_State; terrain_Load does that.
int LoadMaps() {
  TerrainDef& d = terrain_Def;
  TerrainState& s = terrain_State;
  // The height already includes the mission's override, so water buffers exist only for a terrain
  // that asks for water.
  if (d.waterHeight != 0) {
    for (int k = 0; k < kWaterLevels; ++k) {
      const size_t side = static_cast<size_t>(kWaterSide >> k);
      if (!Allocate(reinterpret_cast<void**>(&s.water[k]), side * side, 16, "Water Map")) {
        ReportOutOfMemory(d.terrainName);
        return 0;
      }
    }
  }
  {
    Image image{};
    if (!LoadSquarePcx(&image, d.elevMap, kNameElev, "!Unable to find height map (%s)",
                       "!Unable to open height map (%s)", "!Height map is incorrect size (%s)"))
      return 0;
    s.crc.height = Crc(image.pixels, kTerrainCells);
    // The flip has to come before smoothing, so that heights share the row order of the colour and
    // character maps, which are flipped as well.
    FlipRows(image.pixels, kTerrainSide, kTerrainSide);
    terrain_SmoothHeights(image.pixels, s.height[0]);
    image_Free(&image);
  }
  sys_PollSessions();
  if (!LoadColorJpeg()) {
    const char* name = Find(d.colorMap, kNameColor);
    if (!name) {
      Report("!Unable to find color map");
      return 0;
    }
    TgaImage image{};
    if (image_LoadTga(&image, name) != kImageLoaded) {
      image_FreeTga(&image);
      Report("!Unable to load color map");
      return 0;
    }
    if (image.width != kTerrainSide || image.height != kTerrainSide) {
      image_FreeTga(&image);
      Report("!Color map is incorrect size");
      return 0;
    }
    s.crc.colour = Crc(image.pixels, size_t{kTerrainCells} * 4);
    FlipRows(reinterpret_cast<uint8_t*>(image.pixels), kTerrainSide * 4, kTerrainSide);
    std::memcpy(s.colour[0], image.pixels, size_t{kTerrainCells} * 4);
    image_FreeTga(&image);
  }
  // Uses the smoothed heights, so it follows the height map. It leaves the top byte of a darkened
  // colour at zero, and the loop below then fills that byte from the darkened channels.
  terrain_DarkenUnderwater(s.colour[0], s.height[0], d.waterHeight, kTerrainCells);
  for (int i = 0; i < kTerrainCells; ++i) s.colour[0][i] = terrain_WithLuminance(s.colour[0][i]);
  sys_PollSessions();
  {
    Image image{};
    if (!LoadSquarePcx(&image, d.detailMap, kNameDetail, "!Unable to find character map",
                       "!Unable to open character map", "!Character map is incorrect size"))
      return 0;
    s.crc.character = Crc(image.pixels, kTerrainCells);
    FlipRows(image.pixels, kTerrainSide, kTerrainSide);
    std::memcpy(s.charMap, image.pixels, kTerrainCells);
    image_Free(&image);
  }
  // Replaces the class values in charMap by dense ordinals and allocates the detail tiles. It must
  // follow the character map and precede both LoadDetailMaps and terrain_ReadCharacters, which
  // place their data by ordinal.
  if (!terrain_NumberClasses()) {
    ReportOutOfMemory(d.terrainName);
    return 0;
  }
  sys_PollSessions();
  if (!LoadDetailMaps()) return 0;
  sys_PollSessions();
  if (!LoadSkyGradient()) return 0;
  if (!LoadSkyMap()) return 0;
  sys_PollSessions();
  if (d.waterHeight != 0 && !LoadWaterMap()) return 0;
  if (!terrain_ReadCharacters(d.charData)) return 0;
  // Find leaves the archive of the last map current, so the main one is selected again.
  file_SelectMainArchive();
  return 1;
}

int ReadCharacterLine(TokenList* tokens, int line) {
  if (!tokens || tokens->count != 2 || line < 1 || line > 256) return 0;
  TerrainCharacter& c = terrain_State.characters[line - 1];
  CopyText(c.code, sizeof c.code, tokens->tokens[0]);
  c.value = static_cast<int32_t>(static_cast<uint32_t>(std::atoi(tokens->tokens[1])) << 8);
  return 0;
}

void FreeBlock(void* block) {
  if (block) mem_FreeMem(block);
}

}  // namespace

// Whatever is not set here is zero, which means no water and no fog. The horizon default is 1.0 in
// 16.16.
void terrain_SetDefaults(TerrainDef* def) {
  *def = TerrainDef{};
  def->sunSlope = 60;
  def->skyHeight = 1236;
  def->fogColor = 0xc0c0c0c0u;
  def->turbidity[0] = 23;
  def->turbidity[1] = 8;
  def->turbidity[2] = 4;
  def->horizon = 0x10000;
}

int terrain_ReadDef(const char* name, TerrainDef* def) {
  char file[80];
  CopyText(file, sizeof file, name ? name : "");
  util_SetExtension(file, "trn");
  terrain_SetDefaults(def);
  // A definition that cannot be found counts as success, and the caller goes on with the defaults
  // alone.
  if (!file_IsPlainName(file) || !file_FindInArchives(file)) return 1;
  g_reading = def;
  // Lines count every line, comments included, so the reader's own
  // numbering serves; the definition is stored as plain text.
  const int result = def_ReadFile(file, ReadDefLine, 0);
  g_reading = nullptr;
  file_SelectMainArchive();
  return result != 0 ? 0 : 1;
}

// Accepts exactly two letters and a digit from 1 to 3, and the digit does not affect the result:
// "GS2" gives 2, while "GS4" and "GS" give 0. RK and CT share kind 4.
int32_t terrain_MaterialKind(const char* code) {
  static const struct {
    const char* prefix;
    int32_t kind;
  } kKinds[] = {{"DT", 1}, {"GS", 2}, {"SW", 3}, {"RK", 4}, {"CT", 4}, {"SD", 5},
                {"RD", 8}, {"MD", 9}, {"IE", 10}, {"QS", 11}};
  if (std::strlen(code) != 3 || code[2] < '1' || code[2] > '3') return 0;
  for (const auto& k : kKinds)
    if (util_SameText(code, k.prefix, 2)) return k.kind;
  return 0;
}

int terrain_ReadCharacters(const char* name) {
  TerrainState& s = terrain_State;
  std::memset(s.characters, 0, sizeof s.characters);
  if ((terrain_Def.refusedNames & kNameCharData) || !file_IsPlainName(name) || !file_FindInArchives(name))
    return 1;
  const int result = def_ReadFile(name, ReadCharacterLine, 0);
  file_SelectMainArchive();
  // Only result 2 counts as failure here, whereas terrain_ReadDef fails on any result but 0.
  if (result == 2) return 0;
  TerrainCharacter byValue[256];
  std::memcpy(byValue, s.characters, sizeof byValue);
  std::memset(s.characters, 0, sizeof s.characters);
  for (int v = 0; v < 256; ++v) {
    byValue[v].kind = terrain_MaterialKind(byValue[v].code);
    // Moves entries from class value to ordinal, matching what charMap holds by now. If values 0,
    // 5 and 9 occur, the sixth line ends up in entry 1; lines for unused values are dropped.
    if (s.histogram[v]) s.characters[s.ordinal[v]] = byValue[v];
  }
  return 1;
}

// The previous terrain is gone as soon as this starts, even if the load then fails. The name must
// not point into terrain_Def, because Alloc clears that before the name is read.
int terrain_Load(const char* name, int32_t waterOverride, int32_t, const TerrainRequest* request) {
  g_loaded = false;
  if (!Alloc()) {
    terrain_Free();
    ReportOutOfMemory(name ? name : "");
    return 0;
  }
  TerrainDef& d = terrain_Def;
  if (!terrain_ReadDef(name, &d)) {
    // The definition is read into one pool block: only memory fails it.
    terrain_Free();
    ReportOutOfMemory(name ? name : "");
    return 0;
  }
  // For example, 0x80030000 sets the water to 3.0 units and 0x80000000 removes it. Without bit 31
  // the override is ignored and the definition's height stands.
  if (static_cast<uint32_t>(waterOverride) & 0x80000000u) d.waterHeight = waterOverride & 0x7FFFFFFF;
  if (request && request->skyGradient[0] && request->skyMap[0]) {
    // One byte longer than the request's fields, so a name that fills all 16 bytes is still
    // terminated.
    char gradient[sizeof request->skyGradient + 1] = {}, sky[sizeof request->skyMap + 1] = {};
    std::memcpy(gradient, request->skyGradient, sizeof request->skyGradient);
    std::memcpy(sky, request->skyMap, sizeof request->skyMap);
    TakeMapName(&d, d.skyPalette, kMapNameSize, gradient, "tga", kNameSkyPalette);
    TakeMapName(&d, d.skyMap, kMapNameSize, sky, "pcx", kNameSky);
    d.skyHeight = request->skyHeight;
    d.horizon = request->horizon;
    d.gamma = request->gamma;
    d.saturation = request->saturation;
    d.filter[0] = request->red;
    d.filter[1] = request->green;
    d.filter[2] = request->blue;
  }
  color_SetCorrection(d.gamma, d.saturation, d.filter[0], d.filter[1], d.filter[2]);
  if (!LoadMaps()) {
    file_SelectMainArchive();
    terrain_Free();
    return 0;
  }
  // The load takes seconds on a slow machine: the sessions answer their
  // peers between its stages.
  sys_PollSessions();
  // Must precede terrain_BuildLevels, which reads the one-texel detail level for each class's mean
  // colour, ground weight and highest relief.
  terrain_BuildDetailMips();
  sys_PollSessions();
  terrain_BuildLevels();
  sys_PollSessions();
  TerrainState& s = terrain_State;
  if (d.mapFlags & kTerrainHasSky)
    for (int k = 0; k + 1 < kSkyLevels; ++k) {
      terrain_HalveByteMap(s.sky[k], s.sky[k + 1], kSkySide >> k);
      sys_PollSessions();
    }
  if (d.mapFlags & kTerrainHasWater)
    for (int k = 0; k + 1 < kWaterLevels; ++k) {
      terrain_HalveByteMap(s.water[k], s.water[k + 1], kWaterSide >> k);
      sys_PollSessions();
    }
  g_loaded = true;
  return 1;
}

// Copies the name fields byte for byte, so they may lack a terminator; terrain_Load adds it.
TerrainRequest terrain_RequestFromHeader(const MissionHeader& header) {
  TerrainRequest r{};
  std::memcpy(r.skyGradient, header.skyGradient, sizeof r.skyGradient);
  std::memcpy(r.skyMap, header.skyMap, sizeof r.skyMap);
  r.skyHeight = header.terrainValue1236;
  r.horizon = header.terrainValueOne;
  r.gamma = header.colourTable[0];
  r.saturation = header.colourTable[1];
  r.red = header.colourTable[2];
  r.green = header.colourTable[3];
  r.blue = header.colourTable[4];
  return r;
}

int terrain_LoadMission(const MissionHeader& header, int32_t waterOverride, int altColours) {
  const TerrainRequest request = terrain_RequestFromHeader(header);
  if (!terrain_Load(header.terrainName, waterOverride, altColours, &request)) return 0;
  terrain_ApplyColorCorrection();
  return 1;
}

// Corrects the colours in place, so a second call on the same terrain would correct them again.
// terrain_Load does not call it; terrain_LoadMission does.
void terrain_ApplyColorCorrection() {
  if (!g_loaded) return;
  TerrainState& s = terrain_State;
  for (int k = 0; k < kTerrainLevels; ++k) {
    const int side = kTerrainSide >> k;
    color_CorrectPalette(s.colour[k], side * side);
    sys_PollSessions();
  }
  // Level k holds 4^k texels per class: three classes make 3 at level 0 and 12288 at level 6.
  for (int k = 0; k < kDetailLevels; ++k) color_CorrectPalette(s.detailColour[k], s.classCount << (2 * k));
  color_CorrectPalette(s.waterPalette, 256);
  // Taken after the palette is corrected, so the flat water colour matches it;
  // terrain_SetupWaterTexture copies it from here.
  s.waterColour = s.waterPalette[255];
}

void terrain_SetupWaterTexture() {
  TerrainState& s = terrain_State;
  if (terrain_Def.waterHeight == 0 || !s.water[0]) return;
  WaterTexture& t = s.waterTexture;
  t = WaterTexture{};
  // Borrowed from the terrain's own buffer, so the texture is valid only until terrain_Free.
  t.pixels = s.water[0];
  t.colour = s.waterColour;
  t.log2Width = 8;
  t.log2Height = 8;
  t.format = 521;
  for (int i = 0; i < 256; ++i) {
    t.palette[3 * i] = static_cast<uint8_t>(s.waterPalette[i] >> 16);
    t.palette[3 * i + 1] = static_cast<uint8_t>(s.waterPalette[i] >> 8);
    t.palette[3 * i + 2] = static_cast<uint8_t>(s.waterPalette[i]);
  }
}

// Works on a partly filled state, because absent blocks are null and skipped. Zeroing the state
// afterwards drops the old pointers, so a repeated call frees nothing twice.
void terrain_Free() {
  TerrainState& s = terrain_State;
  for (int k = 0; k < kTerrainLevels; ++k) {
    FreeBlock(s.height[k]);
    FreeBlock(s.colour[k]);
  }
  FreeBlock(s.charMap);
  for (uint8_t* b : s.sky) FreeBlock(b);
  for (uint8_t* b : s.water) FreeBlock(b);
  for (int k = 0; k < kDetailLevels; ++k) {
    FreeBlock(s.detailColour[k]);
    FreeBlock(s.detailAlpha[k]);
    FreeBlock(s.detailElev[k]);
  }
  s = TerrainState{};
  terrain_Def = TerrainDef{};
  g_loaded = false;
}

// Changes the current definition only; the next load starts again from the defaults and its own
// file.
void terrain_SetFogLevel(int32_t level) { terrain_Def.fogLevel = std::clamp<int32_t>(level, 0, kFogLevelMax); }
void terrain_SetFogColour(uint32_t colour) { terrain_Def.fogColor = colour; }
int terrain_IsLoaded() { return g_loaded ? 1 : 0; }

}  // namespace ks2
