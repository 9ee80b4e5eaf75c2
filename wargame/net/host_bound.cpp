/*
 * Turns what the client does into byte messages for the host, and on the host reads them back and
 * applies them. Each layout function fills a byte vector, a sender on the client passes it to the
 * transport, and the handler installed under the same type number unpacks it, so the two must
 * agree on offsets and byte order. Handlers take indexes from the other machine, so they check
 * them against this machine's sides and map before touching battle state. The exchanges at the end
 * poll the network until a handler has stored what they wait for or the link is gone.
 */
#include "wargame/net/host_bound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_info.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/trace.h"

namespace hf4 {
namespace {

// The options sheet's settings the host draws the client's markers by.
constexpr int kOutlineTypeSetting = 7, kBarTypeSetting = 8;

// ---- building and reading the layouts ----

std::vector<uint8_t> Frame(int type) {
  // The length is the low 16 bits of the type's table row. Starting from zeros matters: the
  // layouts skip padding bytes and rely on the untouched tail of a text field to end it. The type
  // must be a valid row with room for the four type bytes.
  std::vector<uint8_t> m(size_t(HostBoundTable[size_t(type)].length & 0xFFFF), 0);
  for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(uint32_t(type) >> (8 * i));
  return m;
}
// Low byte first, cut to the width: -1 in one byte goes out as 255, in two bytes as 255, 255. The
// caller sees to it that the field lies inside the message.
void Le(std::vector<uint8_t>& m, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) m[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// High byte first, used for the chat colour, the control code and the selected team's index. Those
// fields must be read with I16Be; the other numbers here go low byte first.
void Be16(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  m[at] = uint8_t(v >> 8);
  m[at + 1] = uint8_t(v);
}
// A bounded copy that always leaves the field's last byte zero.
void Text(std::vector<uint8_t>& m, size_t at, size_t field, std::string_view text) {
  if (!text.empty()) std::memcpy(m.data() + at, text.data(), std::min(text.size(), field - 1));
}

// The bytes are widened to unsigned before the shift, so a top byte of 128 or more does not
// overflow a signed int.
int32_t I32(Message m, size_t at) {
  return int32_t(uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24);
}
// The cast back to 16 bits restores the sign: 255, 255 reads as -1, which the team references use
// for no team.
int16_t I16(Message m, size_t at) { return int16_t(m[at] | m[at + 1] << 8); }
int16_t I16Be(Message m, size_t at) { return int16_t(m[at] << 8 | m[at + 1]); }
int8_t I8(Message m, size_t at) { return int8_t(m[at]); }
// A text field of the peer's, which may lack its zero byte.
std::string PeerText(Message m, size_t at, size_t field) {
  // The length is bounded by the field, so a text that fills it without a zero byte is still read
  // no further than its end.
  const char* p = reinterpret_cast<const char*>(m.data() + at);
  return std::string(p, strnlen(p, field));
}

bool ToHost(const std::vector<uint8_t>& m) { return net_ClientSend(m, -1, true); }

GameSettingsRecord* Settings() { return GetGameSettingsRecord(); }
// Without a settings record the battle counts as started, so an order is then not marked as a
// deployment order and control code 12 does nothing.
bool BattleStarted() { return Settings() == nullptr || Settings()->battleStarted != 0; }

// A team slot of the side, or null.
Team* SideTeam(int side, int index) {
  // Side and index may come straight from a message. The index is held against both the side's
  // team count and the real size of the vector, as the count alone would not prove that the slot
  // exists.
  if (side != 0 && side != 1) return nullptr;
  BattleSide& s = Sides[size_t(side)];
  if (index < 0 || index >= s.teamCount || index >= int(s.teams.size())) return nullptr;
  return &s.teams[size_t(index)];
}
// A team the client may act for.
Team* ClientTeam(int side, int index) { return side == net_ClientSide() ? SideTeam(side, index) : nullptr; }

// A side and team index that are either none (255, -1) or a team slot.
bool TeamRefOrNone(int side, int index) { return (side == 255 && index == -1) || SideTeam(side, index) != nullptr; }

// A tile is 40 units wide and high, and the far edge is outside: with 10 columns x may run from 0
// to 399. The tile worked out from an accepted point is therefore inside the map.
bool OnMap(int x, int y) { return x >= 0 && y >= 0 && x < Map.columns * 40 && y < Map.rows * 40; }

// True for kinds 1, 2 and 13 upwards when the team has a vehicle index. The index is checked here
// only for being negative, so callers must still hold it against the side's vehicles.
bool VehicleCrew(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 13) && team.forceData.vehicle >= 0;
}

// The set-up screen's refresh after the peer's news (mode 6 only).
void RefreshSetUpScreen() {
  if (net_Neighbours().mode() == kModeNetSetUp) NetScreen_Update();
}

void SendSideChanges(PeerSlot* slot) {
  net_HostSendPeerSideTeams(slot);
  net_HostSendPeerSideSoldiers(slot);
}

// Shown order of a team ordered during deployment, by order kind: task
// kind, automatic flag, move mode.
struct ShownOrder {
  int32_t task;
  uint8_t automatic;
  int32_t moveMode;
};
// The three ways of moving share task 2 and differ in move mode: 1 for a move, 0 for a fast move,
// 2 for a sneak. Kinds not listed show task 0 with the automatic flag set.
ShownOrder DeploymentShownOrder(int kind) {
  switch (kind) {
    case kOrderMove: return {2, 0, 1};
    case kOrderMoveFast: return {2, 0, 0};
    case kOrderSneak: return {2, 0, 2};
    case kOrderFire: return {12, 0, 3};
    case kOrderSmoke: return {13, 0, 3};
    case kOrderDefend: return {9, 0, 3};
    case kOrderHide: return {11, 0, 3};
    default: return {0, 1, 3};
  }
}

// Null means that no block is waiting. The block can arrive before this machine starts its
// exchange, so it is kept here until it is taken, replaced or forgotten.
std::unique_ptr<std::array<uint8_t, kTurnBlockBytes>> g_receivedTurnBlock;

// Whether waiting for the other player can still end: a network game with
// the link to the other machine up.
bool PeerCanAnswer() { return net_IsNetworkGame() && (net_IsHost() ? net_HostLinkUp() : net_ClientLinkUp()); }

}  // namespace

// The side opposite this machine's player: player side 0 gives 1, and so does a missing record. It
// names the client's side when asked on the host, which is where the handlers use it.
int net_ClientSide() { return Settings() != nullptr ? 1 - (Settings()->playerSide & 1) : 1; }

// ---- layouts ----

std::vector<uint8_t> ChatLineMessage(std::string_view text, int colour) {
  auto m = Frame(1);
  Be16(m, 4, uint32_t(colour));
  Text(m, 6, kChatTextBytes, text);
  return m;
}
std::vector<uint8_t> ControlCodeMessage(int code) {
  auto m = Frame(3);
  Be16(m, 4, uint32_t(code));
  return m;
}
// Byte 5 stays zero. The side goes out as one byte and the index as two, matching the I8 and I16
// reads in shandlers_TeamMove.
std::vector<uint8_t> TeamMoveMessage(int side, int index, int tile, int subCell) {
  auto m = Frame(4);
  Le(m, 4, uint32_t(side), 1);
  Le(m, 6, uint32_t(index), 2);
  Le(m, 8, uint32_t(tile), 2);
  Le(m, 10, uint32_t(subCell), 1);
  return m;
}
std::vector<uint8_t> SharedFlagsMessage(int value) {
  auto m = Frame(5);
  Le(m, 4, uint32_t(value), 4);
  return m;
}
// The index is high byte first here, while the otherwise equal hover message sends it low byte
// first. Each handler reads its own order, so one cannot be changed to match the other without its
// reader.
std::vector<uint8_t> SelectedTeamMessage(int side, int index) {
  auto m = Frame(6);
  Le(m, 4, uint32_t(side), 1);
  Be16(m, 6, uint32_t(index));
  return m;
}
std::vector<uint8_t> ClockEchoMessage(int32_t clock) {
  auto m = Frame(7);
  Le(m, 4, uint32_t(clock), 4);
  return m;
}
std::vector<uint8_t> EmptyHostBoundMessage(int type) { return Frame(type); }
std::vector<uint8_t> FleeQueryMessage(int side) {
  auto m = Frame(9);
  Le(m, 4, uint32_t(side), 4);
  return m;
}
std::vector<uint8_t> HoverTeamMessage(int side, int index) {
  auto m = Frame(10);
  Le(m, 4, uint32_t(side), 1);
  Le(m, 6, uint32_t(index), 2);
  return m;
}
// The type comes from the caller, so the size is fixed here and not looked up: the six values
// start at byte 36 and take 24 bytes, which ends the message at 60.
std::vector<uint8_t> VersionCheckMessage(int type, std::string_view text, const std::array<int32_t, 6>& values) {
  std::vector<uint8_t> m(60, 0);
  Le(m, 0, uint32_t(type), 4);
  Text(m, 4, kVersionFieldSize, text);
  for (size_t i = 0; i < values.size(); ++i) Le(m, 36 + 4 * i, uint32_t(values[i]), 4);
  return m;
}
std::vector<uint8_t> FrontEndModeMessage(int mode) {
  auto m = Frame(12);
  Le(m, 4, uint32_t(mode), 4);
  return m;
}
// The index comes before the side here, the reverse of the team move, and the direction fills the
// last byte at 7.
std::vector<uint8_t> ScanDirectionMessage(int side, int index, int direction) {
  auto m = Frame(13);
  Le(m, 4, uint32_t(index), 2);
  Le(m, 6, uint32_t(side), 1);
  Le(m, 7, uint32_t(direction), 1);
  return m;
}
std::vector<uint8_t> DisplayOptionsMessage(int barType, int outlineType, int expandedOff) {
  auto m = Frame(14);
  Le(m, 4, uint32_t(barType), 4);
  Le(m, 8, uint32_t(outlineType), 4);
  Le(m, 12, uint32_t(expandedOff), 4);
  return m;
}
// The direction takes two bytes, so that -1 survives the trip and passes the handler's range
// check, which starts at -1.
std::vector<uint8_t> AirStrikeTargetMessage(int x, int y, int direction) {
  auto m = Frame(16);
  Le(m, 4, uint32_t(x), 4);
  Le(m, 8, uint32_t(y), 4);
  Le(m, 12, uint32_t(direction), 2);
  return m;
}
std::vector<uint8_t> BarrageTargetMessage(int x, int y) {
  auto m = Frame(17);
  Le(m, 4, uint32_t(x), 4);
  Le(m, 8, uint32_t(y), 4);
  return m;
}
// Name i starts at 8 + kTeamNameField * i and is cut to leave a zero byte. An empty view leaves
// its field all zero, which the host reads as an empty name.
std::vector<uint8_t> TeamNamesMessage(int group, const std::array<std::string_view, kNamedTeams>& names) {
  auto m = Frame(18);
  Le(m, 4, uint32_t(group), 4);
  for (size_t i = 0; i < names.size(); ++i) Text(m, 8 + kTeamNameField * i, kTeamNameField, names[i]);
  return m;
}
// The block is copied byte for byte with no change of byte order, and must hold at least
// kTurnBlockBytes bytes.
std::vector<uint8_t> TurnBlockMessage(int type, const uint8_t* block) {
  std::vector<uint8_t> m(4 + kTurnBlockBytes, 0);
  Le(m, 0, uint32_t(type), 4);
  std::memcpy(m.data() + 4, block, kTurnBlockBytes);
  return m;
}
std::vector<uint8_t> PlayerNameMessage(int type, std::string_view name) {
  std::vector<uint8_t> m(32, 0);
  Le(m, 0, uint32_t(type), 4);
  // The whole field: a name fills all 25 characters the set-up screen allows,
  // and the filler after the field ends it for the reader.
  if (!name.empty()) std::memcpy(m.data() + 4, name.data(), std::min(name.size(), kTeamNameField));
  return m;
}

// ---- the client's senders ----

bool net_SendChatLine(const char* text, int colour) {
  return ToHost(ChatLineMessage(text != nullptr ? text : "", colour));
}
// An order gives the transport its own byte count, where the other senders pass -1. The last
// argument marks an order given before the battle has started, for which the host also sets what
// the team shows.
bool net_SendOrder(const PlayerOrder* order) {
  if (order == nullptr) return false;
  const auto m = WriteOrderMessage(*order, 2, !BattleStarted());
  return net_ClientSend(m, int(m.size()), true);
}
bool net_SendControlCode(int code) { return ToHost(ControlCodeMessage(code)); }
bool net_SendTeamMove(const Team* team, int tile, int subCell) {
  if (team == nullptr) return false;
  return ToHost(TeamMoveMessage(team->side, team->index, tile, subCell));
}
bool net_SendSharedFlags(int value) { return ToHost(SharedFlagsMessage(value)); }
bool net_SendSelectedTeam(int side, int index) { return ToHost(SelectedTeamMessage(side, index)); }
// The host does not look at the clock value sent; the arrival of the echo is what counts there.
bool net_SendClockEcho() { return ToHost(ClockEchoMessage(BattleTime)); }
bool net_SendPeerContinue() { return ToHost(EmptyHostBoundMessage(8)); }
// Sends this player's own side. The host answers only if that is the side it takes for the
// client's.
bool net_SendFleeQuery() { return ToHost(FleeQueryMessage(Settings() != nullptr ? Settings()->playerSide : 0)); }
bool net_SendHoverTeam(int side, int index) { return ToHost(HoverTeamMessage(side, index)); }
bool net_SendVersionCheck(std::string_view text, const std::array<int32_t, 6>& values) {
  return ToHost(VersionCheckMessage(11, text, values));
}
bool net_SendModeReport(int mode) { return ToHost(FrontEndModeMessage(mode)); }
bool net_SendNewScanDirection(const Team* team) {
  if (team == nullptr) return false;
  return ToHost(ScanDirectionMessage(team->side, team->index, team->facing));
}
// The expanded setting is sent inverted: a setting of 0 goes out as 1, to fit the host's
// expandedOff field.
bool net_SendDisplayOptions() {
  return ToHost(DisplayOptionsMessage(GetSetting(kBarTypeSetting), GetSetting(kOutlineTypeSetting),
                                      GetSetting(kSetExpanded) == 0 ? 1 : 0));
}
bool net_SendBattleLoaded() { return ToHost(EmptyHostBoundMessage(15)); }
bool net_SendAirStrikeTarget(int x, int y, int direction) { return ToHost(AirStrikeTargetMessage(x, y, direction)); }
bool net_SendBarrageTarget(int x, int y) { return ToHost(BarrageTargetMessage(x, y)); }
// An unknown group or a missing operation still sends a message, with empty names, because the
// host waits for its arrival before it goes on.
bool net_SendBattleGroupTeamNames(int group) {
  std::array<std::string_view, kNamedTeams> names{};
  const Operation* op = CurrentOperation();
  if (op != nullptr && group >= 0 && group < op->battleGroups.count()) {
    const ForceBlock& force = op->battleGroups.groups[size_t(group)].force;
    for (int i = 0; i < std::min<int>(force.teamCount, kNamedTeams); ++i) {
      const auto& name = force.teams[size_t(i)].record.name;
      // The view points into the team record, without a copy, and stops at the first zero byte or
      // at the end of the array. The message is built before the record can change.
      names[size_t(i)] = std::string_view(name.data(), strnlen(name.data(), name.size()));
    }
  }
  return ToHost(TeamNamesMessage(group, names));
}
bool net_SendTurnBlock(const uint8_t* block) { return block != nullptr && ToHost(TurnBlockMessage(19, block)); }
bool net_SendPlayerName() {
  return ToHost(PlayerNameMessage(20, Settings() != nullptr ? std::string_view(Settings()->playerName) : ""));
}

// ---- the host's handlers ----

int shandlers_ChatLine(PeerSlot*, Message m) {
  // The opponent's name as the sender, held to the chat's 80-byte field.
  std::string sender = Settings() != nullptr ? Settings()->opponentName : "";
  if (sender.size() > 79) sender.resize(79);
  // The cast to unsigned undoes the sign of the 16-bit read, so a colour of 65535 does not turn
  // into -1.
  AddChatLine(sender.c_str(), PeerText(m, 6, kChatTextBytes).c_str(), uint16_t(I16Be(m, 4)));
  SetChatUnread(true);
  return 0;
}

// Turns the team indexes of the message into pointers of this machine. A refusal returns before
// anything is shown or queued, and the order is then freed by its owner, since it is released only
// at the very end.
int shandlers_NewOrder(PeerSlot*, Message m) {
  OrderMessage in;
  if (!ReadOrderMessage(m, in)) return 0;
  PlayerOrder* order = in.order.get();
  const int clientSide = net_ClientSide();
  const bool endsBattle = order->kind == kOrderCeaseFire || order->kind == kOrderFlee;
  Team* team = nullptr;
  if (endsBattle) {
    // A cease-fire request or a flight is the asking side's, the client's.
    order->team = nullptr;
    order->teamIndex = -1;
    order->side = uint8_t(clientSide);
  } else if ((team = ClientTeam(in.teamSide, in.teamIndex)) == nullptr) {
    return 0;
  }
  order->team = team;
  // The path and target teams may belong to either side, unlike the ordered team, which must be
  // the client's. An index of -1 means none; any other index that finds no team drops the whole
  // order.
  if (in.pathTeamIndex != -1) {
    order->pathTeam = SideTeam(in.pathTeamSide, in.pathTeamIndex);
    if (order->pathTeam == nullptr) return 0;
  }
  if (in.targetTeamIndex != -1) {
    order->targetTeam = SideTeam(in.targetSide, in.targetTeamIndex);
    if (order->targetTeam == nullptr) return 0;
  }
  // An order that ends the battle has no team, so it must be kept out of this block, which writes
  // through the team pointer.
  if (in.deployment && !endsBattle) {
    const ShownOrder shown = DeploymentShownOrder(order->kind);
    team->shownTaskKind = shown.task;
    team->shownAutomatic = shown.automatic;
    team->shownMoveMode = shown.moveMode;
  }
  if (Tracing())
    TraceStep("net order from the other player: kind " + std::to_string(order->kind) +
              (team != nullptr ? " team " + std::to_string(team->side) + "/" + std::to_string(team->index) : ""));
  // From here the order is the host's own; the queue checks it again.
  QueueClientOrder(in.order.release());
  return 0;
}

int shandlers_ControlCode(PeerSlot* slot, Message m) {
  const NetNeighbours& n = net_Neighbours();
  // Read as unsigned, so the codes run from 0 to 65535; those without a case are ignored.
  const int code = uint16_t(I16Be(m, 4));
  switch (code) {
    case 2:
      slot->flags |= kPeerDeployed;
      PostSystemLogMessage(19523, 19524);
      net_PeerReady();
      break;
    case 3:
      // The flags are set before the full state is sent, so that the sending already sees the slot
      // as registered.
      slot->flags |= kPeerRegistered | kPeerSkipRosterSizes;
      net_SendFullState(*slot);
      break;
    case 4:
    case 5: {
      // Code 5 sets the client's ready mark and code 4 clears it. A repeat of the present state
      // stops at the comparison, so the sound and the refresh come only with a real change.
      int32_t& mark = NetScreen_GetSessionInfo().ready[size_t(net_ClientSide())];
      const int32_t wanted = code == 5 ? 1 : 0;
      if ((mark != 0) == (wanted != 0)) break;
      mark = wanted;
      n.playSound(79);
      RefreshSetUpScreen();
      break;
    }
    case 6: net_HostSendStateFile(); break;
    case 9: net_BroadcastEndState(SideCohesion[0], SideCohesion[1]); break;
    // Only notes the request; the results are not sent from here.
    case 10: net_SetResultsRequested(true); break;
    case 12:
      // Once the battle has started the code is ignored, so a late or repeated one cannot reset
      // the shared flags or start the clock again.
      if (BattleStarted()) break;
      n.closePopupBox();
      net_SetLocalReady(true);
      net_HostSendPeerReady();
      net_SetSharedStateFlags(0, 0);
      net_ApplyPeerFlags(0);
      n.startClock();
      break;
    case 13: net_BroadcastSessionSettings(); break;
    case 15: RequestBattleEnd(); break;
    default: break;
  }
  return 0;
}

// Applies the move first and then sends out the team, its vehicle and its soldiers, so that what
// goes out is the state after the move. A team that is not the client's changes nothing.
int shandlers_TeamMove(PeerSlot* slot, Message m) {
  Team* team = ClientTeam(I8(m, 4), I16(m, 6));
  if (team == nullptr) return 0;
  ApplyRemoteTeamMove(team, I16(m, 8), m[10]);
  net_BroadcastTeam(team);
  if (VehicleCrew(*team)) {
    BattleSide& side = Sides[size_t(team->side)];
    const size_t v = size_t(team->forceData.vehicle);
    if (v < side.vehicles.size()) net_BroadcastVehicle(&side.vehicles[v]);
  }
  // Member entries that are negative or beyond the side's soldiers are skipped, so a team below
  // full strength is handled without a special case.
  for (const int16_t member : team->forceData.member) {
    BattleSide& side = Sides[size_t(team->side)];
    if (member >= 0 && member < side.soldierCount && size_t(member) < side.soldiers.size())
      net_BroadcastSoldier(&side.soldiers[size_t(member)]);
  }
  net_PeerSendTeamMoved(slot, team);
  if (team->kind >= 0 && team->kind <= 2) SendSideChanges(slot);
  return 0;
}

int shandlers_SharedFlags(PeerSlot* slot, Message m) {
  const int32_t value = I32(m, 4);
  // The slot keeps the low byte only, while the full 32-bit value is applied: 0x1FF is stored as
  // 0xFF.
  slot->lastSharedFlags = uint8_t(value);
  net_ApplyPeerFlags(value);
  return 0;
}

int shandlers_SelectedTeam(PeerSlot* slot, Message m) {
  // The side is read unsigned, so a side of -1 arrives as 255 and with index -1 passes as no team.
  // Stored as int8_t it becomes -1 again. A bad reference leaves the earlier selection in place.
  const int side = m[4], index = I16Be(m, 6);
  if (!TeamRefOrNone(side, index)) return 0;
  slot->selectedSide = int8_t(side);
  slot->selectedTeam = int16_t(index);
  return 0;
}

int shandlers_ClockEcho(PeerSlot* slot, Message) {
  // One echo settles one outstanding sync, so the count tells how far the client is behind.
  --slot->pendingSyncs;
  return 0;
}

int shandlers_PeerContinue(PeerSlot*, Message) {
  net_OnPeerContinue();
  return 0;
}

// Answers only while a battle is active and only for the client's own side; otherwise the client
// gets no reply.
int shandlers_FleeQuery(PeerSlot* slot, Message m) {
  const int32_t side = I32(m, 4);
  if (side != net_ClientSide() || !net_Neighbours().isBattleActive()) return 0;
  net_PeerSendFleeCount(slot, CountOrWithdrawSide(CurrentOperation(), side, 0));
  return 0;
}

int shandlers_HoverTeam(PeerSlot* slot, Message m) {
  const int side = m[4], index = I16(m, 6);
  if (!TeamRefOrNone(side, index)) return 0;
  slot->hoverSide = int8_t(side);
  slot->hoverTeam = int16_t(index);
  return 0;
}

int shandlers_VersionCheck(PeerSlot*, Message m) {
  net_SetVersionReceived(true);
  // The whole field is handed over with its length, because the text may lack a zero byte.
  net_StorePeerVersion({reinterpret_cast<const char*>(m.data() + 4), kVersionFieldSize});
  std::array<int32_t, 6> values{};
  for (size_t i = 0; i < values.size(); ++i) values[i] = I32(m, 36 + 4 * i);
  net_CheckDataFiles(values);
  return 0;
}

int shandlers_FrontEndMode(PeerSlot*, Message m) {
  const NetNeighbours& n = net_Neighbours();
  const int current = n.mode();
  const int32_t reported = I32(m, 4);
  net_SetPeerMode(reported);
  if (reported == kModeNetSetUp && current == kModeNetSetUp) NetScreen_Update();
  // The peer reporting mode 5 or 6 while this machine is in one of the campaign modes means it has
  // left the game. In the details modes that holds only without session info: at mode 17 a report
  // of 5 counts as leaving, at mode 14 with session info it does not.
  const bool inCampaign = current == 11 || current == 12 || (current >= 16 && current <= 18);
  const bool inDetails = current == 14 || current == 15 || current == 21 || current == 22;
  if ((reported == 5 || reported == 6) && (inCampaign || (inDetails && !NetScreen_HasSessionInfo())))
    net_PeerLeftGame(reported);
  PostNetError(reported);
  return 0;
}

int shandlers_NewScanDirection(PeerSlot*, Message m) {
  Team* team = ClientTeam(I8(m, 6), I16(m, 4));
  // Read unsigned, so a negative direction arrives as 128 or more and is refused along with
  // anything above 7.
  const int direction = m[7];
  if (team == nullptr || direction > 7) return 0;
  const int tile = team->position.tile, subCell = team->position.subCell;
  team->facing = uint8_t(direction);
  // A move to where it stands makes the team take up the new direction.
  ApplyTeamMoveOrder(team, tile, subCell);
  // Set again after the move order, so that the state sent next carries the direction asked for,
  // whatever the move did to it.
  team->facing = uint8_t(direction);
  net_HostSendTeamDelta(team);
  net_SyncTeamMove(team, 0, 0);
  return 0;
}

int shandlers_DisplayOptions(PeerSlot* slot, Message m) {
  slot->barType = I32(m, 4);
  slot->outlineType = I32(m, 8);
  slot->expandedOff = I32(m, 12);
  // The new options change how this client's teams and soldiers are marked, so during a battle
  // both are sent again at once.
  if (net_Neighbours().isBattleActive()) SendSideChanges(slot);
  return 0;
}

int shandlers_BattleLoaded(PeerSlot* slot, Message) {
  slot->battleLoaded = 1;
  if (net_Neighbours().isBattleActive()) net_Neighbours().hideStatus();
  return 0;
}

int shandlers_AirStrikeTarget(PeerSlot*, Message m) {
  const int32_t x = I32(m, 4), y = I32(m, 8);
  const int direction = I16(m, 12);
  Operation* op = CurrentOperation();
  const size_t side = size_t(net_ClientSide());
  if (op == nullptr || !OnMap(x, y) || direction < -1 || direction > 127) return 0;
  // Only a strike the client's side has ready and has not yet aimed.
  if (op->airStrikeReady[side] == 0 || op->airStrikeTarget[side] != -1) return 0;
  op->airStrikeHeading[side] = int16_t(direction);
  // The tile counts along the rows: with 50 columns, x 130 and y 85 give 2 * 50 + 3 = 103. Setting
  // the target and clearing the ready flag makes a second message for the same strike fail the
  // check above.
  op->airStrikeTarget[side] = int16_t(y / 40 * Map.columns + x / 40);
  op->airStrikeReady[side] = 0;
  Battle().view.startAirStrike(x, y, int(side));
  return 0;
}

int shandlers_BarrageTarget(PeerSlot*, Message m) {
  const int32_t x = I32(m, 4), y = I32(m, 8);
  if (!OnMap(x, y)) return 0;
  // The side is worked out here and is not part of the message, so the client cannot order a
  // barrage for the host's side.
  COM_OrderBarrage(net_ClientSide(), x, y);
  return 0;
}

int shandlers_BattleGroupTeamNames(PeerSlot*, Message m) {
  Operation* op = CurrentOperation();
  const int32_t group = I32(m, 4);
  const int side = net_ClientSide();
  // Only a group of the client's own side is renamed. The battle's groups
  // are not chosen yet (that happens at the battle's first step), so the
  // side is what tells. Names refused or not, the client has gone on to
  // load the battle: the host's wait for them ends either way.
  if (op != nullptr && group >= 0 && group < op->battleGroups.count() &&
      op->battleGroups.groups[size_t(group)].side == side) {
    ForceBlock& force = op->battleGroups.groups[size_t(group)].force;
    for (int i = 0; i < std::min<int>(force.teamCount, kNamedTeams); ++i) {
      auto& name = force.teams[size_t(i)].record.name;
      const std::string text = PeerText(m, 8 + kTeamNameField * size_t(i), kTeamNameField);
      // The old name is wiped first, so a shorter one leaves no old letters behind, and the copy
      // stops one short so the last byte stays zero.
      name.fill(0);
      std::memcpy(name.data(), text.data(), std::min(text.size(), name.size() - 1));
    }
  }
  net_SetPeerTeamNamesArrived(true);
  return 0;
}

int shandlers_TurnBlock(PeerSlot*, Message m) {
  net_StoreReceivedTurnBlock(m.data() + 4);
  return 0;
}

int shandlers_PlayerName(PeerSlot*, Message m) {
  // The name is kept in any mode; the sound and the refresh below belong to the set-up screen
  // alone.
  if (Settings() != nullptr) Settings()->opponentName = PeerText(m, 4, kTeamNameField);
  if (net_Neighbours().mode() != kModeNetSetUp) return 0;
  NetScreen_StorePlayerNames();
  net_Neighbours().playSound(79);
  NetScreen_Update();
  return 0;
}

// The position in the list is the message type, so the order must match the numbers the layouts
// use. Type 0 has no handler, and its row is left as it was.
void net_InstallHostHandlers(std::array<MessageTableRow<HostBoundHandler>, 21>& table) {
  static constexpr HostBoundHandler kHandlers[21] = {
      nullptr,
      &shandlers_ChatLine,
      &shandlers_NewOrder,
      &shandlers_ControlCode,
      &shandlers_TeamMove,
      &shandlers_SharedFlags,
      &shandlers_SelectedTeam,
      &shandlers_ClockEcho,
      &shandlers_PeerContinue,
      &shandlers_FleeQuery,
      &shandlers_HoverTeam,
      &shandlers_VersionCheck,
      &shandlers_FrontEndMode,
      &shandlers_NewScanDirection,
      &shandlers_DisplayOptions,
      &shandlers_BattleLoaded,
      &shandlers_AirStrikeTarget,
      &shandlers_BarrageTarget,
      &shandlers_BattleGroupTeamNames,
      &shandlers_TurnBlock,
      &shandlers_PlayerName};
  for (size_t t = 1; t < table.size(); ++t) table[t].handler = kHandlers[t];
}

// ---- the exchanges ----

void net_CheckDataFiles(const std::array<int32_t, 6>& values) {
  if (!net_IsNetworkGame()) return;
  const std::array<int32_t, 6> own = net_DataFileValues();
  if (values == own) return;
  // The warning names just the values that differ: if the first and the fourth do, the text is
  // made of strings 2093, 2094, 2097 and 2100.
  std::string text = GetResString(2093);
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] != own[i]) text += GetResString(uint32_t(2094 + i));
  text += GetResString(2100);
  net_Neighbours().warn(text.c_str());
}

