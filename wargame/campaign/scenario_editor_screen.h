// The scenario editor (mode 7): the 43 operation maps as symbols on the
// campaign picture, a strip of 16 turns with the span's two handles, and a
// palette of 21 battle-group icons for each side. The player drags groups
// onto maps at chosen turns, cycles each map's state, sets the span, the
// support and resupply levels and the weather option, and saves the result
// as an operation definition among the user battles; definitions of every
// folder can be loaded and edited.
//
// While editing, every per-side value is in the editor's order (index 0 is
// the palette of icons 0-20, which the file stores as side 1); the
// definition is turned into the file's order only to be checked and
// written, and back after a load.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"
#include "platform/video/window.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

inline constexpr int kEditorTurns = 16;
inline constexpr int kEditorIcons = 42;
inline constexpr int kPaletteIcons = 21;
inline constexpr int kEditorLayoutEntries = 87;
// At a later turn a side brings at most this many groups.
inline constexpr int kMaxArrivalsPerTurn = 7;

// Layout entries (also the control slots and Command's indexes).
enum EditorEntry : int {
  kEdFirstTurnSlot = 0,
  kEdLoad = 16, kEdSave = 17, kEdExit = 18, kEdSaveAndExit = 19,
  kEdResupply1 = 20,  // 20-22: palette 1's resupply 3, 2, 1
  kEdResupply0 = 23,  // 23-25: palette 0's
  kEdSupport1 = 26,   // 26-28: palette 1's support 0, 1, 2
  kEdSupport0 = 29,   // 29-31: palette 0's
  kEdOption = 32,     // 32-34: option 0, 1, 2
  kEdFirstMapSymbol = 35,  // 35-77
  kEdStartHandle = 78, kEdEndHandle = 79,
  kEdFirstFolder = 80,  // 80-83
  kEdUnused = 84,
};

// Texts of the editor's boxes.
inline constexpr int kMsgEditorSaveCaption = 31402;
inline constexpr int kMsgEditorLoadCaption = 31403;
inline constexpr int kMsgEditorDropCaption = 31404;
inline constexpr int kMsgEditorExitCaption = 31405;
inline constexpr int kMsgEditorInvalid = 31407;
inline constexpr int kMsgEditorWriteFailed = 31408;
inline constexpr int kMsgEditorLoadCancelled = 31409;
inline constexpr int kMsgEditorExit = 31410;
inline constexpr int kMsgEditorTooManyPalette1 = 31411;  // icons 21-41
inline constexpr int kMsgEditorTooManyPalette0 = 31412;  // icons 0-20
inline constexpr int kMsgEditorSlotTaken = 31413;
inline constexpr int kMsgEditorMapFull = 31414;
inline constexpr int kMsgAreaCheckBase = 32356;  // plus the turn manager's error code

const ScreenLayoutTable& ScenarioEditorLayout();
// Where map m's symbol is drawn (30 x 17).
plat::Rect MapSymbolRect(int map);
// Where icon k waits in its palette (33 x 29).
plat::Rect PaletteIconRect(int icon);
// Where icon k stands beside map m's symbol: icons 0-20 to the right of its
// centre, icons 21-41 to the left.
plat::Rect MapIconRect(int icon, int map);
// The image of set 614 for a map's (state, start owner) pair; -1 for a pair
// outside the table.
int MapSymbolImage(int state, int owner);
// The pair after (state, owner) in the symbol's cycle. From (2, 1) the
// cycle goes back to (-1, -1) only when the map holds no group.
void NextMapPair(int8_t* state, int8_t* owner, bool holdsGroups);

struct EditorCell {
  int32_t occupied = 0;
  int32_t count = 0;
  std::array<int32_t, 2> group{-1, -1};  // slot 0 icons 0-20, slot 1 icons 21-41
};
struct EditorArrivals {
  int32_t hasGroups = 0;
  std::vector<int32_t> groups;  // icons in placement order
};
struct EditorIcon {
  plat::Rect paletteRect;
  plat::Rect mapRect;
  int32_t turn = -1;
  int32_t placed = 0;
};
struct EditorSlot {
  int32_t group = -1;
  int8_t map = -1;
  int32_t turn = 0;
  int8_t laterMap = -1;
};

// What a drop of an icon onto the maps came to.
enum class DropResult {
  Placed,
  NoTarget,          // returned silently to its palette
  TooManyThisTurn,   // a later turn already brings 7 of its palette
  SlotTaken,         // the map already has a group of its palette this turn
  MapFull,           // the map already has two groups this turn
};

