#include "wargame/shell/program_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace hf4 {

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per pixel side: edges come out smooth

// What covers a point of the icon (0..32 on both axes): an olive badge with
// a dark rim and a gold five-pointed star.
enum class Paint { None, Rim, Badge, Star };

bool InsideStar(double x, double y) {
  // The star as five triangles from its centre plus the inner pentagon: a
  // point is inside when it lies within the outline's radius at its angle.
  constexpr double kPi = 3.14159265358979323846;
  const double cx = 16.0, cy = 16.8, outer = 10.5, inner = outer * 0.382;
  const double dx = x - cx, dy = y - cy;
  const double r = std::hypot(dx, dy);
  if (r > outer) return false;
  double a = std::atan2(dx, -dy);  // 0 at the top point, clockwise
  const double step = 2 * kPi / 5;
  a = std::fmod(a + 2 * kPi, step);
  // Between a point (angle 0) and the notch (step / 2) the outline runs
  // straight from (outer, 0) to (inner, step / 2); mirrored on the far side.
  const double t = a <= step / 2 ? a : step - a;
  const double px = outer, py = 0.0;
  const double qx = inner * std::cos(step / 2), qy = inner * std::sin(step / 2);
  // The ray at angle t meets the segment p-q at distance d.
  const double ux = std::cos(t), uy = std::sin(t);
  const double ex = qx - px, ey = qy - py;
  const double denominator = ux * ey - uy * ex;
  const double d = (px * ey - py * ex) / denominator;
  return r <= d;
}

Paint PaintAt(double x, double y) {
  const double r = std::hypot(x - 16.0, y - 16.0);
  if (r > 15.5) return Paint::None;
  if (r > 13.5) return Paint::Rim;
  return InsideStar(x, y) ? Paint::Star : Paint::Badge;
}

std::array<uint32_t, kSize * kSize> Draw() {
  std::array<uint32_t, kSize * kSize> pixels{};
  struct Colour {
    double r, g, b;
  };
  const Colour rim{0x1e, 0x26, 0x12}, badge{0x55, 0x6b, 0x2f}, star{0xe8, 0xc5, 0x47};
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const Paint paint = PaintAt(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
          if (paint == Paint::None) continue;
          const Colour& c = paint == Paint::Rim ? rim : paint == Paint::Badge ? badge : star;
          r += c.r;
          g += c.g;
          b += c.b;
          ++covered;
        }
      if (covered == 0) continue;
      const auto channel = [covered](double sum) { return static_cast<uint32_t>(std::lround(sum / covered)); };
      const uint32_t alpha = static_cast<uint32_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
      pixels[static_cast<size_t>(py * kSize + px)] = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  return pixels;
}

}  // namespace

const plat::IconImage* ProgramIcon(int id) {
  if (id != kProgramIconId) return nullptr;
  static const std::array<uint32_t, kSize * kSize> pixels = Draw();
  static const plat::IconImage icon{pixels, kSize, kSize};
  return &icon;
}

}  // namespace hf4
