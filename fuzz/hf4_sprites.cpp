// A sprite file on any bytes, loaded as the game loads one from the graphics
// folder and as a shadow entry of the archive, in both pixel formats:
// counts and sizes past the bytes load nothing; a read or write outside them
// is a fault.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz/hf4_fuzz_input.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/sprite_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::SetDisplay555(size > 0 && (data[size - 1] & 1));
  static hf4::SpriteStore store;
  static hf4::FolderIdPtr folder;
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  if (!folder) {
    hf4::InitFolderTable();
    if (hf4::FindOrAddFolder(nullptr, std::filesystem::path(path).parent_path().string(), &folder) != hf4::kFileOk)
      return 0;
  }
  hf4::LoadSpriteFile(*folder, std::filesystem::path(path).filename().string(), store, 1);
  hf4::SpriteSlot shadow;
  hf4::BuildSpriteSlot(std::vector<uint8_t>(data, data + size), false, shadow);
  // Whatever loaded is read back through its tables.
  for (const hf4::SpriteSlot* slot : {&store.slots[1], &shadow}) {
    for (size_t i = 0; i < slot->frames.size(); ++i) (void)slot->FrameHeader(static_cast<int>(i));
    for (const auto& s : slot->sequences)
      for (int k = 0; k < s.stepCount; ++k) (void)s.Value(k);
    for (const auto& d : slot->directionSets)
      for (int k = 0; k < d.count; ++k) (void)d.Frame(k);
  }
  hf4::ClearSpriteStore(store);
  hf4fuzz::RemoveInput(path);
  return 0;
}
