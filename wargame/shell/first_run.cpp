// Stand-in: the wargame's start-up and main loop replace this first window.
#include "wargame/shell/first_run.h"

#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/video/window.h"

namespace hf4 {

int RunFirstWindow() {
  constexpr int kWidth = 800, kHeight = 600;
  std::string error;
  auto window = plat::OpenWindow({"Hedgefire", kWidth, kHeight, false}, &error);
  if (window == nullptr) {
    plat::ShowMessageBox({"Hedgefire Error", error, plat::MessageIcon::Error});
    return 1;
  }
  // All pixels are zero, which is black in RGB565.
  std::vector<uint16_t> frame(kWidth * kHeight, 0);
  // The view only points into the frame, so the vector has to outlive the loop. A row is 800
  // pixels of 2 bytes, 1600 bytes.
  plat::PixelView view{reinterpret_cast<uint8_t*>(frame.data()), kWidth * 2, kWidth, kHeight,
                       plat::PixelFormat::RGB565};
  window->Present(view);
  for (;;) {
    plat::Event e;
    // A wait of 100 without an event just starts the next wait.
    if (!window->WaitEvent(e, 100)) continue;
    if (e.kind == plat::EventKind::CloseRequest) return 0;
    // The same unchanged frame is presented again after these events.
    if (e.kind == plat::EventKind::Paint || e.kind == plat::EventKind::Restore ||
        e.kind == plat::EventKind::Activate)
      window->Present(view);
  }
}

}  // namespace hf4
