// The field works' list as far as the operation record owns and copies it,
// until the works themselves are built.
#include "wargame/battle_data/fortifications.h"

namespace hf4 {

// Stand-in: an empty list of the side.
FortificationList::FortificationList(int side_) : side(static_cast<int8_t>(side_)) {}
// Stand-in: no work exists to delete.
FortificationList::~FortificationList() = default;
// Stand-in: side and counts (no work exists yet to copy).
void FortificationList::CopyFrom(const FortificationList& other) {
  count = other.count;
  side = other.side;
  fullyKnown = other.fullyKnown;
  capacity = other.capacity;
}
// Stand-in: the list holds no works yet, so no map mark is recorded.
bool FortificationList::ReportToOperation() { return true; }

}  // namespace hf4

namespace hf4 {

// Stand-in: a work's record without its shape on the map.
Fortification::Fortification(int tile_, int subCell_, int facing_, int kind_, int cellCount_)
    : tile(static_cast<int16_t>(tile_)),
      subCell(static_cast<int8_t>(subCell_)),
      facing(static_cast<uint8_t>(facing_)),
      kind(kind_),
      cellCount(cellCount_) {}
// Stand-in: the works' shapes; no point belongs to a work and nothing is stamped.
Foxhole::Foxhole(int tile_, int subCell_, int facing_, int) : Fortification(tile_, subCell_, facing_, 0, 0) {}
int Foxhole::CellIndexOf(int, int) const { return -1; }
int Foxhole::VisibleElement(int) const { return -1; }
bool Foxhole::StampOnMap(bool) { return false; }
DiagonalFoxhole::DiagonalFoxhole(int tile_, int subCell_, int facing_, int)
    : Fortification(tile_, subCell_, facing_, 0, 0) {}
int DiagonalFoxhole::CellIndexOf(int, int) const { return -1; }
int DiagonalFoxhole::VisibleElement(int) const { return -1; }
bool DiagonalFoxhole::StampOnMap(bool) { return false; }
GunPit::GunPit(int tile_, int subCell_, int facing_, int) : Fortification(tile_, subCell_, facing_, 1, 0) {}
int GunPit::CellIndexOf(int, int) const { return -1; }
int GunPit::VisibleElement(int) const { return -1; }
bool GunPit::StampOnMap(bool) { return false; }
// Stand-in: the list builds no works and none can be spotted.
bool FortificationList::Build() { return true; }
bool FortificationList::CheckSpotted() { return false; }

}  // namespace hf4
