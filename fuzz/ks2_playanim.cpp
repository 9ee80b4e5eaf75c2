// PlayAnim maps (".anm"): the input is the plain text; it is scrambled with
// the program's key first, so the fuzzer works on the text the reader sees.
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/anim.h"
#include "tools/lib/text_writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> scrambled =
      demo::ScrambleDef(std::span<const uint8_t>(data, size), ks2::kDefinitionFileKey);
  const std::string path = ks2fuzz::WriteInput(scrambled.data(), scrambled.size());
  if (path.empty()) return 0;
  ks2::anim_Reset();
  ks2::playanim_Load(path.c_str(), ks2::kDefinitionFileKey);
  ks2::anim_Reset();
  ks2fuzz::RemoveInput(path);
  return 0;
}
