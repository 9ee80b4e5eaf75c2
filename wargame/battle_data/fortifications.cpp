// Field works: the three shapes, their stamping into the map, the placement
// test, spotting by the enemy and the list of a side's works.
#include "wargame/battle_data/fortifications.h"

#include <algorithm>
#include <array>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/shell/services_net.h"

namespace hf4 {

namespace {

// Even facings use kFoxhole and odd ones kDiagonal, while kGunPit lies the same way on the map
// whatever the facing.
enum class Shape { kFoxhole, kDiagonal, kGunPit };

// One map point: a tile index and one of the tile's 16 sub-cells, 0 to 15.
struct Cell {
  int16_t tile;
  int8_t subCell;
};

// Up to 16 cells and whether the whole walk stayed on the map.
struct Walk {
  // The gun pit's 4 by 4 cells fill the array exactly, and add() in WalkShape checks no bound, so
  // a larger shape needs a larger array.
  std::array<Cell, 16> cells{};
  int count = 0;
  // When false, the cells walked so far are still listed: Stamp uses them, but IndexIn and
  // CanDigIn reject the whole walk.
  bool complete = true;
};

bool ValidPoint(int tile, int subCell) { return IsValidTile(tile) && subCell >= 0 && subCell <= 15; }

// One step of `direction` from `from` (sub-cell steps); false off the map.
bool Step(int direction, Cell& at) { return StepCell(((direction % 8) + 8) % 8, at.tile, at.subCell, 1) == 1; }

// Walks the shape from its point; with `margin` also the steps beyond it
// that the placement test asks to stay on the map. The walk stops at the
// first step off the map.
Walk WalkShape(Shape shape, int tile, int subCell, int facing, bool margin) {
  // The order in which cells are added is the cell index that savedElements, CellIndexOf and
  // VisibleElement share, so it must come out the same each time for the same point and facing.
  Walk w;
  if (!ValidPoint(tile, subCell)) {
    w.complete = false;
    return w;
  }
  const Cell point{static_cast<int16_t>(tile), static_cast<int8_t>(subCell)};
  const auto add = [&](Cell c) { w.cells[static_cast<size_t>(w.count++)] = c; };
  const auto fail = [&] {
    w.complete = false;
    return w;
  };
  switch (shape) {
    case Shape::kFoxhole: {
      Cell at = point;
      // Step wraps directions into 0 to 7, so facing 0 gives -2, taken as 6. Two steps that way
      // and five back the opposite way lay six cells in a row, with the works' own point third, at
      // index 2.
      if (!Step(facing - 2, at) || !Step(facing - 2, at)) return fail();
      add(at);
      for (int i = 1; i < 6; ++i) {
        if (!Step(facing + 2, at)) return fail();
        add(at);
      }
      if (margin && !Step(facing + 2, at)) return fail();
      break;
    }
    case Shape::kDiagonal: {
      add(point);
      // Each arm takes two steps beside the facing direction and a third that bends away from it.
      // For facing 1 the arms run 0, 0, 6 and 2, 2, 4. The point is index 0, the arms are 1 to 3
      // and 4 to 6, seven cells in all. The margin changes nothing for this shape.
      for (int sign : {-1, 1}) {
        Cell at = point;
        for (int i = 0; i < 2; ++i) {
          if (!Step(facing + sign, at)) return fail();
          add(at);
        }
        if (!Step(facing + 3 * sign, at)) return fail();
        add(at);
      }
      break;
    }
    case Shape::kGunPit: {
      Cell rowStart = point;
      // The first cell lies one step in direction 0 and one in direction 6 from the point. Columns
      // then run in direction 2 and rows in direction 4, so the point itself is row 1, column 1,
      // index 1 * 4 + 1 = 5.
      if (!Step(0, rowStart) || !Step(6, rowStart)) return fail();
      for (int row = 0; row < 4; ++row) {
        if (row > 0 && !Step(4, rowStart)) return fail();
        // The row is walked on a copy, so rowStart stays in the first column for the step to the
        // next row.
        Cell at = rowStart;
        add(at);
        for (int column = 1; column < 4; ++column) {
          if (!Step(2, at)) return fail();
          add(at);
        }
        if (margin && !Step(2, at)) return fail();
      }
      if (margin && !Step(4, rowStart)) return fail();
      break;
    }
  }
  return w;
}

int IndexIn(const Walk& w, int tile, int subCell) {
  if (!w.complete) return -1;
  for (int i = 0; i < w.count; ++i)
    if (w.cells[static_cast<size_t>(i)].tile == tile && w.cells[static_cast<size_t>(i)].subCell == subCell) return i;
  return -1;
}

// Falls back to side 0 when there is no settings record.
int PlayerSideNow() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->playerSide : 0;
}

// Stamps the walk's cells with `element`, saving what was there.
bool Stamp(Fortification& works, Shape shape, int element) {
  // savedElements must have its full size before this, as the loop below also stops at that size;
  // with an empty vector nothing would be stamped.
  const Walk w = WalkShape(shape, works.tile, works.subCell, works.facing, false);
  int lastTile = -1;
  for (int i = 0; i < w.count && i < static_cast<int>(works.savedElements.size()); ++i) {
    const Cell c = w.cells[static_cast<size_t>(i)];
    int16_t& ground = MapTiles[static_cast<size_t>(c.tile)].subCellElement[static_cast<size_t>(c.subCell)];
    // The ground is saved before it is overwritten. Stamping the same works a second time would
    // save their own element as the ground, so each object is stamped once, from its constructor.
    works.savedElements[static_cast<size_t>(i)] = ground;
    ground = static_cast<int16_t>(element);
    // A tile's data is derived only when the walk leaves it, after the elements of that run are
    // written. Cells on tiles 5, 5, 6 give one call for 5 at the change and one for 6 after the
    // loop.
    if (c.tile != lastTile) {
      if (lastTile >= 0) DeriveTileData(lastTile, 0, 0);
      lastTile = c.tile;
    }
  }
  if (lastTile >= 0) DeriveTileData(lastTile, 0, 0);
  return w.complete;
}

// The new works of `shape`: known at once to their own side's player (and
// for old works, side -1), with their marker shown, and stamped in.
void Settle(Fortification& works, int side, int cells) {
  works.savedElements.assign(static_cast<size_t>(cells), 0);
  if (side == -1 || side == PlayerSideNow()) {
    works.known = 1;
    AddFortificationSprite(works.kind, works.tile, works.subCell, works.facing);
  }
  // The derived constructors call Settle from their bodies, where this virtual call already
  // reaches their own StampOnMap. From the base constructor it would meet a pure virtual function.
  works.StampOnMap(side == -1);
}

// The works element once the player knows the works, else the ground they replaced.
int Shown(const Fortification& works, int element, int cellIndex) {
  // Works the player does not know yet look like untouched ground; a cell index outside
  // savedElements gives -1.
  if (works.known) return element;
  return cellIndex >= 0 && cellIndex < static_cast<int>(works.savedElements.size())
             ? works.savedElements[static_cast<size_t>(cellIndex)]
             : -1;
}

// An element number outside ElementTypes, negative ones included, counts as not diggable.
bool ElementDiggable(const Cell& c) {
  const int element = MapTiles[static_cast<size_t>(c.tile)].subCellElement[static_cast<size_t>(c.subCell)];
  return element >= 0 && element < static_cast<int>(ElementTypes.size()) &&
         (ElementTypes[static_cast<size_t>(element)].worksFlags & kWorksDiggable);
}

// Gives 0 for foot teams, and for vehicles that are missing or have a type outside VehicleTypes.
int SightSize(const Team& team) {
  const Vehicle* v = IsVehicleBorne(team) ? TeamVehicle(team) : nullptr;
  const int type = v ? v->forceData.type : -1;
  return type >= 0 && type < static_cast<int>(VehicleTypes.size()) ? VehicleTypes[static_cast<size_t>(type)].sizeClass : 0;
}

// The team count is held between 0 and the real size of the vector, so loops can index teams
// without a further check. Only the low bit of the side counts.
int UsedTeams(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side & 1)];
  return std::max(0, std::min<int>(s.teamCount, static_cast<int>(s.teams.size())));
}

}  // namespace

