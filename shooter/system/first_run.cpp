// Stand-in: the shooter's start-up and state runner replace this first window.
#include "shooter/system/first_run.h"

#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/video/window.h"

namespace ks2 {

int RunFirstWindow() {
  constexpr int kWidth = 640, kHeight = 480;
  std::string error;
  auto window = plat::OpenWindow({"Kestrane 2", kWidth, kHeight, false}, &error);
  if (window == nullptr) {
    plat::ShowMessageBox({"Fatal Error", error, plat::MessageIcon::Error});
    return 1;
  }
  std::vector<uint32_t> frame(kWidth * kHeight, 0);
  // The view only points into `frame`, which therefore has to live as long as the loop that
  // presents it. The stride is in bytes: 640 * 4 = 2560.
  plat::PixelView view{reinterpret_cast<uint8_t*>(frame.data()), kWidth * 4, kWidth, kHeight,
                       plat::PixelFormat::XRGB8888};
  window->Present(view);
  for (;;) {
    plat::Event e;
    // No event within the wait just starts another one. The picture never changes, so it is
    // presented again only after events that may have uncovered the window.
    if (!window->WaitEvent(e, 100)) continue;
    if (e.kind == plat::EventKind::CloseRequest) return 0;
    if (e.kind == plat::EventKind::Paint || e.kind == plat::EventKind::Restore ||
        e.kind == plat::EventKind::Activate)
      window->Present(view);
  }
}

}  // namespace ks2
