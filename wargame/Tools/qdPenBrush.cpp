/*
 * Keeps a table of drawing ports, each with a surface, colours, a pen and a brush, and draws
 * lines, rectangles and pictures through them. Most drawing goes to one current port and needs its
 * device context, so the usual order is qd_SetGWorld, qd_OpenPortDC, drawing, qd_ClosePortDC. A
 * port is idle, holds a context or has its pixels locked, never two at once. Colour and size
 * changes only mark the pen or brush as stale; the next line or fill selects a new one, from the
 * shared caches if possible. Handles at the end own memory blocks and pictures.
 */
#include "wargame/Tools/qdPenBrush.h"

#include <cstring>
#include <unordered_map>

#include "wargame/Tools/qdText.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/display_neighbours.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/palette.h"

namespace hf4 {

namespace {

// Counted by the constructors and destructors alone, so cached pens and brushes are included.
int g_livePens = 0;
int g_liveBrushes = 0;

// g_ports owns the ports, and g_portTable shows the same slots as plain pointers. Both change
// together, in qd_NewPort and DisposeSlot.
std::array<std::unique_ptr<DrawPort>, kPortSlots> g_ports;
std::array<DrawPort*, kPortSlots> g_portTable{};
int g_portCount = 0;
DrawPort* g_current = nullptr;
DrawPort* g_displayPort = nullptr;
// Borrowed: the region must outlive its use here, and it takes effect at the next qd_OpenPortDC of
// the display port.
const ClipRegion* g_displayClip = nullptr;

struct CachedPenSpec {
  int index, width;
};
// Pairs of palette index and width. Any other pair still works, but GetPen then makes a pen that
// belongs to the port.
constexpr CachedPenSpec kPenCache[] = {{0, 1},   {236, 3}, {225, 1}, {241, 1}, {0, 2},
                                       {230, 3}, {236, 1}, {255, 1}, {228, 1}, {232, 1},
                                       {230, 1}, {229, 2}, {234, 2}, {255, 2}, {232, 2},
                                       {238, 1}, {231, 1}, {233, 2}, {229, 1}};
constexpr int kBrushCache[] = {0, 236, 225, 241, 230, 255, 232, 228};
std::vector<std::unique_ptr<Pen>> g_pens;
std::vector<std::unique_ptr<Brush>> g_brushes;

// Line numbers the assertion report names for lines drawn without a context.
constexpr int kMoveToLine = 342;
constexpr int kLineToLine = 407;

void AssertNoContext(int line) {
  DisplayErrorReport(DisplayResourceText(30284), "qdPenBrush", line, 0);
}

// Gives up the device context or the pixel lock the port holds, if any.
void ReleaseAccess(DrawPort* port) {
  // The port's objects are taken out while the context still exists, and only then is it given
  // back. An idle port passes through untouched, so callers need not check first.
  if (port->surface.accessState == kAccessDeviceContext) {
    ReleasePortObjects(port);
    port->surface.accessState = kAccessIdle;
    ReleaseSurfaceDC(port->surface);
  } else if (port->surface.accessState == kAccessLocked) {
    port->surface.accessState = kAccessIdle;
    UnlockSurface(port->surface);
  }
}

// Clears the globals that name the port before freeing it, so none is left dangling. Only an
// offscreen port releases its surface; a display port merely shares the primary one. An empty slot
// is skipped, which lets qd_DisposeAllPorts run over the whole table.
void DisposeSlot(int slot) {
  DrawPort* port = g_ports[slot].get();
  if (!port) return;
  if (port == g_current) g_current = nullptr;
  if (port == g_displayPort) g_displayPort = nullptr;
  // Nothing may stay held on a surface whose port goes away.
  ReleaseAccess(port);
  DeletePortFont(port);
  if (port->kind == kPortOffscreen) ReleaseSurface(port->surface);
  g_ports[slot].reset();
  g_portTable[slot] = nullptr;
  --g_portCount;
}

// Compares addresses without following `port`, so a pointer that is not in the table just gives
// -1.
int SlotOf(const DrawPort* port) {
  for (int i = 0; i < kPortSlots; ++i)
    if (port && g_portTable[i] == port) return i;
  return -1;
}

}  // namespace

// The colour is looked up once, here. A later palette change does not reach an existing pen, so
// the caches have to be built again to pick it up.
Pen::Pen(int i, int w) : index(i), width(w), colour(PaletteToRGB(i)) { ++g_livePens; }
Pen::~Pen() { --g_livePens; }
Brush::Brush(int i) : index(i), colour(PaletteToRGB(i)) { ++g_liveBrushes; }
Brush::~Brush() { --g_liveBrushes; }
int LivePenCount() { return g_livePens; }
int LiveBrushCount() { return g_liveBrushes; }

// --- Ports -----------------------------------------------------------------

int qd_NewPort(DrawPort** out, uint32_t kind, const plat::Rect& bounds) {
  *out = nullptr;
  // Takes the lowest free slot. The port enters the tables only once it is complete, so every
  // failure leaves them unchanged, `out` null and the result 0.
  int slot = -1;
  for (int i = 0; i < kPortSlots && slot < 0; ++i)
    if (!g_ports[i]) slot = i;
  if (slot < 0) return 0;  // all 32 slots in use
  auto port = std::make_unique<DrawPort>();
  if (kind == kPortDisplay) {
    SurfaceWrapper* primary = GetPrimarySurfaceWrapper();
    if (!primary) return 0;
    // A copy of the wrapper: the port tracks its own access state while naming the same surface as
    // the primary wrapper.
    port->surface = *primary;
    port->kind = kPortDisplay;
  } else if (kind == kPortOffscreen) {
    // A port whose surface could not be made is refused: it could never be
    // drawn on.
    if (!CreateOffscreenSurface(port->surface, bounds.right, bounds.bottom)) return 0;
    port->kind = kPortOffscreen;
  }
  // The offscreen surface above is sized by right and bottom alone, so its coordinates count from
  // 0,0: bounds from 10,10 to 110,60 get a surface of 110 by 60.
  port->portRect = bounds;
  port->pixMap = std::make_unique<PixMapRecord>();
  port->pixMap->bounds = bounds;
  port->pixMap->rowBytes = static_cast<uint16_t>(port->surface.pitch);
  port->pixMap->port = port.get();
  InitPortFont(port.get());
  port->foreIndex = 0;
  port->backIndex = 255;
  port->penWidth = port->penHeight = 1;
  *out = port.get();
  // The plain pointer is stored first, because the move on the next line empties `port`.
  g_portTable[slot] = port.get();
  g_ports[slot] = std::move(port);
  ++g_portCount;
  return 1;
}

// The result is the reverse of qd_NewPort's: 0 means success and 1 failure. The depth is ignored.
int qd_NewGWorld(DrawPort** port, int /*depth*/, const plat::Rect& bounds) {
  return qd_NewPort(port, kPortOffscreen, bounds) ? 0 : 1;
}

// Answers 1 even for null or a port not in the table, where nothing is done.
int qd_DisposePort(DrawPort* port) {
  const int slot = SlotOf(port);
  if (slot >= 0) DisposeSlot(slot);
  return 1;
}

int qd_DisposeGWorld(DrawPort* port) { return qd_DisposePort(port); }

void qd_DisposeAllPorts() {
  g_current = nullptr;
  for (int i = 0; i < kPortSlots; ++i) DisposeSlot(i);
}

void qd_RestoreAllPorts() {
  for (DrawPort* port : g_portTable)
    if (port && port->surface.surface) RestoreSurface(port->surface);
}

const std::array<DrawPort*, kPortSlots>& GetPortTable() { return g_portTable; }

PixMapRecord* qd_GetGWorldPixMap(DrawPort* port) { return port ? port->pixMap.get() : nullptr; }
DrawPort* qd_GetCurrentPort() { return g_current; }

int qd_GetGWorld(DrawPort** port) {
  *port = g_current;
  return g_current != nullptr;
}

// Null is allowed and leaves no current port, but gives 0.
int qd_SetGWorld(DrawPort* port) {
  if (port != g_current) g_current = port;
  return port != nullptr;
}

// Refuses a port that already has a context or locked pixels, so opens do not nest: each needs its
// qd_ClosePortDC before the next.
int qd_OpenPortDC() {
  DrawPort* port = g_current;
  if (!port || !port->surface.surface || port->surface.accessState != kAccessIdle) return 0;
  if (!GetSurfaceDC(port->surface)) return 0;
  // Must be set before the colour calls, since PortContext hands out the context only in this
  // state.
  port->surface.accessState = kAccessDeviceContext;
  // Forced, because the indices have not changed but this context has not been given them yet. It
  // also marks pen and brush as stale, so the first drawing call selects them here.
  qd_SetForeColorIndex(port, port->foreIndex, 1);
  qd_SetBackColorIndex(port, port->backIndex, 1);
  ApplyPortTextState(port, port->surface.dc.get());
  if (port == g_displayPort && g_displayClip) port->surface.dc->SetClipRects(*g_displayClip);
  return 1;
}

int qd_ClosePortDC() {
  DrawPort* port = g_current;
  if (!port || port->surface.accessState != kAccessDeviceContext) return 0;
  ReleaseAccess(port);
  return 1;
}

// The one test for "may draw now": null for no port, an idle port or a locked one.
plat::DrawContext* PortContext(DrawPort* port) {
  return port && port->surface.accessState == kAccessDeviceContext ? port->surface.dc.get() : nullptr;
}

plat::DrawContext* qd_GetDC() { return PortContext(g_current); }

// Shares the access state with qd_OpenPortDC, so pixels cannot be locked while a context is open,
// nor the other way round.
int qd_LockPortPixels(DrawPort* port) {
  if (!port || !port->surface.surface || port->surface.accessState != kAccessIdle) return 0;
  if (!LockSurface(port->surface)) return 0;
  port->surface.accessState = kAccessLocked;
  return 1;
}

// Reports success when nothing was locked, so it may be called without knowing the state.
int qd_UnlockPortPixels(DrawPort* port) {
  if (!port || port->surface.accessState != kAccessLocked) return 1;
  ReleaseAccess(port);
  // The address is valid only during the lock, so it is dropped to keep later code from using it.
  port->surface.pixels = nullptr;
  return 1;
}

// Puts a default pen, a white brush and the saved font back into the context, then forgets the
// port's own objects. With the selected flags cleared, the next drawing call selects again from
// the port's colour and pen size, which are kept.
void ReleasePortObjects(DrawPort* port) {
  if (!port) return;
  if (plat::DrawContext* dc = port->surface.dc.get()) {
    dc->SelectPen({});
    dc->SelectBrush(plat::MakeColorRef(255, 255, 255));
    // The context gets its own font back; the port's font stays the port's.
    dc->SelectFont(std::move(port->savedFont));
    if (port == g_displayPort) dc->SetClipRects({});
  }
  port->savedFont.reset();
  port->pen = nullptr;
  port->brush = nullptr;
  port->ownPen.reset();
  port->ownBrush.reset();
  port->penSelected = port->brushSelected = false;
  port->penCached = port->brushCached = false;
}

// Ends contexts only; pixel locks stay in place.
void ReleaseAllPortDCs() {
  for (DrawPort* port : g_portTable)
    if (port && port->surface.accessState == kAccessDeviceContext) ReleaseAccess(port);
}

// Ends contexts and locks alike, but only on ports that share the primary surface; offscreen ports
// keep theirs.
void ReleaseAllPortAccess() {
  SurfaceWrapper* primary = GetPrimarySurfaceWrapper();
  for (DrawPort* port : g_portTable)
    if (port && primary && port->surface.surface == primary->surface) ReleaseAccess(port);
}

// The old display port goes first, so when the new one cannot be made there is none and the result
// is null. On success the new port also becomes the current one.
DrawPort* RecreateDisplayPort(const plat::Rect& rect, bool clear) {
  if (g_displayPort) qd_DisposePort(g_displayPort);
  DrawPort* port = nullptr;
  if (!qd_NewPort(&port, kPortDisplay, rect)) return nullptr;
  // Set before the context is opened, because qd_OpenPortDC applies the display clip only to the
  // port named here.
  g_displayPort = port;
  qd_SetGWorld(port);
  if (clear && qd_OpenPortDC()) {
    // Fills use the foreground colour, so clearing with 255 means setting it first; it remains the
    // port's foreground afterwards.
    qd_SetForeColorIndex(port, 255, 0);
    qd_PaintRect(rect);
    qd_ClosePortDC();
  }
  return port;
}

DrawPort* GetDisplayPort() { return g_displayPort; }
void SetDisplayClipRegion(const ClipRegion* region) { g_displayClip = region; }

// --- Colours, pens and brushes ---------------------------------------------

void qd_SetForeColorIndex(DrawPort* port, int index, int force) {
  // Without an open context only the index is kept, and qd_OpenPortDC applies it later. Clearing
  // both flags matters because pen and brush are made from this index.
  if (!port || (!force && index == port->foreIndex)) return;
  if (plat::DrawContext* dc = PortContext(port)) dc->SetTextColor(PaletteToRGB(index));
  port->foreIndex = index;
  port->penSelected = port->brushSelected = false;
}

// Sets the colour in the given context but records it in the current port, so `dc` is expected to
// be that port's. When the index is unchanged and not forced, `dc` is left alone.
void qd_SetTextColorIndex(plat::DrawContext* dc, int index, int force) {
  DrawPort* port = g_current;
  if (!port || (!force && index == port->foreIndex)) return;
  if (dc) dc->SetTextColor(PaletteToRGB(index));
  port->foreIndex = index;
  port->penSelected = port->brushSelected = false;
}

// Leaves the pen and brush flags alone, since neither depends on the background.
void qd_SetBackColorIndex(DrawPort* port, int index, int force) {
  if (!port || (!force && index == port->backIndex)) return;
  if (plat::DrawContext* dc = PortContext(port)) dc->SetBkColor(PaletteToRGB(index));
  port->backIndex = index;
}

// Ports store palette indices, so the colour is first turned into one; two colours that map to the
// same index count as no change.
void qd_SetForeColorRGB(DrawPort* port, uint32_t colour) {
  const int index = RGBToPalette(colour);
  if (port && index != port->foreIndex) qd_SetForeColorIndex(port, index, 0);
}

void qd_SetBackColorRGB(DrawPort* port, uint32_t colour) {
  const int index = RGBToPalette(colour);
  if (port && index != port->backIndex) qd_SetBackColorIndex(port, index, 0);
}

namespace {
// A constant not listed here gives black.
plat::ColorRef ClassicColour(int constant) {
  switch (constant) {
    case 30: return plat::MakeColorRef(255, 255, 255);
    case 69: return plat::MakeColorRef(252, 243, 5);
    case 137: return plat::MakeColorRef(242, 8, 132);
    case 205: return plat::MakeColorRef(221, 8, 6);
    case 273: return plat::MakeColorRef(2, 171, 234);
    case 341: return plat::MakeColorRef(0, 100, 17);
    case 409: return plat::MakeColorRef(0, 0, 212);
    default: return plat::MakeColorRef(0, 0, 0);
  }
}
}  // namespace

void qd_ForeColor(int constant) {
  if (g_current) qd_SetForeColorRGB(g_current, ClassicColour(constant));
}
void qd_BackColor(int constant) {
  if (g_current) qd_SetBackColorRGB(g_current, ClassicColour(constant));
}

// Makes only the pen stale; the brush does not depend on the size. The height is stored, but
// qd_SelectPen uses the width alone.
void qd_SetPenSize(DrawPort* port, int width, int height) {
  if (!port || (port->penWidth == width && port->penHeight == height)) return;
  port->penWidth = width;
  port->penHeight = height;
  port->penSelected = false;
}
void qd_PenSize(int width, int height) { qd_SetPenSize(g_current, width, height); }

// A hit is owned by the cache and leaves `made` untouched; otherwise `made` owns the new pen and
// the result lives only as long as it does. Index 0 with width 2 is in the cache, while width 3 is
// made new.
Pen* GetPen(int index, int width, bool* cached, std::unique_ptr<Pen>* made) {
  for (const auto& pen : g_pens) {
    if (pen && pen->index == index && pen->width == width) {
      *cached = true;
      return pen.get();
    }
  }
  *cached = false;
  *made = std::make_unique<Pen>(index, width);
  return made->get();
}

Brush* GetBrush(int index, bool* cached, std::unique_ptr<Brush>* made) {
  for (const auto& brush : g_brushes) {
    if (brush && brush->index == index) {
      *cached = true;
      return brush.get();
    }
  }
  *cached = false;
  *made = std::make_unique<Brush>(index);
  return made->get();
}

void qd_SelectPen() {
  DrawPort* port = g_current;
  if (!port || port->penSelected) return;
  bool cached = false;
  std::unique_ptr<Pen> made;
  Pen* pen = GetPen(port->foreIndex, port->penWidth, &cached, &made);
  // The replaced pen goes with `ownPen` unless it came from the cache.
  port->ownPen = std::move(made);
  port->pen = pen;
  port->penCached = cached;
  port->penSelected = true;
  // With no context open the pen is only recorded; qd_OpenPortDC clears the flag, so it is
  // selected again once there is one.
  if (plat::DrawContext* dc = PortContext(port)) dc->SelectPen({pen->colour, pen->width});
}

void qd_SelectBrush() {
  DrawPort* port = g_current;
  if (!port || port->brushSelected) return;
  bool cached = false;
  std::unique_ptr<Brush> made;
  Brush* brush = GetBrush(port->foreIndex, &cached, &made);
  port->ownBrush = std::move(made);
  port->brush = brush;
  port->brushCached = cached;
  port->brushSelected = true;
  if (plat::DrawContext* dc = PortContext(port)) dc->SelectBrush(brush->colour);
}

Brush* GetPortBrush(DrawPort* port) { return port ? port->brush : nullptr; }

// Pens and brushes read their colours as they are made, so the palette has to be in place before
// this runs.
void CreatePenBrushCaches() {
  g_pens.clear();
  g_brushes.clear();
  for (const CachedPenSpec& spec : kPenCache) g_pens.push_back(std::make_unique<Pen>(spec.index, spec.width));
  for (int index : kBrushCache) g_brushes.push_back(std::make_unique<Brush>(index));
}

void DeletePenBrushCaches() {
  // No port may keep pointing at a cached pen or brush once they are gone.
  for (DrawPort* port : g_portTable) {
    if (!port) continue;
    // Pens a port made for itself are in its ownPen and stay valid, so only cached ones are
    // dropped. The cleared flag makes the next line fetch a new pen.
    if (port->penCached) {
      port->pen = nullptr;
      port->penSelected = port->penCached = false;
    }
    if (port->brushCached) {
      port->brush = nullptr;
      port->brushSelected = port->brushCached = false;
    }
  }
  g_pens.clear();
  g_brushes.clear();
}

// --- Lines and rectangles --------------------------------------------------

void qd_MoveTo(int x, int y) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc) return AssertNoContext(kMoveToLine);
  dc->MoveTo(x, y);
}

