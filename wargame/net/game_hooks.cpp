/*
 * Turns things that happen on this machine into network messages for the other one. A hook first
 * checks the role, then hands its arguments to a broadcast, to a send for peer slot 0 or to a
 * request bound for the host, so callers need no role checks of their own. Orders, selections and
 * hover reports go from client to host; order results, unit changes and battle events go from host
 * to client. Slot 0 also holds the team the client hovers over and the one it has selected, which
 * decide what gets refreshed. net_BindPeerHooks places the battle's hooks in a PeerServices table.
 */
#include "wargame/net/game_hooks.h"

#include <cstring>
#include <string>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/net/battle_peer.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/messages.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_net.h"

namespace hf4 {

namespace {

// Smallest gap in BattleTime between two hover reports: after one at 100, the next can go at 105.
constexpr int kHoverThrottle = 5;

bool Host() { return net_IsHost(); }
bool Client() { return net_IsClient(); }
const GameSettingsRecord* Settings() { return GetGameSettingsRecord(); }
// Missing settings count as not started, which keeps the selection and hover reports quiet until a
// battle runs.
bool BattleStarted() { return Settings() != nullptr && Settings()->battleStarted != 0; }

// Masking the side keeps the index at 0 or 1. A vehicle index that is negative or past the end
// gives null, so callers must test the result; the pointer refers into the side's own storage.
const Vehicle* VehicleOf(const Team& team) {
  const int v = team.forceData.vehicle;
  const auto& vehicles = Sides[size_t(team.side & 1)].vehicles;
  return v >= 0 && v < int(vehicles.size()) ? &vehicles[size_t(v)] : nullptr;
}

// The order kinds whose move changes the vehicle's state as well.
bool MovesVehicle(int kind) { return kind == 1 || kind == 2 || kind > 12; }

// Codes 1, 2, 13 and up also send the vehicle, while code 5 sends the team without it. Soldiers go
// straight to slot 0 and so need a live connection there.
void SendTeamAndItsUnits(const Team& team) {
  net_BroadcastTeam(&team);
  if (MovesVehicle(team.currentOrder.code))
    if (const Vehicle* vehicle = VehicleOf(team)) net_BroadcastVehicle(vehicle);
  if (PeerSlot* slot = &net_PeerSlot(0); slot->connection != nullptr) net_SendTeamSoldiers(&team, *slot);
}

// Adapters of the peer table's shapes.
void SendText(const Team* team, const char* text) { net_HostSendTeamLog(team, text, 0); }
void SendTeamDelta(const Team* team) { net_HostSendTeamDelta(team); }

}  // namespace

// ---- front end ----

void net_HostSendStartGame() {
  if (Host()) net_PeerSendStartGame(nullptr);
}

void net_HostSendPeerReady() {
  if (Host()) net_BroadcastPeerReady();
}

void net_SendFrontEndMode(int mode) {
  if (Host()) net_PeerSendFrontEndMode(nullptr, mode);
  else if (Client()) net_SendModeReport(mode);
}

void net_SendChat(const char* text, int colour) {
  if (text == nullptr || !net_IsNetworkGame()) return;
  const GameSettingsRecord* s = Settings();
  // Without a settings record the name is empty rather than the call failing.
  const std::string own = s ? s->playerName : std::string();
  if (Host()) net_BroadcastChatRelay(own.c_str(), text, colour, 1);
  else net_SendChatLine(text, colour);
  // Both roles add the line locally here, so the sender sees it without waiting for the other
  // machine.
  AddChatLine(own.c_str(), text, colour);
}

void net_NotifyPeerContinue() {
  if (Client()) net_SendPeerContinue();
  else if (Host() && net_PeerSlot(0).connection != nullptr) net_PeerSendPeerContinue(nullptr);
}

// Only a lobby's game hides while its player is away: a session found by a
// search stays open to it while the host's window is behind another.
void net_ReportLobbyActivity(bool active) {
  if (net_IsLobbyLaunched()) net_UpdateSessionJoinable(active);
}

// ---- orders ----

void net_ForwardOrderToHost(const PlayerOrder* order) {
  if (Client() && order != nullptr) net_SendOrder(order);
}
void net_HostSendActiveOrder(const PlayerOrder* order) {
  if (Host() && order != nullptr) net_BroadcastActiveOrder(order);
}
void net_HostSendOrderState(const PlayerOrder* order, int state) {
  if (Host() && order != nullptr) net_BroadcastOrderProgress(order->side, order->teamIndex, state);
}
// The hook takes the team before the side and the broadcast takes them the other way round. Both
// are plain ints, so a mix-up would still compile.
void net_HostSendOrderResult(int teamIndex, int side, int taskKind, int result, int silent) {
  if (Host()) net_BroadcastOrderResult(side, teamIndex, taskKind, result, silent, 0);
}

void net_SyncTeamMove(Team* team, int tile, int subCell) {
  if (team == nullptr) return;
  if (Client()) {
    // A client only asks for the move; the unit records that follow from it are the host's to
    // send.
    net_SendTeamMove(team, tile, subCell);
    return;
  }
  if (!Host()) return;
  SendTeamAndItsUnits(*team);
  // The records above go out at any time, but the moved event is limited to an active battle.
  if (net_Neighbours().isBattleActive()) net_BroadcastTeamMoved(team);
}

// ---- battle events ----

void net_HostSendSoundAt(int sound, int side, int x, int y) {
  if (Host()) net_BroadcastSoundAt(sound, side, x, y);
}
void net_HostSendBattleEnd() {
  if (Host()) net_PeerSendBattleEnd(nullptr);
}
void net_HostSendCeaseFire(int side, int state) {
  if (Host()) net_BroadcastCeaseFire(side, state);
}
void net_HostSendTeamLog(const Team* team, const char* text, int colour) {
  if (!Host() || team == nullptr || text == nullptr) return;
  // The name sits in a fixed-size array that may be full without a terminator, so strnlen bounds
  // the read.
  const std::string sender(team->displayName.data(), strnlen(team->displayName.data(), team->displayName.size()));
  // Colours outside 0 to 4 fall back to 0; a 7, for instance, is sent as 0.
  net_BroadcastTeamLogMessage(team, sender.c_str(), text, 0, colour >= 0 && colour <= 4 ? colour : 0);
}
void net_HostSendSoldierHit(const Soldier* soldier, int level, int32_t startStep, int hitKind) {
  if (Host()) net_BroadcastSoldierHit(soldier, level, startStep, hitKind);
}
void net_HostSendVehicleHit(const Vehicle* vehicle, int hitKind, int hitLevel) {
  if (Host()) net_BroadcastVehicleHit(vehicle, 0, hitKind, hitLevel);
}
void net_HostSendAreaEffect(int effectIndex) {
  if (Host()) net_BroadcastAreaEffect(effectIndex);
}
void net_HostSendTerrainDamage(const TerrainChange& change) {
  if (Host() && net_PeerSlot(0).connection != nullptr && net_Neighbours().isBattleActive())
    net_PeerSendTerrainDamage(nullptr, change);
}
void net_HostSendLocationOwner(int location, int owner) {
  if (Host()) net_BroadcastLocationOwner(location, owner);
}
void net_HostSendFlameStream(int x, int y, float angle, int length) {
  if (Host()) net_BroadcastFlameStream(x, y, angle, length);
}
void net_HostSendTeamAbandoned(const Team* team) {
  if (Host() && team != nullptr) net_BroadcastTeamAbandoned(team);
}

void net_HostSendClockSync() {
  if (!Host()) return;
  PeerSlot& slot = net_PeerSlot(0);
  if (slot.connection == nullptr || (slot.flags & kPeerRegistered) == 0 || !net_Neighbours().isBattleActive()) return;
  // Only a send that succeeded counts as pending.
  if (net_PeerSendClockSync(&slot)) ++slot.pendingSyncs;
}

void net_HostSendTeamDelta(const Team* team) {
  if (Host() && team != nullptr) net_BroadcastTeamChanges(team);
}

void net_HostSendWatchedTeams() {
  if (!Host()) return;
  PeerSlot& slot = net_PeerSlot(0);
  if (slot.connection == nullptr) return;
  // Side 255 or index -1, the pair the client hooks send for no team, gives null here, as does an
  // index past the side's teams.
  auto teamAt = [](int side, int index) -> const Team* {
    if (side < 0 || side > 1 || index < 0 || index >= int(Sides[size_t(side)].teams.size())) return nullptr;
    return &Sides[size_t(side)].teams[size_t(index)];
  };
  const Team* hovered = teamAt(slot.hoverSide, slot.hoverTeam);
  if (hovered != nullptr) {
    net_BroadcastTeamChanges(hovered);
    if (const Vehicle* vehicle = VehicleOf(*hovered)) net_PeerSendVehicleRecord(slot, *vehicle);
  }
  if (const Team* selected = teamAt(slot.selectedSide, slot.selectedTeam)) {
    // When the hovered team is also the selected one, its changes have just been broadcast and are
    // not repeated; its soldiers still go out, since only the selected team gets them.
    if (selected != hovered) net_BroadcastTeamChanges(selected);
    net_SendTeamSoldiers(selected, slot);
    if (const Vehicle* vehicle = VehicleOf(*selected)) net_PeerSendVehicleRecord(slot, *vehicle);
  }
}

void net_HostSendPeerSideTeams(PeerSlot* slot) {
  if (!Host() || slot == nullptr) return;
  const int side = net_ClientSide();
  if (side < 0 || side > 1) return;
  // The slot is only tested for null; the changes themselves go through the broadcast.
  for (const Team& team : Sides[size_t(side)].teams) net_BroadcastTeamChanges(&team);
}

void net_HostSendPeerSideSoldiers(PeerSlot* slot) {
  if (!Host() || slot == nullptr) return;
  const int side = net_ClientSide();
  if (side < 0 || side > 1) return;
  for (const Team& team : Sides[size_t(side)].teams) net_SendTeamSoldiers(&team, *slot);
}

// ---- the client's requests ----

void net_ClientSendSelectedTeam(const Team* team) {
  if (!Client() || !BattleStarted()) return;
  // No team is reported too, as 255 and -1, so that the host can learn that a selection was
  // dropped.
  net_SendSelectedTeam(team ? team->side : 255, team ? team->index : -1);
}

void net_ClientSendHoverTeam(const Team* team) {
  if (!Client()) return;
  NetSessionState& s = NetSession();
  const uint8_t side = team ? uint8_t(team->side) : 255;
  const int16_t index = team ? team->index : -1;
  // The battle clock can start again below the stored time. With 900 stored and the clock at 10,
  // the gap would mean nothing; measured from 0 it is 10 and passes the throttle.
  if (BattleTime < s.hoverSentAt) s.hoverSentAt = 0;
  if (!BattleStarted() || BattleTime - s.hoverSentAt < kHoverThrottle) return;
  // Staying on the same team sends nothing. A change held back by the throttle is not stored, so a
  // later call still sees it as new and sends it.
  if (side == s.hoverSide && index == s.hoverIndex) return;
  net_SendHoverTeam(side, index);
  s.hoverSide = side;
  s.hoverIndex = index;
  s.hoverSentAt = BattleTime;
}

void net_ClientSendScanDirection(const Team* team) {
  if (Client() && team != nullptr) net_SendNewScanDirection(team);
}

void net_ClientRequestFleeInfo() {
  if (!Client()) return;
  net_Neighbours().showStatus("Getting Flee Information...");
  net_SendFleeQuery();
}

// ---- the battle's peer table ----

void net_BindPeerHooks(PeerServices& peer) {
  // Runs first, so the assignments below win for an entry that both set.
  net_BindUnitBroadcasts(peer);
  peer.clockStep = &net_HostSendClockSync;
  peer.sendText = &SendText;
  peer.sendTeamDelta = &SendTeamDelta;
  peer.sendFall = &net_HostSendSoldierHit;
  peer.sendVehicleHit = &net_HostSendVehicleHit;
  peer.sendAreaEffect = &net_HostSendAreaEffect;
  peer.sendTerrainChange = &net_HostSendTerrainDamage;
  peer.sendLocationOwner = &net_HostSendLocationOwner;
}

}  // namespace hf4
