/*
 * Turns the text settings of a drawing port into a font it can draw and measure with. The setters
 * edit the port's LogFont description and report whether anything changed; only then is a new Font
 * made from that description and selected into the open context. Faces come from two tables parsed
 * out of resource texts and from one default face. LoadTextStyles and ChooseDefaultFontFace
 * therefore have to run before ports rely on font numbers or styles. The tables and the default
 * are shared by all ports.
 */
#include "wargame/Tools/qdText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/window.h"

namespace hf4 {

// --- Font objects --------------------------------------------------------------

namespace {
int g_liveFonts = 0;
FontMaker g_fontMaker;

// Copies at most size - 1 bytes and always ends the field.
void CopyBounded(char* field, size_t size, std::string_view text) {
  // The size must be at least 1, as size - 1 is unsigned and would wrap at zero.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}
}  // namespace

void SetLogFontFace(LogFont& logFont, const char* face) {
  CopyBounded(logFont.faceName, sizeof logFont.faceName, face ? face : "");
}

Font::Font(const LogFont& description) : logFont(description) { ++g_liveFonts; }
Font::~Font() { --g_liveFonts; }
int LiveFontCount() { return g_liveFonts; }

std::shared_ptr<const plat::Font> OpenPlatformFont(const LogFont& d) {
  plat::FontSpec spec;
  // strnlen stops at the end of the field, so a name that fills it without a terminator is not
  // read past.
  spec.face.assign(d.faceName, strnlen(d.faceName, sizeof d.faceName));
  // The sign of the height is dropped: -24 asks for 24 pixels, 0 for 12, and anything beyond 1000
  // is cut to 1000. Widening to 64 bits first keeps abs defined for the most negative 32-bit
  // height.
  spec.pixelSize = d.height == 0 ? 12 : static_cast<int>(std::min<int64_t>(std::abs(int64_t{d.height}), 1000));
  spec.weight = d.weight;
  spec.italic = d.italic != 0;
  spec.underline = d.underline != 0;
  // Only the high four bits choose the fallback family; the low pitch bits are masked off. So 18
  // (0x12) gives serif, 34 (0x22) sans and 50 (0x32) mono, while 2 leaves the spec's own fallback.
  switch (d.pitchAndFamily & 0xF0) {
    case 0x10: spec.fallback = plat::FontFamily::Serif; break;  // roman
    case 0x20: spec.fallback = plat::FontFamily::Sans; break;   // swiss
    case 0x30: spec.fallback = plat::FontFamily::Mono; break;   // modern
    default: break;
  }
  return plat::OpenFont(spec);
}

std::unique_ptr<Font> CreateFontFrom(const LogFont& description) {
  auto font = std::make_unique<Font>(description);
  // The face can be null even though a Font is always returned, so users of the result test the
  // face separately.
  font->face = g_fontMaker ? g_fontMaker(description) : OpenPlatformFont(description);
  return font;
}

void SetFontMakerForTest(FontMaker maker) { g_fontMaker = std::move(maker); }

// --- Face and style tables -------------------------------------------------------

namespace {

std::array<FontFaceEntry, kFontFaceCount> g_faces;
std::array<TextStyleEntry, kTextStyleCount> g_styles;
LogFont g_defaultLogFont;
char g_defaultFace[kLogFontFaceSize] = {};

// The tokens of a text split at semicolons, line feeds and carriage returns
// (runs of separators count as one).
std::vector<std::string_view> Tokens(std::string_view text) {
  // The tokens are views into the caller's text and must not outlive it. An empty field vanishes
  // and moves the later ones up: "Label;;1;12" gives three tokens, with 1 in second place.
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find_first_not_of(";\n\r", i);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(";\n\r", start);
    if (end == std::string_view::npos) end = text.size();
    tokens.push_back(text.substr(start, end - start));
    i = end;
  }
  return tokens;
}

// A whole token as a decimal number within [low, high]; else `field` keeps
// its value.
void TakeNumber(const std::vector<std::string_view>& tokens, size_t i, int low, int high, int16_t& field) {
  if (i >= tokens.size()) return;
  std::string_view t = tokens[i];
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Nine digits at most keep the sum below within an int. A lone sign is refused here, and a token
  // such as "12pt" by the digit test.
  if (t.empty() || t.size() > 9) return;
  int value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  // Callers pass bounds that fit 16 bits, so the cast cannot change the value.
  if (value >= low && value <= high) field = static_cast<int16_t>(value);
}

}  // namespace

void ParseFontFaceText(std::string_view text, FontFaceEntry& entry) {
  const std::vector<std::string_view> tokens = Tokens(text);
  TakeNumber(tokens, 0, 0, INT16_MAX, entry.number);
  if (tokens.size() > 1) CopyBounded(entry.face, sizeof entry.face, tokens[1]);
}

void ParseTextStyleText(std::string_view text, TextStyleEntry& entry) {
  // For example "Label;1;3;14" gives font number 1, bold italic, size 14; with 9 as the style bits
  // the style stays at its default, because the highest value accepted is 7.
  const std::vector<std::string_view> tokens = Tokens(text);  // tokens[0] is the label
  TakeNumber(tokens, 1, 0, INT16_MAX, entry.fontNumber);
  TakeNumber(tokens, 2, 0, kStyleBold | kStyleItalic | kStyleUnderline, entry.style);
  TakeNumber(tokens, 3, 1, 200, entry.size);
}

void LoadTextStyles() {
  for (int i = 0; i < kFontFaceCount; ++i) {
    // Resetting first matters on a reload: the parser leaves a field alone when its token is
    // missing or refused, and the old value would survive.
    g_faces[i] = FontFaceEntry{};
    ParseFontFaceText(DisplayResourceText(kFirstFontFaceText + i), g_faces[i]);
  }
  for (int i = 0; i < kTextStyleCount; ++i) {
    g_styles[i] = TextStyleEntry{};
    ParseTextStyleText(DisplayResourceText(kFirstTextStyleText + i), g_styles[i]);
  }
}

void InitFonts() {
  LoadTextStyles();
  // Running this after ChooseDefaultFontFace keeps the chosen face, but returns the rest of the
  // default description to its initial values.
  g_defaultLogFont = LogFont{};
  SetLogFontFace(g_defaultLogFont, g_defaultFace);
}

const std::array<FontFaceEntry, kFontFaceCount>& GetFontFaceTable() { return g_faces; }
const std::array<TextStyleEntry, kTextStyleCount>& GetTextStyleTable() { return g_styles; }
const LogFont& GetDefaultLogFont() { return g_defaultLogFont; }
const char* GetDefaultFontFace() { return g_defaultFace; }

void SetDefaultFontFaceForTest(const char* face) {
  // Both copies of the name are set, since new ports start from the description while font number
  // lookups read g_defaultFace.
  CopyBounded(g_defaultFace, sizeof g_defaultFace, face ? face : "");
  SetLogFontFace(g_defaultLogFont, g_defaultFace);
}

// --- The default face ---------------------------------------------------------------

namespace {

constexpr uint32_t kCaptionText = 30014;
constexpr uint32_t kFallbackFaceText = 30224;
constexpr uint32_t kFaceMissingText = 30225;
constexpr uint32_t kNoFaceText = 30226;
constexpr uint32_t kPreferredFaceText = 30400;

// Takes the default description's face as the default face when the system
// has it and a font of it can be made.
bool TryDefaultFace() {
  if (!plat::FontFacePresent(g_defaultLogFont.faceName)) return false;
  if (!CreateFontFrom(g_defaultLogFont)->face) return false;
  // Reached only when both tests pass, so a failed try leaves the previous default face in place,
  // although the default description already names the new one.
  CopyBounded(g_defaultFace, sizeof g_defaultFace, g_defaultLogFont.faceName);
  return true;
}

void UseFaceOfText(uint32_t id) {
  g_defaultLogFont.pitchAndFamily = 2;
  SetLogFontFace(g_defaultLogFont, DisplayResourceText(id).c_str());
}

// Text 30225 names the face through its one "%s"; a text that takes
// anything else is shown as it stands.
std::string FaceMissingText(const char* face) {
  const std::string format = DisplayResourceText(kFaceMissingText);
  if (!IsSingleArgumentFormat(format, "", "s")) return format;
  char text[600];
  // The result is cut to 599 bytes if the text and the face name are longer.
  std::snprintf(text, sizeof text, format.c_str(), face);
  return text;
}

}  // namespace

// Tries the preferred face, then the fallback face, with a warning after each failure. The first
// warning must be built before UseFaceOfText overwrites the name of the face that was missing.
void ChooseDefaultFontFace() {
  UseFaceOfText(kPreferredFaceText);
  if (TryDefaultFace()) return;
  const std::string caption = DisplayResourceText(kCaptionText);
  ShowMessageBox(GetAppWindow(), FaceMissingText(g_defaultLogFont.faceName), caption, kMbIconWarning);
  UseFaceOfText(kFallbackFaceText);
  if (TryDefaultFace()) return;
  ShowMessageBox(GetAppWindow(), DisplayResourceText(kNoFaceText), caption, kMbIconWarning);
  // The program cannot run without a face: its end reports the failure.
  MarkRunFailed();
  ShutdownProgram();
}

// --- Port text state -----------------------------------------------------------------

void InitPortFont(DrawPort* port) {
  // The port gets its own copy, so a later change of the default does not reach it until it
  // switches to a font number that reads g_defaultFace.
  port->logFont = g_defaultLogFont;
  port->font = CreateFontFrom(g_defaultLogFont);
  port->savedFont.reset();
  port->fontNumber = 0;
  port->textStyle = 0;
  port->textSize = 12;
  port->textMode = 1;
}

void DeletePortFont(DrawPort* port) {
  if (port) port->font.reset();
}

namespace {

plat::BkMode BkModeOf(int mode) { return mode == 0 ? plat::BkMode::Opaque : plat::BkMode::Transparent; }

const plat::Font* FaceOf(const DrawPort* port) { return port->font ? port->font->face.get() : nullptr; }

}  // namespace

void ApplyPortTextState(DrawPort* port, plat::DrawContext* dc) {
  if (!port || !dc) return;
  dc->SetTextAlign(plat::kAlignBaseline | plat::kAlignUpdateCP);
  // A mode other than 0 or 1 leaves the context's background mode as it is.
  if (port->textMode == 0 || port->textMode == 1) dc->SetBkMode(BkModeOf(port->textMode));
  // The font that was selected before is kept for restoring. A second call without a restore in
  // between would replace it with the port's own font.
  port->savedFont = dc->SelectFont(port->font ? port->font->face : nullptr);
}

namespace {

// Face and pitch-and-family byte of a font number.
void SetFaceOfNumber(LogFont& lf, int number) {
  // Numbers 0 and 1 return here, and 2, 1000 and 1001 skip the search below, so a face table entry
  // under one of these numbers has no effect. For other numbers the first entry with a matching
  // number and a non-empty face wins.
  switch (number) {
    case 0:
      SetLogFontFace(lf, DisplayResourceText(30397).c_str());
      lf.pitchAndFamily = 18;
      return;
    case 1:
      SetLogFontFace(lf, DisplayResourceText(30398).c_str());
      lf.pitchAndFamily = 50;
      return;
    default: break;
  }
  lf.pitchAndFamily = 34;
  if (number != 2 && number != kFontDefault && number != kFontDefaultBold) {
    for (const FontFaceEntry& entry : g_faces) {
      if (entry.number == number && entry.face[0]) {
        SetLogFontFace(lf, entry.face);
        return;
      }
    }
  }
  // A number outside the table uses the default face too.
  SetLogFontFace(lf, g_defaultFace);
}

// Changes the description only and returns whether the caller must remake the font.
bool SetPortFontNumber(DrawPort* port, int number) {
  if (number == port->fontNumber) return false;
  // Font 1001 forces bold on, so leaving it must take that bold off again: going from 1001 to 1000
  // brings the weight from 700 to 400 and clears the style bit.
  if (port->fontNumber == kFontDefaultBold) {
    port->logFont.weight = 400;
    port->textStyle &= ~kStyleBold;
  }
  port->fontNumber = static_cast<int16_t>(number);
  port->logFont.charSet = static_cast<uint8_t>(FontCharacterSet());
  SetFaceOfNumber(port->logFont, number);
  if (number == kFontDefaultBold) {
    port->logFont.weight = 700;
    port->textStyle |= kStyleBold;
  }
  return true;
}

bool SetPortStyle(DrawPort* port, int style) {
  // Bold cannot be removed while font 1001 is set: asking for style 0 there becomes bold again
  // and, with nothing else set, counts as no change.
  if (port->fontNumber == kFontDefaultBold) style |= kStyleBold;
  const auto bits = static_cast<uint8_t>(style);
  if (bits == port->textStyle) return false;
  port->textStyle = bits;
  port->logFont.italic = (bits & kStyleItalic) != 0;
  port->logFont.underline = (bits & kStyleUnderline) != 0;
  // Any style without the bold bit is drawn at the regular weight.
  port->logFont.weight = (bits & kStyleBold) ? 700 : 400;
  return true;
}

bool SetPortSize(DrawPort* port, int size) {
  if (size == port->textSize) return false;
  port->textSize = static_cast<int16_t>(size);
  // A negative height is the LogFont way of giving the character height rather than the cell
  // height. Size 14 is stored as -14, and OpenPlatformFont turns it back into 14 pixels.
  port->logFont.height = -port->textSize;
  return true;
}

// Makes the port's font again from its description, selects it into the
// open context and frees the one it replaces.
void RemakePortFont(DrawPort* port) {
  // The new font is selected before the old one is freed. What SelectFont returns is dropped on
  // purpose: savedFont already holds the context's own font and must not be overwritten with the
  // port's.
  std::unique_ptr<Font> font = CreateFontFrom(port->logFont);
  if (plat::DrawContext* dc = PortContext(port)) dc->SelectFont(font->face);
  port->font = std::move(font);
}

}  // namespace

void qd_TextFont(int number) {
  DrawPort* port = qd_GetCurrentPort();
  if (port && SetPortFontNumber(port, number)) RemakePortFont(port);
}

void qd_TextFace(int style) {
  DrawPort* port = qd_GetCurrentPort();
  if (port && SetPortStyle(port, style)) RemakePortFont(port);
}

void qd_TextSize(int size) {
  DrawPort* port = qd_GetCurrentPort();
  if (port && SetPortSize(port, size)) RemakePortFont(port);
}

void qd_TextMode(int mode) {
  DrawPort* port = qd_GetCurrentPort();
  if (!port || mode == port->textMode) return;
  // No font is remade for a mode. With the context closed the mode is only stored, and
  // ApplyPortTextState passes it on later.
  port->textMode = static_cast<int16_t>(mode);
  plat::DrawContext* dc = PortContext(port);
  if (dc && (mode == 0 || mode == 1)) dc->SetBkMode(BkModeOf(mode));
}

void qd_SetFont(int number, int size, int style) {
  DrawPort* port = qd_GetCurrentPort();
  if (!port) return;
  const bool fromDefaultBold = port->fontNumber == kFontDefaultBold;
  // The style goes before the number because SetPortFontNumber adds or removes the bold of font
  // 1001 and needs the last word on it. From 1001 to 1000 with bold asked for, that step clears
  // the bold and the lines after it put it back.
  bool changed = SetPortStyle(port, fromDefaultBold ? style | kStyleBold : style);
  if (SetPortFontNumber(port, number)) {
    changed = true;
    // Leaving font 1001 clears its bold; a bold the caller asked for stays.
    if (fromDefaultBold && (style & kStyleBold)) {
      port->logFont.weight = 700;
      port->textStyle |= kStyleBold;
    }
  }
  // SetPortSize stands left of the || so that it runs even when something has already changed. The
  // font is then remade once for all three settings.
  changed = SetPortSize(port, size) || changed;
  if (changed) RemakePortFont(port);
}

void qd_SetTextStyle(int n) {
  // Numbers outside the table are ignored and the port keeps its text state.
  if (n < 0 || n >= kTextStyleCount) return;
  const TextStyleEntry& entry = g_styles[n];
  qd_SetFont(entry.fontNumber, entry.size, entry.style);
}

int StyleSizeForValue(int value) {
  // Style 4 supplies the base size. If that is 12, a value of 99 gives 12, 100 gives 16 and 200
  // gives 20.
  const int size = g_styles[4].size;
  return value >= 200 ? size + 8 : value >= 100 ? size + 4 : size;
}

// --- Measurement ------------------------------------------------------------------------

const plat::Font* CurrentPortFace() {
  // The pointer is borrowed from the port's font, so it should not be kept across a change of
  // number, style or size, which replaces that font.
  const DrawPort* port = qd_GetCurrentPort();
  return port ? FaceOf(port) : nullptr;
}

int16_t qd_TextWidth(const char* text, int first, int count) {
  const DrawPort* port = qd_GetCurrentPort();
  if (!port || !text || first < 0 || count <= 0) return 0;
  const plat::Font* face = FaceOf(port);
  if (!face) return 0;
  const size_t length = std::strlen(text);
  // This test also keeps length - first below from wrapping. The count is then clipped to the
  // text: "Hello" from 3 with count 10 measures two characters.
  if (static_cast<size_t>(first) >= length) return 0;
  const size_t n = std::min(static_cast<size_t>(count), length - first);
  return static_cast<int16_t>(face->Width(text + first, n));
}

int16_t qd_StringWidth(const char* text) {
  // Without the limit a huge length could turn negative as an int, and qd_TextWidth would answer
  // 0.
  return text ? qd_TextWidth(text, 0, static_cast<int>(std::min<size_t>(std::strlen(text), INT32_MAX))) : 0;
}

}  // namespace hf4
