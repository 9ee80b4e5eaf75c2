// The frame of the battle screen (mode 10): the back surface (the battle
// view's surface, of screen size) and the five panels laid over it, the
// normal and expanded layouts, the repaint, the first dispatch of clicks and
// keys, keyboard and screen-edge scrolling, the selected team, the order
// hotkeys and the force-morale warnings. Window thread only; the panels and
// the selection live from the battle's set-up to its teardown.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/video/pixels.h"

namespace hf4 {

struct GadgetList;
struct DrawPort;
struct ScreenInputEvent;
struct Soldier;
struct Team;
struct ViewObject;

enum BattlePanelKind : int32_t {
  kPanelView = 1, kPanelControl = 2, kPanelTeamBars = 3, kPanelRoster = 5, kPanelLog = 8,
};
inline constexpr int kBattlePanelSlots = 20;
// Colours of the back surface and of a panel's backing surface.
inline constexpr int kBackSurfaceColour = 244;
inline constexpr int kPanelBackingColour = 247;

struct BattlePanel {
  int32_t kind = 0;
  uint8_t shown = 0;
  plat::Rect rect;
  plat::Rect titleRect;
  plat::Rect closeBoxRect;
  plat::Rect contentRect;
  plat::Rect clipRect;
  plat::Rect localClip;
  plat::Rect innerClip;
  plat::Rect localRect;
  DrawPort* backing = nullptr;
  GadgetList* gadgets = nullptr;
  uint8_t created = 0;
};

// The screen rectangle the panels are laid out on (the display's; the
// screen manager sets it).
void SetViewRectangles(const plat::Rect& display);
plat::Rect BattleScreenRect();

void CreateBattlePanels();
void FreeBattlePanels();
// The panel of a kind, or null.
BattlePanel* FindBattlePanel(int kind);
// What the repaint copies to the screen: the whole back surface under 768
// pixels high, else the view (or the map view panel's area) and the band
// below it.
struct RepaintCopies {
  plat::Rect view;
  plat::Rect band;
  bool whole = false;
};
RepaintCopies PlanRepaintCopies();
void LayoutBattleView(bool toggle);
void RepaintBattleScreen();
plat::Rect GetBattleViewRect();
int GetBattleBarTop();
// Whether the expanded layout is in force.
bool IsBattleLayoutExpanded();

// Clicks and keys of mode 10.
void HandleBattleMouse(const ScreenInputEvent& event);
void HandleViewClick(int x, int y, uint16_t modifiers);
void HandleTeamClick(Team* team, ViewObject* object, int x, int y, uint16_t modifiers, uint32_t time);
void HandleBattleKey(const ScreenInputEvent& event);
// The same for the event's character or key.
void HandleBattleKeyCode(uint32_t key);

// The order hotkeys: Move, Move Fast, Sneak, Fire, Smoke, Defend, Hide.
enum HotkeyOrder : int { kHotkeyMove, kHotkeyMoveFast, kHotkeySneak, kHotkeyFire, kHotkeySmoke, kHotkeyDefend, kHotkeyHide };
// The hotkey order of a typed character, or -1.
int HotkeyOrderForCharacter(uint32_t character);
// What a hotkey is refused for: the team's state, the kind of the order
// being picked (-1 none: interface states 11-13 carry one) and whether the
// facing state 13 chooses that very order.
struct HotkeyContext {
  bool vehicleCannotMove = false;
  bool hasAmmo = true;
  bool canFireSmoke = true;
  int pickedOrder = -1;     // a HotkeyOrder, -1 none
  int facingChoosing = -1;  // kHotkeyDefend / kHotkeyHide while state 13 chooses it
};
bool HotkeyRefused(int order, const HotkeyContext& context);
void HandleOrderHotkey(Team* team, uint32_t character);

// Scrolling. Codes are the numeric keypad's direction keys (97-105) or the
// cursor keys (33-40).
int ScrollKeyAtCursor();
void RepeatScrollKey();
void HandleBattleScrollKey(uint32_t key);
bool ScrollViewByKey(int code);
bool ShouldEdgeScroll();
// The scroll distance per axis: speed setting (clamped to 0-2), step 0-9,
// the measured frame rate's factor unless the frame draw is in its second
// pass.
int ScrollDistance(int speed, int step, int frameRate, bool secondPass);
int ScrollStep();

void CheckForceMorale();

void SelectTeam(Team* team);
void DeselectTeam();
Team* GetSelectedBattleTeam();
Soldier* GetClickedSoldier();
void SetClickedSoldier(Soldier* soldier);
void ClearClickedSoldierIfDown();
void SetBattleStarted(int started);

int CoverColour(int value);
void FirepowerColour(int level, int* colour);
// The sum of a roster row's first count values (the team bars compare it to
// notice a changed row); a count past the row's end sums the whole row.
int SumRowValues(std::span<const int32_t> row, int count);
// The attribute rating of a value (0-5) as the bars store it, a signed byte.
int16_t RatingBand(int32_t value);

// What the frame reads of its neighbours; tests put fakes in place.
struct BattleScreenServices {
  std::function<bool()> statusBarShown;
  std::function<bool()> popupShown;
  std::function<bool()> networkGame;
  std::function<uint8_t()> sharedFlags;
  std::function<bool()> confirmEscape;
  std::function<void()> requestBattleEnd;
  std::function<void(int*, int*)> cursor;
  std::function<uint32_t()> now;
  std::function<int()> frameRate;
  std::function<bool()> secondPass;
  std::function<bool()> mapViewShown;
  std::function<int()> interfaceState;
  std::function<void()> cancelInterface;
  // Escape or Backspace during an interface action.
  std::function<void(uint32_t key)> interfaceKey;
  std::function<void(int sound, int side)> voice;
  std::function<bool()> battleMode;
  // Settings 14 ("Expanded") and 6 ("Scroll").
  std::function<int()> expanded;
  std::function<void(int)> setExpanded;
  std::function<int()> scrollSpeed;
};
BattleScreenServices& BattleScreen();
class ScopedBattleScreenServices {
 public:
  explicit ScopedBattleScreenServices(BattleScreenServices services);
  ~ScopedBattleScreenServices();
  ScopedBattleScreenServices(const ScopedBattleScreenServices&) = delete;
  ScopedBattleScreenServices& operator=(const ScopedBattleScreenServices&) = delete;

 private:
  BattleScreenServices saved_;
};
BattleScreenServices DefaultBattleScreenServices();

}  // namespace hf4
