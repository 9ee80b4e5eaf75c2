// What the client of a network game sends its host, and what the host does
// with it. The client never changes the battle itself: its orders,
// placements, scan directions, fire missions, flight, chat, readiness and
// campaign choices travel as the twenty host-bound messages, and the host's
// handlers apply them as if its own player had acted; replication then
// shows the result to the client.
//
// Everything a host handler reads comes from the other machine: a side, a
// team index, a map point, a direction or a text is checked before it is
// used, and a message that names a team of the host's own side, a team
// outside the side's slots or a point off the map does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wargame/net/message_senders.h"
#include "wargame/net/messages.h"

namespace hf4 {

struct PlayerOrder;
struct Team;

inline constexpr int kTurnBlockBytes = 860;
inline constexpr size_t kChatTextBytes = 134;  // with its zero byte
inline constexpr size_t kTeamNameField = 25;
inline constexpr int kNamedTeams = 15;

// ---- the layouts (type at offset 0; little-endian unless a field says) ----
// Each writer builds the whole message; tests compare them with bytes made
// elsewhere.
std::vector<uint8_t> ChatLineMessage(std::string_view text, int colour);
std::vector<uint8_t> ControlCodeMessage(int code);
std::vector<uint8_t> TeamMoveMessage(int side, int index, int tile, int subCell);
std::vector<uint8_t> SharedFlagsMessage(int value);
std::vector<uint8_t> SelectedTeamMessage(int side, int index);
std::vector<uint8_t> ClockEchoMessage(int32_t clock);
std::vector<uint8_t> EmptyHostBoundMessage(int type);  // 8, 15
std::vector<uint8_t> FleeQueryMessage(int side);
std::vector<uint8_t> HoverTeamMessage(int side, int index);
std::vector<uint8_t> VersionCheckMessage(int type, std::string_view text, const std::array<int32_t, 6>& values);
std::vector<uint8_t> FrontEndModeMessage(int mode);
std::vector<uint8_t> ScanDirectionMessage(int side, int index, int direction);
std::vector<uint8_t> DisplayOptionsMessage(int barType, int outlineType, int expandedOff);
std::vector<uint8_t> AirStrikeTargetMessage(int x, int y, int direction);
std::vector<uint8_t> BarrageTargetMessage(int x, int y);
// `names` beyond the group's teams are sent empty.
std::vector<uint8_t> TeamNamesMessage(int group, const std::array<std::string_view, kNamedTeams>& names);
std::vector<uint8_t> TurnBlockMessage(int type, const uint8_t* block);
std::vector<uint8_t> PlayerNameMessage(int type, std::string_view name);

// ---- the client's senders (each returns the send's result) ----
bool net_SendChatLine(const char* text, int colour);  // cut to 133 characters
bool net_SendOrder(const PlayerOrder* order);
bool net_SendTeamMove(const Team* team, int tile, int subCell);
bool net_SendSelectedTeam(int side, int index);
bool net_SendClockEcho();
bool net_SendPeerContinue();
bool net_SendFleeQuery();
bool net_SendHoverTeam(int side, int index);
bool net_SendModeReport(int mode);
bool net_SendNewScanDirection(const Team* team);
bool net_SendDisplayOptions();
bool net_SendBattleLoaded();
bool net_SendAirStrikeTarget(int x, int y, int direction);
bool net_SendBarrageTarget(int x, int y);
bool net_SendBattleGroupTeamNames(int group);
bool net_SendTurnBlock(const uint8_t* block);

// ---- the host's handlers, installed in HostBoundTable ----
int shandlers_ChatLine(PeerSlot* slot, Message message);
int shandlers_NewOrder(PeerSlot* slot, Message message);
int shandlers_ControlCode(PeerSlot* slot, Message message);
int shandlers_TeamMove(PeerSlot* slot, Message message);
int shandlers_SharedFlags(PeerSlot* slot, Message message);
int shandlers_SelectedTeam(PeerSlot* slot, Message message);
int shandlers_ClockEcho(PeerSlot* slot, Message message);
int shandlers_PeerContinue(PeerSlot* slot, Message message);
int shandlers_FleeQuery(PeerSlot* slot, Message message);
int shandlers_HoverTeam(PeerSlot* slot, Message message);
int shandlers_VersionCheck(PeerSlot* slot, Message message);
int shandlers_FrontEndMode(PeerSlot* slot, Message message);
int shandlers_NewScanDirection(PeerSlot* slot, Message message);
int shandlers_DisplayOptions(PeerSlot* slot, Message message);
int shandlers_BattleLoaded(PeerSlot* slot, Message message);
int shandlers_AirStrikeTarget(PeerSlot* slot, Message message);
int shandlers_BarrageTarget(PeerSlot* slot, Message message);
int shandlers_BattleGroupTeamNames(PeerSlot* slot, Message message);
int shandlers_TurnBlock(PeerSlot* slot, Message message);
int shandlers_PlayerName(PeerSlot* slot, Message message);
// Puts the twenty handlers into the host's table.
void net_InstallHostHandlers(std::array<MessageTableRow<HostBoundHandler>, 21>& table);

// ---- the exchanges these messages belong to ----
// Compares the peer's six data-file values with this machine's; a
// difference shows one warning naming each differing group (network game
// only).
void net_CheckDataFiles(const std::array<int32_t, 6>& values);
// Host: polls until the client's team names have arrived, then clears the
// mark; false when the network game ended or the link went first.
bool net_WaitForPeerTeamNames();
// Both machines swap their turn blocks; the block is left as it was when
// the network game ends, or the link is down, while waiting.
void net_ExchangeTurnBlock(uint8_t* block);
// The other player asked to go on (host-bound 8, client-bound 24).
void net_OnPeerContinue();
// The peer's turn block as it arrived (tests; null when none waits).
const uint8_t* net_ReceivedTurnBlock();
// Stores a turn block as the peer's (the handlers of both directions).
void net_StoreReceivedTurnBlock(const uint8_t* block);
// Drops a stored turn block that no exchange took (tests).
void net_ForgetReceivedTurnBlock();

// The side of the client: the side that is not the host player's.
int net_ClientSide();

}  // namespace hf4
