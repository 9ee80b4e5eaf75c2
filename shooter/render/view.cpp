// The projection, the frustum tests and the segment clipper.
#include "shooter/render/view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace ks2 {

// Turns a camera description into a view record and tests or clips view-space geometry against it.
// view_Setup fills the row tables, projection, frustum planes and world-to-view matrix, and must
// have succeeded before view_TestSphere or view_ClipSegment use the record. In view space x runs
// forward from the eye, y to the left and z up. Points are 16.16 fixed point, and a positive plane
// distance means inside.
ViewRecord view_Main{};

namespace {

constexpr int32_t kNearDistance = 0x1000;  // 1/16 unit in front of the eye
constexpr int32_t kFarLimit = 0xFF00000;   // 4080 units

int32_t Fraction(double v) { return static_cast<int32_t>(v * kFixedOne); }

// A plane's signed distance of a view-space point (2.22 normals, 16.16 point).
int64_t Distance(const ViewPlane& p, const Vec3& v) {
  // Each product is shifted on its own and rounds down, so the result can fall up to three units
  // short of the exact distance. The 64-bit sum cannot overflow.
  return ((int64_t{p.nx} * v.x) >> 22) + ((int64_t{p.ny} * v.y) >> 22) + ((int64_t{p.nz} * v.z) >> 22) -
         p.distance;
}

void BuildPlanes(ViewRecord* view) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  // An odd angle rounds up: 75 degrees gives a half angle of 38.
  const int half = (view->fov + 1) / 2;
  const double a = half * kDegree;
  // A width of 640 at 90 degrees gives a focal length of 320 pixels. The vertical angle follows
  // from that same length, so a height of 480 gives atan(240 / 320), about 36.9 degrees.
  view->focal = static_cast<int32_t>(view->width * 0.5 / std::tan(a) + 0.5);
  const double b = std::atan(((view->height + 1) / 2) / static_cast<double>(std::max(view->focal, 1)));
  view->planes[0] = {kFixedOne, 0, 0, kNearDistance};
  view->planes[1] = {Fraction(std::sin(a)), -Fraction(std::cos(a)), 0, 0};
  view->planes[2] = {Fraction(std::sin(a)), Fraction(std::cos(a)), 0, 0};
  view->planes[3] = {Fraction(std::sin(b)), 0, -Fraction(std::cos(b)), 0};
  view->planes[4] = {Fraction(std::sin(b)), 0, Fraction(std::cos(b)), 0};
}

void Rotate(Mat34& m, int axis, int32_t cosine, int32_t sine) {
  Mat34 r;
  // The negated sine undoes the camera's turn. The product goes back into m, so this turn applies
  // after those already in it.
  mat_Rotation(r, axis, cosine, -sine);
  mat_Multiply(r, m, m);
}

}  // namespace

int view_Setup(ViewRecord* view, const CameraDescription& c) {
  // Refused before anything is written, so the record keeps its former state.
  if (c.surfaceHeight < 0 || c.surfaceHeight > kViewMaxRows) return 0;
  // The comparison needs the old values, so it must stay ahead of the assignments below. Only rows
  // under surfaceHeight are filled in.
  if (!view->rowsValid || c.colourPlane != view->colourPlane || c.surfaceHeight != view->surfaceHeight ||
      c.pitchBytes != view->pitchBytes || c.depthPlane != view->depthPlane) {
    for (int i = 0; i < c.surfaceHeight; ++i) {
      const std::ptrdiff_t offset = static_cast<ptrdiff_t>(i) * c.pitchBytes;
      view->colourRows[i] = c.colourPlane ? c.colourPlane + offset : nullptr;
      view->depthRows[i] = c.depthPlane ? c.depthPlane + offset : nullptr;
    }
    view->rowsValid = 1;
  }
  const int32_t width = c.x2 - c.x1 + 1, height = c.y2 - c.y1 + 1;
  // Also compares with the old record, while BuildPlanes reads the new width, height and fov. A
  // zero focal length forces the first build.
  const bool reproject = width != view->width || height != view->height || c.fov != view->fov || !view->focal;
  view->width = width;
  view->height = height;
  view->fov = c.fov;
  if (reproject) BuildPlanes(view);
  view->flags = c.flags;
  view->x = c.x;
  view->y = c.y;
  view->z = c.z;
  view->heading = c.heading;
  view->pitch = c.pitch;
  view->roll = c.roll;
  view->colourPlane = c.colourPlane;
  view->depthPlane = c.depthPlane;
  view->surfaceWidth = c.surfaceWidth;
  view->surfaceHeight = c.surfaceHeight;
  view->pitchBytes = c.pitchBytes;
  view->pitchPixels = c.pitchBytes / 4;
  view->x1 = c.x1;
  view->y1 = c.y1;
  view->x2 = c.x2;
  view->y2 = c.y2;
  view->centreX = c.x1 + width / 2;
  view->centreY = c.y1 + height / 2;
  view->centreX16 = view->centreX * 65536;
  view->centreY16 = view->centreY * 65536;
  math_SinCos(c.heading, &view->sinHeading, &view->cosHeading);
  math_SinCos(c.pitch, &view->sinPitch, &view->cosPitch);
  math_SinCos(c.roll, &view->sinRoll, &view->cosRoll);
  Mat34& m = view->matrix;
  mat_Identity(m);
  Mat34 t;
  // World points are first moved relative to the eye, then turned by heading, pitch and roll in
  // that order; another order gives another view.
  mat_Translation(t, -c.x, -c.y, -c.z);
  mat_Multiply(t, m, m);
  Rotate(m, 2, view->cosHeading, view->sinHeading);
  Rotate(m, 1, view->cosPitch, view->sinPitch);
  Rotate(m, 0, view->cosRoll, view->sinRoll);
  return 1;
}

