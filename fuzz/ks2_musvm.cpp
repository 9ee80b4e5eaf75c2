// Music scripts: the input is a script file, loaded, its first script
// started and run for a number of slices (the player is closed, so played
// segments change nothing but the player's record).
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/musvm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  if (ks2::musvm_Load(path.c_str())) {
    ks2::musvm_Start("KS2MENU");
    for (int i = 0; i < 64 && ks2::musvm_Context().running; ++i) {
      ks2::musvm_SetGlobal(1, i % 12);
      ks2::musvm_RunSlice();
    }
    ks2::musvm_Free();
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