// The mask keeps the facing in 0 to 7, so 9 becomes 1. This constructor leaves the map alone; the
// derived ones stamp it through Settle.
Fortification::Fortification(int tile_, int subCell_, int facing_, int kind_, int cellCount_)
    : tile(static_cast<int16_t>(tile_)),
      subCell(static_cast<int8_t>(subCell_)),
      facing(static_cast<uint8_t>(facing_ & 7)),
      kind(kind_),
      cellCount(cellCount_) {}

// Once known is 1 the call returns at the top, so the marker is added a single time and no further
// line of sight is computed.
bool Fortification::TrySpot(const Team* team) {
  if (known) return true;
  if (!team || !ValidPoint(tile, subCell)) return false;
  int32_t obscuration = 0;
  int16_t firstTile = -1, endTile = -1;
  int8_t firstSub = -1, endSub = -1;
  if (!LineOfSight(team->position.tile, team->position.subCell, team->stance, SightSize(*team),
                   IsVehicleBorne(*team) ? 1 : 0, tile, subCell, 0, 0, 0, obscuration, firstTile, firstSub, endTile,
                   endSub, nullptr))
    return false;
  AddFortificationSprite(kind, tile, subCell, facing);
  known = 1;
  return true;
}

// The 6 stands here for the base and below for Settle, and both must match the number of cells
// WalkShape adds for this shape.
Foxhole::Foxhole(int tile_, int subCell_, int facing_, int side) : Fortification(tile_, subCell_, facing_, 0, 6) {
  Settle(*this, side, 6);
}
// The shape is walked again on each call from the stored point and facing, so the result fits the
// order in which Stamp filled savedElements.
int Foxhole::CellIndexOf(int tile_, int subCell_) const {
  return IndexIn(WalkShape(Shape::kFoxhole, tile, subCell, facing, false), tile_, subCell_);
}
int Foxhole::VisibleElement(int cellIndex) const { return Shown(*this, FoxholeElement, cellIndex); }
bool Foxhole::StampOnMap(bool alternate) { return Stamp(*this, Shape::kFoxhole, alternate ? OldFoxholeElement : FoxholeElement); }

