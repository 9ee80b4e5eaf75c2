// The scenario editor's working state and its rules, apart from drawing:
// placements, the map symbols' cycle, the span and the conversions between
// the editor's and the file's side order.
#include <algorithm>

#include "wargame/campaign/scenario_editor_screen.h"

namespace hf4 {

namespace {

// Top left corner of each symbol, indexed by operation map.
constexpr plat::Point kMapSymbols[kOperationMaps] = {
    {187, 104}, {337, 56},  {402, 55},  {460, 55},  {534, 55},  {622, 66},  {296, 88},  {163, 147}, {238, 133},
    {331, 124}, {392, 90},  {471, 93},  {536, 88},  {480, 144}, {524, 151}, {607, 112}, {600, 159}, {141, 190},
    {217, 193}, {369, 158}, {275, 231}, {343, 245}, {368, 204}, {450, 189}, {516, 192}, {130, 253}, {202, 263},
    {255, 282}, {312, 290}, {379, 282}, {415, 260}, {483, 254}, {537, 253}, {137, 333}, {207, 362}, {284, 361},
    {377, 339}, {437, 301}, {505, 314}, {588, 313}, {454, 368}, {559, 376}, {646, 367}};
// Top left corner of each icon's resting place. Icons 0-20 (palette 0) stand at the right edge,
// 21-41 (palette 1) at the left.
constexpr plat::Point kPaletteSpots[kEditorIcons] = {
    {694, 189}, {710, 95},  {728, 189}, {746, 95},  {694, 224}, {728, 224}, {762, 189}, {728, 259}, {710, 130},
    {694, 259}, {762, 224}, {746, 130}, {762, 259}, {694, 319}, {728, 319}, {710, 407}, {746, 407}, {762, 319},
    {694, 354}, {728, 354}, {762, 354}, {5, 189},   {41, 189},  {77, 189},  {5, 224},   {41, 224},  {77, 224},
    {5, 280},   {41, 280},  {77, 280},  {5, 315},   {41, 315},  {77, 315},  {25, 350},  {61, 350},  {25, 407},
    {61, 407},  {5, 95},    {41, 95},   {77, 95},   {25, 130},  {61, 130}};
constexpr int kSymbolWidth = 30, kSymbolHeight = 17;
constexpr int kIconWidth = 33, kIconHeight = 29;

// The symbol cycle: each (state, start owner) pair and its image.
struct MapPair {
  int8_t state, owner;
  int image;
};
// The row order is the click order: absent, then the three states without a start owner, with
// owner 0 and with owner 1. The absent pair has to stay in row 0, because NextMapPair takes index
// 0 for leaving the operation.
constexpr MapPair kCycle[10] = {{-1, -1, 0}, {0, -1, 1}, {1, -1, 2}, {2, -1, 3}, {0, 0, 4},
                                {1, 0, 6},   {2, 0, 5},  {0, 1, 9},  {1, 1, 7},  {2, 1, 8}};

// Icon 25, for example, belongs to palette 1 and has slot 25 - 21 = 4 there. The index is not
// checked, so callers test the range first.
int Palette(int icon) { return icon < kPaletteIcons ? 0 : 1; }
EditorSlot& SlotOf(ScenarioEditorState& s, int icon) {
  return s.slots[size_t(Palette(icon))][size_t(icon % kPaletteIcons)];
}

// Rectangles that merely share an edge do not intersect.
bool Intersects(const plat::Rect& a, const plat::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Leaves the slots alone: NewScenarioState clears them itself, and SwapSides may have just
// refilled them from a file.
void ClearPlacements(ScenarioEditorState& s) {
  for (auto& map : s.cells) map.fill(EditorCell{});
  for (EditorArrivals& a : s.arrivals) a = EditorArrivals{};
  for (int k = 0; k < kEditorIcons; ++k) s.icons[size_t(k)] = {PaletteIconRect(k), {}, -1, 0};
  s.placedCount = {0, 0};
}

// The icon stands on `map` at `turn`: its cell, the turn's arrivals, its
// record and its palette's count.
void Place(ScenarioEditorState& s, int icon, int map, int turn) {
  // Checks no index and touches neither the slot nor the map state; callers test the ranges before
  // and DropIcon updates the other two after.
  EditorCell& cell = s.cells[size_t(map)][size_t(turn)];
  cell.group[size_t(Palette(icon))] = icon;
  cell.count = std::min(cell.count + 1, 2);
  cell.occupied = 1;
  EditorArrivals& arrivals = s.arrivals[size_t(turn)];
  arrivals.groups.push_back(icon);
  arrivals.hasGroups = 1;
  EditorIcon& record = s.icons[size_t(icon)];
  record.turn = turn;
  record.placed = 1;
  record.mapRect = MapIconRect(icon, map);
  int32_t& placed = s.placedCount[size_t(Palette(icon))];
  placed = std::min(placed + 1, kPaletteIcons);
}

}  // namespace

plat::Rect MapSymbolRect(int map) {
  if (map < 0 || map >= kOperationMaps) return {};
  const plat::Point p = kMapSymbols[map];
  return {p.x, p.y, p.x + kSymbolWidth, p.y + kSymbolHeight};
}

plat::Rect PaletteIconRect(int icon) {
  if (icon < 0 || icon >= kEditorIcons) return {};
  const plat::Point p = kPaletteSpots[icon];
  return {p.x, p.y, p.x + kIconWidth, p.y + kIconHeight};
}

// A palette 0 icon starts at the symbol's centre and a palette 1 icon ends there, so the two
// groups on one map stand side by side. Map 0 has its centre at (202, 112): palette 0 covers x 202
// to 235, palette 1 x 169 to 202, and both y 107 to 136.
plat::Rect MapIconRect(int icon, int map) {
  const plat::Rect symbol = MapSymbolRect(map);
  const int cx = symbol.left + kSymbolWidth / 2, cy = symbol.top + kSymbolHeight / 2;
  const int left = Palette(icon) == 0 ? cx : cx - kIconWidth;
  return {left, cy - 5, left + kIconWidth, cy + 24};
}

int MapSymbolImage(int state, int owner) {
  for (const MapPair& p : kCycle)
    if (p.state == state && p.owner == owner) return p.image;
  return -1;
}

// Steps one row down the cycle, wrapping after the last. From (2, 1) it goes to (-1, -1), or to
// (0, -1) when the map holds groups.
void NextMapPair(int8_t* state, int8_t* owner, bool holdsGroups) {
  int at = 0;
  while (at < 10 && !(kCycle[at].state == *state && kCycle[at].owner == *owner)) ++at;
  // A pair outside the cycle (read from a file) starts it again.
  int next = at >= 9 ? 0 : at + 1;
  // A map that holds groups cannot leave the operation.
  if (next == 0 && holdsGroups) next = 1;
  *state = kCycle[next].state;
  *owner = kCycle[next].owner;
}

// The last turn is inclusive: while editing, turnCount is the distance from the first turn to the
// last, not the number of turns. A new scenario with start 0 and count 16 thus covers turns 0 to
// 16.
int ScenarioEditorState::LastTurn() const {
  return std::min(definition.startTurn + std::max<int>(definition.turnCount, 0), kEditorTurns - 1);
}

// Looks only at turns inside the span; a group arriving after LastTurn does not keep its map in
// the operation.
bool ScenarioEditorState::MapHoldsGroups(int map) const {
  if (map < 0 || map >= kOperationMaps) return false;
  for (int t = std::max(definition.startTurn, 0); t <= LastTurn(); ++t)
    if (cells[size_t(map)][size_t(t)].count > 0) return true;
  return false;
}

int ScenarioEditorState::ArrivalsOfPalette(int turn, int palette) const {
  if (turn < 0 || turn >= kEditorTurns) return 0;
  const auto& groups = arrivals[size_t(turn)].groups;
  return int(std::count_if(groups.begin(), groups.end(), [&](int32_t g) { return Palette(g) == palette; }));
}

void NewScenarioState(ScenarioEditorState& s) {
  // The defaults go in first, since the assignments further down replace some of them.
  OpDefinition::SetDefaults(s.definition);
  ClearPlacements(s);
  for (auto& block : s.slots) block.fill(EditorSlot{});
  for (auto& block : s.loadedSlots) block.fill(EditorSlot{});
  s.idle = true;
  s.iconDrag = s.turnPress = s.handleDrag = s.symbolPress = false;
  s.dragIcon = s.dragHandle = s.lastSymbol = s.lastSymbolState = -1;
  s.errorPanelShown = false;
  s.definition.resupplyLevel = {3, 3};
  s.definition.supportLevel = {0, 0};
  s.definition.option = 0;
  s.definition.startTurn = 0;
  s.definition.turnCount = 16;
  s.currentTurn = 0;
  s.startOffset = s.endOffset = 0;
}

bool CycleMapState(ScenarioEditorState& s, int map) {
  // States and start owners describe the beginning of the operation, so they can be cycled only
  // while the start turn is shown.
  if (map < 0 || map >= kOperationMaps || s.currentTurn != s.definition.startTurn) return false;
  NextMapPair(&s.definition.mapState[size_t(map)], &s.definition.mapStartOwner[size_t(map)], s.MapHoldsGroups(map));
  return true;
}

void PickUpFromMap(ScenarioEditorState& s, int icon) {
  if (icon < 0 || icon >= kEditorIcons) return;
  EditorIcon& record = s.icons[size_t(icon)];
  EditorSlot& slot = SlotOf(s, icon);
  // The icon's record knows the turn and its slot the map. Both are read now because they are
  // cleared at the end.
  const int turn = record.turn, map = slot.map;
  const int palette = Palette(icon);
  s.placedCount[size_t(palette)] = std::max(s.placedCount[size_t(palette)] - 1, 0);
  if (turn >= 0 && turn < kEditorTurns) {
    auto& groups = s.arrivals[size_t(turn)].groups;
    groups.erase(std::remove(groups.begin(), groups.end(), icon), groups.end());
    s.arrivals[size_t(turn)].hasGroups = groups.empty() ? 0 : 1;
    if (map >= 0 && map < kOperationMaps) {
      EditorCell& cell = s.cells[size_t(map)][size_t(turn)];
      // The cell is emptied only if it really names this icon, so another group's entry and the
      // count are not disturbed.
      if (cell.group[size_t(palette)] == icon) {
        cell.group[size_t(palette)] = -1;
        cell.count = std::max(cell.count - 1, 0);
        if (cell.count == 0) cell.occupied = 0;
      }
      // The map is held by the side whose group stays on it.
      const int other = cell.group[size_t(1 - palette)];
      // If a palette 0 group stays the state becomes 1, if a palette 1 group stays it becomes 0.
      // When nobody stays, the state is left as it was and the map remains in the operation.
      if (other != -1) s.definition.mapState[size_t(map)] = Palette(other) == 0 ? 1 : 0;
    }
  }
  // Without a map and turn BuildPlacementArrays passes over the slot, although its group and later
  // map are still there.
  slot.map = -1;
  slot.turn = -1;
  record.turn = -1;
  record.placed = 0;
  record.mapRect = {};
}

int DropTarget(const ScenarioEditorState& s, const plat::Rect& rect) {
  const bool startTurn = s.currentTurn == s.definition.startTurn;
  for (int map = 0; map < kOperationMaps; ++map) {
    // When the rectangle touches several symbols the lowest map index wins. After the start turn
    // absent maps are skipped and the search goes on.
    if (!Intersects(rect, MapSymbolRect(map))) continue;
    if (startTurn || s.definition.mapState[size_t(map)] != -1) return map;
  }
  return -1;
}

// Every refusal comes before the first change, so a drop that does not return Placed leaves the
// state as it was.
DropResult DropIcon(ScenarioEditorState& s, int icon, int map) {
  if (icon < 0 || icon >= kEditorIcons || map < 0 || map >= kOperationMaps) return DropResult::NoTarget;
  const int turn = s.currentTurn;
  if (turn < 0 || turn >= kEditorTurns) return DropResult::NoTarget;
  const int palette = Palette(icon);
  const bool startTurn = turn == s.definition.startTurn;
  if (!startTurn && s.definition.mapState[size_t(map)] == -1) return DropResult::NoTarget;
  // The limit on arrivals counts each palette separately and does not apply to the start turn.
  if (!startTurn && s.ArrivalsOfPalette(turn, palette) >= kMaxArrivalsPerTurn) return DropResult::TooManyThisTurn;
  const EditorCell& cell = s.cells[size_t(map)][size_t(turn)];
  if (cell.count >= 2) return DropResult::MapFull;
  // A cell has one place per palette, so a second group must come from the other side.
  if (cell.count == 1 && cell.group[size_t(palette)] != -1) return DropResult::SlotTaken;
  // Has to be taken before Place, which raises the count of this same cell.
  const bool wasEmpty = cell.count == 0;
  Place(s, icon, map, turn);
  EditorSlot& slot = SlotOf(s, icon);
  slot.group = icon;
  slot.map = static_cast<int8_t>(map);
  slot.turn = turn;
  // The first group on a map at the start turn brings the map into the operation and sets its
  // holder: 1 for palette 0, 0 for palette 1. A second group leaves the state alone.
  if (wasEmpty && startTurn) s.definition.mapState[size_t(map)] = palette == 0 ? 1 : 0;
  return DropResult::Placed;
}

// Turns the editor's distance into a number of turns, counting both ends: span 5 gives 6, and span
// 0 or less gives 1. The result is then cut to the turns left after startTurn, but never below 1.
int SpanToCount(int span, int startTurn) {
  int count = span < 1 ? 1 : span < kEditorTurns ? span + 1 : span;
  if (startTurn + count > kEditorTurns) count = std::max(kEditorTurns - startTurn, 1);
  return count;
}

// Sets mapCount and kind from what has been placed and tells whether the turn count had to be cut
// to 1, as it is for a single map. Several maps give kind 2, or 3 once either palette has more
// than one group; one map gives 1, or 0 in that case.
bool ClassifyScenario(ScenarioEditorState& s) {
  OpDefinition& d = s.definition;
  int maps = 0;
  for (int8_t state : d.mapState)
    if (state != -1) ++maps;
  d.mapCount = static_cast<int8_t>(maps);
  const bool morePerPalette = s.placedCount[0] > 1 || s.placedCount[1] > 1;
  bool cut = false;
  if (maps == 1) {
    if (d.turnCount > 1) {
      d.turnCount = 1;
      cut = true;
    }
    d.kind = morePerPalette ? 0 : 1;
  } else {
    d.kind = morePerPalette ? 3 : 2;
  }
  return cut;
}

// Lists the placed slots in icon order with palette 0 first. That is the editor's side order; the
// file has palette 1 as side 0, and SwapSides exchanges them.
void BuildPlacementArrays(ScenarioEditorState& s) {
  for (int palette = 0; palette < 2; ++palette) {
    auto& out = s.definition.placements[size_t(palette)];
    out.clear();
    out.reserve(size_t(s.placedCount[size_t(palette)]) + 20);
    for (const EditorSlot& slot : s.slots[size_t(palette)])
      if (slot.group != -1 && slot.map != -1 && slot.turn != -1)
        out.push_back({slot.group, slot.map, slot.turn, slot.laterMap});
  }
}

// The exchange is its own inverse, so it serves both directions; map states and start owners are
// not touched. With `lowerCount` a number of turns becomes the editor's distance again, for
// example 17 becomes 16.
void SwapSides(ScenarioEditorState& s, bool rebuild, bool lowerCount) {
  OpDefinition& d = s.definition;
  if (rebuild) {
    for (auto& block : s.slots) block.fill(EditorSlot{});
    for (const auto& side : d.placements)
      for (const OpPlacement& p : side) {
        if (p.definition < 0 || p.definition >= kEditorIcons) continue;
        // Slots are found by icon number, so it does not matter which side's list a placement came
        // from.
        SlotOf(s, p.definition) = {p.definition, p.map, p.arrivalTurn, p.laterMap};
      }
    s.loadedSlots = s.slots;
  }
  std::swap(d.supportLevel[0], d.supportLevel[1]);
  std::swap(d.placements[0], d.placements[1]);
  std::swap(d.resupplyLevel[0], d.resupplyLevel[1]);
  if (lowerCount) d.turnCount = static_cast<int8_t>(d.turnCount - 1);
}

// One placement out of range rejects the whole definition, whereas RebuildFromDefinition just
// skips such entries.
bool PlacementsFitEditor(const OpDefinition& definition) {
  for (const auto& side : definition.placements)
    for (const OpPlacement& p : side)
      if (p.definition < 0 || p.definition >= kEditorIcons || p.map < 0 || p.map >= kOperationMaps ||
          p.arrivalTurn < 0 || p.arrivalTurn >= kEditorTurns)
        return false;
  return true;
}

void RebuildFromDefinition(ScenarioEditorState& s) {
  OpDefinition& d = s.definition;
  // Clamped before the count is trimmed, so that at least one turn is left for the subtraction
  // below.
  d.startTurn = std::clamp<int32_t>(d.startTurn, 0, kEditorTurns - 1);
  if (d.startTurn + d.turnCount > kEditorTurns) d.turnCount = static_cast<int8_t>(kEditorTurns - d.startTurn);
  s.currentTurn = d.startTurn;
  ClearPlacements(s);
  // File order: side 0 holds icons 21-41.
  for (const auto& side : d.placements)
    for (const OpPlacement& p : side) {
      const int icon = p.definition;
      // An icon can stand in only one place: if a file lists it twice, the first usable entry
      // counts and later ones are skipped.
      if (icon < 0 || icon >= kEditorIcons || p.map < 0 || p.map >= kOperationMaps || p.arrivalTurn < 0 ||
          p.arrivalTurn >= kEditorTurns || s.icons[size_t(icon)].placed)
        continue;
      Place(s, icon, p.map, p.arrivalTurn);
    }
}

}  // namespace hf4
