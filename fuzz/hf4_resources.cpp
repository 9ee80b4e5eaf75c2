// The wargame's resource files on any bytes: the container, then every
// text, the accelerator table and every dialog layout in it; refusals are
// fine, reads outside the input are not.
#include <cstdint>
#include <vector>

#include "wargame/Tools/resource_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::ResourceFile file;
  if (!file.Parse(std::vector<uint8_t>(data, data + size))) return 0;
  for (uint32_t id : {30025u, 30026u, 30027u, 30628u, 1u}) {
    if (auto text = file.Find(hf4::kResString, id)) {
      volatile uint8_t sink = 0;
      for (uint8_t byte : *text) sink = sink ^ byte;
    }
  }
  if (auto table = file.Find(hf4::kResAccelerators, 247)) hf4::DecodeAccelerators(*table);
  for (uint32_t id : file.Ids(hf4::kResDialog))
    if (auto layout = file.Find(hf4::kResDialog, id)) hf4::DecodeDialogLayout(*layout);
  return 0;
}