// Names that came before the call end the wait at once. False means the link or the network game
// ended first.
bool net_WaitForPeerTeamNames() {
  NetSessionState& s = NetSession();
  while (!s.peerTeamNamesArrived) {
    if (!PeerCanAnswer()) return false;
    NetPoll();
    net_Neighbours().nap();
  }
  // Cleared when taken, so that the next call waits for a new message.
  s.peerTeamNamesArrived = 0;
  return true;
}

// A block that was not yet taken is replaced by the newer one.
void net_StoreReceivedTurnBlock(const uint8_t* block) {
  g_receivedTurnBlock = std::make_unique<std::array<uint8_t, kTurnBlockBytes>>();
  std::memcpy(g_receivedTurnBlock->data(), block, kTurnBlockBytes);
  TraceStep("net turn block arrived");
}
// The pointer holds until the block is replaced, taken by the exchange or forgotten.
const uint8_t* net_ReceivedTurnBlock() { return g_receivedTurnBlock ? g_receivedTurnBlock->data() : nullptr; }
// Without this, a leftover block would end the next exchange at once with old contents.
void net_ForgetReceivedTurnBlock() { g_receivedTurnBlock.reset(); }

// Swaps blocks with the other machine: the own one goes out first, then the caller's buffer is
// overwritten with the peer's. As both send before they wait, neither holds up the other. If the
// link is lost the buffer keeps its own contents.
void net_ExchangeTurnBlock(uint8_t* block) {
  if (block == nullptr) return;
  const NetNeighbours& n = net_Neighbours();
  const bool sent = net_IsHost() ? net_BroadcastTurnBlock(block) : net_SendTurnBlock(block);
  TraceStep(sent ? "net turn block sent" : "net turn block not sent");
  n.showStatus(GetResString(19582));
  while (!g_receivedTurnBlock) {
    if (!PeerCanAnswer()) return;
    NetPoll();
    n.pumpMessages();
    // The flag is looked at again after polling, so that a block that has just come is taken
    // without another nap.
    if (!g_receivedTurnBlock) n.nap();
  }
  std::memcpy(block, g_receivedTurnBlock->data(), kTurnBlockBytes);
  g_receivedTurnBlock.reset();
  TraceStep("net turn block taken");
  n.hideStatus();
}

