// Texttool string tables: the input is a table file, loaded as a loose file
// and searched by every section and key it names.
#include <cstring>
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/texttool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  if (ks2::TexttoolTable* table = ks2::texttool_Load(path.c_str())) {
    for (uint32_t s = 0; s < table->sectionCount && s < 32; ++s) {
      const ks2::TexttoolSection& sec = table->sections[s];
      const char* key = sec.keys;
      for (uint32_t k = 0; k < sec.keyCount && k < 32; ++k, key += std::strlen(key) + 1) {
        const ks2::TexttoolEntry* e = ks2::texttool_FindString(table, sec.name, key);
        if (e && e->text) (void)std::strlen(e->text);
      }
    }
    for (uint32_t i = 0; i <= table->entryCount && i < 64; ++i) {
      const ks2::TexttoolEntry* e = ks2::texttool_GetEntry(table, i);
      if (e && e->text) (void)std::strlen(e->text);
    }
    ks2::mem_FreeMem(table);
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
