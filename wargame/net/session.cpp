// The network session: its record and accessors, the role queries, start-up
// and shutdown, the per-frame poll with the version handshake, the battle
// speed and the ready handshake after deployment.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/fortifications.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/trace.h"

namespace hf4 {

// Of the main window (wargame/shell/window.h, whose window-message type
// shares its name with the network message).
bool IsEscapeKeyDown();
void PumpMessagesInBattle();

namespace {

constexpr int kLinkUpSound = 81;
constexpr int kNetPauseText = 19530;
// Shared with the turn manager's wait for the host's state file.
constexpr int kWaitingForPeerText = 19531;
constexpr int kSpeedChatText = 2090;  // 2090..2092 for speed codes 0..2
constexpr int kSpeedChatColour = 24;
constexpr int kControlReady = 2;
constexpr int kControlHandshakeFailed = 14;

// Calls to the clock, the status bar, dialogs, sound and the window go through this table, so
// SetNetNeighbours swaps all of them at once. Its initialiser only takes function addresses, so it
// relies on no other global being ready.
NetNeighbours g_n = DefaultNetNeighbours();

void ShowStatusText(const char* text) {
  if (StatusBar* bar = GetStatusBar()) {
    bar->SetText(text);
    bar->SetVisible(true);
  }
}
void HideStatusText() {
  if (StatusBar* bar = GetStatusBar()) bar->SetVisible(false);
}
void PostSoundRequest(int request) {
  if (SoundThread* t = GetSoundThread()) t->Post(request);
}
void Warn(const char* text) { ShowWarning(text); }
bool Ask(const char* text) { return AskYesNo(text); }
void ChatLine(const char* text, int colour) { AddChatLine(nullptr, text, colour); }
void Nap() { plat::SleepMs(1); }

// The speed factor of a "GameSpeed" value; none outside 0..2.
std::optional<float> SpeedFactor(int speed) {
  // The factor doubles with each code: 0 gives 1.0, 1 gives 2.0, 2 gives 4.0. A code outside that
  // range gives no value, and the callers then keep the scale they had.
  if (speed < 0 || speed > 2) return std::nullopt;
  return float(1 << speed);
}

bool BattleStarted() {
  const GameSettingsRecord* s = GetGameSettingsRecord();
  return s && s->battleStarted;
}

// Sends this machine's version; waits for the peer's unless it came already
// (the link came up again without a new net_OpenLink); then compares.
bool RunVersionHandshake() {
  NetSessionState& s = NetSession();
  net_SendVersion();
  // This wait blocks inside NetPoll, so the frame does not advance meanwhile. The loop has to pump
  // window messages and receive from the network itself, or neither the version nor the Escape key
  // could ever come through.
  while (!s.versionReceived) {
    // Escape is read from the key state, which follows window messages only.
    g_n.pumpMessages();
    if (s.isHost) net_HostService();
    else net_ClientReceive();
    // Tested before the reasons to give up, so a version that arrives in the same pass as a lost
    // link or an Escape press still goes on to the comparison.
    if (s.versionReceived) break;
    // A peer gone from the set-up screen closes the link without marking it
    // lost: the wait ends then too.
    if (g_n.escapeHeld() || IsNetworkLinkLost() || net_GetLinkState() != kLinkUp) {
      // Giving up also ends the connection from this end, the host by dropping its peer and the
      // client by dropping its own link. NetPoll reads the link state again afterwards for this
      // reason.
      if (s.isHost) net_HostDropPeer();
      else net_ClientDropLink();
      return false;
    }
    g_n.nap();
  }
  return net_CheckVersion();
}

void OnLinkUp() {
  NetSessionState& s = NetSession();
  if (RunVersionHandshake()) {
    if (s.isHost) {
      NetScreen_StorePlayerNames();
      if (g_n.mode() == 6) NetScreen_Update();
      net_BroadcastSessionSettings();
    }
    g_n.playSound(kLinkUpSound);
    return;
  }
  // After a failed handshake only the host acts here: it sends the failure code, and ends the
  // program if a lobby launched it. A client just returns to NetPoll.
  if (s.isHost) {
    net_HostSendControlCode(kControlHandshakeFailed);
    if (net_IsLobbyLaunched()) g_n.shutdownProgram();
  }
}

void HostPoll(bool& hold) {
  NetSessionState& s = NetSession();
  net_HostService();
  // Pausing and the backlog test apply only once the battle has started, the link is up and both
  // players are ready. Before that the clock is left to net_PlayerReady and net_PeerReady.
  if (BattleStarted() && net_GetLinkState() == kLinkUp && s.localReady && s.peerReady) {
    // A full backlog ends the poll early: NetPoll returns false at once, without looking at the
    // link state, and a state file in progress is not finished until a later poll.
    if (net_PeerBacklogFull()) {
      hold = true;
      return;
    }
    // This branch runs on every poll while the shared flags are 255. netPauseShown records that
    // the pause came from here, so the clock is resumed once when the flags change, and not on
    // polls where no network pause was shown.
    if (s.sharedFlags == 255) {
      g_n.stopClock();
      g_n.showStatus(GetResString(kNetPauseText));
      s.netPauseShown = 255;
    } else if (s.netPauseShown == 255) {
      g_n.hideStatus();
      s.netPauseShown = 0;
      g_n.resumeClock();
    }
  }
  if (s.hostTransfer == 1) net_HostFinishStateFile();
}

void ClientPoll() {
  NetSessionState& s = NetSession();
  net_ClientReceive();
  // Read after receiving, because the messages just handled may have changed it. From here a
  // transfer passes through three stages over several polls: waiting for the file to open, drawing
  // progress while it is open, and unpacking once it has closed.
  if (s.clientTransfer != 1) return;
  const TransferFileProgress p = net_ClientTransferProgress();
  // A file that is not open may be either not yet opened or already finished. transferBegun tells
  // the two apart, so unpacking cannot start before the file was seen opened.
  if (!s.transferBegun) {
    if (p.opened) s.transferBegun = 1;
    return;
  }
  if (p.open) {
    // 512 of 2048 bytes gives 25; fractions are cut off when the bar is drawn. A size of zero or
    // less counts as 0 percent, which avoids the division.
    const double percent = p.size > 0 ? double(p.received) * 100.0 / double(p.size) : 0.0;
    g_n.drawTransferBar(int(percent));
    return;
  }
  // Cleared before unpacking so that the next poll returns early and does not unpack the same file
  // again.
  s.clientTransfer = 0;
  g_n.drawTransferBar(100);
  net_UnpackTransferFile();
}

}  // namespace

NetNeighbours DefaultNetNeighbours() {
  // The entries are matched to the members of NetNeighbours by position alone. Two entries of the
  // same signature, such as hideStatus and stopClock, would still compile if swapped, so a new
  // member needs its entry at the same place here.
  return {&IsBattleActive,   &StartBattleClock,
          &StopBattleClock,  &ResumeBattleClock,
          &ShowPauseBox,     &ClosePopupBox,
          &FinishInterfaceAction, &ShowStatusText,
          &HideStatusText,   &DrawTransferBar,
          &PumpMessagesInBattle, &IsEscapeKeyDown,
          [](int sound) { PlaySoundEffect(sound, 0); },
          &PostSoundRequest, &ChatLine,
          &Warn,             &Ask,
          &GetCurrentMode,   &GoToMode,
          &FreeBattleData,   &ShutdownProgram,
          &Nap};
}
void SetNetNeighbours(const NetNeighbours& neighbours) { g_n = neighbours; }
const NetNeighbours& net_Neighbours() { return g_n; }

// ---- the record ----

NetSessionState& NetSession() {
  // Built on the first call, so it can be used from any other initialiser. All callers share this
  // one record and change it in place.
  static NetSessionState state;
  return state;
}

bool net_IsNetworkGame() {
  const GameSettingsRecord* s = GetGameSettingsRecord();
  // Only the value 1 counts as a network game, and a missing settings record counts as none.
  return s && s->networkGame == 1;
}

// Outside a network game both this and net_IsClient are false, so "not host" must not be read as
// "client".
bool net_IsHost() { return net_IsNetworkGame() && NetSession().isHost; }
bool net_IsClient() { return net_IsNetworkGame() && !NetSession().isHost; }

int net_GetLinkState() {
  // The state is worked out afresh from the transport. The linkState member is something else: the
  // state NetPoll last acted on, kept to detect changes.
  if (net_IsNetworkGame() && NetSession().isHost) return net_HostLinkUp() ? kLinkUp : kLinkDown;
  return net_IsPlayerCreated() && net_IsSessionJoined() ? kLinkUp : kLinkDown;
}

void net_SetHost(bool flag) { NetSession().isHost = flag; }
void net_SetConnectionType(int type) { NetSession().connectionType = type; }
int net_GetConnectionType() { return NetSession().connectionType; }
int net_SetHostChoice(int choice) { return NetSession().hostChoice = choice; }
int net_GetHostChoice() { return NetSession().hostChoice; }
std::string& net_GetHostAddressText() { return NetSession().hostAddressText; }
std::string& net_GetLocalAddressText(int i) { return NetSession().localAddressText[i == 1 ? 1 : 0]; }
int net_SetLinkState(int state) { return NetSession().linkState = state; }
void net_SetClientTransfer(int state) { NetSession().clientTransfer = state; }
void net_SetPeerMode(int mode) { NetSession().peerMode = mode; }
int net_GetPeerMode() { return NetSession().peerMode; }
void net_SetLocalReady(bool flag) { NetSession().localReady = flag; }
bool net_IsLocalReady() { return NetSession().localReady != 0; }
bool net_IsPeerReady() { return NetSession().peerReady != 0; }
void net_SetTimeScale(float scale) { NetSession().timeScale = scale; }
float net_GetTimeScale() { return NetSession().timeScale; }
void net_SetLocalFlags(uint8_t value) { NetSession().localFlags = value; }
uint8_t net_GetLocalFlags() { return NetSession().localFlags; }
uint8_t net_GetSharedFlags() { return NetSession().sharedFlags; }
void net_SetVersionReceived(bool flag) { NetSession().versionReceived = flag; }
void net_StorePeerVersion(std::string_view field) {
  auto& stored = NetSession().peerVersion;
  stored.fill(0);
  // The copy stops at the first zero, the end of the field or one short of the buffer, whichever
  // comes first. With no zero in the field, find returns the largest size_t and drops out of the
  // minimum. The fill above supplies the terminator.
  const size_t end = std::min({field.find('\0'), field.size(), stored.size() - 1});
  std::copy_n(field.data(), end, stored.data());
}
void net_SetResultsRequested(bool flag) { NetSession().resultsRequested = flag; }
void net_SetResultsReceived(bool flag) { NetSession().resultsReceived = flag; }
void net_SetEndStateKnown(bool flag) { NetSession().endStateKnown = flag; }
bool net_AreUnitsComplete() { return NetSession().unitsComplete != 0; }
void net_CountReceivedRecord() { ++NetSession().recordsReceived; }
void net_SetUnitWaitAbandoned(bool flag) { NetSession().unitWaitAbandoned = flag; }
void net_SetUnitCountsSent(bool flag) { NetSession().unitCountsSent = flag; }
bool net_UnitCountsSent() { return NetSession().unitCountsSent != 0; }
void net_SetPeerTeamNamesArrived(bool flag) { NetSession().peerTeamNamesArrived = flag; }
void net_SetTransferBegun(bool flag) { NetSession().transferBegun = flag; }
bool net_StateFileAnnounced() { return NetSession().stateFileAnnounced != 0; }
void net_SetStateFileAnnounced(bool flag) { NetSession().stateFileAnnounced = flag; }
void net_SetEntryLocation(int side, int value) {
  // The side is narrowed to a signed byte before the test, so 255 becomes -1 and is ignored. The
  // getter narrows the same way and answers -1 for a side that is neither 0 nor 1.
  const int8_t index = int8_t(side);
  if (index == 0 || index == 1) NetSession().entryLocations[size_t(index)] = int8_t(value);
}
int net_GetEntryLocation(int side) {
  const int8_t index = int8_t(side);
  return index == 0 || index == 1 ? NetSession().entryLocations[size_t(index)] : -1;
}
void net_SetEntryLocationsArrived(bool flag) { NetSession().entryLocationsArrived = flag; }
bool net_EntryLocationsArrived() { return NetSession().entryLocationsArrived != 0; }

const char* net_GetOpponentName() {
  const GameSettingsRecord* s = GetGameSettingsRecord();
  return s ? s->opponentName.c_str() : "";
}

// ---- session operations ----

void InitNetworkDefaults() {
  net_InitMessageLayer();
  net_CreateDirectPlay();
  NetSessionState& s = NetSession();
  s.connectionType = kConnectionNone;
  s.hostChoice = 0;
  s.hostAddressText.clear();
  s.localAddressText[0].clear();
  s.localAddressText[1].clear();
  s.linkState = kLinkDown;
  s.clientTransfer = s.hostTransfer = 0;
  s.localReady = s.peerReady = 0;
  // A speed setting outside 0..2 leaves both scales as they were.
  if (const auto factor = SpeedFactor(GetGameSpeedSetting())) s.timeScale = s.lastTimeScale = *factor;
  s.hoverSide = 255;
  s.hoverIndex = -1;
}

void net_Shutdown() {
  // The message layer goes down before DirectPlay, the reverse of the order in
  // InitNetworkDefaults.
  net_ShutdownMessageLayer();
  ReportAndFreeLobbyResult();
  NetSession().lobbyResult = nullptr;
  net_ReleaseDirectPlay();
}

bool net_OpenLink() {
  SetNetworkLinkLost(false);
  NetSessionState& s = NetSession();
  // Makes the next handshake wait for the new peer's version instead of comparing one left from an
  // earlier link.
  s.versionReceived = 0;
  if (!net_CreateLocalPlayer()) return false;
  s.sharedFlags = s.localFlags = 0;
  // A new game has no battle begun yet. The ready marks of an earlier
  // battle (they stay after a battle whose other player was lost) would
  // make the new peer's pause reasons hold and run a battle clock on the
  // set-up screens, where a running clock takes the frame from the screen.
  s.localReady = s.peerReady = 0;
  return true;
}

bool NetPoll() {
  NetSessionState& s = NetSession();
  bool hold = false;
  if (net_IsNetworkGame()) {
    if (s.isHost) HostPoll(hold);
    else ClientPoll();
    // False tells the caller that the host's backlog is full; every other path returns true.
    if (hold) return false;
  }
  const int state = net_GetLinkState();
  if (state != s.linkState) {
    if (state == kLinkUp && net_IsNetworkGame()) OnLinkUp();
    // Read again rather than stored from `state`, because OnLinkUp may have dropped the link.
    // Storing "up" for a link that is down would hide the next connection, and its handshake would
    // not run.
    s.linkState = net_GetLinkState();
  }
  return true;
}

void net_CloseSession() {
  net_CloseDirectPlaySession();
  net_EndMessageLinks();
  // With the stored state down, the next link that comes up is seen by NetPoll as a change and
  // goes through OnLinkUp.
  NetSession().linkState = kLinkDown;
  if (net_IsLobbyLaunched() || ShouldExitAfterNetGame()) g_n.shutdownProgram();
}

int net_ResetForBattle() {
  NetSessionState& s = NetSession();
  s.unitsComplete = 0;
  PeerSlot& slot = net_PeerSlot(0);
  slot.battleLoaded = 0;
  // An assignment, not an added bit: every other flag of the slot is cleared and only the
  // registration survives into the next battle.
  slot.flags = kPeerRegistered;
  net_FreePeerShadows(slot);
  s.clientTransfer = s.hostTransfer = 0;
  s.localReady = s.peerReady = 0;
  s.unitCountsSent = 0;
  s.hoverSide = 255;
  s.hoverIndex = -1;
  return -1;
}

float net_UpdateBattleSpeed() {
  NetSessionState& s = NetSession();
  // Only the host follows its own speed setting. Any other machine uses the scale last stored,
  // which net_SetTimeScale can change.
  if (!net_IsHost()) return s.timeScale;
  const int speed = GetGameSpeedSetting();
  const auto factor = SpeedFactor(speed);
  if (!factor) return s.lastTimeScale;
  // Only a change is announced. Going from setting 1 to 2 moves the scale from 2.0 to 4.0,
  // broadcasts the code 2 rather than the factor, and shows text 2092.
  if (s.timeScale != *factor) {
    s.timeScale = s.lastTimeScale = *factor;
    net_BroadcastBattleSpeed(speed);
    g_n.chatLine(GetResString(uint32_t(kSpeedChatText + speed)), kSpeedChatColour);
  }
  return s.lastTimeScale;
}

void net_PlayerReady() {
  if (!net_IsNetworkGame()) return;
  NetSessionState& s = NetSession();
  // This and net_PeerReady are the two halves of one handshake. Each sets its own mark and then
  // tests the other, so whichever comes second starts the clock, in either order.
  s.localReady = 1;
  if (!s.isHost) {
    net_SendControlCode(kControlReady);
    net_SetSharedStateFlags(0, 0);
    // The defender digs in on the client as on the host.
    if (Operation* op = CurrentOperation(); op && (op->defender == 0 || op->defender == 1)) {
      auto list = std::make_unique<FortificationList>(op->defender);
      list->Build();
      // The list is built completely before the operation takes ownership of it. The defender was
      // checked to be 0 or 1 above because it is the index here.
      op->fortifications[size_t(op->defender)].reset(std::move(list));
    }
  } else {
    net_BroadcastPeerReady();
    net_SetSharedStateFlags(0, 0);
  }
  if (s.peerReady) {
    net_ApplyPeerFlags(0);
    g_n.startClock();
    TraceStep("net ready, the battle begins");
  } else {
    g_n.showStatus(GetResString(kWaitingForPeerText));
    TraceStep("net ready, the other player not yet");
  }
  g_n.postSound(kSoundBattleBanksMsg);
  s.endStateKnown = 0;
}

void net_PeerReady() {
  if (!net_IsNetworkGame()) return;
  NetSessionState& s = NetSession();
  s.peerReady = 1;
  net_ApplyPeerFlags(0);
  if (s.localReady) {
    // Takes down the waiting text that net_PlayerReady put up when this player was ready first.
    g_n.hideStatus();
    g_n.startClock();
    TraceStep("net the other player ready, the battle begins");
  } else {
    TraceStep("net the other player ready");
  }
}

std::array<int32_t, 6> net_DataFileValues() {
  static constexpr const char* kGroups[6][2] = {
      {"Elements.adb", nullptr}, {"Weapons.adb", nullptr},  {"Soldiers.adb", nullptr},
      {"Vehicles.adb", nullptr}, {"AlsTeams.adb", "GETeams.adb"}, {"BGroups.adb", "FPools.adb"}};
  std::array<int32_t, 6> values{};
  std::vector<uint8_t> buffer(1 << 16);
  for (size_t g = 0; g < 6; ++g) {
    // The checksum runs on from the first file of a group into the second, so a pair gives one
    // value that depends on their order. A file that cannot be opened adds nothing, and a group
    // with no readable file gives 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const char* name : kGroups[g]) {
      if (!name) continue;
      plat::File file;
      if (!file.Open(BaseDataPath(name), plat::File::Mode::Read)) continue;
      // Reads in pieces of up to 65536 bytes; both the end of the file (0) and a negative result
      // end the loop.
      for (int64_t n; (n = file.Read(buffer.data(), buffer.size())) > 0;) crc = crc32(crc, buffer.data(), uInt(n));
    }
    values[g] = int32_t(uint32_t(crc));
  }
  return values;
}

}  // namespace hf4