void net_ClientSendDisplayOptions() {
  if (net_IsNetworkGame() && net_IsClient()) net_SendDisplayOptions();
}

void net_ClientPlaceTeam(Team* team, int tile, int subCell) {
  if (team == nullptr) return;
  team->position.tile = int16_t(tile);
  team->position.subCell = uint8_t(subCell);
  const bool crew = team->kind == 1 || team->kind == 2;
  const bool hasVehicle = team->forceData.vehicle >= 0;
  // With a vehicle, kinds 1, 2 and above 12 move the vehicle's display object. The next test
  // leaves out the soldiers' sprites for kinds 1, 2 and above 21, so kind 2 updates the vehicle
  // alone, kind 15 both and kind 5 the soldiers alone. Without a vehicle it is the soldiers alone.
  if ((crew || team->kind > 12) && hasVehicle) UpdateVehicleDisplayObject(team);
  if (!((crew || team->kind > 21) && hasVehicle) && Battle().view.updateTeamSoldierSprites != nullptr)
    Battle().view.updateTeamSoldierSprites(team);
}

void net_OnPeerContinue() {
  // The opponent is marked ready before the local flag is tested. The battle is launched from here
  // only if this player was ready first; otherwise the mark stays for when he is.
  SetOpponentReady(true);
  net_Neighbours().chatLine(GetResString(19494), 6);
  if (IsLocalReady()) LaunchChosenBattle();
}

}  // namespace hf4
