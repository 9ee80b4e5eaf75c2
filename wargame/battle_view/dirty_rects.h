// The battle view's dirty rectangles: every drawer that touches the view
// surface reports the screen rectangle it changed; at the end of a frame
// only the union of this frame's and last frame's rectangles is copied to
// the screen, and this frame's are restored from the map picture at the
// start of the next. Tracking switches off when the screen is dimmed or a
// map layer is redrawn; whole presents then count up until it switches on
// again.
#pragma once

#include <cstdint>
#include <span>

#include "platform/video/pixels.h"

namespace hf4 {

// Rectangles a frame may report; one more makes the frame present whole.
inline constexpr int kDirtyRectCapacity = 1500;
// Whole presents with tracking off (the count before the frame, modulo 128)
// from which tracking switches on again.
inline constexpr int kDirtyReEnableCount = 8;

// Left rounded down and an odd right up to an even x, clipped to the battle
// view rectangle; an empty rectangle is dropped. A full list marks the frame
// for a whole present.
void AddDirtyRect(const plat::Rect& rect);
bool IsTrackingDirtyRects();
// Tracking off and last frame's rectangles forgotten (a dimmed screen, a
// redrawn map layer).
void ClearDirtyTracking();
// Only last frame's rectangles forgotten (a scroll): the next frame copies
// and presents the whole view.
void ForgetLastDirtyRects();
// This frame's list, and whether it overflowed.
std::span<const plat::Rect> DirtyRects();
bool DirtyListOverflowed();
void EmptyDirtyList();
// Removes this frame's rectangle `index`; the last one moves into the gap.
void RemoveDirtyRect(int index);
// Last frame's merged rectangles: what the next frame restores from the map.
std::span<const plat::Rect> LastFrameDirtyRects();
// Set by the battle interface while a band selection is dragged.
void SetBandSelectionActive(bool active);

// The end of a frame's present (tracking on, no modal panel): merges this
// frame's rectangles with last frame's and copies them from the view surface
// to the screen, or the whole view when last frame left none or a list
// overflowed.
void PresentDirtyRects();
// One whole present with tracking off: counts it and switches tracking on
// again when the count before it, modulo 128, is 8 or more.
void CountFullFrame();
int FullFrameCount();

// Both merges write at most `output.size()` rectangles covering every pixel
// of the input and nothing outside its bounding box; -1 when the output or
// the merge's own work space would overflow (the caller presents whole).
int MergeRects(std::span<const plat::Rect> input, std::span<plat::Rect> output);
int MergeRectsSimple(std::span<const plat::Rect> input, std::span<plat::Rect> output);

// Everything cleared (battle view set-up and teardown); tracking on.
void ResetDirtyRects();
// Tests: the counter of whole presents and the tracking flag.
void SetDirtyTrackingForTest(bool on, int fullFrames);

}  // namespace hf4
