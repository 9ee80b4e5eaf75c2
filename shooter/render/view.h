// The camera and its projection: a `ViewRecord` from a camera placement and
// a drawing surface (focal length, the five frustum planes, row tables, the
// view matrix), the sphere test and segment clipper every drawn thing
// passes, the chase camera that decides where the view stands each frame,
// and the colour correction that matches models and particles to the
// terrain's look.
//
// View space: x is the depth (forward), y points left, z up; screen x grows
// to the right and screen y downwards. Plane normals and sines are 2.22
// fractions, distances and positions 16.16.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;

// Rows of the colour and depth planes a view can address: the tallest
// surface of any display driver (1280 x 960) fits; taller ones are refused.
inline constexpr int kViewMaxRows = 1024;

// Clip flags of the sphere test.
inline constexpr int32_t kClipCulled = 1, kClipNear = 2, kClipLeft = 4, kClipRight = 8, kClipTop = 0x10,
                         kClipBottom = 0x20, kClipInside = 62;

struct ViewPlane {
  int32_t nx, ny, nz;  // 2.22
  int32_t distance;    // 16.16
};

struct CameraDescription {
  int32_t flags;
  int32_t x, y, z;
  uint32_t heading, pitch, roll;
  uint8_t* colourPlane;
  uint8_t* depthPlane;
  int32_t surfaceWidth, surfaceHeight, pitchBytes;
  int32_t x1, y1, x2, y2;  // inclusive viewport bounds
  int32_t reserved[2];
  int32_t fov;  // degrees
};

// The description of a camera at `placement` over the whole of a surface
// (both planes of pitchBytes a row).
inline CameraDescription view_CameraOverSurface(const Placement& placement, uint8_t* colourPlane,
                                                uint8_t* depthPlane, int32_t width, int32_t height, int32_t pitchBytes,
                                                int32_t fov) {
  CameraDescription c{};
  c.x = placement.x;
  c.y = placement.y;
  c.z = placement.z;
  c.heading = placement.a1;
  c.pitch = placement.a2;
  c.roll = placement.a3;
  c.colourPlane = colourPlane;
  c.depthPlane = depthPlane;
  c.surfaceWidth = width;
  c.surfaceHeight = height;
  c.pitchBytes = pitchBytes;
  c.x2 = width - 1;
  c.y2 = height - 1;
  c.fov = fov;
  return c;
}

struct ViewRecord {
  int32_t flags;
  int32_t x, y, z;
  uint32_t heading, pitch, roll;
  uint8_t* colourPlane;
  uint8_t* depthPlane;
  int32_t surfaceWidth, surfaceHeight, pitchBytes, pitchPixels;
  int32_t x1, y1, x2, y2;
  int32_t width, height, fov, focal;
  int32_t centreX, centreY, centreX16, centreY16;
  uint8_t* colourRows[kViewMaxRows];
  uint8_t* depthRows[kViewMaxRows];
  int32_t sinHeading, cosHeading, sinPitch, cosPitch, sinRoll, cosRoll;
  // Near, left, right, top, bottom; the side planes are mirrored pairs
  // through the eye as view_Setup builds them, and the sphere test reads
  // them as such.
  ViewPlane planes[5];
  Mat34 matrix;
  int32_t clipFlags;
  int32_t projectedRadius;  // 16.16 pixels
  int32_t rowsValid;        // the row tables match the surface
};

// The viewport kept inside the surface and the row tables: nothing is drawn
// outside the surface, whatever the viewport says. Inclusive bounds.
struct ViewBounds {
  int32_t x1, y1, x2, y2;
};
inline ViewBounds view_DrawableBounds(const ViewRecord& view) {
  const int32_t rows = view.surfaceHeight < kViewMaxRows ? view.surfaceHeight : kViewMaxRows;
  const int32_t columns = view.pitchPixels > 0 && view.pitchPixels < view.surfaceWidth ? view.pitchPixels
                                                                                        : view.surfaceWidth;
  return {view.x1 > 0 ? view.x1 : 0, view.y1 > 0 ? view.y1 : 0, view.x2 < columns - 1 ? view.x2 : columns - 1,
          view.y2 < rows - 1 ? view.y2 : rows - 1};
}

// The mission view, rebuilt for every view drawn (the inset views reuse
// it); the graphic classes turn models into it by its matrix and face
// sprites by its heading and pitch.
extern ViewRecord view_Main;

// 1, or 0 (nothing changed) for a surface taller than kViewMaxRows.
int view_Setup(ViewRecord* view, const CameraDescription& camera);
int32_t view_TestSphere(ViewRecord* view, Vec3* point, int32_t radius);
int view_ClipSegment(const ViewRecord& view, Vec3* a, Vec3* b);
void view_CutSegment(Vec3* a, const Vec3& b, int32_t distanceA, int32_t distanceB);

// The chase camera.
struct CameraState {
  DCB* target;
  int32_t mode;  // 0 first person, 1 chase, 2 fixed-direction chase, 3 fixed spot
  int32_t easedX, easedY, easedZ;
  uint32_t easedHeading;
  int32_t lagX, lagY, lagZ;
  Placement placement;  // handed to the view
  int32_t spot[6];      // x, y, z and three more copied with them
  uint32_t orbitHeading;
  uint32_t orbitPitch;  // reset to 0x4000000
  int32_t distance;     // 16.16, reset to 3.0
};
extern CameraState camera_State;

void camera_Set(DCB* target, int mode);
void camera_Follow();
void camera_Update();

// Colour correction.
struct ColourCorrection {
  int32_t gamma, saturation, red, green, blue;  // 128 neutral
  uint8_t tables[3][256];                        // red, green, blue
};
extern ColourCorrection color_Correction;

void color_SetCorrection(int32_t gamma, int32_t saturation, int32_t red, int32_t green, int32_t blue);
void color_BuildTables(int32_t gamma, int32_t red, int32_t green, int32_t blue);
void color_CorrectRgb(uint8_t* red, uint8_t* green, uint8_t* blue);
void terrain_CorrectColor(uint32_t* colour);
void color_CorrectPalette(uint32_t* colours, int32_t count);
// The two 256-byte ramps registered at start-up (the dark ramp the forward
// gamma round(255 (i/255)^1.25), the bright one its inverse with 0.8).
void color_SetShadeRamps(const uint8_t* darkRamp, const uint8_t* brightRamp);
// The registered ramps; before any registration, ramps of the same values.
const uint8_t* color_DarkRamp();
const uint8_t* color_BrightRamp();

}  // namespace ks2
