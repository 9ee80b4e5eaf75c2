// Character tables (".cal"): any bytes read into the 256 records and
// re-indexed by the class ordinals of a character map using every value.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/render/terrain.h"
#include "shooter/system/file.h"
#include "tools/lib/pff_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(nullptr, 0);
  if (path.empty()) return 0;
  std::vector<demo::PffFile> files{{"fuzz.cal", std::vector<uint8_t>(data, data + size), false}};
  std::string error;
  if (!demo::WritePff(path + ".main", {}, &error) || !demo::WritePff(path + ".terrain", files, &error)) return 0;
  ks2::file_CloseArchives();
  ks2::file_Init();
  const bool open = ks2::file_OpenArchives((path + ".main").c_str(), (path + ".terrain").c_str(), nullptr) == 0;
  std::remove((path + ".main").c_str());  // the open archives keep their files
  std::remove((path + ".terrain").c_str());
  if (!open) return 0;
  ks2::TerrainState& s = ks2::terrain_State;
  for (int v = 0; v < 256; ++v) {
    s.histogram[v] = v % 3 ? 1 : 0;
    s.ordinal[v] = static_cast<uint8_t>(v / 3 * 2 + (v % 3 == 2));
  }
  ks2::terrain_ReadCharacters("fuzz.cal");
  for (const ks2::TerrainCharacter& c : s.characters)
    if (c.code[sizeof c.code - 1] != '\0') __builtin_trap();
  ks2::file_CloseArchives();
  return 0;
}
