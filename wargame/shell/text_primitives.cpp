#include "wargame/shell/text_primitives.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"

namespace hf4 {

namespace {

constexpr int kBlack = 255, kWhite = 0;
constexpr uint32_t kFitSuffixText = 31360;
constexpr size_t kFitSuffixMax = 19;
constexpr size_t kFitHeadMax = 255;

const TextNeighbours kScreens{&GetScreenPort, &GetPopupLineHeight};
const TextNeighbours* g_neighbours = &kScreens;

// Draws n bytes at the pen, which moves on by their width.
void DrawAtPen(plat::DrawContext* dc, const char* text, size_t n) { dc->TextOut(0, 0, text, n); }

void DrawAt(plat::DrawContext* dc, const char* text, size_t n, int x, int y) {
  dc->MoveTo(x, y);
  DrawAtPen(dc, text, n);
}

// One pass of a shadowed or outlined text: its colour, then the text at (x, y).
void Pass(plat::DrawContext* dc, int colour, const char* text, int x, int y) {
  qd_SetTextColorIndex(dc, colour, 0);
  DrawAt(dc, text, std::strlen(text), x, y);
}

int Raised(int v) { return v <= 0 ? 1 : v; }

// Width of bytes [from, to) in the current port's font.
int Width(const plat::Font* face, const char* text, int from, int to) {
  return face && to > from ? face->Width(text + from, static_cast<size_t>(to - from)) : 0;
}

std::array<char, 16> Decimal(int value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%d", value);
  return text;
}

// Where the line starting at `start` ends: it runs from break to break
// while the text from its start up to and including the byte at the next
// break measures narrower than `width`. At the end of the text the line
// takes the rest when that fits; otherwise it ends at its last break and
// *restFollows is set (the rest is one more line). A line feed right at a
// break ends the line when `stopAtLineFeed` is set. A line always takes at
// least its first word, however wide, so every line moves the text on.
int LineEnd(const plat::Font* face, const char* text, int start, int length, int width, bool stopAtLineFeed,
            bool* restFollows) {
  int accepted = start;
  for (;;) {
    const int candidate = NextBreakPosition(text, accepted, length);
    if (candidate >= length) {
      if (accepted == start || Width(face, text, start, length) < width) return length;
      *restFollows = true;
      return accepted;
    }
    if (Width(face, text, start, candidate + 1) >= width) return accepted == start ? candidate : accepted;
    accepted = candidate;
    if (stopAtLineFeed && text[candidate] == '\n') return candidate;
  }
}

bool Printable(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b >= 0x20 && b != 0x7F;
}

}  // namespace

void SetTextNeighboursForTest(const TextNeighbours* neighbours) { g_neighbours = neighbours ? neighbours : &kScreens; }

// --- Shadowed and outlined texts ---------------------------------------------------

void DrawShadowedTextColour(const char* text, int x, int y, int colour) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc || !text) return;
  x = Raised(x);
  y = Raised(y);
  Pass(dc, kBlack, text, x, y);
  Pass(dc, colour, text, x - 1, y - 1);
}

void DrawShadowedText(const char* text, int x, int y) { DrawShadowedTextColour(text, x, y, kWhite); }

void DrawTextDropShadow(const char* text, int x, int y, int colour) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc || !text) return;
  x = Raised(x);
  y = Raised(y);
  Pass(dc, kBlack, text, x - 1, y + 1);
  Pass(dc, colour, text, x, y);
  qd_TextFace(0);
}

void DrawOutlinedText(const char* text, int x, int y, int colour) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc || !text) return;
  x = Raised(x);
  y = Raised(y);
  Pass(dc, kBlack, text, x - 1, y - 1);
  Pass(dc, kBlack, text, x + 1, y + 1);
  Pass(dc, colour, text, x, y);
}

void DrawTextPlain(const char* text, int x, int y, int colour) {
  plat::DrawContext* dc = qd_GetDC();
  if (dc && text) Pass(dc, colour, text, x, y);
}

void DrawTextAtPen(const char* text) {
  plat::DrawContext* dc = qd_GetDC();
  if (dc && text) DrawAtPen(dc, text, std::strlen(text));
}

void DrawNumberWithHighlight(int value, int x, int y) { DrawShadowedText(Decimal(value).data(), x, y); }

void DrawNumberShadowed(int value, int x, int y, int colour) {
  DrawShadowedTextColour(Decimal(value).data(), x, y, colour);
}

void DrawNumberCentredShadowed(int value, int centreX, int y, int colour) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc) return;
  const auto text = Decimal(value);
  const int x = std::max(centreX, 1) - TextWidth(text.data()) / 2;
  y = Raised(y);
  Pass(dc, kBlack, text.data(), x, y);
  Pass(dc, colour, text.data(), x - 1, y - 1);
}

// --- Measuring and fitting -----------------------------------------------------------

int TextExtentWidth(plat::DrawContext* dc, const char* text, int count) {
  if (!dc || !text || count <= 0) return 0;
  return dc->TextWidth(text, strnlen(text, static_cast<size_t>(count)));
}

int16_t TextWidth(const char* text) { return text ? qd_StringWidth(text) : 0; }

void CenteredTextLeft(const char* text, int /*unused*/, int centreX, int* left) {
  *left = text ? centreX - TextWidth(text) / 2 : centreX;
}

int NextBreakPosition(const char* text, int start, int end) {
  for (int i = start; i < end; ++i)
    if (text[i] == ' ' || text[i] == '\r') return i + 1;
  return end;
}