void qd_LineTo(int x, int y) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc) return AssertNoContext(kLineToLine);
  qd_SelectPen();
  dc->LineTo(x, y);
}

// Right and bottom lie outside the frame: a rectangle from 10,20 to 30,40 is drawn through 29,20
// and 29,39. The old position is put back, so a frame between qd_MoveTo and qd_LineTo does not
// disturb the line.
void qd_FrameRect(const plat::Rect& r) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc) return DisplayFatalError(DisplayResourceText(30248));
  int oldX = 0, oldY = 0;
  dc->MoveTo(r.left, r.top, &oldX, &oldY);
  qd_SelectPen();
  dc->LineTo(r.right - 1, r.top);
  dc->LineTo(r.right - 1, r.bottom - 1);
  dc->LineTo(r.left, r.bottom - 1);
  dc->LineTo(r.left, r.top);
  dc->MoveTo(oldX, oldY);
}

// Fills with the foreground colour, not the background. Without a context it does nothing, where
// qd_FrameRect reports a fatal error.
void qd_PaintRect(const plat::Rect& r) {
  plat::DrawContext* dc = qd_GetDC();
  if (!dc) return;
  qd_SelectBrush();
  dc->FillRectWithBrush(r);
}

// --- Handles ---------------------------------------------------------------

