// The shooter's screen: the display mode, the one 32-bit frame buffer all
// software drawing writes into, and the routines that carry a finished frame
// to the screen, either copied into the primary surface of an exclusive
// (full-screen) mode or stretched onto the 640x480 window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ks2 {

struct DisplayModeInfo {
  int32_t width;
  int32_t height;
  int32_t depth;  // a 24-bit mode is reported as 32
};

// What the display needs of the screen. The program's own is over the
// platform window; tests give a fake one.
class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  // False when no display can be had.
  virtual bool Create() = 0;
  virtual std::vector<DisplayModeInfo> Modes() = 0;
  // Takes the screen exclusively in the mode; false (and nothing changed)
  // when the mode is refused.
  virtual bool SetExclusiveMode(int width, int height, int bits) = 0;
  // The primary surface of the exclusive mode and its red, green, blue and
  // alpha masks; false when it cannot be made.
  virtual bool CreatePrimary(uint32_t masks[4]) = 0;
  virtual void ReleasePrimary() = 0;
  // Pixels of the primary surface (restored first when lost); false when
  // the lock gives none.
  virtual bool LockPrimary(uint8_t** pixels, int* pitch) = 0;
  // Releases the lock; what was written is on the screen.
  virtual void UnlockPrimary() = 0;
  // Gives the screen back to the desktop and shows the window again.
  virtual void LeaveExclusive() = 0;
  // Stretches a 32-bit picture over the window's 640x480 area.
  virtual void PresentWindowed(const uint8_t* pixels, int width, int height, int stride) = 0;
  virtual void Restore() = 0;
};

// The program's device over the platform window.
std::unique_ptr<DisplayDevice> disp_MakePlatformDevice();
// Selects the device for disp_Init (null: the platform's).
void disp_SetDevice(std::unique_ptr<DisplayDevice> device);

using PresentRoutine = void (*)();

struct DisplayState {
  int32_t pictureWidth, pictureHeight;
  int32_t modeWidth, modeHeight;
  int32_t windowed;
  int32_t pitch;
  int32_t modeSet;
  int32_t initialised;
  uint32_t depth;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t firstRow, lastRow;
  PresentRoutine present;
  uint32_t surfaceDepth;  // 24 or 32 for a 32-bit frame buffer in exclusive mode
  int32_t previousWindowed;
  int32_t exclusiveActive;
};
extern DisplayState disp_State;

void disp_Init();
void disp_SetDepth(uint32_t bits);
int disp_SetMode(int width, int height, int windowed);
int disp_TryMode(int width, int height);
int disp_ApplyMode(int modeWidth, int modeHeight, int pictureWidth, int pictureHeight);
uint8_t* disp_GetFrameBuffer();
uint8_t* disp_Lock();
void disp_Unlock();
void disp_Present();
void disp_PresentRows(uint32_t first, uint32_t last);
void disp_ClearBorders();
void disp_Restore();
void disp_EnumModes(void (*routine)(const DisplayModeInfo* mode));
int stub_ReturnZero();

void disp_PresentWindowed();
void disp_PresentCopy();
void disp_Present24();
void disp_PresentDoubled();

// Drops the frame buffer and the device: for tests.
void disp_Shutdown();

}  // namespace ks2
