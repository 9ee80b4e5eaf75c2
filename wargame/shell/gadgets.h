// Gadgets: the controls of the screens and battle panels. Their pictures come
// from the mapped gadget image file ("ScrnGadg.gdg" for the front-end
// screens, "GameGadg.gdg" during a battle); a gadget names them by image-set
// number. Screens build gadgets from layout tables with a GadgetBuilder and
// keep them in a GadgetList, which draws them, finds the one under the mouse
// and moves them together. Popup menus (kinds 5 and 6), list boxes (kind 7)
// and scroll bars (kind 3) carry state of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/video/pixels.h"

namespace hf4 {

struct DrawPort;

// ---------------------------------------------------------------- image file

// The two gadget image files, by LoadGadgetImages' argument.
inline constexpr const char* kScreenGadgetFile = "ScrnGadg.gdg";
inline constexpr const char* kBattleGadgetFile = "GameGadg.gdg";

// Layout of a ".gdg" file (32-bit little-endian numbers).
inline constexpr size_t kGdgSetCountOffset = 8;
inline constexpr size_t kGdgSetTableOffset = 12;
inline constexpr size_t kGdgSetEntrySize = 44;
inline constexpr size_t kGdgSetImageCountField = 36;
inline constexpr size_t kGdgSetImageTableField = 40;
inline constexpr size_t kGdgImageEntrySize = 16;
inline constexpr size_t kGdgImagePixelsField = 12;

// One image of a set whose whole pixel range lies inside the file.
struct GadgetImageInfo {
  uint32_t width = 0, height = 0;
  size_t pixelOffset = 0;  // from the first byte of the file
};

// The table walk over a file's bytes. A set counts only when its entry and
// its whole image table lie inside the file; an image only when its whole
// pixel range does. Nothing outside `file` is read.
std::optional<uint32_t> GadgetSetImageCount(std::span<const uint8_t> file, int set);
// Width and height of an image whose entry exists, pixels or not.
std::optional<GadgetImageInfo> GadgetImageEntry(std::span<const uint8_t> file, int set, int image);
// The same, only when the pixels are inside the file too.
std::optional<GadgetImageInfo> FindGadgetImage(std::span<const uint8_t> file, int set, int image);
// The number of sets the file declares (0 when it is too short to say), and
// how many of their entries the file holds (what a walk over the sets visits).
uint32_t GadgetSetCount(std::span<const uint8_t> file);
uint32_t GadgetSetEntriesInFile(std::span<const uint8_t> file);
// Converts every image's pixels from 5-5-5 to the 5-6-5 display form in place.
void ConvertGadgetFile555To565(std::span<uint8_t> file);

// The transparent (white) pixel of gadget images on the current display.
uint16_t GadgetTransparentPixel();

void ResetGadgetImages();
// 0 maps "ScrnGadg.gdg", 1 "GameGadg.gdg" from the graphics folder; any other
// value, a file that cannot be mapped, or one too short for its header and
// one set entry (damaged), takes the fatal path.
void LoadGadgetImages(int which);
void UnloadGadgetImages();
// The bytes of the mapped file (empty when none).
std::span<const uint8_t> MappedGadgetFile();
// Start of the set's image table; null when the set is absent.
const uint8_t* GetGadgetImageTable(int set);
// First pixel of an image (16-bit pixels, not necessarily aligned); null when
// the set or image is absent or its pixels are not inside the file.
const uint8_t* GetGadgetImagePixels(int set, int image);
// {0, 0, width, height} of image 0 of the set ({} when absent).
void GetGadgetImageRect(int set, plat::Rect* rect);
// Width and height of an image; false (and 0 x 0) when it is absent.
bool GetGadgetImageSize(int set, int image, int32_t* width, int32_t* height);

// ---------------------------------------------------------------- gadgets

enum GadgetFlag : uint32_t {
  kGadgetPressed = 1u << 0,
  kGadgetChecked = 1u << 1,
  kGadgetDisabled = 1u << 2,
  kGadgetFixed = 1u << 3,
  kGadgetHighlighted = 1u << 4,
  kGadgetHidden = 1u << 5,
};

enum GadgetKind : int32_t {
  kGadgetPicture = 0,
  kGadgetPushButton = 1,
  kGadgetCheckBox = 2,
  kGadgetScrollBar = 3,
  kGadgetInert = 4,
  kGadgetMenuAtGadget = 5,
  kGadgetMenuAtClick = 6,
  kGadgetListBox = 7,
  kGadgetLatch = 8,
  kGadgetShapedPress = 9,
  kGadgetShapedPressHover = 10,
  kGadgetRepeatToggle = 11,
  kGadgetRepeatToggleHover = 12,
  kGadgetHoverToggle = 13,
};

// Interface sounds of the gadgets.
enum GadgetSound : int {
  kSoundScrollPress = 73,
  kSoundPress = 74,
  kSoundRelease = 75,
  kSoundRefused = 76,
};

struct Gadget;
struct MenuState;
struct ListBoxState;
struct ScrollState;

// Run by the interface tick when a press on a gadget of kinds 9-12 ends;
// `accepted` is true when the button came up over the gadget.
using GadgetCallback = void (*)(Gadget* gadget, bool accepted);
// Run on every tracking pass of a push button held longer than 600 ms.
using GadgetHoldRoutine = void (*)(Gadget* gadget);

struct Gadget {
  Gadget(int32_t kind, const plat::Rect& rect, int32_t imageSet, void* extra);
  ~Gadget();
  Gadget(const Gadget&) = delete;
  Gadget& operator=(const Gadget&) = delete;

