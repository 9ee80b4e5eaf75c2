// Definition and config files: the input is read as a plain and as a keyed
// definition file, tokenized as one line, and read as a config file.
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/config.h"
#include "shooter/system/def.h"
#include "shooter/system/sysmgr.h"

namespace {
int g_tokens = 0;
int CountTokens(ks2::TokenList* tokens, int) {
  if (tokens)
    for (int i = 0; i < tokens->count; ++i) g_tokens += tokens->tokens[i][0] != 0;
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  ks2::def_ReadFile(path.c_str(), CountTokens, 0);
  ks2::def_ReadFile(path.c_str(), CountTokens, ks2::kDefinitionFileKey);
  ks2::def_ReadTextFile(path.c_str(), CountTokens);
  std::string line(reinterpret_cast<const char*>(data), size);
  ks2::TokenList tokens;
  ks2::def_Tokenize(&tokens, line.c_str());

  if (ks2::cfg_LoadFile(path.c_str())) {
    for (const char* label : {"SOUNDS", "MENU", "A"}) {
      if (!ks2::cfg_FindLabel(label)) continue;
      char value[32];
      int32_t number;
      for (int i = 0; i < 64 && ks2::cfg_ReadValue("SOUND", value, sizeof value, &number); ++i) {
      }
    }
    ks2::cfg_Free();
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
