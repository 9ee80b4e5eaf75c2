// A help file on any bytes, parsed into hot-spot records (without a screen
// port, so every help text stays one line): the record and line limits hold
// and nothing is read or written outside the buffers.
#include <cstdint>

#include "fuzz/hf4_fuzz_input.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/shell/help_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  hf4::GameFile file;
  if (file.Open(path, "r")) {
    hf4::HelpText help;
    hf4::ParseHelpText(file, help);
    if (help.spots.size() > static_cast<size_t>(hf4::kHelpRecordMax)) __builtin_trap();
    for (const hf4::HelpHotSpot& spot : help.spots)
      if (spot.lines.size() > static_cast<size_t>(hf4::kHelpLinesMax) ||
          spot.status.size() > static_cast<size_t>(hf4::kHelpLineMax))
        __builtin_trap();
  }
  hf4fuzz::RemoveInput(path);
  return 0;
}
