#include "tools/lib/hf4_credits.h"

#include <cstdio>
#include <memory>
#include <span>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "platform/text/draw_context.h"
#include "platform/text/font.h"
#include "tools/lib/image_writers.h"

namespace demo {
namespace {

// One line of a roll: a heading stands out in a larger size and its own
// colour; an empty text is a gap.
struct CreditLine {
  bool heading = false;
  std::string_view text;
};

constexpr CreditLine kFirstRoll[] = {
    {true, "HEDGEFIRE"}, {false, ""},        {true, "Design"},       {false, "The design team"},
    {false, "Rules and scenarios"},          {false, ""},            {true, "Programming"},
    {false, "Battle engine"},                {false, "Front end and dialogs"},
    {false, "Network play"},                 {false, ""},            {true, "Art"},
    {false, "Maps and terrain"},             {false, "Soldiers and vehicles"},
    {false, "Interface"},                    {false, ""},            {true, "Sound"},
    {false, "Effects and voices"},           {false, "Music"},       {false, ""},
    {true, "Testing"},                       {false, "Everyone who played it"},
    {false, ""},                             {true, "Thank you for playing"},
};

constexpr CreditLine kSecondRoll[] = {
    {true, "MEDIA"},         {false, ""},          {true, "Movies"},      {false, "Filming"},
    {false, "Editing"},      {false, ""},          {true, "Music"},       {false, "Score"},
    {false, "Recording"},    {false, ""},          {true, "Voices"},      {false, "The voice cast"},
    {false, ""},             {true, "The end"},
};

constexpr int kGap = 170;  // blank rows before and after, about the area's height
// Both rolls fill the columns the About page copies.
constexpr int kRollWidth = 415;
constexpr uint16_t kBackground = 0, kText = 0xFFFF, kHeading = 0xFFE0;  // 5-6-5

// The dialogs' own sans face (a sans-serif one where it is missing); the
// built-in test font only when no face can be had at all.
std::shared_ptr<const plat::Font> RollFont(int pixelSize, int weight) {
  plat::FontSpec spec;
  spec.face = "DejaVu Sans";
  spec.fallback = plat::FontFamily::Sans;
  spec.pixelSize = pixelSize;
  spec.weight = weight;
  if (auto font = plat::OpenFont(spec)) return font;
  spec.face = plat::kFixedFontFace;
  return plat::OpenFont(spec);
}

// Draws a roll into a 5-6-5 picture: background, text and heading pixels.
std::vector<uint16_t> DrawRoll(std::span<const CreditLine> lines, int width, int* height) {
  const std::shared_ptr<const plat::Font> text = RollFont(13, 400);
  const std::shared_ptr<const plat::Font> heading = RollFont(20, 700);
  int h = 2 * kGap;
  for (const CreditLine& line : lines) h += (line.heading ? heading : text)->height() + 6;
  *height = h;
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(h), kBackground);
  plat::PixelView view{reinterpret_cast<uint8_t*>(pixels.data()), width * 2, width, h, plat::PixelFormat::RGB565};
  plat::DrawContext dc(view);
  dc.SetBkMode(plat::BkMode::Transparent);
  int y = kGap;
  for (const CreditLine& line : lines) {
    const auto& font = line.heading ? heading : text;
    dc.SelectFont(font);
    dc.SetTextColor(line.heading ? plat::MakeColorRef(255, 255, 0) : plat::MakeColorRef(255, 255, 255));
    const int w = font->Width(line.text.data(), line.text.size());
    dc.TextOut((width - w) / 2, y, line.text.data(), line.text.size());
    y += font->height() + 6;
  }
  return pixels;
}

}  // namespace

std::vector<uint8_t> Hf4FirstCreditsBmp() {
  constexpr int kWidth = kRollWidth;
  int height = 0;
  const std::vector<uint16_t> roll = DrawRoll(kFirstRoll, kWidth, &height);
  // Palette: a dark blue ground, white text, golden headings.
  const uint8_t palette[] = {16, 24, 64, 255, 255, 255, 240, 200, 40};
  std::vector<uint8_t> indices(roll.size());
  for (size_t i = 0; i < roll.size(); ++i) indices[i] = roll[i] == kText ? 1 : roll[i] == kHeading ? 2 : 0;
  return BmpFile(kWidth, height, 8, false, indices, palette);
}

std::vector<uint8_t> Hf4SecondCreditsBmp() {
  constexpr int kWidth = kRollWidth;
  int height = 0;
  const std::vector<uint16_t> roll = DrawRoll(kSecondRoll, kWidth, &height);
  // A ground that darkens from dark red to black down the roll.
  std::vector<uint8_t> rgb(roll.size() * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
      const uint8_t shade = static_cast<uint8_t>(96 - 96 * y / height);
      const uint16_t p = roll[i];
      const uint8_t r = p == kText ? 255 : p == kHeading ? 250 : shade;
      const uint8_t g = p == kText ? 255 : p == kHeading ? 180 : shade / 4;
      const uint8_t b = p == kText ? 255 : p == kHeading ? 60 : shade / 4;
      rgb[3 * i] = r;
      rgb[3 * i + 1] = g;
      rgb[3 * i + 2] = b;
    }
  return BmpFile(kWidth, height, 24, false, rgb);
}

bool WriteHf4Credits(const std::string& graphicsFolder) {
  const std::pair<const char*, std::vector<uint8_t>> files[] = {{"ACredits.bmp", Hf4FirstCreditsBmp()},
                                                               {"MCredits.bmp", Hf4SecondCreditsBmp()}};
  for (const auto& [name, bytes] : files) {
    const std::string path = graphicsFolder + "/" + name;
    if (!plat::WriteFileAtomic(path, bytes)) {
      std::fprintf(stderr, "demodata: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace demo