void FitTextToWidth(char* text, size_t capacity, int width, bool withSuffix) {
  if (!text || capacity == 0) return;
  const plat::Font* face = CurrentPortFace();
  const size_t length = strnlen(text, capacity - 1);
  text[length] = '\0';
  auto fits = [&](int w) { return static_cast<int16_t>(w) <= width; };
  if (fits(Width(face, text, 0, static_cast<int>(length)))) return;
  const std::string suffix =
      withSuffix ? DisplayResourceText(kFitSuffixText).substr(0, kFitSuffixMax) : std::string();
  // Writes the head of h bytes (already in place) followed by the suffix.
  auto finish = [&](size_t h) {
    const size_t n = std::min(suffix.size(), capacity - 1 - h);
    std::memcpy(text + h, suffix.data(), n);
    text[h + n] = '\0';
  };
  if (length == 1) {
    text[0] = '\0';
    return;
  }
  // The widths of the heads, from the whole text minus two bytes down to
  // none (a width is the sum of its bytes' widths).
  const size_t longest = std::min(length - 2, kFitHeadMax);
  const int suffixWidth = face ? face->Width(suffix.data(), suffix.size()) : 0;
  int headWidth = Width(face, text, 0, static_cast<int>(longest));
  for (size_t h = longest + 1; h-- > 0;) {
    if (fits(headWidth + suffixWidth)) return finish(h);
    if (h > 0 && face) headWidth -= face->Advance(static_cast<uint8_t>(text[h - 1]));
  }
  finish(0);
}

// --- Multi-line drawing -----------------------------------------------------------------

void DrawTextLines(const char* text, int /*unused*/, const plat::Point& origin) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc || !text) return;
  const int lineHeight = g_neighbours->popupLineHeight();
  int y = origin.y + lineHeight;
  dc->MoveTo(origin.x, y);
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      y += lineHeight;
      dc->MoveTo(origin.x, y);
    } else {
      DrawAtPen(dc, p, 1);
    }
  }
}

void DrawWrappedText(const char* text, int width, int x, int y, int colour, int lineHeight, int* yOut) {
  if (yOut) *yOut = y;
  plat::DrawContext* dc = qd_GetDC();
  if (!dc || !text) return;
  qd_SetTextColorIndex(dc, colour, 0);
  qd_SelectPen();
  const plat::Font* face = CurrentPortFace();
  const int length = static_cast<int>(std::min<size_t>(std::strlen(text), INT16_MAX));
  if (Width(face, text, 0, length) <= width) return DrawAt(dc, text, static_cast<size_t>(length), x, y);
  // The first line ends before a blank: back at least two bytes at a time.
  int n = length;
  while (n > 1 && Width(face, text, 0, n) > width) {
    n = std::max(n - 2, 1);
    while (n > 1 && text[n] != ' ') --n;
  }
  DrawAt(dc, text, static_cast<size_t>(n), x, y);
  const int next = y + lineHeight;
  if (yOut) *yOut = next;
  const int rest = n < length && text[n] == ' ' ? n + 1 : n;
  DrawAt(dc, text + rest, static_cast<size_t>(length - rest), x + 5, next);
}

void DrawTextWrapped(const char* text, int length, int width, int x, int y, int colour, int lineHeight,
                     int maxLines) {
  if (!text) return;
  plat::DrawContext* dc = qd_GetDC();
  qd_SetTextColorIndex(dc, colour, 0);
  qd_SelectPen();
  if (length < 2 || !dc) return;
  length = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
  const plat::Font* face = CurrentPortFace();
  int pos = 0, drawn = 0;
  bool restFollows = false;
  while (pos < length) {
    while (pos < length && text[pos] == ' ') ++pos;
    if (pos >= length) break;
    const int start = pos;
    // After a line that ended short of an unfitting rest, the rest is drawn whole.
    const int end = restFollows ? length : LineEnd(face, text, start, length, width, false, &restFollows);
    DrawAt(dc, text + start, static_cast<size_t>(end - start), x, y);
    y += lineHeight;
    ++drawn;
    if ((maxLines != 0 && drawn > maxLines) || length - end < 2) break;
    pos = end;
  }
}

int SplitHelpTextLines(char* text, int width, std::span<char*> lines) {
  if (!text) return -1;
  DrawPort* screen = g_neighbours->screenPort();
  if (!screen) return -1;
  DrawPort* previous = qd_GetCurrentPort();
  qd_SetGWorld(screen);
  if (!qd_OpenPortDC()) {
    qd_SetGWorld(previous);
    return -1;
  }
  qd_SetFont(kFontDefault, 14, kStyleBold);
  const plat::Font* face = CurrentPortFace();
  const int usable = width - 4;

  int length = static_cast<int>(std::min<size_t>(std::strlen(text), INT32_MAX / 2));
  while (length > 0 && !Printable(text[length - 1])) text[--length] = '\0';

  int count = 0;
  int pos = 0;
  while (length >= 2 && pos < length && count < static_cast<int>(lines.size())) {
    while (pos < length && (text[pos] == ' ' || text[pos] == '\n')) ++pos;
    if (pos >= length) break;
    if (text[pos] == '\r') {  // an empty line
      text[pos] = '\0';
      lines[count++] = text + pos;
      pos += 2;
      continue;
    }
    const int start = pos;
    lines[count++] = text + start;
    bool restFollows = false;
    const int end = LineEnd(face, text, start, length, usable, true, &restFollows);
    if (end > start && (text[end - 1] == '\r' || text[end - 1] == ' ')) text[end - 1] = '\0';
    pos = end;
  }
  qd_ClosePortDC();
  qd_SetGWorld(previous);
  return count;
}

}  // namespace hf4
