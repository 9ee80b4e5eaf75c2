// The interface's text routines on the current port, whose device context
// the caller has opened and whose font the caller has chosen: shadowed,
// outlined and plain texts and numbers drawn at the pen (ports align text to
// the baseline and move the pen on), measuring, fitting a text to a width,
// and drawing or splitting texts over several lines. Colours are palette
// indices: 255 is black, 0 white. Texts are single bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/video/window.h"

namespace plat {
class DrawContext;
}

namespace hf4 {

struct DrawPort;

// Shadowed and outlined texts. Where noted, coordinates of 0 or less become 1.
void DrawShadowedText(const char* text, int x, int y);                     // 255 at (x, y), 0 at (x-1, y-1); x, y raised
void DrawShadowedTextColour(const char* text, int x, int y, int colour);   // 255, then colour at (x-1, y-1); raised
void DrawTextDropShadow(const char* text, int x, int y, int colour);       // 255 at (x-1, y+1), colour at (x, y), then plain style; raised
void DrawOutlinedText(const char* text, int x, int y, int colour);         // 255 at (x-1, y-1) and (x+1, y+1), colour at (x, y); raised
void DrawTextPlain(const char* text, int x, int y, int colour);
void DrawTextAtPen(const char* text);
void DrawNumberWithHighlight(int value, int x, int y);
void DrawNumberShadowed(int value, int x, int y, int colour);
// Centred on centreX (raised to 1); y raised.
void DrawNumberCentredShadowed(int value, int centreX, int y, int colour);

// Measuring and fitting.
int TextExtentWidth(plat::DrawContext* dc, const char* text, int count);
int16_t TextWidth(const char* text);
void CenteredTextLeft(const char* text, int unused, int centreX, int* left);
int NextBreakPosition(const char* text, int start, int end);
// Shortens the text in place (a buffer of `capacity` bytes) until it fits
// `width`, ending it with the suffix (text 31360) when `withSuffix` is set.
void FitTextToWidth(char* text, size_t capacity, int width, bool withSuffix);

// Multi-line drawing.
void DrawTextLines(const char* text, int unused, const plat::Point& origin);
void DrawWrappedText(const char* text, int width, int x, int y, int colour, int lineHeight, int* yOut);
void DrawTextWrapped(const char* text, int length, int width, int x, int y, int colour, int lineHeight, int maxLines);
// Breaks a help text into lines in place, storing each line's start in
// `lines` (at most its size); the number of lines, -1 without a screen port
// or when its context cannot be opened.
int SplitHelpTextLines(char* text, int width, std::span<char*> lines);

// What the routines read of the screens: the screen port and the popup
// box's current line height. Tests put their own in place; null restores.
struct TextNeighbours {
  DrawPort* (*screenPort)();
  int (*popupLineHeight)();
};
void SetTextNeighboursForTest(const TextNeighbours* neighbours);

}  // namespace hf4
