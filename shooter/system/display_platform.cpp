// The display over the platform window: exclusive modes are the window in
// full screen at the mode's size with a 32-bit primary surface that is shown
// whenever it is unlocked; windowed mode stretches the frame over the
// window's 640x480 area.
#include <algorithm>
#include <memory>

#include "platform/video/surface.h"
#include "platform/video/window.h"
#include "shooter/system/display.h"
#include "shooter/system/window.h"

namespace ks2 {

namespace {

class PlatformDisplay : public DisplayDevice {
 public:
  bool Create() override { return true; }

  std::vector<DisplayModeInfo> Modes() override {
    std::vector<DisplayModeInfo> modes;
    for (const plat::DisplayMode& m : plat::DisplayModes()) {
      modes.push_back({m.width, m.height, m.bitsPerPixel == 24 ? 32 : m.bitsPerPixel});
    }
    return modes;
  }

  bool SetExclusiveMode(int width, int height, int bits) override {
    // The platform's surfaces are 32-bit: a 24-bit mode is never had.
    if (bits != 32) return false;
    const auto modes = plat::DisplayModes();
    const bool offered = std::any_of(modes.begin(), modes.end(), [&](const plat::DisplayMode& m) {
      return m.width == width && m.height == height && m.bitsPerPixel == 32;
    });
    if (!offered) return false;
    plat::Window* window = sys_MainWindow();
    if (window && !window->SetMode(width, height, true)) return false;
    width_ = width;
    height_ = height;
    return true;
  }

  bool CreatePrimary(uint32_t masks[4]) override {
    primary_ = std::make_shared<plat::Surface>(width_, height_, plat::PixelFormat::XRGB8888);
    if (!primary_->valid()) return false;
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
    masks[3] = 0;
    return true;
  }

  void ReleasePrimary() override { primary_.reset(); }

  bool LockPrimary(uint8_t** pixels, int* pitch) override {
    if (!primary_ || !primary_->valid()) return false;
    if (primary_->lost()) primary_->Restore();
    if (primary_->Lock(locked_) != plat::SurfaceResult::Ok) return false;
    *pixels = locked_.pixels;
    *pitch = locked_.pitch;
    return true;
  }

  // The primary changes only under a lock that ends here, so the window
  // holds the surface itself as its last picture instead of a copy.
  void UnlockPrimary() override {
    if (!primary_ || primary_->lock_count() == 0) return;
    if (plat::Window* window = sys_MainWindow()) window->Present(locked_, primary_);
    primary_->Unlock();
  }

  void LeaveExclusive() override {
    if (plat::Window* window = sys_MainWindow()) window->SetMode(640, 480, false);
  }

  void PresentWindowed(const uint8_t* pixels, int width, int height, int stride) override {
    plat::Window* window = sys_MainWindow();
    if (!window) return;
    window->Present({const_cast<uint8_t*>(pixels), stride, width, height, plat::PixelFormat::XRGB8888});
  }

  void Restore() override {
    plat::Window* window = sys_MainWindow();
    if (window && window->fullScreen()) window->SetMode(640, 480, false);
  }

 private:
  // Shared with the window, which may show it as its last picture after a
  // mode change let it go.
  std::shared_ptr<plat::Surface> primary_;
  plat::PixelView locked_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

std::unique_ptr<DisplayDevice> disp_MakePlatformDevice() { return std::make_unique<PlatformDisplay>(); }

}  // namespace ks2