struct ScenarioEditorState {
  OpDefinition definition;  // its turn-count byte holds the span while editing
  int currentTurn = 0;
  std::array<std::array<EditorCell, kEditorTurns>, kOperationMaps> cells{};
  std::array<EditorArrivals, kEditorTurns> arrivals{};
  std::array<EditorIcon, kEditorIcons> icons{};
  std::array<std::array<EditorSlot, kPaletteIcons>, 2> slots{};
  std::array<std::array<EditorSlot, kPaletteIcons>, 2> loadedSlots{};
  std::array<int32_t, 2> placedCount{};
  int startOffset = 0, endOffset = 0;
  // Press state: one press at a time, ended by the button's release.
  bool idle = true;
  bool iconDrag = false, turnPress = false, handleDrag = false, symbolPress = false;
  int dragIcon = -1;
  plat::Rect dragRect;
  int dragHandle = -1;  // kEdStartHandle or kEdEndHandle
  int lastSymbol = -1;
  int lastSymbolState = -1;
  plat::Point pressPoint;
  plat::Point releasePoint;  // where the button came up (or went down)
  bool errorPanelShown = false;
  plat::Rect errorPanel;

  int Span() const { return definition.turnCount; }
  int LastTurn() const;  // start + span, at most 15
  bool InSpan(int turn) const { return turn >= definition.startTurn && turn <= LastTurn(); }
  // Whether any turn of the span has a group on `map`.
  bool MapHoldsGroups(int map) const;
  // How many of the palette's icons arrive on `turn`.
  int ArrivalsOfPalette(int turn, int palette) const;
};

// Everything empty, as every visit starts: the definition's defaults,
// resupply 3, support 0, option 0, start turn 0, span 16.
void NewScenarioState(ScenarioEditorState& s);
// One step of map m's symbol cycle (only at the start turn).
bool CycleMapState(ScenarioEditorState& s, int map);
// The icon leaves the current turn's map it stands on.
void PickUpFromMap(ScenarioEditorState& s, int icon);
// The first map (in map order) whose symbol meets `rect` and that takes
// groups now: any map at the start turn, at later turns only maps in the
// operation; -1 when none.
int DropTarget(const ScenarioEditorState& s, const plat::Rect& rect);
// The icon dropped on `map` at the current turn (map -1: no target).
DropResult DropIcon(ScenarioEditorState& s, int icon, int map);
// The span as the count the file stores: below 1 becomes 1, below 16 rises
// by one, and start + count stays within 16.
int SpanToCount(int span, int startTurn);
// Map count and kind of the scenario from its map states and placed counts;
// a single map keeps one turn. True when the count was cut to one turn.
bool ClassifyScenario(ScenarioEditorState& s);
// The two per-side placement arrays from the placement slots, in the
// editor's order (index 0: groups 0-20).
void BuildPlacementArrays(ScenarioEditorState& s);
// Exchanges the two sides' support levels, placements and resupply levels;
// with `rebuild` first refills the placement slots from the definition;
// with `lowerCount` the turn-count byte then drops by one.
void SwapSides(ScenarioEditorState& s, bool rebuild, bool lowerCount);
// Whether every placement of a definition read from a file fits the
// editor's tables (group 0..41, map 0..42, turn 0..15).
bool PlacementsFitEditor(const OpDefinition& definition);
// Cells, arrivals and icons rebuilt from a definition just read (file side
// order): start + count kept within 16, current turn = start turn.
void RebuildFromDefinition(ScenarioEditorState& s);

ScenarioEditorState& GetScenarioEditorState();

class BMMainScreen final : public HFScreen {
 public:
  BMMainScreen();
  ~BMMainScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;

  void NewScenario();
  void DrawTurnStrip();
  void SelectTurn();
  void CycleMapSymbol();
  void DragGroupIcon();
  void DragTurnHandle();
  // Every button release in mode 7: ends the press at the next tick.
  void OnMouseUp();
  void LoadScenario(std::string_view folder);
  // True when a file was written.
  bool SaveScenario();

 private:
  void LoadIcons();
  void SetRadioGroup(int first, int chosen);
  void CheckRadiosFromDefinition();
  void RestoreFromBackground(const plat::Rect& rect);
  void DrawMapSymbol(int map);
  void DrawMapArea();
  void DrawIcon(int icon, const plat::Rect& where);
  void DrawPaletteSpot(int icon);
  // The cell right of the icons that keeps what a dragged icon covers.
  plat::Rect SpareIconCell() const;
  void EndPress();
  // A press the tick steps have not taken yet, and none of theirs running.
  bool PressFree() const;

  bool pressPending_ = false;
  DrawPort* backgroundCopy_ = nullptr;
  DrawPort* icons_ = nullptr;
};

BMMainScreen* GetBMMainScreen();
// Where the editor's Load looks and what it finds: tests choose a file in
// place of the file chooser (an empty answer cancels). Null restores it.
using ScenarioFileChooser = bool (*)(const std::string& folder, std::string* path);
void SetScenarioFileChooserForTest(ScenarioFileChooser chooser);

}  // namespace hf4
