// Front-end script files: the input is a loose "credits.scr" in a folder of
// this process's own, parsed into its node list, walked, then freed.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "shooter/menus/script.h"
#include "shooter/system/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    plat::UseBackend(plat::BackendKind::Headless);
    static const ks2fuzz::OwnFolder own("ks2_script_");
    plat::SetCurrentFolder(own.path.string());
    return own.path.string();
  }();
  const std::string input = ks2fuzz::WriteInput(data, size);
  if (input.empty()) return 0;
  std::error_code ec;
  std::filesystem::rename(input, std::filesystem::path(folder) / "credits.scr", ec);
  if (ec) return 0;
  ks2::ScriptNode* list = nullptr;
  size_t total = 0;
  for (const ks2::ScriptNode* n = ks2::SCRIPT_PARSESCRIPT("credits.scr", &list); n; n = n->next)
    total += (n->text ? std::strlen(n->text) : 0) + std::strlen(n->fontName) + std::strlen(n->colourName);
  (void)total;
  ks2::SCRIPT_FREESCRIPT(list);
  ks2::script_FreeTable();
  ks2::file_Init();
  return 0;
}
