// The wargame's soldier name lists on any bytes: the count line, then the
// names the program may draw (the first, the second and the count-th);
// refusals are fine, reads outside the list's lines are not.
#include <cstdint>
#include <string>

#include "fuzz/hf4_fuzz_input.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  hf4::GameFile file;
  if (file.Open(path, "r")) {
    const long count = hf4::ReadNameListCount(file);
    for (long k : {1L, 2L, count}) {
      if (k < 1 || !file.Rewind()) continue;
      hf4::ReadNameListCount(file);
      if (hf4::ReadNameListEntry(file, k).size() > hf4::kSoldierNameLength) __builtin_trap();
    }
    file.Close();
  }
  hf4fuzz::RemoveInput(path);
  return 0;
}
