// The network session: its shared record, the role queries, the link state
// with the version handshake that runs whenever the link comes up, the
// per-frame poll, the battle speed, the ready handshake after deployment,
// the shared pause flags, and leaving a game screen. Everything runs on the
// window thread; received messages are dispatched only by NetPoll and the
// wait loops of the network code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hf4 {

inline constexpr int kConnectionNone = -1;
inline constexpr int kConnectionTcp = 0;
inline constexpr int kConnectionSerial = 1;
inline constexpr int kConnectionModem = 2;
inline constexpr int kConnectionDirectTcp = 6;
inline constexpr int kLinkDown = 1;
inline constexpr int kLinkUp = 3;
inline constexpr size_t kAddressTextSize = 40;
inline constexpr size_t kVersionFieldSize = 32;
// The release text both machines must share; a release of this program
// changes it.
inline constexpr const char* kNetVersionText = "4.0 Release 1999.10.21.01";

// Reason bits of the shared pause flags.
inline constexpr uint8_t kPausePauseBox = 1;
inline constexpr uint8_t kPauseInactive = 2;
inline constexpr uint8_t kPauseOptions = 4;
inline constexpr uint8_t kPauseFlee = 8;

struct LobbyResult;

struct NetSessionState {
  uint8_t isHost = 0;
  int32_t connectionType = kConnectionNone;
  int32_t hostChoice = 0;
  std::string hostAddressText;  // at most kAddressTextSize - 1 characters
  std::string localAddressText[2];
  int32_t linkState = kLinkDown;
  int32_t clientTransfer = 0;
  int32_t hostTransfer = 0;
  uint8_t transferBegun = 0;
  uint8_t localReady = 0, peerReady = 0;
  uint8_t versionReceived = 0;
  // Always zero-terminated; the bytes after the text are zero.
  std::array<char, kVersionFieldSize> peerVersion{};
  int32_t peerMode = 6;
  float timeScale = 0.0f, lastTimeScale = 0.0f;
  uint8_t localFlags = 255, sharedFlags = 255;
  uint8_t netPauseShown = 0;
  uint8_t hoverSide = 255;  // client: the team last reported under the cursor
  int16_t hoverIndex = -1;
  int32_t hoverSentAt = 0;
  uint8_t unitsComplete = 0;
  int32_t recordsReceived = 0;
  uint8_t unitWaitAbandoned = 0;
  uint8_t resultsRequested = 0;
  uint8_t resultsReceived = 0;
  uint8_t endStateKnown = 0;
  uint8_t unitCountsSent = 0;
  uint8_t peerTeamNamesArrived = 0;
  std::array<int8_t, 2> entryLocations{};
  uint8_t entryLocationsArrived = 0;
  // Client: the host has announced the state file of a phase without
  // battles (its control code 6); the turn manager waits for it.
  uint8_t stateFileAnnounced = 0;
  LobbyResult* lobbyResult = nullptr;
  // Host: a status-bar text put aside while the state file is sent.
  std::optional<std::string> pendingStatusText;
  // The next switch to the main or network set-up screen is questioned.
  int32_t askBeforeLeaving = 1;
};

NetSessionState& NetSession();

// A network game: the settings record exists and its network flag is 1.
bool net_IsNetworkGame();

// What the session calls of the battle lifecycle, the battle view, the
// interface and the shell; the program binds the real routines, tests bind
// fakes.
struct NetNeighbours {
  bool (*isBattleActive)();
  void (*startClock)();
  void (*stopClock)();
  void (*resumeClock)();
  void (*showPauseBox)();
  void (*closePopupBox)();
  void (*finishInterfaceAction)();
  // Puts the text in the status bar and makes it visible.
  void (*showStatus)(const char* text);
  void (*hideStatus)();
  void (*drawTransferBar)(int percent);
  // Handles waiting window messages (the key state follows them).
  void (*pumpMessages)();
  bool (*escapeHeld)();
  void (*playSound)(int sound);
  // A request to the sound thread.
  void (*postSound)(int request);
  void (*chatLine)(const char* text, int colour);
  void (*warn)(const char* text);
  bool (*askYesNo)(const char* text);
  int (*mode)();
  void (*goToMode)(int mode);
  void (*freeBattleData)();
  void (*shutdownProgram)();
  // Lets other processes run while a wait loop spins.
  void (*nap)();
};
NetNeighbours DefaultNetNeighbours();
void SetNetNeighbours(const NetNeighbours& neighbours);
const NetNeighbours& net_Neighbours();

// Accessors, one field each.
void net_SetHost(bool flag);
void net_SetConnectionType(int type);
int net_GetConnectionType();
int net_SetHostChoice(int choice);
int net_GetHostChoice();
std::string& net_GetHostAddressText();
std::string& net_GetLocalAddressText(int i);
int net_SetLinkState(int state);
void net_SetClientTransfer(int state);
void net_SetPeerMode(int mode);
int net_GetPeerMode();
void net_SetLocalReady(bool flag);
bool net_IsLocalReady();
bool net_IsPeerReady();
void net_SetTimeScale(float scale);
float net_GetTimeScale();
void net_SetLocalFlags(uint8_t value);
uint8_t net_GetLocalFlags();
uint8_t net_GetSharedFlags();
void net_SetVersionReceived(bool flag);
// The peer's version field: the text up to its first zero byte, at most 31
// characters, is kept; the rest of the stored field is zero.
void net_StorePeerVersion(std::string_view field);
void net_SetResultsRequested(bool flag);
void net_SetResultsReceived(bool flag);
void net_SetEndStateKnown(bool flag);
bool net_AreUnitsComplete();
void net_CountReceivedRecord();
void net_SetUnitWaitAbandoned(bool flag);
void net_SetUnitCountsSent(bool flag);
bool net_UnitCountsSent();
void net_SetPeerTeamNamesArrived(bool flag);
void net_SetTransferBegun(bool flag);
void net_SetEntryLocation(int side, int value);
int net_GetEntryLocation(int side);
void net_SetEntryLocationsArrived(bool flag);
bool net_EntryLocationsArrived();

// Session operations (InitNetworkDefaults, net_Shutdown, NetPoll and the
// role queries are declared for the shell in services_net.h).
bool net_OpenLink();
int net_ResetForBattle();
float net_UpdateBattleSpeed();
void net_PlayerReady();
void net_PeerReady();

// Pause flags, version, leaving.
void net_ApplyPeerFlags(int value);
void net_SendVersion();
bool net_CheckVersion();
void net_PeerLeftGame(int peerMode);
// The release text this machine sends and compares (kNetVersionText);
// tests play another release with another text (empty: the program's own).
const char* net_VersionText();
void net_SetVersionTextForTest(std::string_view text);
// CRC-32 of the databases in the order the version message carries them.
std::array<int32_t, 6> net_DataFileValues();

}  // namespace hf4
