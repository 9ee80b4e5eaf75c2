// Text state of the drawing ports: font numbers and faces, the 27 text
// styles the interface uses by number, the choice of the interface's default
// face at start-up, the operations that change the current port's text
// state, and text measurement.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "wargame/Tools/qdFont.h"
#include "wargame/Tools/qdPenBrush.h"

namespace hf4 {

// Style bits.
inline constexpr int kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4;

// Font numbers with a fixed meaning: 0 the serif face (text 30397), 1 the
// fixed-pitch face (30398), 2 and 1000 the default face, 1001 the default
// face always bold; any other number is looked up in the face table.
inline constexpr int kFontDefault = 1000, kFontDefaultBold = 1001;

struct FontFaceEntry {
  int16_t number = 0;
  char face[60] = {};
};
struct TextStyleEntry {
  int16_t fontNumber = kFontDefault;
  int16_t style = 0;
  int16_t size = 12;
};
inline constexpr int kFontFaceCount = 5;
inline constexpr int kTextStyleCount = 27;
inline constexpr uint32_t kFirstFontFaceText = 21000;
inline constexpr uint32_t kFirstTextStyleText = 21011;

// Parsing of the library's face and style texts, which may be damaged:
// tokens are split at semicolons, line feeds and carriage returns; a missing
// token keeps the entry's default and a number out of range is refused with
// the default kept. A face text ("number;face") is cut to its field.
void ParseFontFaceText(std::string_view text, FontFaceEntry& entry);
// A style text: "label;font number;style bits;size".
void ParseTextStyleText(std::string_view text, TextStyleEntry& entry);

void InitFonts();
void LoadTextStyles();
void ChooseDefaultFontFace();
const std::array<FontFaceEntry, kFontFaceCount>& GetFontFaceTable();
const std::array<TextStyleEntry, kTextStyleCount>& GetTextStyleTable();
const LogFont& GetDefaultLogFont();
// The default face, as chosen at start-up (tests may set one).
const char* GetDefaultFontFace();
void SetDefaultFontFaceForTest(const char* face);

// A port's text state.
void InitPortFont(DrawPort* port);
void DeletePortFont(DrawPort* port);
void ApplyPortTextState(DrawPort* port, plat::DrawContext* dc);

// The current port's text state.
void qd_TextFont(int number);
void qd_TextFace(int style);
void qd_TextSize(int size);
void qd_TextMode(int mode);
void qd_SetFont(int number, int size, int style);
void qd_SetTextStyle(int n);
int StyleSizeForValue(int value);

// The current port's font (null without a port or a font).
const plat::Font* CurrentPortFace();
// Widths in the current port's font, as 16-bit values.
int16_t qd_StringWidth(const char* text);
int16_t qd_TextWidth(const char* text, int first, int count);

}  // namespace hf4
