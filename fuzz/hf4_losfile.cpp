// The wargame's per-map visibility file (".los") on any bytes, read into a
// fixed 4 x 4-cell grid (the small demo map's) and then asked cell by cell
// what each pairing sees: a short file leaves cells unseen, a long one's
// extra bytes are ignored, and nothing is read past a bitset or the input.
#include <cstdint>
#include <string_view>

#include "wargame/tasks/grid_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kRows = 4, kColumns = 4;
  hf4::FreeGridCells();
  hf4::GridRows = kRows;
  hf4::GridColumns = kColumns;
  hf4::GridCells.assign(kRows * kColumns, hf4::GridCell{});
  if (!hf4::ReadCellBitsets(std::string_view(reinterpret_cast<const char*>(data), size), kRows, kColumns))
    __builtin_trap();
  for (int a = 0; a < kRows * kColumns; ++a)
    for (int b = 0; b < kRows * kColumns; ++b) {
      hf4::GridPos viewer, target;
      viewer.InitCellOnly(a % kColumns, a / kColumns);
      target.InitCellOnly(b % kColumns, b / kColumns);
      for (int v = 0; v < 4; ++v) {
        const bool seen = hf4::CellSeesCell(viewer, target, v);
        // Every cell sees itself; a byte the input lacks sees nothing.
        const size_t byte = static_cast<size_t>(a * 4 + v) * 2 + static_cast<size_t>(b / 8);
        const size_t mirror = static_cast<size_t>(b * 4 + v) * 2 + static_cast<size_t>(a / 8);
        if (a == b ? !seen : seen && byte >= size && mirror >= size) __builtin_trap();
      }
    }
  hf4::CellBitset all = hf4::GridCells[0].visibility[0];
  for (const hf4::GridCell& cell : hf4::GridCells) {
    all = hf4::UniteCellBitsets(all, cell.visibility[3], true);
    hf4::IntersectCellBitsets(all, cell.visibility[1]);
  }
  hf4::FreeGridCells();
  return 0;
}
