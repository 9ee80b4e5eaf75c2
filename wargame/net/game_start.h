// Starting and ending a network game. Both machines must hold the same
// Operation before play starts and after every battle: the host builds or
// loads it, saves it and sends the working file whenever the client asks
// (control code 6); the client never builds one itself, it loads what it
// received and only stamps its own side into it. At a battle's start the
// client waits until the host has sent every unit record; at its end the
// two exchange the end state and the battle results.
//
// Every wait here ends on its flag, on Escape or on a lost link, and
// handles window messages once a pass so that Escape is seen at all.
#pragma once

#include <optional>
#include <string>

namespace hf4 {

struct Operation;

inline constexpr int kTextAwaitingStateFile = 19533;
inline constexpr int kTextSendingStateFile = 31230;
inline constexpr const char* kTextReceivingUnitData = "Receiving Unit Data";
inline constexpr const char* kTextReceivingResults = "Receiving Battle Results";
inline constexpr int kControlAskForStateFile = 6;
inline constexpr int kControlAskForEndState = 9;
inline constexpr int kControlAskForResults = 10;

// What the start and end of a network game call of the shell, the campaign
// and the battle beyond the session's own neighbours; the program binds the
// real routines, tests bind fakes.
struct NetGameNeighbours {
  void (*drawTransferBox)(const char* text, int percent);
  void (*closeChatOverlay)();
  // The status bar's text while it is visible.
  std::optional<std::string> (*visibleStatusText)();
  void (*presentScreen)();
  // Resets the turn manager for a new operation (false: its areas cannot be
  // built) and begins the day part.
  bool (*resetTurnManager)(Operation* operation);
  void (*beginTurn)();
  void (*stopMusic)();
  void (*destroyFileLists)();
  // Raises the two battle-end-pending flags.
  void (*raiseBattleEnd)();
};
NetGameNeighbours DefaultNetGameNeighbours();
void SetNetGameNeighbours(const NetGameNeighbours& neighbours);

// Starts the game on both machines from the host's Operation (nothing
// outside a network game). A host whose game cannot be built or loaded, or a
// client whose working file does not arrive, unpack or load, warns, leaves
// the network game and keeps its mode.
void StartNetworkGame();
// Ends this machine's part in the network game after a failure: the session
// is closed (the peer sees the link go) and the frame tick tidies up.
void net_LeaveNetworkGame();

// At the end of battle set-up: the host sends the whole battle and the
// speed, the client reports its battle loaded.
void net_BattleStarting();
// Client, while the battle loads: waits until every unit record came.
void net_ReceiveUnitData();
// Client: asks for the working file and waits until it has been unpacked;
// true when the game is still a network game afterwards. A working file
// that could not be unpacked leaves the network game (false).
bool net_RequestStateFile();
// Host, on control code 6: packs the saved-games copy of the game and
// starts sending it.
void net_HostSendStateFile();
// Host, from NetPoll while the state file is sent: returns when sending has
// ended (the files are then tidied) or the client was dropped.
void net_HostFinishStateFile();
// At battle end: the host sends both sides' cohesion; the client fetches
// the end state once a battle. The operation's end state (0 when the wait
// was given up).
int net_FetchEndState();
void net_HostSendResults();
void net_ReceiveResults();

}  // namespace hf4
