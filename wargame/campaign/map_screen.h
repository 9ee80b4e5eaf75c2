// The map screen (modes 21 and 22): one battle map as a picture, its
// overview fitted into a frame, the blocks side 0 does not hold darkened,
// the victory locations marked by who holds them, a locator among the
// operation maps and the map's name. Back returns to the screen that
// opened it; which map is shown follows from that screen.
#pragma once

#include "platform/video/pixels.h"
#include "platform/video/window.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

enum MapScreenSlot : int { kMapUnused = 0, kMapBack = 1, kMapSlotCount = 2 };

inline constexpr plat::Rect kMapFrame{25, 54, 581, 530};
inline constexpr int kMapLocatorX = 542, kMapLocatorY = 324;

class MapScreen final : public HFScreen {
 public:
  MapScreen();
  ~MapScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;
};

MapScreen* GetMapScreen();
// The operation map shown (0..42; kept from one visit to the next).
int GetMapScreenShownMap();
void SetMapScreenShownMap(int map);
// The locator marker's offset from (542, 324) for an operation map.
plat::Point MapLocatorOffset(int map);

// Where the 16 x 16 mark of the location in block (column, row) goes when
// the map is fitted into `fitted` inside `rect`, blocks cw x ch pixels:
// centred on the block's top-left corner, pushed inside the map at its
// left and top, moved back at its right and bottom.
plat::Point LocationMarkPosition(const plat::Rect& rect, const plat::Rect& fitted, double cw, double ch, int column,
                                 int row);
// The map picture's place inside `rect`: fitted with its aspect kept and
// centred.
plat::Rect FitMapPicture(const plat::Rect& rect, int width, int height);

// Draws the map fitted into `rect` of the screen port: overview, control
// shading, location marks, the locator (modes 21 and 22) and the name. A
// map outside 0..42, a picture that cannot be read, or a map whose blocks
// do not fit the 25 x 25 control grid leave the port as it was.
void DrawMapPreview(const plat::Rect& rect, int map);

}  // namespace hf4
