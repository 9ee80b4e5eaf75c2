// ".ksa" animation files: load, then play every sequence through its ends
// and jump between sequences as a PlayAnim map would.
#include "fuzz/ks2_fuzz_input.h"
#include "shooter/world/anim.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  ks2::anim_Reset();
  ks2::AnimFile file{};
  if (ks2::anim_LoadFile(&file, path.c_str())) {
    static ks2::PlayAnimMap map;
    for (int i = 0; i < ks2::kAnimNumbers; ++i) map.entries[i].sequence = i - 2;
    ks2::ItemDef def{};
    def.playAnim = &map;
    ks2::DCB dcb{};
    dcb.itemDef = &def;
    dcb.animator = ks2::anim_NewPlayer(&file);
    for (int n = 0; n < 64; ++n) {
      for (int step = 0; step < 40; ++step) ks2::anim_Step(&dcb);
      ks2::dcb_SetAnimation(&dcb, n * 5, n % 3);
    }
    ks2::anim_ClearPlayer(dcb.animator);
    ks2::mem_FreeMem(file.data);
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