// Shares kind 0 with the straight foxhole; the two differ in shape and cell count.
DiagonalFoxhole::DiagonalFoxhole(int tile_, int subCell_, int facing_, int side)
    : Fortification(tile_, subCell_, facing_, 0, 7) {
  Settle(*this, side, 7);
}
int DiagonalFoxhole::CellIndexOf(int tile_, int subCell_) const {
  return IndexIn(WalkShape(Shape::kDiagonal, tile, subCell, facing, false), tile_, subCell_);
}
int DiagonalFoxhole::VisibleElement(int cellIndex) const { return Shown(*this, FoxholeElement, cellIndex); }
bool DiagonalFoxhole::StampOnMap(bool alternate) {
  return Stamp(*this, Shape::kDiagonal, alternate ? OldFoxholeElement : FoxholeElement);
}

// Kind 1 sets the pit apart for the marker and the map mark. Both also receive the facing,
// although the cells do not depend on it.
GunPit::GunPit(int tile_, int subCell_, int facing_, int side) : Fortification(tile_, subCell_, facing_, 1, 16) {
  Settle(*this, side, 16);
}
int GunPit::CellIndexOf(int tile_, int subCell_) const {
  return IndexIn(WalkShape(Shape::kGunPit, tile, subCell, facing, false), tile_, subCell_);
}
int GunPit::VisibleElement(int cellIndex) const { return Shown(*this, GunPitElement, cellIndex); }
bool GunPit::StampOnMap(bool alternate) { return Stamp(*this, Shape::kGunPit, alternate ? OldGunPitElement : GunPitElement); }

// The player's side is read once, here, so the settings must hold it before the list is made. A
// side other than 0 or 1 gets no slots.
FortificationList::FortificationList(int side_)
    : side(static_cast<int8_t>(side_)),
      fullyKnown(side_ == PlayerSideNow() ? 1 : 0),
      capacity(side_ == 0 || side_ == 1 ? UsedTeams(side_) : 0) {
  items.resize(static_cast<size_t>(capacity));
}

FortificationList::~FortificationList() = default;

// Makes a deep copy: each list owns its own works, and empty slots stay empty at the same index.
// The map is left as it is.
void FortificationList::CopyFrom(const FortificationList& other) {
  if (this == &other) return;
  count = other.count;
  side = other.side;
  fullyKnown = other.fullyKnown;
  capacity = other.capacity;
  items.clear();
  items.resize(other.items.size());
  for (size_t i = 0; i < other.items.size(); ++i) {
    const Fortification* from = other.items[i].get();
    if (!from) continue;
    // A copy of the same class with the same fields, made without stamping.
    std::unique_ptr<Fortification> copy;
    // The base class is abstract, so the real class has to be found before copying. A new class of
    // works needs its own branch here, or its slot stays null in the copy.
    if (dynamic_cast<const GunPit*>(from))
      copy.reset(new GunPit(*static_cast<const GunPit*>(from)));
    else if (dynamic_cast<const DiagonalFoxhole*>(from))
      copy.reset(new DiagonalFoxhole(*static_cast<const DiagonalFoxhole*>(from)));
    else if (dynamic_cast<const Foxhole*>(from))
      copy.reset(new Foxhole(*static_cast<const Foxhole*>(from)));
    items[i] = std::move(copy);
  }
}

