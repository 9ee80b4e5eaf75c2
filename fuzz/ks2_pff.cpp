// PFF archives: the input is an archive file; every entry it lists is
// looked up, loaded, read and sought through the file layer.
#include <string>

#include "fuzz/ks2_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  ks2::PffArchive* archive = ks2::pff_Open(path.c_str());
  if (archive) {
    ks2::file_SetCurrentArchive(archive);
    for (uint32_t i = 0; i < archive->entryCount && i < 64; ++i) {
      const std::string name = archive->entries[i].name;
      if (void* block = ks2::file_LoadFileEx(name.c_str())) ks2::mem_FreeMem(block);
      if (ks2::file_OpenEx(name.c_str()) == 1) {
        uint8_t buffer[64];
        ks2::file_Seek(-3, 2);
        ks2::file_Read(buffer, sizeof buffer);
        ks2::file_Seek(5, 0);
        ks2::file_Read(buffer, sizeof buffer);
      }
    }
    ks2::file_Exists("a-name-much-longer-than-any-entry-could-be.def");
    ks2::pff_Close(archive);
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