// Replaces the point with its 16.16 screen position and depth, but leaves it alone when the sphere
// is culled or the centre is nearer than r.
int32_t view_TestSphere(ViewRecord* view, Vec3* point, int32_t r) {
  const int64_t e = int64_t{point->x} - kNearDistance;
  if (e < -int64_t{r}) return kClipCulled;
  int32_t flags = e <= r ? kClipNear : 0;
  // The far limit culls a sphere as soon as any part passes it, unlike the other planes, which
  // cull only one wholly outside.
  if (e + r > kFarLimit) return kClipCulled;
  // The side planes come in mirrored pairs through the eye (BuildPlanes):
  // left (s, -c, 0) and right (s, c, 0), top (t, 0, -u) and bottom (t, 0,
  // u). Four products give all four distances.
  const ViewPlane* planes = view->planes;
  const int64_t forward = (int64_t{planes[1].nx} * point->x) >> 22;
  const int64_t forwardTall = (int64_t{planes[3].nx} * point->x) >> 22;
  const int64_t across = int64_t{planes[2].ny} * point->y;
  const int64_t upward = int64_t{planes[4].nz} * point->z;
  // Negating before the shift gives the same rounding as Distance.
  const int64_t distances[4] = {forward + ((-across) >> 22), forward + (across >> 22),
                                forwardTall + ((-upward) >> 22), forwardTall + (upward >> 22)};
  for (int p = 0; p < 4; ++p) {
    if (distances[p] < -int64_t{r}) return kClipCulled;
    // Relies on the left, right, top and bottom flags being the bits just above kClipNear, in that
    // order.
    if (distances[p] <= r) flags |= kClipNear << (p + 1);
  }
  // Leaves before the divisions below, which need a depth above zero.
  if (point->x < r) {
    view->clipFlags = kClipInside;
    view->projectedRadius = 0x4000000;
    return kClipInside;
  }
  const int64_t depth = point->x, focal16 = int64_t{view->focal} * 65536;
  // A radius of 2 units at depth 10 with focal length 320 projects to 64 pixels.
  view->projectedRadius = static_cast<int32_t>(r * focal16 / depth);
  const int32_t sx = static_cast<int32_t>(view->centreX16 - point->y * focal16 / depth);
  const int32_t sy = static_cast<int32_t>(view->centreY16 - point->z * focal16 / depth);
  *point = Vec3{sx, sy, point->x};
  view->clipFlags = flags;
  return flags;
}

void view_CutSegment(Vec3* a, const Vec3& b, int32_t distanceA, int32_t distanceB) {
  const int64_t da = std::llabs(distanceA), total = da + std::llabs(distanceB);
  if (total == 0) return;
  // Distances -1 and 3 give a ratio of 0x4000, so a moves a quarter of the way to b.
  const int64_t ratio = std::min<int64_t>((da << 16) / total, 0x10000);
  a->x = static_cast<int32_t>(a->x + ((int64_t{b.x} - a->x) * ratio >> 16));
  a->y = static_cast<int32_t>(a->y + ((int64_t{b.y} - a->y) * ratio >> 16));
  a->z = static_cast<int32_t>(a->z + ((int64_t{b.z} - a->z) * ratio >> 16));
}

int view_ClipSegment(const ViewRecord& view, Vec3* a, Vec3* b) {
  {
    const int32_t da = a->x - kNearDistance, db = b->x - kNearDistance;
    // An end less than 16 past the near plane counts as outside.
    if (da < 16 && db < 16) return 0;
    if (da < 16) view_CutSegment(a, *b, da, db);
    else if (db < 16) view_CutSegment(b, *a, db, da);
  }
  // Each plane works on what the previous ones left, so distances are taken afresh. When 0 is
  // returned the ends may already have moved.
  for (int p = 1; p < 5; ++p) {
    const int64_t da = Distance(view.planes[p], *a), db = Distance(view.planes[p], *b);
    if (da < 0 && db < 0) return 0;
    // Limits the 64-bit distances to what view_CutSegment takes; a plain cast could wrap.
    const auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (da < 0) view_CutSegment(a, *b, clamp32(da), clamp32(db));
    else if (db < 0) view_CutSegment(b, *a, clamp32(db), clamp32(da));
  }
  return 1;
}

}  // namespace ks2
