#include "shooter/menus/textbox.h"

#include <algorithm>
#include <cstring>

#include "shooter/system/vfont.h"

namespace ks2 {

namespace {

constexpr int kLineBuffer = 1024;

// Walks `text` into lines no wider than `width`; each finished line goes to
// `line(text, index)`. Stops before a character once `stop()` says so. The
// number of completed lines; `rest` receives the unfinished last line when
// the text ended inside it (empty when the walk was stopped).
template <class Line, class Stop>
int32_t WalkLines(const char* text, const VFont* font, int32_t width, Line line, Stop stop, char* rest) {
  char buffer[kLineBuffer];
  int len = 0;
  const char* afterBlank = nullptr;  // input just past the line's last blank
  int blankAt = -1;
  int32_t index = 0;
  const char* p = text;
  const char* const end = text + strnlen(text, kMenuTextMax);
  auto endLine = [&] {
    buffer[len] = '\0';
    line(buffer, index);
    ++index;
    len = 0;
    blankAt = -1;
    afterBlank = nullptr;
    while (p < end && *p == ' ') ++p;
  };
  while (p < end) {
    if (stop()) {
      len = 0;
      break;
    }
    const char c = *p++;
    if (c == '\t') continue;
    if (c == '\n') {
      endLine();
      continue;
    }
    if (c == '\r') {
      if (p < end && *p == '\n') ++p;
      endLine();
      continue;
    }
    buffer[len++] = c;
    buffer[len] = '\0';
    if (c == ' ') {
      blankAt = len - 1;
      afterBlank = p;
    }
    // A full buffer ends the line as the box's width would.
    if (VFONT_GETWIDTH(font, buffer) > width || len == kLineBuffer - 1) {
      if (blankAt >= 0) {
        len = blankAt;
        p = afterBlank;
      }
      endLine();
    }
  }
  buffer[len] = '\0';
  std::memcpy(rest, buffer, static_cast<size_t>(len) + 1);
  return index;
}

int32_t DrawHotkey(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey, uint32_t colour,
                   uint32_t underline) {
  VFONT_BLITTEXT(font, text, x, y, colour);
  char prefix[kLineBuffer];
  // The hot key counts at most the text's length (and the buffer's).
  const size_t n = std::min({static_cast<size_t>(std::max(hotKey, int32_t{0})), std::strlen(text),
                             static_cast<size_t>(kLineBuffer - 1)});
  std::memcpy(prefix, text, n);
  prefix[n] = '\0';
  const int32_t offset = n ? VFONT_GETWIDTH(font, prefix) : 0;
  VFONT_BLITTEXT(font, "_", x + offset, y + 1, underline);
  return 1;
}

}  // namespace

int32_t mnutext_CountLines(int32_t width, int32_t /*unused*/, const char* text, const VFont* font) {
  if (!text || !*text || !font) return 0;
  char rest[kLineBuffer];
  return WalkLines(text, font, width, [](const char*, int32_t) {}, [] { return false; }, rest);
}

int32_t mnutext_DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, const char* text,
                        const MenuFont* font, uint32_t colour, int32_t firstLine) {
  if (!text || !*text || !font || !font->vfont) return 0;
  const VFont* vf = font->vfont;
  const int32_t lineHeight = vf->glyphs[static_cast<unsigned char>('A')].height + 1;
  int32_t drawnY = y;
  auto line = [&](const char* s, int32_t index) {
    if (index < firstLine) return;
    if (*s) VFONT_BLITTEXT(vf, s, x, drawnY, colour);
    drawnY += lineHeight + 3;
  };
  auto full = [&] { return drawnY + lineHeight + 2 > y + height; };
  char rest[kLineBuffer];
  const int32_t lines = WalkLines(text, vf, width, line, full, rest);
  if (*rest && lines >= firstLine) VFONT_BLITTEXT(vf, rest, x, drawnY, colour);
  return lines;
}

int32_t mnutext_DrawHotkeyLeft(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey,
                               uint32_t colour, uint32_t underline) {
  if (!text || !*text || !font) return 0;
  return DrawHotkey(x, y, text, font, hotKey, colour, underline);
}

int32_t mnutext_DrawHotkeyCentred(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey,
                                  uint32_t colour, uint32_t underline) {
  if (!text || !*text || !font) return 0;
  return DrawHotkey(x - (VFONT_GETWIDTH(font, text) >> 1), y, text, font, hotKey, colour, underline);
}

int32_t mnutext_DrawHotkeyRight(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey,
                                uint32_t colour, uint32_t /*unused*/) {
  if (!text || !*text || !font) return 0;
  return DrawHotkey(x - VFONT_GETWIDTH(font, text), y, text, font, hotKey, colour, colour);
}

}  // namespace ks2
