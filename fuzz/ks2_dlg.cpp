// Radio dialogue files: the input is a ".dbf" file, loaded through the file
// layer; every dialogue is started (16 at most run) and played out over
// ticks with drawn frames, every line is asked for from the network side
// with indexes around the counts, then everything is freed. The output is
// off, so lines pick their samples and subtitles without starting any.
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/bytes.h"
#include "shooter/system/dialogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  if (ks2::dlg_LoadFile(path.c_str())) {
    ks2::dlg_SetRate(62);
    int started = 0;
    for (const ks2::DlgNode* n = ks2::dlg_Dialogues(); n && started < 40; n = n->next, ++started) {
      const char* name = reinterpret_cast<const char*>(n->block + 4);
      ks2::dlg_Start(name);
      plat::ByteReader r(n->block + 28, 4);
      const int32_t lines = r.i32();
      for (int32_t line : {-1, 0, 1, lines - 1, lines, 32767}) ks2::dlg_PlayLine(name, line);
    }
    for (int tick = 0; tick < 2000 && ks2::dlg_PlayListCount() > 0; ++tick) ks2::dlg_Update(tick & 1);
    ks2::dlg_PlayNumber(1);
    ks2::dlg_Update(1);
  }
  ks2::dlg_Free();
  ks2fuzz::RemoveInput(path);
  return 0;
}
