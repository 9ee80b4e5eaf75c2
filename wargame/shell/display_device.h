// The display device: the list of usable display modes, the switch between
// the front end's 800x600 and the battle's fitted size, the primary surface
// (whose wrapper the display port shares) and its pixel format. The program
// always runs at 16 bits per pixel in the window the platform gives it.
#pragma once

#include <cstdint>
#include <vector>

#include "wargame/shell/surface_wrapper.h"

namespace hf4 {

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitDepth = 16;
  uint32_t refreshRate = 0;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// 1 ready, 0 when the device cannot be had (no message).
int InitDirectDraw();
void ShutdownDirectDraw();
// Rebuilds the list: 16-bit modes at least 800x600, by ascending width,
// equal widths in the order reported. 1 when the device answered.
int EnumerateDisplayModes();
// The list as the last search built it (read by the options sheet). Pointers
// into it stay valid until the next search.
const std::vector<DisplayMode>& GetDisplayModeList();
// True when a listed mode has exactly that size. An empty list shows the
// stop box and ends the program.
bool IsDisplayModeAvailable(int width, int height, const DisplayMode** node = nullptr);
bool FindLargestDisplayMode(int* width, int* height, const DisplayMode** node = nullptr);
// 800x600 when listed, else 0x0 and the first node. False for an empty list.
bool FindLargestModeUpTo800x600(int* width, int* height, const DisplayMode** node = nullptr);
// Width 0: the largest mode; else the mode of exactly that size, or null.
const DisplayMode* FindDisplayModeOrLargest(int width, int height);
int CreatePrimarySurface();
// Switches to the size fitted to the battle map's picture; 0 when the
// picture cannot fill the screen (the display is untouched) or on failure.
int SetBattleDisplayMode();
// Back to 800x600 after a battle; 1 done or nothing to do.
int RestoreFrontEndDisplayMode();
bool IsDisplayDeviceLost();
bool IsWindowedDisplay();
SurfaceWrapper* GetPrimarySurfaceWrapper();
// The size the display runs at now (0x0 before start-up).
plat::Rect GetDisplayRect();

// Called by every operation that drew into a wrapper (inside `changed`, or
// anywhere): when it is the primary surface, the rectangle is kept for the
// next present of what changed. As a flip would, the window shows the new
// picture once per pass of the frame loop, and before the program reads
// input or the window's picture (plat::Window::SetPendingPresent).
void NoteDisplayDrawn(const SurfaceWrapper& wrapper, const plat::Rect& changed);
void NoteDisplayDrawn(const SurfaceWrapper& wrapper);
// A lost surface came back cleared: when it is the primary, all of it shows
// anew.
void NoteSurfaceRestored(const plat::Surface& surface);
// Shows what was drawn into the primary surface since its last present:
// only those rectangles go to the window. Nothing when nothing changed.
void PresentDisplayChanges();
// Shows the whole primary surface in the window now.
void PresentPrimarySurface();

}  // namespace hf4