namespace {
// A handle is the address of `master`, so a slot must stay at one address for as long as its
// handle is in use.
struct HandleSlot {
  HandleBlock* master = nullptr;
  std::unique_ptr<HandleBlock> block;
};
std::unordered_map<Handle, std::unique_ptr<HandleSlot>> g_handles;
}  // namespace

Handle NewHandleFor(std::unique_ptr<HandleBlock> block) {
  auto slot = std::make_unique<HandleSlot>();
  slot->block = std::move(block);
  slot->master = slot->block.get();
  // The slot is on the heap, so this address still holds after the slot's owner is moved into the
  // map. The map is keyed by the handle itself.
  Handle handle = &slot->master;
  g_handles.emplace(handle, std::move(slot));
  return handle;
}

bool NewHandle(Handle* handle, size_t size) {
  auto block = std::make_unique<ByteBlock>();
  block->bytes.resize(size);
  *handle = NewHandleFor(std::move(block));
  return true;
}

// Frees the block with its slot; a handle not in the map is ignored.
void DisposeHandle(Handle handle) { g_handles.erase(handle); }

void DisposePictureOrHandle(Handle handle) {
  if (!ReleasePicture(handle)) DisposeHandle(handle);
}

// The source comes first, the reverse of memmove's order. The two ranges may overlap.
void BlockMove(const void* source, void* destination, size_t count) {
  std::memmove(destination, source, count);
}

// Looks the handle up rather than following it, so a null or disposed one gives null, as does a
// block that is not a picture.
Picture* PictureOf(Handle handle) {
  auto it = g_handles.find(handle);
  return it == g_handles.end() ? nullptr : dynamic_cast<Picture*>(it->second->block.get());
}

// --- Pictures and copies ---------------------------------------------------

void qd_DrawPicture(PicHandle handle, const plat::Rect& destRect) {
  Picture* picture = PictureOf(handle);
  if (!picture || !g_current) return;
  BlitSurface(g_current->surface, destRect, picture->surface, picture->frame, 0);
}

// Each pixmap leads to its surface through the port that qd_NewPort stored in it. Every mode other
// than kTransparentMode is a plain copy.
void qd_CopyBits(PixMapRecord* source, PixMapRecord* dest, const plat::Rect& sourceRect,
                 const plat::Rect& destRect, int mode) {
  if (!source || !dest || !source->port || !dest->port) return;
  BlitSurface(dest->port->surface, destRect, source->port->surface, sourceRect,
              mode == kTransparentMode ? kBltFastSrcColorKey : 0);
}

}  // namespace hf4
