// The drawing layer of the tools library: drawing ports over surfaces, the
// current port, colours by palette index, pens and brushes with their caches,
// lines, rectangles and pictures.
//
// Discipline: draw lines, rectangles and text only between qd_OpenPortDC and
// qd_ClosePortDC; touch pixels only between qd_LockPortPixels and
// qd_UnlockPortPixels; never both at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/text/draw_context.h"
#include "wargame/Tools/qdFont.h"
#include "wargame/shell/surface_wrapper.h"

namespace hf4 {

// A solid pen or brush of a palette colour. Cached ones live as long as the
// caches; a port deletes only the ones it made itself.
struct Pen {
  Pen(int index, int width);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  int index;
  int width;
  plat::ColorRef colour;
};
struct Brush {
  explicit Brush(int index);
  ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  int index;
  plat::ColorRef colour;
};
// How many pens and brushes exist right now (cached and port-made).
int LivePenCount();
int LiveBrushCount();

struct DrawPort;

struct PixMapRecord {
  uint32_t baseAddress = 0;
  uint16_t rowBytes = 0;  // the surface pitch; users mask it with 0x3FFF
  plat::Rect bounds;
  DrawPort* port = nullptr;
};

enum PortKind : uint32_t { kPortNoSurface = 0, kPortOffscreen = 1, kPortDisplay = 2 };

struct DrawPort {
  std::unique_ptr<PixMapRecord> pixMap;
  plat::Rect portRect;
  int32_t penWidth = 1, penHeight = 1;
  int16_t fontNumber = 0;
  uint8_t textStyle = 0;
  int16_t textMode = 1;
  int16_t textSize = 12;
  int32_t foreIndex = 0;
  int32_t backIndex = 255;
  uint32_t kind = kPortNoSurface;
  Pen* pen = nullptr;       // selected; owned by a cache or by ownPen
  Brush* brush = nullptr;   // selected; owned by a cache or by ownBrush
  std::unique_ptr<Pen> ownPen;
  std::unique_ptr<Brush> ownBrush;
  SurfaceWrapper surface;
  LogFont logFont;                                // the port's font description
  std::shared_ptr<const plat::Font> savedFont;    // the context's own font while the port's is selected
  std::unique_ptr<Font> font;                     // the port's font
  bool penSelected = false, brushSelected = false;
  bool penCached = false, brushCached = false;
};

constexpr int kPortSlots = 32;

// Ports.
int qd_NewPort(DrawPort** port, uint32_t kind, const plat::Rect& bounds);
// 0 on success, 1 on failure; 16-bit surfaces only, whatever the depth.
int qd_NewGWorld(DrawPort** port, int depth, const plat::Rect& bounds);
int qd_DisposePort(DrawPort* port);
int qd_DisposeGWorld(DrawPort* port);
void qd_DisposeAllPorts();
void qd_RestoreAllPorts();
PixMapRecord* qd_GetGWorldPixMap(DrawPort* port);
DrawPort* qd_GetCurrentPort();
int qd_GetGWorld(DrawPort** port);
int qd_SetGWorld(DrawPort* port);
int qd_OpenPortDC();
int qd_ClosePortDC();
plat::DrawContext* qd_GetDC();
// The port's device context while it is open, else null.
plat::DrawContext* PortContext(DrawPort* port);
int qd_LockPortPixels(DrawPort* port);
int qd_UnlockPortPixels(DrawPort* port);
void ReleaseAllPortDCs();
void ReleaseAllPortAccess();
void ReleasePortObjects(DrawPort* port);
// Every registered port (empty slots are null).
const std::array<DrawPort*, kPortSlots>& GetPortTable();

// The display port (kind 2 over the primary surface), re-created over
// `rect` and made current; cleared to colour 255 when `clear` is set.
DrawPort* RecreateDisplayPort(const plat::Rect& rect, bool clear);
DrawPort* GetDisplayPort();
// The region selected into the display port's context while the window is
// repainted (null: none).
void SetDisplayClipRegion(const ClipRegion* region);

// Colours, pens and brushes.
void qd_SetForeColorIndex(DrawPort* port, int index, int force);
void qd_SetTextColorIndex(plat::DrawContext* dc, int index, int force);
void qd_SetBackColorIndex(DrawPort* port, int index, int force);
void qd_SetForeColorRGB(DrawPort* port, uint32_t colour);
void qd_SetBackColorRGB(DrawPort* port, uint32_t colour);
void qd_ForeColor(int constant);
void qd_BackColor(int constant);
void qd_SetPenSize(DrawPort* port, int width, int height);
void qd_PenSize(int width, int height);
Pen* GetPen(int index, int width, bool* cached, std::unique_ptr<Pen>* made);
Brush* GetBrush(int index, bool* cached, std::unique_ptr<Brush>* made);
void qd_SelectPen();
void qd_SelectBrush();
Brush* GetPortBrush(DrawPort* port);
void CreatePenBrushCaches();
void DeletePenBrushCaches();

// Lines and rectangles (need an open device context).
void qd_MoveTo(int x, int y);
void qd_LineTo(int x, int y);
void qd_FrameRect(const plat::Rect& rect);
void qd_PaintRect(const plat::Rect& rect);

// Handles: a pointer to a master pointer to a block.
struct HandleBlock {
  virtual ~HandleBlock() = default;
};
struct ByteBlock : HandleBlock {
  std::vector<uint8_t> bytes;
};
using Handle = HandleBlock**;
bool NewHandle(Handle* handle, size_t size);
// A handle to a given block (pictures).
Handle NewHandleFor(std::unique_ptr<HandleBlock> block);
void DisposeHandle(Handle handle);
void DisposePictureOrHandle(Handle handle);
void BlockMove(const void* source, void* destination, size_t count);

// Pictures and copies.
struct Picture : HandleBlock {
  int16_t pictureSize = 0;
  plat::Rect frame;
  SurfaceWrapper surface;
};
using PicHandle = Handle;
Picture* PictureOf(Handle handle);
void qd_DrawPicture(PicHandle picture, const plat::Rect& destRect);
constexpr int kTransparentMode = 36;
void qd_CopyBits(PixMapRecord* source, PixMapRecord* dest, const plat::Rect& sourceRect,
                 const plat::Rect& destRect, int mode);

}  // namespace hf4
