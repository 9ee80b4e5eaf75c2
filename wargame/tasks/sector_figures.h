// The sector tally's figures in the side commander's terms: cells, mean
// exposure and move cost over the four class groups, victory locations and
// their points, per sector, lateral band and depth band of a side, and the
// unheld cells' figures per lateral band and over the whole grid.
#pragma once

#include <cstdint>

#include "wargame/tasks/zones.h"

namespace hf4 {

struct SectorFigures {
  static constexpr int kUnheld = 255;
  const SectorTally& t;
  int32_t C(int l, int d, int x) const { return t.Cells(l, d, x); }
  int32_t LC(int l, int x) const { return t.LateralCells(l, x); }
  int32_t DC(int d, int x) const { return t.DepthCells(d, x); }
  int32_t X(int l, int d, int x) const { return t.Exposure(l, d, x, 4); }
  int32_t LX(int l, int x) const { return t.LateralExposure(l, x, 4); }
  int32_t DX(int d, int x) const { return t.DepthExposure(d, x, 4); }
  int32_t M(int l, int d, int x) const { return t.MoveCost(l, d, x, 4); }
  int32_t LM(int l, int x) const { return t.LateralMoveCost(l, x, 4); }
  int32_t DM(int d, int x) const { return t.DepthMoveCost(d, x, 4); }
  int32_t N(int l, int d, int x) const { return t.Locations(l, d, x); }
  int32_t LN(int l, int x) const { return t.LateralLocations(l, x); }
  int32_t P(int l, int d, int x) const { return t.LocationPoints(l, d, x); }
  int32_t LP(int l, int x) const { return t.LateralLocationPoints(l, x); }
  int32_t DP(int d, int x) const { return t.DepthLocationPoints(d, x); }
  // The unheld cells of lateral band l.
  int32_t U(int l) const { return t.Cells(l, 0, kUnheld); }
  int32_t UX(int l) const { return t.Exposure(l, 0, kUnheld, 4); }
  int32_t UM(int l) const { return t.MoveCost(l, 0, kUnheld, 4); }
  int32_t UN(int l) const { return t.Locations(l, 0, kUnheld); }
  int32_t UP(int l) const { return t.LocationPoints(l, 0, kUnheld); }
  // All unheld cells.
  int32_t UAll() const { return t.DepthCells(0, kUnheld); }
  int32_t UXAll() const { return t.DepthExposure(0, kUnheld, 4); }
  int32_t DPAll() const { return t.DepthLocationPoints(0, kUnheld); }
  // The whole lateral band's exposure.
  int32_t B(int l) const { return t.LateralExposure(l, kUnheld, 4); }
};

}  // namespace hf4
