// The menu resource file: the input is a loose "ks2.mnu" in a folder of
// this process's own, loaded into the menu lists, every loaded name looked
// up again, each menu hit-tested and drawn, then all freed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/system/vblit.h"

// The loader takes no path, so the process's current folder is set once to its own folder and each
// input is moved there under the fixed name. The rename replaces the previous input's file, and
// the folder's destructor removes the last one at a normal exit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    plat::UseBackend(plat::BackendKind::Headless);
    static const ks2fuzz::OwnFolder own("ks2_mnu_");
    plat::SetCurrentFolder(own.path.string());
    return own.path.string();
  }();
  const std::string input = ks2fuzz::WriteInput(data, size);
  if (input.empty()) return 0;
  std::error_code ec;
  std::filesystem::rename(input, std::filesystem::path(folder) / "ks2.mnu", ec);
  if (ec) return 0;
  static std::vector<uint32_t> screen(size_t{ks2::kVBlitWidth} * ks2::kVBlitHeight);
  ks2::VBLIT_INITTARGET(screen.data());
  ks2::MNU_LOADFILE();
  const ks2::MenuLists& l = ks2::mnu_Lists;
  for (int i = 0; i < l.soundCount; ++i) ks2::MNU_FINDSOUND(l.sounds[i].name);
  for (int i = 0; i < l.argbCount; ++i) ks2::MNU_FINDARGB(l.argbs[i].name);
  for (int i = 0; i < l.fontCount; ++i) ks2::MNU_FINDFONT(l.fonts[i].name);
  for (int i = 0; i < l.imageCount; ++i) ks2::MNU_FINDIMAGES(l.images[i].name);
  for (int i = 0; i < l.apCount; ++i) ks2::MNU_FINDAP(l.aps[i].name);
  for (int i = 0; i < l.buttonCount; ++i) ks2::MNU_FINDBUTTONS(l.buttons[i].name);
  // At most eight menus are tried, which bounds the time per input. Each is probed on an 8 by 8
  // grid, x from 0 to 560 and y from 0 to 420.
  for (int i = 0; i < l.menuCount && i < 8; ++i) {
    ks2::MenuRecord* menu = ks2::MNU_FINDMENUS(l.menus[i].name);
    if (!menu) continue;
    for (int y = 0; y < 480; y += 60)
      for (int x = 0; x < 640; x += 80) ks2::MNU_HITTEST(menu, x, y);
    ks2::MNU_SETMENU(menu);
    ks2::MNU_DRAW();
  }
  // MNU_SETMENU gave the engine a menu found through the lists, so the engine is reset before they
  // are freed.
  ks2::mnu_ResetEngine();
  ks2::MNU_FREELISTS();
  ks2::VBLIT_RESETTARGET();
  // RemoveInput makes this same call before deleting its file; here the input was renamed, so only
  // the call is needed.
  ks2::file_Init();
  return 0;
}
