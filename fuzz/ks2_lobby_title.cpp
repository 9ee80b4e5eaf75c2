// The lobby page titles: the input is a page title (and, after its first
// NUL, the "ks2.cmd" a checksum title is compared with), run through the
// title commands and the join decoding against a page library that only
// records what it is asked to open. Titles that would start the updater are
// left out: that runs an outside program.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "platform/pagelet/pagelet.h"
#include "platform/video/backend.h"
#include "shooter/menus/skyrook.h"

namespace {

class QuietPages final : public plat::PageLibrary {
 public:
  int Init(void*, int, int) override { return 1; }
  void SetCallback(int32_t, plat::PageCallback) override {}
  void OpenURL(const char* url) override { opened = url; }
  void Render(uint32_t*) override {}
  void Invalidate() override {}
  void GetTitle(char* out, int size) override {
    if (size > 0) out[0] = 0;
  }
  int GetMetaValue(const char* name, char* out, int size) override {
    std::snprintf(out, static_cast<size_t>(size), "%s.htm", name);
    return 1;
  }
  int GetCookieValue(const char*, char*, int) override { return 0; }
  void OnKeyDown(int32_t) override {}
  void OnKeyUp(int32_t) override {}
  void OnChar(int32_t) override {}
  void OnMouseMove(int, int) override {}
  void OnLMouseDown(int, int) override {}
  void OnLMouseUp(int, int) override {}
  void OnRMouseDown(int, int) override {}
  void OnRMouseUp(int, int) override {}
  std::string opened;
};

void ExpectTerminated(const char* value) {
  // Every join value holds at most the key's length of characters.
  if (std::memchr(value, 0, ks2::kLobbyJoinKeyLength + 1) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietPages pages;
  static const bool ready = [] {
    plat::UseBackend(plat::BackendKind::Headless);
    static const ks2fuzz::OwnFolder own("ks2_lobby_title_");
    plat::SetCurrentFolder(own.path.string());
    ks2::lobby_UsePageLibrary(&pages);
    return true;
  }();
  (void)ready;
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string title = input.substr(0, cut);
  if (title.find("UC=") != std::string::npos) return 0;
  std::remove("ks2.cmd");
  if (cut != std::string::npos) {
    if (FILE* f = std::fopen("ks2.cmd", "wb")) {
      std::fwrite(input.data() + cut + 1, 1, input.size() - cut - 1, f);
      std::fclose(f);
    }
  }
  pages.opened.clear();
  ks2::lobby_TitleCommand(title.c_str());
  if (title.find("UK=") != std::string::npos && pages.opened != "GOODCRC.htm" && pages.opened != "BADCRC.htm")
    __builtin_trap();
  ks2::lobby_DecodeJoin(title.c_str());
  ExpectTerminated(ks2::lobby_JoinAddress);
  ExpectTerminated(ks2::lobby_JoinPort);
  ExpectTerminated(ks2::lobby_JoinKey);
  ks2::lobby_CloseRequest = 0;
  return 0;
}
