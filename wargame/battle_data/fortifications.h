// Field works: foxholes and gun pits dug at the battle start, their shapes
// on the map and whether the enemy knows them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hf4 {

struct Team;

// Base of the three shapes. Constructing a derived object changes the map at once, and destroying
// it does not put the ground back.
class Fortification {
 public:
  Fortification(int tile, int subCell, int facing, int kind, int cellCount);
  virtual ~Fortification() = default;
  // The index of the point within the works, or -1.
  virtual int CellIndexOf(int tile, int subCell) const = 0;
  virtual int VisibleElement(int cellIndex) const = 0;
  // False when the shape runs off the map; the cells reached before that are stamped all the same.
  virtual bool StampOnMap(bool alternate) = 0;
  bool TrySpot(const Team* team);

  int16_t tile;
  int8_t subCell;
  uint8_t facing;
  // Goes from 0 to 1 and is not reset by the list or the works.
  uint8_t known = 0;
  int32_t kind;
  // The replaced ground, one entry per cell in walk order; cells the walk did not reach keep 0.
  std::vector<int16_t> savedElements;
  int32_t cellCount;
};

class Foxhole : public Fortification {
 public:
  Foxhole(int tile, int subCell, int facing, int side);
  int CellIndexOf(int tile, int subCell) const override;
  int VisibleElement(int cellIndex) const override;
  bool StampOnMap(bool alternate) override;
};

class DiagonalFoxhole : public Fortification {
 public:
  DiagonalFoxhole(int tile, int subCell, int facing, int side);
  int CellIndexOf(int tile, int subCell) const override;
  int VisibleElement(int cellIndex) const override;
  bool StampOnMap(bool alternate) override;
};

class GunPit : public Fortification {
 public:
  GunPit(int tile, int subCell, int facing, int side);
  int CellIndexOf(int tile, int subCell) const override;
  int VisibleElement(int cellIndex) const override;
  bool StampOnMap(bool alternate) override;
};

// Owns the works of one side. The unique_ptr items rule out plain copying, hence CopyFrom.
class FortificationList {
 public:
  explicit FortificationList(int side);
  ~FortificationList();
  void CopyFrom(const FortificationList& other);
  bool Build();
  bool CanDigIn(int tile, int subCell, int facing, bool gun);
  bool CheckSpotted();
  bool ReportToOperation();
  int VisibleElementAt(int tile, int subCell) const;

  // Slots from count onward are empty, so loops test both count and null.
  std::vector<std::unique_ptr<Fortification>> items;
  int32_t count = 0;
  int8_t side = 0;
  uint8_t fullyKnown = 0;
  // The slots made at construction; Build can grow items beyond it without changing this value.
  int32_t capacity = 0;
};

}  // namespace hf4
