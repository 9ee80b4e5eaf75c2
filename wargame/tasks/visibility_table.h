// Computing a map's visibility file: real test teams of the loaded battle are
// moved across the map cell by cell and asked whether they see each other;
// the answers become the grid cells' four visibility bitsets, written as the
// map's ".los". Run from LoadVisibilityFile while the regeneration switch is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wargame/tasks/grid_cells.h"

namespace hf4 {

struct Team;

inline constexpr uint32_t kCellUnseen = 1u;  // bit 0 of a cell's state word

struct VisibilityTestTeams {
  Team* lightViewer = nullptr;
  Team* heavyViewer = nullptr;
  Team* lightTarget = nullptr;
  Team* heavyTarget = nullptr;
};

// How the pairs of one generation were decided (the benchmark reports them).
struct VisibilityStats {
  int64_t pairs = 0;      // ring cells passed to TestCellPair
  int64_t mirrored = 0;   // already set by an earlier viewer's mirrored bit
  int64_t neighbours = 0;
  int64_t lighter = 0;    // seen at a lighter pairing
  int64_t shadowed = 0;
  int64_t tested = 0;     // a line-of-sight test between the two teams
  int64_t placements = 0; // team moves made (each team, cell and facing once)
};
VisibilityStats& VisibilityGenerationStats();

bool FindVisibilityTestTeams(VisibilityTestTeams& teams);
// Computes every cell's bitsets and, only when all of them are known, keeps
// the old file as "<path>.old" and replaces the file atomically; on any
// failure the file on disk is left as it was. True when written.
bool GenerateVisibilityFile(std::string_view path);
void ComputeCellVisibility(const GridPos& viewer, CellBitset& bitset, int a, int b, Team* viewerTeam,
                           Team* targetTeam, Team* featureTargetTeam);
bool TestCellPair(CellBitset& bitset, const GridPos& viewer, const GridPos& other, int a, int b, Team* viewerTeam,
                  Team* targetTeam);
bool IsShadowedCell(const GridPos& viewer, const GridPos& target);
bool TestTeamsSeeAcross(const GridPos& viewer, const GridPos& target, Team* viewerTeam, Team* targetTeam);
bool SeenAtLighterPairing(const GridPos& viewer, const GridPos& target, int a, int b);
void SetVisibilityBits(const GridPos& viewer, const GridPos& target, bool set, int a, int b);
// The text of the per-cell progress line.
std::string VisibilityProgressText(int row, int column);

}  // namespace hf4
