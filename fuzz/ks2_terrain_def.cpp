// Terrain definitions (".trn"): the key reader over any bytes, found in a
// terrain archive as the load finds them, and the names it takes checked.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "shooter/render/terrain.h"
#include "shooter/system/file.h"
#include "tools/lib/pff_writer.h"

namespace {
// Writes the input as the only entry of a terrain archive and opens it.
bool MountAs(const uint8_t* data, size_t size, const char* entry) {
  const std::string path = ks2fuzz::WriteInput(nullptr, 0);
  if (path.empty()) return false;
  std::vector<demo::PffFile> files{{entry, std::vector<uint8_t>(data, data + size), false}};
  std::string error;
  if (!demo::WritePff(path + ".main", {}, &error) || !demo::WritePff(path + ".terrain", files, &error)) return false;
  ks2::file_CloseArchives();
  ks2::file_Init();
  const bool open = ks2::file_OpenArchives((path + ".main").c_str(), (path + ".terrain").c_str(), nullptr) == 0;
  std::remove((path + ".main").c_str());  // the open archives keep their files
  std::remove((path + ".terrain").c_str());
  return open;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!MountAs(data, size, "fuzz.trn")) return 0;
  ks2::TerrainDef def;
  ks2::terrain_ReadDef("fuzz", &def);
  const char* names[] = {def.colorMap, def.elevMap, def.detailMap, def.detailColor,
                         def.detailElev, def.skyMap, def.skyPalette, def.waterMap};
  for (const char* name : names) {
    if (strnlen(name, ks2::kMapNameSize) >= size_t{ks2::kMapNameSize}) __builtin_trap();
    if (name[0] && !ks2::file_IsPlainName(name)) __builtin_trap();
  }
  if (strnlen(def.charData, ks2::kCharNameSize) >= size_t{ks2::kCharNameSize}) __builtin_trap();
  if (def.fogLevel < 0 || def.fogLevel > ks2::kFogLevelMax) __builtin_trap();
  ks2::file_CloseArchives();
  return 0;
}
