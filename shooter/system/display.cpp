/*
 * Sets the display mode, holds the frame buffer the program draws into and copies it to the screen
 * through a DisplayDevice. disp_Init resets disp_State, disp_SetDepth chooses the pixel size, and
 * disp_SetMode then tries the wanted mode and its fallbacks, windowed or exclusive. Applying a
 * mode allocates the frame buffer and stores a present routine in disp_State; disp_PresentRows
 * later calls whichever routine is there. The mode may be larger than the picture, which the
 * exclusive copy routines centre within it.
 */
#include "shooter/system/display.h"

#include <algorithm>
#include <cstring>

#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/pack24.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/window.h"

namespace ks2 {

DisplayState disp_State{};

namespace {

std::unique_ptr<DisplayDevice> g_device;
std::vector<uint8_t> g_frame;  // mode width x mode height x depth/8, from the heap

// The platform's device is made on first use unless disp_SetDevice supplied one, so a replacement
// has to be installed before disp_Init calls Create on it.
DisplayDevice& Device() {
  if (!g_device) g_device = disp_MakePlatformDevice();
  return *g_device;
}

// At least 1, so a depth still at 0 does not give an empty frame buffer: 8 bits give 1 byte, 32
// bits give 4.
uint32_t BytesPerPixel() { return disp_State.depth / 8 ? disp_State.depth / 8 : 1; }

// The 0xAARRGGBB layout of the program's own 32-bit pixels.
void SetArgbMasks() {
  disp_State.redMask = 0xFF0000;
  disp_State.greenMask = 0xFF00;
  disp_State.blueMask = 0xFF;
  disp_State.alphaMask = 0xFF000000;
}

// The old buffer is given back before the new one is requested, so the two never exist together.
// Pointers from disp_GetFrameBuffer are invalid afterwards. The size follows the mode, not the
// picture: 640 x 480 at 32 bits takes 1,228,800 bytes, all zero at first.
void NewFrameBuffer(int modeWidth, int modeHeight) {
  std::vector<uint8_t>().swap(g_frame);
  g_frame.assign(static_cast<size_t>(modeWidth) * static_cast<size_t>(modeHeight) * BytesPerPixel(), 0);
}

int ApplyExclusive(int modeWidth, int modeHeight) {
  DisplayDevice& device = Device();
  // The mode is asked for before anything is let go, so that a refused mode
  // leaves the previous one (its surface, frame buffer and sizes) in use.
  uint32_t surfaceDepth = disp_State.depth;
  // For 32-bit frames a 24-bit surface is tried first and a 32-bit one second. The frame buffer
  // has 4 bytes per pixel in both cases; surfaceDepth tells disp_PresentCopy whether to pack the
  // pixels.
  if (disp_State.depth == 32) {
    if (device.SetExclusiveMode(modeWidth, modeHeight, 24)) {
      surfaceDepth = 24;
    } else if (device.SetExclusiveMode(modeWidth, modeHeight, 32)) {
      surfaceDepth = 32;
    } else {
      return -1;
    }
  } else if (!device.SetExclusiveMode(modeWidth, modeHeight, static_cast<int>(disp_State.depth))) {
    return -1;
  }
  device.ReleasePrimary();
  uint32_t masks[4] = {};
  if (!device.CreatePrimary(masks)) return -1;
  disp_State.surfaceDepth = surfaceDepth;
  // At 8 bits the program's own masks are used; at other depths the masks come from the surface
  // just created, and disp_PresentCopy uses them to decide whether pixels need shifting.
  if (disp_State.depth == 8) {
    SetArgbMasks();
  } else {
    disp_State.redMask = masks[0];
    disp_State.greenMask = masks[1];
    disp_State.blueMask = masks[2];
    disp_State.alphaMask = masks[3];
  }
  NewFrameBuffer(modeWidth, modeHeight);
  disp_State.exclusiveActive = 1;
  sys_SetCapture();
  disp_State.present = disp_PresentCopy;
  return 0;
}

int ApplyWindowed(int modeWidth, int modeHeight) {
  // previousWindowed still describes the mode in use before this call, because disp_ApplyMode
  // updates it only after success. Going from one windowed mode to another therefore leaves the
  // device alone.
  if (!disp_State.previousWindowed && disp_State.exclusiveActive) {
    Device().LeaveExclusive();
    Device().ReleasePrimary();
    disp_State.exclusiveActive = 0;
  }
  if (disp_State.depth == 32) {
    SetArgbMasks();
  }
  NewFrameBuffer(modeWidth, modeHeight);
  disp_State.present = disp_PresentWindowed;
  sys_ReleaseCapture();
  return 0;
}

}  // namespace

void disp_SetDevice(std::unique_ptr<DisplayDevice> device) { g_device = std::move(device); }

// Resetting the state also clears modeSet and the present routine, so a later disp_PresentRows
// does nothing instead of reading the released frame.
void disp_Shutdown() {
  std::vector<uint8_t>().swap(g_frame);
  g_device.reset();
  disp_State = DisplayState{};
}

void disp_Init() {
  disp_State = DisplayState{};
  if (!Device().Create()) {
    sys_ShowBox("Zephyrn",
                "Unable to initiate DirectDraw\n\nPlease make sure you DirectDraw was successfully "
                "installed on this system.",
                BoxIcon::Error, false);
    sys_Abort();
  }
  // No palettes: every mode of this program runs at 32 bits per pixel.
  disp_State.initialised = 1;
  disp_State.depth = 8;
}

// Takes effect with the next mode: the existing frame buffer keeps its size while BytesPerPixel
// already answers for the new depth, so set a mode before drawing or presenting again.
void disp_SetDepth(uint32_t bits) { disp_State.depth = bits; }

// Puts one mode into use, with no fallback. The picture must fit inside the mode; returns 0 on
// success and -1 otherwise. Windowed or exclusive is read from disp_State.windowed, which the
// caller sets beforehand.
int disp_ApplyMode(int modeWidth, int modeHeight, int pictureWidth, int pictureHeight) {
  if (modeWidth <= 0 || modeHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0 ||
      pictureWidth > modeWidth || pictureHeight > modeHeight) {
    return -1;
  }
  const int result =
      disp_State.windowed ? ApplyWindowed(modeWidth, modeHeight) : ApplyExclusive(modeWidth, modeHeight);
  if (result != 0) return -1;
  // The sizes change only once the mode is in use: drawing code lays its
  // pictures out by them.
  disp_State.modeWidth = modeWidth;
  disp_State.modeHeight = modeHeight;
  disp_State.pictureWidth = pictureWidth;
  disp_State.pictureHeight = pictureHeight;
  disp_State.previousWindowed = disp_State.windowed;
  disp_State.modeSet = 1;
  return 0;
}

int disp_TryMode(int width, int height) {
  if (disp_ApplyMode(width, height, width, height) == 0) return 0;
  if (width == 320 && !disp_State.windowed && disp_State.initialised) {
    const int result = disp_ApplyMode(640, 480, 640, 480);
    // Must come after disp_ApplyMode, which has just installed disp_PresentCopy for the exclusive
    // mode.
    if (result == 0) disp_State.present = disp_PresentDoubled;
    return result;
  }
  return -1;
}

int disp_SetMode(int width, int height, int windowed) {
  const int32_t previous = disp_State.windowed;
  // Set before the attempts because disp_ApplyMode chooses its path by it.
  disp_State.windowed = windowed ? 1 : 0;
  int result = disp_TryMode(width, height);
  if (result != 0) {
    if (width == 400 && height == 300) {
      // A refused 400x300 is shown inside 512x384, or failing that inside 640x480. The first call
      // finds out whether 512x384 can be had, and the second applies it again with the smaller
      // picture, leaving borders of 56 columns and 42 rows on each side.
      result = disp_TryMode(512, 384) == 0 ? disp_ApplyMode(512, 384, 400, 300)
                                           : disp_ApplyMode(640, 480, 400, 300);
    } else if (width == 512 && height == 384) {
      result = disp_ApplyMode(640, 480, 512, 384);
    } else {
      result = -1;
    }
  }
  // A mode that could not be had leaves the previous one, windowed or not.
  if (result != 0) disp_State.windowed = previous;
  return result;
}

uint8_t* disp_GetFrameBuffer() { return g_frame.empty() ? nullptr : g_frame.data(); }

// Gives the memory to write to and sets disp_State.pitch to its row length in bytes. Windowed,
// that is the frame buffer itself; otherwise it is the locked primary surface, whose pitch is the
// device's choice. After a null result there is nothing to unlock.
uint8_t* disp_Lock() {
  if (disp_State.windowed) {
    disp_State.pitch = static_cast<int32_t>(disp_State.modeWidth * BytesPerPixel());
    return disp_GetFrameBuffer();
  }
  uint8_t* pixels = nullptr;
  int pitch = 0;
  if (!Device().LockPrimary(&pixels, &pitch)) return nullptr;
  disp_State.pitch = pitch;
  return pixels;
}

void disp_Unlock() {
  // A windowed lock only handed out the frame buffer, so the device has nothing to release.
  if (!disp_State.windowed) Device().UnlockPrimary();
}

// Shows rows first up to but not including last. Without focus, a mode or a present routine
// nothing happens, and an empty range is dropped after last is cut to the picture height.
void disp_PresentRows(uint32_t first, uint32_t last) {
  if (!SysMgr.focused.load() || !disp_State.modeSet || !disp_State.present) return;
  last = std::min(last, static_cast<uint32_t>(disp_State.pictureHeight));
  if (last <= first) return;
  // The present routines take no arguments and find the range here. The two copy routines keep to
  // it; the windowed and doubled ones show their whole picture.
  disp_State.firstRow = first;
  disp_State.lastRow = last;
  disp_State.present();
}

void disp_Present() { disp_PresentRows(0, static_cast<uint32_t>(disp_State.pictureHeight)); }

void disp_PresentWindowed() {
  // The window shows 32-bit pixels only: a frame of another depth (a mode
  // set before start-up chose 32 bits) has no palette to show it by, and
  // reading it as 32-bit pixels would run past its end.
  if (g_frame.empty() || BytesPerPixel() != 4) return;
  Device().PresentWindowed(g_frame.data(), disp_State.pictureWidth, disp_State.pictureHeight,
                           disp_State.modeWidth * 4);
}

void disp_PresentCopy() {
  if (disp_State.depth == 32 && disp_State.surfaceDepth == 24) {
    disp_Present24();
    return;
  }
  uint8_t* surface = disp_Lock();
  if (!surface) return;
  const int bpp = static_cast<int>(BytesPerPixel());
  // Centres the picture: 400x300 in 640x480 gives offsets 120 and 90, so at 32 bits picture row 0
  // begins at byte 480 of surface row 90.
  const int hOffset = (disp_State.modeWidth - disp_State.pictureWidth) / 2;
  const int vOffset = (disp_State.modeHeight - disp_State.pictureHeight) / 2;
  const size_t stride = static_cast<size_t>(disp_State.pictureWidth) * bpp;
  // A red mask with bits in 16 to 23 matches the frame's own layout, so whole rows can be copied.
  // Only 32-bit pixels are ever shifted.
  const bool plain = (disp_State.redMask & 0x00FF0000u) != 0 || bpp != 4;
  for (uint32_t row = disp_State.firstRow; row < disp_State.lastRow; ++row) {
    const uint8_t* src = g_frame.data() + row * stride;
    uint8_t* dst = surface + static_cast<size_t>(row + vOffset) * disp_State.pitch + hOffset * bpp;
    if (plain) {
      std::memcpy(dst, src, stride);
    } else {
      // A surface with red in the top byte takes every pixel shifted up.
      for (int x = 0; x < disp_State.pictureWidth; ++x) {
        uint32_t p;
        std::memcpy(&p, src + 4 * x, 4);
        // 0x00112233 becomes 0x11223300: red moves to the top byte and the old top byte drops out.
        p <<= 8;
        std::memcpy(dst + 4 * x, &p, 4);
      }
    }
  }
  disp_Unlock();
}

void disp_Present24() {
  uint8_t* surface = disp_Lock();
  if (!surface) return;
  // Counted in bytes, 3 to a surface pixel: a 512-wide picture in a 640-wide mode starts at 64 * 3
  // = 192. The source rows keep 4 bytes per pixel.
  const int hOffset = (disp_State.modeWidth - disp_State.pictureWidth) / 2 * 3;
  const int vOffset = (disp_State.modeHeight - disp_State.pictureHeight) / 2;
  const size_t stride = static_cast<size_t>(disp_State.pictureWidth) * 4;
  for (uint32_t row = disp_State.firstRow; row < disp_State.lastRow; ++row) {
    mmx_Pack32To24(g_frame.data() + row * stride,
                   surface + static_cast<size_t>(row + vOffset) * disp_State.pitch + hOffset,
                   disp_State.pictureWidth);
  }
  disp_Unlock();
}

void disp_PresentDoubled() {
  // The 320x240 picture of the fallback, each pixel shown as a 2x2 block of
  // the 640x480 mode. With the program's 32-bit frame buffer the picture is
  // read as 32-bit pixels at a 320-pixel stride.
  uint8_t* surface = disp_Lock();
  if (!surface) return;
  const size_t stride = 320 * 4;
  // The size test stops before a row that would run past the frame. A 640x480 frame at one byte
  // per pixel holds 307,200 bytes, exactly the 240 rows of 1280 read here.
  for (int y = 0; y < 240 && (y + 1) * stride <= g_frame.size(); ++y) {
    const uint8_t* src = g_frame.data() + y * stride;
    for (int half = 0; half < 2; ++half) {
      uint8_t* dst = surface + static_cast<size_t>(2 * y + half) * disp_State.pitch;
      for (int x = 0; x < 320; ++x) {
        // Source pixel 5 of row 3 lands at bytes 40 and 44 of surface rows 6 and 7.
        std::memcpy(dst + 8 * x, src + 4 * x, 4);
        std::memcpy(dst + 8 * x + 4, src + 4 * x, 4);
      }
    }
  }
  disp_Unlock();
}

// Blacks out what surrounds a picture smaller than its mode and leaves the picture's own pixels
// alone. When both sizes are equal, every strip is empty.
void disp_ClearBorders() {
  uint8_t* pixels = disp_Lock();
  if (!pixels) return;
  // surfaceDepth is not reset by a windowed mode and may still hold the value of an earlier
  // exclusive one, so windowed is tested first.
  const uint32_t depth = disp_State.windowed || !disp_State.surfaceDepth ? 32 : disp_State.surfaceDepth;
  const size_t rowBytes = depth * static_cast<uint32_t>(disp_State.modeWidth) / 8;
  const int top = (disp_State.modeHeight - disp_State.pictureHeight) / 2;
  // With a 512-wide picture in a 640-wide mode at 24 bits, each side is 192 bytes and the picture
  // 1536, together the full row of 1920.
  const size_t side = static_cast<size_t>((disp_State.modeWidth - disp_State.pictureWidth) / 2) * depth / 8;
  const size_t pictureBytes = static_cast<size_t>(disp_State.pictureWidth) * depth / 8;
  auto row = [&](int y) { return pixels + static_cast<size_t>(y) * disp_State.pitch; };
  for (int y = 0; y < top; ++y) std::memset(row(y), 0, rowBytes);
  for (int y = top + disp_State.pictureHeight; y < disp_State.modeHeight; ++y) std::memset(row(y), 0, rowBytes);
  for (int y = top; y < top + disp_State.pictureHeight; ++y) {
    std::memset(row(y), 0, side);
    std::memset(row(y) + side + pictureBytes, 0, side);
  }
  disp_Unlock();
}

void disp_Restore() { Device().Restore(); }

// Calls the routine once for each mode the device lists, in the device's order. Before disp_Init
// has succeeded it makes no calls.
void disp_EnumModes(void (*routine)(const DisplayModeInfo* mode)) {
  if (!disp_State.initialised || !routine) return;
  for (const DisplayModeInfo& mode : Device().Modes()) routine(&mode);
}

int stub_ReturnZero() { return 0; }

}  // namespace ks2
