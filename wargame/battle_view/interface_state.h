// The interface input state machine: the one action under way that a press
// of a mouse button started and that lasts over many frames. The front-end
// screens use its gadget states (1: a push gadget held, 2: a toggle gadget
// held); the battle interface builds its other states around them. Window
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hf4 {

struct Gadget;
struct PlayerOrder;
struct ScreenInputEvent;
struct Team;
struct ViewObject;

inline constexpr int kInterfaceIdle = 0;
inline constexpr int kInterfacePushHeld = 1;
inline constexpr int kInterfaceToggleHeld = 2;
inline constexpr int kInterfaceTerrainReadout = 3;
inline constexpr int kInterfaceMapPress = 4;
inline constexpr int kInterfaceMiniMapDrag = 5;
inline constexpr int kInterfaceRosterDrag = 6;
inline constexpr int kInterfacePlacementDrag = 7;
inline constexpr int kInterfacePopupMenu = 9;
inline constexpr int kInterfacePanelPlacementDrag = 10;
inline constexpr int kInterfaceOrderPick = 11;
inline constexpr int kInterfacePanelOrderPick = 12;
inline constexpr int kInterfaceFacingChoice = 13;
inline constexpr int kInterfaceBand = 14;
inline constexpr int kInterfaceAirStrikeAim = 16;
inline constexpr int kInterfaceBarrageAim = 17;

// The game mode of boot camp (game settings).
inline constexpr int kGameModeBootCamp = 4;

// How long a press on the map waits before it becomes something else.
inline constexpr uint32_t kLeftHoldMs = 250;
inline constexpr uint32_t kRightHoldMs = 150;
// A fire-support click this soon (battle time) after aiming began is ignored.
inline constexpr int32_t kFireSupportGuard = 10;

// Pick kinds of an order's target pick.
enum PickKind : int { kPickNone = 0, kPickFirePlace = 1, kPickMove = 2, kPickMoveFast = 3, kPickSneak = 4, kPickFireSight = 5 };

// What an action's starter is told when the action ends.
using InterfaceCallback = void (*)(bool accepted);
// A held gadget's repeat routine runs once the press is older than this.
inline constexpr uint32_t kGadgetRepeatDelayMs = 600;

int GetInterfaceState();
// The gadget whose press is under way (also while its callback runs), or null.
Gadget* GetPressedGadget();
// A gadget going away ends the press held on it, so no tick touches it again.
void ForgetPressedGadget(const Gadget* gadget);
// True in the states that carry a unit, a target or an aim (7 and above).
bool IsInterfaceTargeting();

// Starters: each does nothing unless the interface is idle.
void BeginPlacementDrag(Team* team, ViewObject* object, int x, int y, InterfaceCallback callback);
void BeginPanelPlacementDrag(Team* team, int x, int y, InterfaceCallback callback);
void BeginPopupMenu(Team* team, int x, int y, int pickMode, InterfaceCallback callback);
void BeginFacingChoice(Team* team, PlayerOrder* order, bool draw);
void BeginBandSelection(int x, int y);
void BeginAirStrikeTarget();
void BeginBarrageTarget();
void BeginOrderPick(PlayerOrder* order, Team* team, int pickKind, int pickMode, InterfaceCallback callback);
void BeginPanelOrderPick(PlayerOrder* order, Team* team, int pickKind, int pickMode, InterfaceCallback callback);

// Input during an action: a button press (true when consumed), a button's
// release, Escape and Backspace.
bool InterfaceMouseDown(int x, int y, uint16_t modifiers);
void HandleBattleMouseState(const ScreenInputEvent& event);
void HandleInterfaceKey(uint32_t key);

// Puts a team down at a map pixel point when its side holds that megatile.
bool TryPlaceTeam(Team* team, int x, int y);
// The facing choice ends: accepted with a facing toward the screen point
// (null: the team's present facing), or the order is dropped.
void FinishFacingChoice(bool accept, const int* point);
void EndBandSelection(bool apply);
void FireAirStrike();
void FireBarrage();
// An air strike of the network peer or the side commander at a map point.
int StartAirStrike(int x, int y, int side);

// The tick is running (a callback pumping messages must not re-enter it).
bool IsInterfaceTickBusy();

// One frame of a target pick, and its end.
bool TrackOrderPick();
bool TrackPanelOrderPick();
bool FinishOrderPick();
bool FinishPanelOrderPick();
void SwitchPickMoveFire();
bool DrawPickedPath();
void AddPanelWaypoint(int x, int y);
// The distance text's top-left beside the cursor (screen points).
void PickDistanceTextPoint(int cursorX, int cursorY, int startX, int startY, int* x, int* y);

// The terrain read-out of a screen point in the view, and its cover rating
// word from the two sums of the eight directions.
std::string TerrainReadoutText(int x, int y);
const char* CoverRatingWord(int protectionSum, int coverSum);

// The interface's sound effects (tests may record them instead).
void PlayInterfaceSound(int sound);
void SetInterfaceSoundHookForTest(std::function<void(int)> hook);

// What the action carries.
Team* GetPickingTeam();
Team* GetPickedTargetTeam();
int GetPickedPointX();
int GetPickedPointY();
int GetMenuChoice();
int GetPickMode();
int GetPickKind();
bool IsPickCancelled();
// A network client's memo of its last placement.
int LastPlacedTile();
int LastPlacedSubCell();

}  // namespace hf4
