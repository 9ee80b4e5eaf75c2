// The player's groups of teams: the current group, the ten numbered groups
// of the digit keys, the band dragged over the map to gather one, and the
// small conversions between screen points and map points or tiles that all
// pointing on the battle screen rests on. Window thread only; the sets live
// from the battle's set-up to its teardown, the band while its interface
// state runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/video/pixels.h"

namespace hf4 {

struct PlayerOrder;
struct Team;
class ShadeTable;

inline constexpr int kSelectionTeams = 15;
inline constexpr int kStoredSelectionSets = 10;

// A team takes part in groups while its state is 0.
bool TeamInAction(const Team* team);

struct TeamSelection {
  int32_t count = 0;
  std::array<Team*, kSelectionTeams> teams{};

  bool Contains(const Team* team) const;
  // Appends a team in action; a full selection ignores it.
  void Append(Team* team);
  void Remove(const Team* team);
  // Drops empty entries and teams out of action, keeping the order.
  void Prune();
  // True (nothing changed) when a member is in action; else pruned, false.
  bool PruneAndTestAny();
  std::unique_ptr<TeamSelection> Copy() const;
  // The last member in action, or null.
  Team* LastInAction() const;

  // The order menu's rows 0-6 for the group: a row is on when any member
  // can carry that order.
  void OrderAvailability(bool rows[7]) const;
  // Every member but the lead gets its own copy of the lead's order.
  void OrderWithLead(Team* lead, const PlayerOrder* order, bool exitFlag) const;
  // A move order's copy for a member, shifted by the member's distance from
  // the lead and kept on the map; queued.
  static void OffsetOrderForTeam(Team* member, const Team* lead, const PlayerOrder* order, bool exitFlag);
};

class TeamSelectionSets {
 public:
  TeamSelectionSets();
  ~TeamSelectionSets();
  TeamSelectionSets(const TeamSelectionSets&) = delete;
  TeamSelectionSets& operator=(const TeamSelectionSets&) = delete;

  void Release();
  void ClearCurrent();
  bool IsInCurrent(const Team* team) const;
  void SetCurrent(const TeamSelection& selection);
  void SelectLeadTeam();
  void StoreSet(int n);
  void RecallSet(int n);
  // A typed character with the input's modifier word; true when used.
  bool HandleDigitKey(uint32_t character, uint16_t modifiers);
  // A click on a team; false only for a refused Shift click.
  bool ClickTeam(Team* team, uint16_t modifiers, bool makeSelected);
  void PruneSets();
  void DrawGroupVehicleBoxes() const;
  void PlaceRestOfSelection(Team* lead, int previousTile, int previousSubCell);
  void OrderRestOfSelection(Team* lead, const PlayerOrder* order, bool exitFlag);

  TeamSelection* Current() const { return current_.get(); }
  TeamSelection* Stored(int n) const;
  const ShadeTable* Shade() const { return shade_.get(); }

 private:
  std::array<std::unique_ptr<TeamSelection>, kStoredSelectionSets> stored_;
  std::unique_ptr<TeamSelection> current_;
  std::unique_ptr<ShadeTable> shade_;
};

// The battle's one instance (null outside a battle).
TeamSelectionSets* GetTeamSelectionSets();

// The band dragged over the map to gather a group.
class BandSelection {
 public:
  BandSelection(int x, int y);
  ~BandSelection();
  BandSelection(const BandSelection&) = delete;
  BandSelection& operator=(const BandSelection&) = delete;
  // Follows the cursor (screen point) and collects the teams inside.
  void UpdateTo(int cursorX, int cursorY);
  void Update();
  // Updates, then draws the shading and frame on the view surface.
  void Draw();
  void DrawTo(int cursorX, int cursorY);
  const TeamSelection& Collected() const { return collected_; }
  bool Degenerate() const { return degenerate_; }
  const plat::Rect& Band() const { return band_; }

 private:
  int startX_ = 0, startY_ = 0;
  int currentX_ = 0, currentY_ = 0;
  plat::Rect band_;
  TeamSelection collected_;
  bool degenerate_ = true;
};
// The band ends: the outline colours stop reading it.
void ForgetBand(const BandSelection* band);

// Pointing conversions (screen <-> map pixels), through the map view
// panel's scale while it is shown.
void ViewToMapPoint(int x, int y, int* mapX, int* mapY);
void MapToViewRect(plat::Rect* rect);
void ViewPointToTile(int x, int y, int* tile, int* subCell);
// Right and bottom inclusive.
void ClampPointToRect(int* x, int* y, const plat::Rect& rect);
bool ClipRectToViewScreen(const plat::Rect& rect, plat::Rect* clipped);
bool FitRectInside(const plat::Rect& bounds, const plat::Rect& rect, plat::Rect* fitted);
// The tile index and sub-cell of a map pixel point.
void MapPointToTile(int x, int y, int* tile, int* subCell);

}  // namespace hf4
