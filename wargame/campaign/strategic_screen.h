// The strategic map (mode 17): the operation's 43 areas coloured by who
// holds them, the battle groups of both sides as icons with their strength
// marks, move orders as arrows, the supports given, a calendar of the
// operation's days with the time of day and weather, and the details of
// one group or one area. The player orders a phase here by dragging: a
// group onto a neighbouring area moves it, a support source onto a group
// gives it that support. Resolve carries the phase out; the screen then
// shows its reports and its battles, hands each battle to the battle-group
// screen and finally ends the phase.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/pixels.h"
#include "platform/video/window.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

// Control slots (also the control index given to Command).
enum StrategicSlot : int {
  kStLeave = 0, kStResolve = 1, kStAir = 2, kStArtillery = 3, kStResupply = 4,
  kStCancelMove = 5, kStWithdraw = 6, kStContinue = 7, kStSave = 8, kStSlotCount = 9,
};

enum StrategicPhase : int { kStOrders = 0, kStReview = 1 };
enum StrategicDrag : int { kDragNone = 0, kDragGroup = 1, kDragAir = 2, kDragArtillery = 3, kDragResupply = 4 };

inline constexpr int kIconSlots = 42;  // one per battle-group definition
inline constexpr int kGroupIconWidth = 33, kGroupIconHeight = 29;
inline constexpr int kCalendarDays = 16;
inline constexpr int kMsgWeatherBase = 19578;
inline constexpr int kMsgDateBox = 19577;
inline constexpr int kMsgGroupIconsUnreadable = 2060;
inline constexpr int kMsgNoIconCopy = 2051;

// A battle-group icon on the map: the map it stands on (-1 not shown), its
// rectangle and whether it is the local player's.
struct StrategicIcon {
  int map = -1;
  plat::Rect rect{};
  bool own = false;
};

// A support marker stacked above an icon: kind (0 resupply, 1 air, 2
// artillery), the icon's slot and its 8-pixel strip.
struct SupportMarker {
  int kind = 0;
  int slot = -1;
  plat::Rect rect{};
};

// The strength mark index of a firepower rating: halved, 5 shown as 4.
int StrengthMarkIndex(int rating);
// The date box's text for a turn and phase, and whether a box shows at all
// (a day number above 31 shows none).
bool DateBoxText(int turn, int phase, std::string* text);
// The day box under a screen-port point, -1 none.
int CalendarDayAt(int x, int y);

class StrategicScreen final : public HFScreen {
 public:
  StrategicScreen();
  ~StrategicScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;
  // The release of a button (the mode's mouse dispatch calls it).
  void OnMouseUp(const ScreenInputEvent& event);

  // What the screen shows now.
  int Phase() const { return phase_; }
  bool BattleListShown() const { return battleListShown_; }
  bool DayView() const { return dayView_; }
  int ViewedDay() const { return viewedDay_; }
  int DayState(int day) const { return dayStates_[size_t(day)]; }
  int Drag() const { return drag_; }
  int SelectedSlot() const { return selectedSlot_; }
  int PanelSlot() const { return panelSlot_; }
  int TextWindowMap() const { return textMap_; }
  const std::vector<std::string>& TextLines() const { return textLines_; }
  int TextTop() const { return textTop_; }
  const std::array<StrategicIcon, kIconSlots>& Icons() const { return icons_; }
  const std::vector<SupportMarker>& Markers() const { return markers_; }
  int ArrowKind(int borderSlot) const { return arrows_[size_t(borderSlot)]; }
  // The arrow pictures, one per border slot and the last slot twice.
  const GadgetList* ArrowGadgets() const { return arrowList_; }
  int AreaHighlight(int map) const { return highlight_[size_t(map)]; }
  // Where the drag image lies on the screen now (empty when not drawn).
  plat::Rect DragImageRect() const { return dragDrawn_; }
  // The popup's refusal code, -1 when no popup is up.
  int PopupCode() const { return popupShown_ ? popupCode_ : -1; }
  // The area under a screen-port point (by its picture's pixels), -1 none.
  int AreaAt(int x, int y) const;

 private:
  void Refresh();
  void PlaceIcon(int group, int map);
  void MarkStrengths();
  void RecomputeCalendar();
  void SetPhaseControls();
  void DrawAreas(DrawPort* port);
  void DrawIcons(DrawPort* port);
  void DrawCountsAndCalendar(DrawPort* port);
  void DrawNameBar(DrawPort* port);
  void DrawReviewPanel(DrawPort* port);
  void DrawGroupPanel(DrawPort* port);
  void DrawTextWindow(DrawPort* port);
  void DrawDrag(DrawPort* port);
  void RestoreUnderDrag();
  void FreeDragSave();
  void ShowErrorPopup(int width);
  void ShowGroupPanel(int slot);
  void OpenTextWindow(int map);
  void ShowDateBox();
  void OrdersMouseDown(int x, int y, int button, const ScreenInputEvent& event);
  void ReviewMouseDown(int x, int y, int button, const ScreenInputEvent& event);
  bool TextWindowMouse(int x, int y);
  int IconAt(int x, int y, bool ownOnly) const;
  int GroupOfSlot(int slot) const;
  void EndPhase();
  void LoadIcons();
  void FreeIcons();

  int phase_ = kStOrders;
  bool battleListShown_ = false;
  int viewedDay_ = 0, latestDay_ = 0;
  bool dayView_ = false;
  std::array<int, kCalendarDays> dayStates_{};
  int drag_ = kDragNone;
  int dragSlot_ = -1;
  plat::Point dragAt_{};
  int hoveredArea_ = -1, selectedArea_ = -1, selectedSlot_ = -1, panelSlot_ = -1;
  std::array<int, 8> destinations_{};
  std::array<StrategicIcon, kIconSlots> icons_{};
  std::vector<SupportMarker> markers_;
  std::array<int, 43> highlight_{};
  std::array<int, 43> areaStatus_{};
  std::array<int, 81> arrows_{};
  int textMap_ = -1;
  std::vector<std::string> textLines_;
  int textTop_ = 0;
  bool popupShown_ = false;
  int popupCode_ = -1;
  DrawPort* plainIcons_ = nullptr;
  DrawPort* markedIcons_ = nullptr;
  DrawPort* teamIcons_ = nullptr;
  GadgetList* textWindow_ = nullptr;
  GadgetList* arrowList_ = nullptr;
  // The screen as drawn without the drag image, and where that image lies
  // on the screen now (empty when it is not drawn).
  DrawPort* dragSave_ = nullptr;
  plat::Rect dragDrawn_{};
};

StrategicScreen* GetStrategicScreen();

}  // namespace hf4