  int32_t kind = 0;
  int32_t index = -1;
  int32_t imageSet = 0;
  plat::Rect rect;
  uint32_t flags = 0;
  int32_t image = 0;
  std::unique_ptr<ScrollState> scroll;    // kind 3
  std::unique_ptr<MenuState> menu;        // kinds 5 and 6
  std::unique_ptr<ListBoxState> listBox;  // kind 7
  GadgetHoldRoutine hold = nullptr;       // kind 1
  void* extra = nullptr;                  // other kinds: the caller's pointer, not owned
  int16_t button = 0;
  GadgetCallback callback = nullptr;
  DrawPort* port = nullptr;
  int32_t menuOffsetX = 0, menuOffsetY = 0;
  uint8_t shaped = 0;
};

void DeleteGadget(Gadget* gadget);
Gadget* SetGadgetValue(Gadget* gadget, int32_t value);
void EnableGadget(Gadget* gadget, bool enabled);
bool IsGadgetEnabled(const Gadget* gadget);
void HideGadget(Gadget* gadget);
void ShowGadget(Gadget* gadget);
bool IsGadgetHidden(const Gadget* gadget);
void SetGadgetChecked(Gadget* gadget, int on);
void SetGadgetCallback(Gadget* gadget, GadgetCallback routine);
int16_t GetGadgetButton(const Gadget* gadget);

// Image primitives. Copies clip to the port and, on the display port while it
// carries a clip list, to that list. A set, image or pixel range outside the
// mapped file draws nothing.
void DrawGadgetImage(DrawPort* port, int set, int x, int y, int image, bool shaped);
void DrawGadgetImageKeyed(DrawPort* port, int set, int x, int y, int image);
void CopyGadgetImagePart(DrawPort* port, int set, const plat::Rect& sourceRect, int x, int y);
void DrawGadgetImagePart(DrawPort* port, int set, const plat::Rect& sourceRect, int x, int y);
bool HitTestGadgetPixel(int x, int y, const Gadget* gadget);
void DrawMenuFrame(const plat::Rect& rect);

void DrawGadget(Gadget* gadget);
void DrawPushButton(Gadget* gadget);
void DrawToggleButton(Gadget* gadget);

struct GadgetList;
int DispatchGadgetMouse(GadgetList* list, int x, int y, int button);
int DispatchGadgetKey(GadgetList* list, int character);

// Tests hear the gadgets' sounds here instead of the sound thread.
void SetGadgetSoundHookForTest(std::function<void(int sound)> hook);
void PlayGadgetSound(int sound);

// ---------------------------------------------------------------- lists

struct GadgetList {
  std::vector<Gadget*> slots;  // owned; empty slots are null
  DrawPort* port = nullptr;
  int32_t focused = -1;
};

GadgetList* CreateGadgetList(DrawPort* port, int slotCount);
void DeleteGadgetList(GadgetList* list);
int AddGadgetToList(Gadget* gadget, GadgetList* list, int slot);
Gadget* GetGadget(const GadgetList* list, int slot);
void DrawGadgetList(GadgetList* list);
int UpdateGadgetHover(GadgetList* list, int x, int y);
void RedrawHoverGadgets(GadgetList* list);
void OffsetGadget(Gadget* gadget, int dx, int dy);
void OffsetGadgetList(GadgetList* list, int dx, int dy);

// One row of a screen's compiled-in layout table.
struct ScreenLayoutEntry {
  int32_t id, imageSet, kind, x, y, width, height;
};
struct ScreenLayoutTable {
  int32_t rowCount = 0;
  const ScreenLayoutEntry* rows = nullptr;
  int32_t reserved[2] = {0, 0};
};

struct GadgetBuilder {
  GadgetBuilder() = default;
  GadgetList* list = nullptr;
  uint8_t shaped = 1;
  uint8_t hidden = 0;
  uint8_t checked = 0;
  uint8_t enabled = 1;
  int32_t entryIndex = -1;
  GadgetCallback callback = nullptr;
  GadgetCallback defaultCallback = nullptr;
};

// Builds the gadget of row builder.entryIndex into builder.list at `slot`
// (-1 appends); null when the row or the list is missing.
Gadget* AddGadgetFromLayout(GadgetBuilder& builder, const ScreenLayoutTable& table, int slot);

// The layout origin added to every layout position.
void SetLayoutOrigin(int32_t x, int32_t y);
void GetLayoutOrigin(int32_t* x, int32_t* y);

// ---------------------------------------------------------------- menus

inline constexpr int kMenuMaxRows = 20;
inline constexpr uint32_t kMenuRowDisabled = 1u << 2;

struct MenuState {
  MenuState() = default;
  ~MenuState();
  MenuState(const MenuState&) = delete;
  MenuState& operator=(const MenuState&) = delete;
  int16_t rowCount = 0;
  int32_t imageSet = 0;
  int16_t selected = 0;
  plat::Rect bounds;
  int16_t offsetX = 0, offsetY = 0;
  DrawPort* port = nullptr;  // owned
  std::array<uint32_t, kMenuMaxRows> rowFlags{};
};

void InitMenuGadget(Gadget* gadget, int imageSet, int rowCount, int offsetX, int offsetY);
void DrawMenuRows(Gadget* gadget);
void SetMenuSelection(Gadget* gadget, int row);
int GetMenuSelection(const Gadget* gadget);
void EnableMenuRow(Gadget* gadget, int row, bool enabled);
void GetMenuAnchor(plat::Rect* rect);
void SetMenuAnchor(const plat::Rect& rect);
void SetMenuPressAndHold(bool on);
bool IsMenuPressAndHold();
void DrawMenuButton(Gadget* gadget);
void TrackMenuHover(Gadget* gadget, MenuState* state, int x, int y, const plat::Rect& menuRect,
                    DrawPort* port);
struct MenuMouseRequest {
  Gadget* gadget = nullptr;
  DrawPort* port = nullptr;
  plat::Rect bounds;
  int anchorX = 0, anchorY = 0;
  int mouseX = 0, mouseY = 0;
};
int RunMenuMouse(const MenuMouseRequest& request);
int MenuGadgetMouse(Gadget* gadget, int x, int y);

// ---------------------------------------------------------------- list boxes

inline constexpr int kListBoxMaxRows = 500;
inline constexpr int kListBoxColumns = 15;

struct ListBoxRow;
using ListBoxDrawRoutine = uint8_t (*)(ListBoxRow* row, const plat::Rect& rect, intptr_t argument);
using ListBoxHitRoutine = uint8_t (*)(ListBoxRow* row, const plat::Rect& rect, int x, int y);

struct ListBoxRow {
  int32_t imageSet = -1;
  int16_t rowIndex = 0;
  int32_t width = 0, height = 0;
  int32_t value = 0;
  ListBoxDrawRoutine drawPixels = nullptr;
  ListBoxDrawRoutine drawText = nullptr;
  ListBoxHitRoutine hit = nullptr;
  std::array<int32_t, kListBoxColumns> columns{};
};

struct ListBoxState {
  int16_t rowCount = 0;
  DrawPort* port = nullptr;  // not owned
  std::array<ListBoxRow, kListBoxMaxRows> rows{};
};

Gadget* CreateListBoxGadget(DrawPort* port, const plat::Rect& rect);
void ClearListBox(Gadget* gadget);
// False (nothing written) when the box already holds its 500 rows.
bool AddListBoxRow(Gadget* gadget, int imageSet, int32_t value, ListBoxDrawRoutine drawPixels,
                   ListBoxDrawRoutine drawText, ListBoxHitRoutine hit);
int DrawListBoxRows(Gadget* gadget, intptr_t argument);
int ListBoxMouse(Gadget* gadget, int x, int y);

// ---------------------------------------------------------------- scroll bars

using ScrollCallback = void (*)(void* user);

struct ScrollState {
  int32_t trackSet = 0, upSet = 0, downSet = 0, thumbSet = 0;
  int16_t position = 0, min = 0, max = 0;
  plat::Rect track, up, down, thumb, page;
  ScrollCallback callback = nullptr;
  void* user = nullptr;
  int32_t repeatMs = 0;
  int16_t step = 0, pageStep = 0;
};

Gadget* CreateScrollBarGadget(const ScreenLayoutTable& table, void* extra, int entry, int upSet,
                              int thumbSet, int downSet);
int SetupScrollBar(Gadget* gadget, int min, int max, int position, ScrollCallback callback, void* user,
                   int repeatMs, int step, int pageStep);
void UpdateScrollThumb(ScrollState* state);
void DrawScrollBar(Gadget* gadget);
void ScrollBarMouse(Gadget* gadget, int x, int y);

}  // namespace hf4