// The choice of shape must agree with the class Build creates, or the test would cover other cells
// than those stamped.
bool FortificationList::CanDigIn(int tile, int subCell, int facing, bool gun) {
  const Shape shape = gun ? Shape::kGunPit : (facing % 2 == 0 ? Shape::kFoxhole : Shape::kDiagonal);
  const Walk w = WalkShape(shape, tile, subCell, facing & 7, true);
  if (!w.complete) return false;
  // Only the cells of the works need diggable ground; the margin steps merely have to lie on the
  // map.
  for (int i = 0; i < w.count; ++i)
    if (!ElementDiggable(w.cells[static_cast<size_t>(i)])) return false;
  return true;
}

// Works are packed without gaps, so items[i] need not belong to team i. Each constructor stamps at
// once, so later teams are tested against a map that already holds the earlier works.
bool FortificationList::Build() {
  if (side != 0 && side != 1) return true;
  for (int i = 0; i < UsedTeams(side); ++i) {
    Team& team = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(i)];
    if (!TeamInAction(team) || IsVehicleCrew(team)) continue;
    const bool gun = IsGunTeam(team);
    const int tile = team.position.tile, sub = team.position.subCell, facing = team.facing & 7;
    if (!CanDigIn(tile, sub, facing, gun)) continue;
    std::unique_ptr<Fortification> works;
    if (gun)
      works = std::make_unique<GunPit>(tile, sub, facing, side);
    else if (facing % 2 == 0)
      works = std::make_unique<Foxhole>(tile, sub, facing, side);
    else
      works = std::make_unique<DiagonalFoxhole>(tile, sub, facing, side);
    // The slots from the constructor last for one pass over the same teams; growing covers a list
    // that already holds works.
    if (count >= static_cast<int>(items.size())) items.resize(static_cast<size_t>(count) + 1);
    items[static_cast<size_t>(count++)] = std::move(works);
    // A foot team settles into its works (a network client gets its orders from the host).
    if (!gun && !net_IsClient()) Battle().view.applyTeamMoveOrder(&team, tile, sub);
  }
  return true;
}

// Returns true whatever was seen; the outcome is in each works' known and in fullyKnown.
bool FortificationList::CheckSpotted() {
  if (count == 0 || fullyKnown) return true;
  const int other = (side & 1) ^ 1;
  for (int t = 0; t < UsedTeams(other); ++t) {
    const Team& team = Sides[static_cast<size_t>(other)].teams[static_cast<size_t>(t)];
    for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i)
      if (Fortification* works = items[static_cast<size_t>(i)].get(); works && !works->known) works->TrySpot(&team);
  }
  // The results of TrySpot are not collected above, so a second pass looks for works still
  // unknown. Empty slots do not count against the side.
  bool all = true;
  for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i)
    if (const Fortification* works = items[static_cast<size_t>(i)].get(); works && !works->known) all = false;
  // Later calls now end at the first test and spare the line-of-sight work.
  if (all) fullyKnown = 1;
  return true;
}

// Works are marked whether or not they are known, as only empty slots are skipped.
bool FortificationList::ReportToOperation() {
  Operation* op = CurrentOperation();
  for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i)
    if (const Fortification* works = items[static_cast<size_t>(i)].get())
      AddMapMark(works->tile, works->subCell, 7, 0, 0, 0, 255, works->facing, works->kind, op);
  return true;
}

// The first works holding the point decides, even if it only gives back the saved ground. Without
// one the map's element is used, or -1 for an invalid point.
int FortificationList::VisibleElementAt(int tile, int subCell) const {
  for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i) {
    const Fortification* works = items[static_cast<size_t>(i)].get();
    if (!works) continue;
    const int cell = works->CellIndexOf(tile, subCell);
    if (cell >= 0) return works->VisibleElement(cell);
  }
  return ValidPoint(tile, subCell) ? MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)] : -1;
}

}  // namespace hf4
