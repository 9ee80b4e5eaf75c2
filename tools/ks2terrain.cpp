// ks2terrain: writes and inspects the shooter's terrain sets.
//   ks2terrain make OUTDIR [--seed N] [--water V] [--fog L] [--name NAME] [--dry]
//       a generated terrain set: definition, character table and every map
//   ks2terrain info NAME.trn
//       the definition after its defaults, each map's size and CRC, the
//       class count and the class table, as the program's own load sees them
//       (the files of NAME.trn's folder are packed into a scratch terrain
//       archive first, since the loader finds maps only in archives)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/JPG/src/jpg.h"
#include "shooter/render/image.h"
#include "shooter/render/terrain.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/util.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/pff_writer.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ks2terrain make OUTDIR [--seed N] [--water V] [--fog L] [--name NAME] [--dry]\n"
               "       ks2terrain info NAME.trn\n");
  return 2;
}

// Options start at argv[3], after the OUTDIR that is used only once all of them have parsed, so a
// wrong option leaves the disk untouched. Returns 2 for wrong usage, 1 for a bad name or a failed
// write, 0 otherwise.
int Make(int argc, char** argv) {
  if (argc < 3) return Usage();
  demo::Ks2TerrainSpec spec;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // Tested before each ++i, so a value option standing last on the line never reads past argv;
    // it matches no branch and ends in Usage.
    const bool more = i + 1 < argc;
    if (a == "--seed" && more) spec.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--water" && more) spec.water = std::atoi(argv[++i]);
    else if (a == "--fog" && more) spec.fog = std::atoi(argv[++i]);
    else if (a == "--name" && more) spec.name = argv[++i];
    else if (a == "--dry") spec.dry = true;
    else return Usage();
  }
  if (spec.name.empty() || spec.name.size() > 5) {
    std::fprintf(stderr, "ks2terrain: a terrain name has 1 to 5 characters\n");
    return 1;
  }
  std::error_code ec;
  // The error code is not looked at here: a folder that could not be made shows up as a failed
  // write of the first file.
  fs::create_directories(argv[2], ec);
  for (const demo::PffFile& f : demo::Ks2TerrainSet(spec)) {
    const std::string path = (fs::path(argv[2]) / f.name).string();
    // The first failed write ends the run, and the files written before it stay in OUTDIR.
    if (!plat::WriteFileAtomic(path, f.data)) {
      std::fprintf(stderr, "ks2terrain: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// Info hooks this into the loader, so load errors go to stderr and stay out of the report on
// stdout.
void ReportError(const char* text) { std::fprintf(stderr, "ks2terrain: %s\n", text); }

// Size of a map through the program's loaders, "-" when it does not load.
std::string MapSize(const char* name, bool tga) {
  // The empty name is ruled out before the archives are searched. "missing" means no such file was
  // found, while a file that is found but does not decode gives "unreadable" below.
  if (!name[0] || !ks2::file_FindInArchives(name)) return "missing";
  // Both stay 0 unless a loader returns kImageLoaded, so a width of 0 stands for a failed load in
  // the return at the end.
  int w = 0, h = 0;
  if (tga) {
    ks2::TgaImage image{};
    if (ks2::image_LoadTga(&image, name) == ks2::kImageLoaded) w = image.width, h = image.height;
    ks2::image_FreeTga(&image);
  } else {
    ks2::Image image{};
    if (ks2::image_LoadPcx(&image, name) == ks2::kImageLoaded) w = image.width, h = image.height;
    ks2::image_Free(&image);
  }
  ks2::file_SelectMainArchive();
  return w ? std::to_string(w) + " x " + std::to_string(h) : "unreadable";
}

// Works in a fixed order: pack the folder, set up memory and files, open the archives, load the
// terrain, then print. The report comes out even when the load fails, and only the class part
// depends on its success.
int Info(const char* trn) {
  const fs::path file(trn);
  // A bare NAME.trn has no parent path, and an empty path cannot be listed, so the current folder
  // stands in.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::vector<demo::PffFile> files;
  std::error_code ec;
  // With the error code passed, a folder that cannot be opened gives an empty loop, and the
  // terrain archive is then built without files.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Names of up to 15 characters, extension included, are packed: ABCDEFGHIJK.PCX (11 + 4) just
    // fits, one letter more is left out. Subfolders are not entered.
    if (!entry.is_regular_file() || name.size() > 15) continue;
    auto bytes = plat::ReadWholeFile(entry.path().string());
    if (!bytes) continue;
    files.push_back({name, std::move(*bytes), false});
  }
  // The random suffix keeps two runs at the same time from sharing, and deleting, one scratch
  // folder.
  const fs::path scratch = fs::temp_directory_path() / ("ks2terrain_" + std::to_string(std::random_device{}()));
  fs::create_directories(scratch, ec);
  const std::string mainPff = (scratch / "main.pff").string(), terrainPff = (scratch / "terrains.pff").string();
  std::string error;
  // The main archive is written with no entries. It is there to be opened as the first archive,
  // and all of the folder's files go into the second.
  if (!demo::WritePff(mainPff, {}, &error) || !demo::WritePff(terrainPff, files, &error)) {
    std::fprintf(stderr, "ks2terrain: %s\n", error.c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }
  // The pools are 52, 2 and 1 MiB, set ahead of the init calls below.
  ks2::SysMgr.mainPoolSize = 0x3400000;
  ks2::SysMgr.tempPoolSize = 0x200000;
  ks2::SysMgr.sysPoolSize = 0x100000;
  // Each call returns nonzero on failure, and the chain stops at the first one that does.
  if (ks2::mem_Init() || ks2::mem_InitSysPool() || ks2::mem_InitTempPool()) return 1;
  ks2::file_Init();
  const int opened = ks2::file_OpenArchives(mainPff.c_str(), terrainPff.c_str(), nullptr);
  fs::remove_all(scratch, ec);  // the archives stay open
  if (opened != 0) return 1;
  // Must be set before terrain_Load for the messages of that load to be printed.
  ks2::terrain_ReportError = ReportError;
  const std::string name = file.filename().string();
  // The result is only noted here, so that a terrain that fails to load still gets its definition
  // and maps listed before the exit code of 1.
  const int loaded = ks2::terrain_Load(name.c_str(), 0, 0, nullptr);
  // The definition as read (the load clears it when it fails).
  ks2::TerrainDef d{};
  ks2::terrain_ReadDef(name.c_str(), &d);
  // After a good load the report shows the water height the load ended with, rather than the one
  // just read from the file.
  if (loaded) d.mapFlags = ks2::terrain_Def.mapFlags, d.waterHeight = ks2::terrain_Def.waterHeight;
  std::printf("terrain_name %s\nterrain_creator %s\n", d.terrainName, d.terrainCreator);
  std::printf("height_scale %d\nsky_height %d\nsun_slope %d\n", d.heightScale, d.skyHeight, d.sunSlope);
  std::printf("water_height 0x%X\nwater_opacity 0x%X\n", unsigned(d.waterHeight), unsigned(d.waterOpacity));
  std::printf("filter %d %d %d\nsaturation %d\ngamma %d\nhorizon 0x%X\n", d.filter[0], d.filter[1], d.filter[2],
              d.saturation, d.gamma, unsigned(d.horizon));
  std::printf("turbidity %d %d %d\nfog_level %d\nfog_color 0x%08X\n", d.turbidity[0], d.turbidity[1],
              d.turbidity[2], d.fogLevel, d.fogColor);
  const ks2::TerrainCrcSet& c = ks2::terrain_State.crc;
  char jpg[ks2::kMapNameSize + 8];
  std::snprintf(jpg, sizeof jpg, "%s", d.colorMap);
  ks2::util_SetExtension(jpg, "jpg");
  // Ties each key to its file name, the loader that reads it (TGA for color_map, detail_color and
  // sky_palette, PCX for the other five) and the CRC held in terrain_State. The names point into
  // d, which has to outlive the table.
  struct {
    const char* key;
    const char* file;
    bool tga;
    uint32_t crc;
  } maps[] = {{"color_map", d.colorMap, true, c.colour},        {"elev_map", d.elevMap, false, c.height},
              {"detail_map", d.detailMap, false, c.character},  {"detail_color", d.detailColor, true, c.detailColour},
              {"detail_elev", d.detailElev, false, c.detailElev}, {"water_map", d.waterMap, false, c.water},
              {"sky_map", d.skyMap, false, c.sky},              {"sky_palette", d.skyPalette, true, c.skyGradient}};
  // Sizes come from opening each map again in MapSize, not from the load, so they are available
  // after a failed load too.
  for (const auto& m : maps)
    std::printf("%s %s %s crc 0x%08X\n", m.key, m.file[0] ? m.file : "-", MapSize(m.file, m.tga).c_str(), m.crc);
  std::printf("char_data %s\n", d.charData[0] ? d.charData : "-");
  if (!loaded) {
    std::fprintf(stderr, "ks2terrain: %s did not load\n", name.c_str());
    return 1;
  }
  const ks2::TerrainState& s = ks2::terrain_State;
  std::printf("classes %d\n", s.classCount);
  // Goes by map value, not by class: histogram and ordinal are indexed by value, characters by
  // class. If histogram[7] is 40 and ordinal[7] is 2, the line reads "class 2 value 7 cells 40",
  // with code and kind from characters[2]. Values without cells are skipped.
  for (int v = 0; v < 256; ++v) {
    if (!s.histogram[v]) continue;
    const ks2::TerrainCharacter& ch = s.characters[s.ordinal[v]];
    std::printf("class %d value %d cells %d code %s kind %d\n", s.ordinal[v], v, s.histogram[v],
                ch.code[0] ? ch.code : "-", ch.kind);
  }
  ks2::terrain_Free();
  ks2::file_CloseArchives();
  return 0;
}

}  // namespace

// Make checks its own argument count, since its options vary; info takes exactly one argument.
int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "make") == 0) return Make(argc, argv);
  if (std::strcmp(argv[1], "info") == 0 && argc == 3) return Info(argv[2]);
  return Usage();
}
