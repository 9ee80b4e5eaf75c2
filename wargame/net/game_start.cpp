/*
 * Takes a network game through its large exchanges: the operation's working file at the start, the
 * unit records as a battle begins, and the end code and results when it is over. The two machines
 * run matching halves, the client asking and waiting while the host sends, so the order of steps
 * on one side must fit the other. The waits are loops that service the connection and watch flags
 * in NetSessionState until the data is there, the player gives up or the link is lost. Screen,
 * music and battle-end calls go through a replaceable table of functions.
 */
#include "wargame/net/game_start.h"

#include <algorithm>
#include <string>

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transfer.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"

namespace hf4 {
namespace {

constexpr int kMsgFileUnreadable = 28465;
constexpr size_t kPendingStatusBytes = 255;

// Returns a copy, because the bar's text is about to be overwritten. No value means the bar was
// hidden, and net_HostFinishStateFile then hides it again instead of restoring text.
std::optional<std::string> VisibleStatusText() {
  const StatusBar* bar = GetStatusBar();
  if (!bar || !bar->visible) return std::nullopt;
  return std::string(bar->text);
}
void CloseChatOverlay() {
  if (IsChatOverlayOpen()) ShowChatOverlay(false);
}
// A missing turn manager counts as a failed reset, which makes HostPrepareOperation give up.
bool ResetTurnManager(Operation* operation) {
  OperationTurnManager* manager = GetOperationTurnManager();
  return manager && manager->Reset(operation);
}
void BeginTurn() {
  if (OperationTurnManager* manager = GetOperationTurnManager()) manager->BeginTurn();
}

// Calls to the neighbouring screens and the battle go through this table, so SetNetGameNeighbours
// can replace them all at once.
NetGameNeighbours g_g = DefaultNetGameNeighbours();

// The "Games\Save\" copy of the game.
std::string SavedCopyPath(const GameSettingsRecord& game) { return SavedGamesFolderPath() + game.fileName; }

void Warn(const std::string& text) { net_Neighbours().warn(text.c_str()); }

// A load that failed on a file that is there was not reported by the file
// code (it reports only files it cannot open).
void WarnLoadFailed(const std::string& path) {
  if (plat::Exists(path)) Warn(FormatResPath(kMsgFileUnreadable, path));
}

// One pass of a wait: window messages (the key state follows them), then
// whether the player gave up or the link went.
bool WaitGivenUp() {
  const NetNeighbours& n = net_Neighbours();
  n.pumpMessages();
  return n.escapeHeld() || IsNetworkLinkLost();
}

void DrawBar(int percent) { net_Neighbours().drawTransferBar(std::clamp(percent, 0, 100)); }

// Set by a state file that arrived and unpacked, taken by the reload after
// a battle.
bool g_stateFileFresh = false;

// Host: the operation of the chosen game, built or loaded; false (warned)
// when it cannot be.
bool HostPrepareOperation(GameSettingsRecord& game, Operation* op) {
  // Settings flow in opposite directions in the two cases: a saved game overwrites the settings
  // record with its own, while a new game is built from a block written out of the record.
  if (game.savedGameChosen) {
    if (LoadOperation(op, game.gamePath, 1) != 1) {
      WarnLoadFailed(game.gamePath);
      return false;
    }
    game.ReadTransferBlock(op->settings);
    return true;
  }
  GameSettingsBlock block;
  game.WriteTransferBlock(block);
  // Mode 1 builds straight from gamePath and has no turn manager to reset; the other modes use
  // definitionPath and need the reset to succeed.
  const bool single = game.gameMode == 1;
  const std::string& definition = single ? game.gamePath : game.definitionPath;
  // The definition code names the file when it cannot be read or is not
  // valid.
  if (NewOperationFromDefinition(op, definition, single ? 1 : game.gameMode, block) != 1) return false;
  if (!single && !g_g.resetTurnManager(op)) {
    Warn(FormatResPath(kMsgFileUnreadable, definition));
    return false;
  }
  // The save code names the file it could not write.
  return SaveOperation(op, SavedCopyPath(game)) == 1;
}

// Client: the operation from the received working file, stamped with this
// player's side; false (warned) when it cannot be loaded.
bool ClientTakeOperation(GameSettingsRecord& game, Operation* op) {
  if (LoadOperation(op, game.gamePath, 1) != 1) {
    WarnLoadFailed(game.gamePath);
    return false;
  }
  // Stamped before the block is read back, so the settings record is handed a block that already
  // holds this player's side and not the one in the host's file.
  op->settings.playerSide = game.playerSide;
  game.ReadTransferBlock(op->settings);
  // In mode 1 the file has done its work once loaded. In the other modes it is written back with
  // the new side, so the copy on disk agrees with the one in memory.
  if (game.gameMode == 1) plat::DeleteFile(game.gamePath);
  else SaveOperation(op, game.gamePath);
  return true;
}

// The client's wait for the working file; true when it arrived and was
// unpacked.
bool AwaitStateFile() {
  NetSessionState& s = NetSession();
  net_SendControlCode(kControlAskForStateFile);
  // The receiver is cleared and the flag set to 1 before the first NetPoll of this wait, so
  // nothing that poll takes in is wiped afterwards.
  net_ResetTransferReceiver();
  s.transferBegun = 0;
  s.clientTransfer = 1;
  g_g.closeChatOverlay();
  g_g.drawTransferBox(GetResString(kTextAwaitingStateFile), 100);
  TraceStep("net awaiting the working file");
  while (s.clientTransfer == 1 && net_IsClient()) {
    if (WaitGivenUp()) {
      TraceStep("net working file wait given up");
      net_ClientDropLink();
      s.clientTransfer = 0;
      return false;
    }
    NetPoll();
    // Napping only while still waiting lets an arrival end the loop without delay.
    if (s.clientTransfer == 1) net_Neighbours().nap();
  }
  TraceStep(net_LastUnpackResult() == true ? "net working file arrived" : "net working file not unpacked");
  // Leaving the loop is not proof of success, since it also ends when this machine stops being a
  // client; the unpack result decides.
  return net_LastUnpackResult() == true;
}

}  // namespace

NetGameNeighbours DefaultNetGameNeighbours() {
  // The entries are matched to the struct's fields by position. Some share a shape, such as
  // CloseChatOverlay and BeginTurn, so swapping those would compile and call the wrong one.
  return {&DrawTransferBox,  &CloseChatOverlay, &VisibleStatusText,    &PresentScreen,    &ResetTurnManager,
          &BeginTurn,        [] { StopMusicTrack(0); }, &DestroyGameFileLists, &RequestBattleEnd};
}
void SetNetGameNeighbours(const NetGameNeighbours& neighbours) { g_g = neighbours; }

void net_LeaveNetworkGame() {
  net_CloseDirectPlaySession();
  // Marking the link as lost also ends a wait in progress, because WaitGivenUp tests it on each
  // pass.
  SetNetworkLinkLost(true);
}

// ---- the start ----

void StartNetworkGame() {
  // The host builds or loads the operation and the client fetches the host's file; after that both
  // go on alike to the first screen. If either cannot get an operation from its file, a fresh one
  // takes its place and the network game is left.
  if (!net_IsNetworkGame()) return;
  GameSettingsRecord& game = *GetGameSettingsRecord();
  Operation* op = CreateOperation();
  ClearReadyFlags();
  NetScreen_ClearReadyFlags();
  if (net_IsHost()) {
    if (!HostPrepareOperation(game, op)) {
      // Nothing half built is kept or sent; the client's wait ends with the
      // link.
      CreateOperation();
      net_LeaveNetworkGame();
      return;
    }
  } else {
    // The request drops or leaves the link itself when it fails, so there is nothing more to undo
    // here.
    if (!net_RequestStateFile()) return;
    // The host's set-up may have come again during the wait and replaced
    // the operation.
    op = CurrentOperation() ? CurrentOperation() : CreateOperation();
    if (!ClientTakeOperation(game, op)) {
      CreateOperation();
      net_LeaveNetworkGame();
      return;
    }
  }
  if (net_IsLobbyLaunched()) {
    // The earlier result must be reported and freed before a new one is created, or the new one
    // would be lost.
    ReportAndFreeLobbyResult();
    CreateLobbyResult();
  }
  // Music and file lists are let go only after the operation is ready; the failure returns above
  // come before this.
  g_g.stopMusic();
  g_g.destroyFileLists();
  net_Neighbours().finishInterfaceAction();
  if (game.gameMode == 1) {
    net_Neighbours().goToMode(kModeBattleGroups);
  } else {
    g_g.beginTurn();
    net_Neighbours().goToMode(kModeStrategic);
  }
}

bool net_RequestStateFile() {
  // Cleared first, so a failed request cannot leave the mark of an earlier file behind.
  g_stateFileFresh = false;
  // The host already has the file and gets true without waiting; outside a network game the answer
  // is false.
  if (!net_IsClient()) return net_IsHost();
  if (!AwaitStateFile()) {
    // A working file that came but could not be unpacked must not start or
    // continue the game from what lay there before.
    if (net_IsClient() && !IsNetworkLinkLost()) {
      Warn(FormatResPath(kMsgFileUnreadable, TransferFilePath()));
      net_LeaveNetworkGame();
    }
    return false;
  }
  g_stateFileFresh = true;
  return net_IsClient();
}

// The client's copy of the operation after an operation battle: the state
// file just received, stamped with this player's side and saved back.
void StampPlayerSideInOperationFile(const char* path, int side) {
  if (!g_stateFileFresh || !net_IsClient() || path == nullptr) return;
  // The mark is used up here, even if the load below fails, so each received file is stamped at
  // most once.
  g_stateFileFresh = false;
  Operation fresh;
  if (LoadOperation(&fresh, path, 0) != 1) {
    WarnLoadFailed(path);
    net_LeaveNetworkGame();
    return;
  }
  fresh.settings.playerSide = int8_t(side);
  SaveOperation(&fresh, path);
}

void net_HostSendStateFile() {
  if (!net_IsHost()) return;
  NetSessionState& s = NetSession();
  // A failed packing leaves hostTransfer unset by this call, so no wait is started for a file that
  // does not exist.
  if (!net_PackTransferFile(SavedCopyPath(*GetGameSettingsRecord()), kTransferWorkingFile)) {
    TraceStep("net working file not packed");
    return;
  }
  TraceStep("net sending the working file");
  s.hostTransfer = 1;
  // The old text has to be taken before showStatus replaces it, and is cut to 255 bytes.
  if (const auto text = g_g.visibleStatusText()) s.pendingStatusText = text->substr(0, kPendingStatusBytes);
  net_Neighbours().showStatus(GetResString(kTextSendingStateFile));
  g_g.presentScreen();
}

void net_HostFinishStateFile() {
  NetSessionState& s = NetSession();
  const NetNeighbours& n = net_Neighbours();
  while (s.hostTransfer == 1) {
    // An empty transferFile on slot 0 is the sign that sending is over. Only then may the packed
    // file be deleted, since until that point it is still the source of the transfer.
    if (!net_PeerSlot(0).transferFile) {
      s.hostTransfer = 0;
      if (s.pendingStatusText) {
        n.showStatus(s.pendingStatusText->c_str());
        s.pendingStatusText.reset();
      } else {
        n.hideStatus();
      }
      plat::DeleteFile(TransferFilePath());
      const GameSettingsRecord* game = GetGameSettingsRecord();
      // Mode 1 keeps no saved copy on either machine; the client deletes its file after loading
      // it.
      if (game && game->gameMode == 1) plat::DeleteFile(SavedCopyPath(*game));
      return;
    }
    if (WaitGivenUp()) {
      net_HostDropPeer();
      return;
    }
    net_HostService();
  }
}

// ---- the battle's start ----

void net_BattleStarting() {
  if (!net_IsNetworkGame()) return;
  NetSessionState& s = NetSession();
  if (s.isHost) {
    // Both ready flags are cleared before the state goes out, so readiness left from an earlier
    // battle cannot count for this one.
    s.localReady = s.peerReady = 0;
    net_HostSendFullState();
    net_BroadcastBattleSpeed(GetGameSpeedSetting());
    TraceStep((net_PeerSlot(0).flags & kPeerStateSent) ? "net battle state sent" : "net battle state not sent");
  } else {
    net_SendBattleLoaded();
    TraceStep("net battle loaded sent");
  }
}

void net_ReceiveUnitData() {
  NetSessionState& s = NetSession();
  s.unitWaitAbandoned = 0;
  s.recordsReceived = 0;
  g_g.drawTransferBox(kTextReceivingUnitData, 100);
  // The host only gets the box drawn; the wait below is the client's.
  if (!net_IsClient()) return;
  int expected = -1;
  while (!net_AreUnitsComplete() && !s.unitWaitAbandoned) {
    if (WaitGivenUp()) {
      net_ClientDropLink();
      s.unitWaitAbandoned = 1;
      DrawBar(100);
      TraceStep("net battle state wait given up");
      return;
    }
    if (!net_IsNetworkGame()) {
      s.unitWaitAbandoned = 1;
      g_g.raiseBattleEnd();
      DrawBar(100);
      TraceStep("net battle state wait given up");
      return;
    }
    net_ClientReceive();
    if (s.recordsReceived > 0) {
      // The total is worked out once, after the first record has come. With a weapon pool of 20
      // and sides of 30+8+4 and 25+7+2 it is 96, so 48 records draw 50 percent. DrawBar clamps
      // anything above 100.
      if (expected < 0) {
        expected = WeaponPoolCount;
        for (const BattleSide& side : Sides) expected += side.soldierCount + side.teamCount + side.vehicleCount;
      }
      if (expected > 0) DrawBar(int(int64_t(s.recordsReceived) * 100 / expected));
    }
    if (!net_AreUnitsComplete()) net_Neighbours().nap();
  }
  DrawBar(100);
  // The two returns inside the loop have already left, so a set flag here was raised from outside
  // the loop, and the battle still has to be told to end.
  if (s.unitWaitAbandoned) g_g.raiseBattleEnd();
  TraceStep(s.unitWaitAbandoned ? std::string("net battle state wait given up")
                                : "net battle state received " + std::to_string(s.recordsReceived) + " records");
}

// ---- the battle's end ----

int net_FetchEndState() {
  NetSessionState& s = NetSession();
  Operation* op = CurrentOperation();
  if (net_IsHost()) {
    // Both cohesion values are computed afresh because they are what the message carries.
    ComputeSideCohesion(0);
    ComputeSideCohesion(1);
    net_PeerSendEndState(nullptr, SideCohesion[0], SideCohesion[1]);
  } else if (net_IsClient() && !s.endStateKnown && op) {
    // Zero stands for no answer yet. A code left from before would end the wait at once, and
    // clearing it after the reply would throw the reply away.
    SetBattleEndCode(0);
    net_SendControlCode(kControlAskForEndState);
    while (op->endCode == 0) {
      if (WaitGivenUp() || !net_IsClient()) {
        net_ClientDropLink();
        // A wait that was given up returns 0, the same value as having no operation, and leaves
        // endStateKnown unset.
        return 0;
      }
      net_ClientReceive();
      if (op->endCode == 0) net_Neighbours().nap();
    }
    // Later calls then return the stored code without asking the host again.
    s.endStateKnown = 1;
  }
  return op ? op->endCode : 0;
}

void net_HostSendResults() {
  if (!net_IsHost()) return;
  NetSessionState& s = NetSession();
  // The host sends nothing until the client has asked, so the records do not arrive before the
  // client is waiting for them.
  while (!s.resultsRequested) {
    if (WaitGivenUp()) {
      net_HostDropPeer();
      return;
    }
    net_HostService();
    if (!s.resultsRequested) net_Neighbours().nap();
  }
  PeerSlot* slot = &net_PeerSlot(0);
  const Operation* op = CurrentOperation();
  const GameSettingsRecord* game = GetGameSettingsRecord();
  if (!op || !game) return;
  net_PeerSendResultsBegin(slot);
  net_PeerSendCampaignState(slot);
  const int map = op->battle.map;
  const bool mapKnown = map >= 0 && map < kOperationMaps;
  for (int location = 0; location < kVictoryLocations; ++location) {
    // Locations worth 0 are skipped here and in the client's expected count; the two must stay in
    // step or its bar will be off.
    if (op->battle.locations[size_t(location)].value == 0) continue;
    // 255 is sent as the owner when the map index is out of range or the map has no owners
    // recorded.
    const int owner = mapKnown && op->hasOwners[size_t(map)] ? op->owners[size_t(map)][size_t(location)] : 255;
    net_PeerSendLocationOwner(slot, location, owner);
  }
  const auto groupOf = [op](int side) -> const ForceBlock* {
    const int g = op->battleGroups.current[size_t(side)];
    return g >= 0 && g < op->battleGroups.count() ? &op->battleGroups.groups[size_t(g)].force : nullptr;
  };
  for (int side = 0; side < 2; ++side) {
    const ForceBlock* force = groupOf(side);
    if (!force) continue;
    // The count is held to the table's size, so a larger number in the force block cannot read
    // past its end.
    const int count = std::clamp(int(force->soldierCount), 0, int(SideSoldierTable[size_t(side)].size()));
    for (int i = 0; i < count; ++i) net_PeerSendScenarioSoldier(slot, &SideSoldierTable[size_t(side)][size_t(i)], side, i);
  }
  // This is the client's side seen from the host: a host on side 0 picks side 1. Only that side
  // gets its full battle group, with vehicles and teams.
  if (const ForceBlock* own = groupOf(1 - (game->playerSide & 1))) {
    for (int i = 0; i < std::clamp(int(own->soldierCount), 0, int(own->soldiers.size())); ++i)
      net_PeerSendBattleGroupSoldier(slot, *own, i);
    for (int i = 0; i < std::clamp(int(own->vehicleCount), 0, int(own->vehicles.size())); ++i)
      net_PeerSendBattleGroupVehicle(slot, *own, i);
    for (int i = 0; i < std::clamp(int(own->teamCount), 0, int(own->teams.size())); ++i)
      net_PeerSendBattleGroupTeam(slot, *own, i);
  }
  // Must come last, because the client is waiting for the end of the results and would otherwise
  // stop before the remaining records.
  net_PeerSendResultsComplete(slot);
  TraceStep("net battle results sent");
}

void net_ReceiveResults() {
  if (!net_IsClient()) return;
  NetSessionState& s = NetSession();
  net_SendControlCode(kControlAskForResults);
  s.recordsReceived = 0;
  g_g.drawTransferBox(kTextReceivingResults, 100);
  int expected = -1;
  for (;;) {
    // This is the only successful way out. If the flag is already set when the wait begins, the
    // function returns on the first pass.
    if (s.resultsReceived) {
      DrawBar(100);
      TraceStep("net battle results received");
      return;
    }
    net_ClientReceive();
    if (s.recordsReceived > 0) {
      if (expected < 0) {
        expected = 1;
        if (const Operation* op = CurrentOperation()) {
          for (const VictoryLocation& l : op->battle.locations) expected += l.value != 0 ? 1 : 0;
          const GameSettingsRecord* game = GetGameSettingsRecord();
          const int ownSide = game ? game->playerSide & 1 : 0;
          for (int side = 0; side < 2; ++side) {
            const int g = op->battleGroups.current[size_t(side)];
            if (g < 0 || g >= op->battleGroups.count()) continue;
            const ForceBlock& f = op->battleGroups.groups[size_t(g)].force;
            expected += f.soldierCount;
            // The client's own soldiers count twice because the host sends them both as scenario
            // soldiers and in the battle group. With 5 valued locations, an own side of 30
            // soldiers, 3 vehicles and 8 teams, and 25 enemy soldiers, the total is 1+5+30+41+25,
            // or 102.
            if (side == ownSide) expected += f.soldierCount + f.vehicleCount + f.teamCount;
          }
        }
      }
      if (expected > 0) DrawBar(int(std::min<int64_t>(100, int64_t(s.recordsReceived) * 100 / expected)));
    }
    // Goes back to the exit before the give-up test, so results that came in just as the link
    // closed are still accepted.
    if (s.resultsReceived) continue;
    if (WaitGivenUp() || !net_IsClient()) {
      net_ClientDropLink();
      DrawBar(100);
      return;
    }
    net_Neighbours().nap();
  }
}

// ---- the battle lifecycle's entries ----

void net_StartBattle() { net_BattleStarting(); }
void net_ClientBattleStartRequest() { net_ReceiveUnitData(); }
// The next battle starts from nothing: its state wait waits for its own
// records, and the peer's shadow copies of this battle's units go.
void net_ResetBattleState() {
  if (net_IsNetworkGame()) net_ResetForBattle();
}
void net_EndOfBattleExchange() {
  if (!net_IsNetworkGame()) return;
  // The end code is settled before the results on both machines; the host would otherwise wait for
  // a results request while the client waits for its code.
  const int endCode = net_FetchEndState();
  TraceStep("net battle end code " + std::to_string(endCode));
  if (net_IsHost()) net_HostSendResults();
  else net_ReceiveResults();
}
// Cleared at every battle's set-up: the client's results have not come and
// the host has not been asked for them.
void net_SetResultsReceived(int received) { NetSession().resultsReceived = uint8_t(received != 0); }
// The value lands in resultsRequested, the flag net_HostSendResults waits on, so passing 0 makes
// the next exchange wait for a new request.
void net_SetStateFileReceived(int received) { NetSession().resultsRequested = uint8_t(received != 0); }

}  // namespace hf4
