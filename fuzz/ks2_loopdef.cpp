// "loop.def": the input is the plain text; it is scrambled with the
// program's key first, so the fuzzer works on the text the reader sees. The
// definitions are read and every ambient row looked up by name.
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/ambient.h"
#include "shooter/system/sysmgr.h"
#include "tools/lib/text_writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> scrambled =
      demo::ScrambleDef(std::span<const uint8_t>(data, size), ks2::kDefinitionFileKey);
  const std::string path = ks2fuzz::WriteInput(scrambled.data(), scrambled.size());
  if (path.empty()) return 0;
  ks2::app_DefinitionKey = ks2::kDefinitionFileKey;
  ks2::ambient_LoadDefinitions(path.c_str());
  int32_t count = 0;
  const ks2::AmbientDef* defs = ks2::ambient_Definitions(&count);
  for (int32_t i = 0; i < count; ++i) ks2::ambient_FindSound(defs[i].name);
  // The definitions live for the run; each input starts from a fresh pool.
  ks2::sound_ResetAll();
  ks2::mem_ReleaseAll();
  ks2::mem_Init();
  ks2::mem_InitSysPool();
  ks2fuzz::RemoveInput(path);
  return 0;
}
