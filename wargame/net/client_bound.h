// What the host of a network game tells its client, and what the client
// does with it: battle events (log lines, hits, ground marks, effects,
// voices, flame streams, air strikes, order progress), the host's choices on
// the set-up and campaign screens (the game set-up, entry locations, turn
// blocks, readiness), the battle results after a battle, and control codes.
// The unit records and the file transfer have their own layers.
//
// Everything a client handler reads comes from the other machine: a side, an
// index, a location, a tile, a point, a sound, a text or a file name is
// checked before it picks anything, and a message that fails a check does
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wargame/net/battle_peer.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_info.h"

namespace hf4 {

struct GameSettingsRecord;
struct Operation;
struct PlayerOrder;
struct Soldier;
struct Team;
struct TerrainChange;
struct Vehicle;
struct ForceBlock;
struct SideSoldierEntry;

inline constexpr size_t kChatSenderBytes = 80;
inline constexpr size_t kSessionFileNameBytes = 260;
inline constexpr size_t kSessionSettingsBytes = 932;

// ---- the layouts (type at offset 0; little-endian unless a field says) ----
// Each writer builds the whole message; tests compare them with bytes made
// elsewhere. TeamLogMessage is empty when a text has 255 characters or more.
std::vector<uint8_t> TeamLogMessageBytes(int side, int index, int32_t value, int32_t kind, std::string_view sender,
                                         std::string_view text);
std::vector<uint8_t> ClockSyncMessage(int32_t clock, int32_t cohesion0, int32_t cohesion1);
std::vector<uint8_t> SoldierHitMessage(int index, int32_t startStep, int level, int side, int healthState, int hitKind,
                                       int32_t displayState);
std::vector<uint8_t> TerrainDamageMessage(const TerrainChange& entry);
std::vector<uint8_t> AreaEffectMessage(int tile, int subCell, int32_t second, int32_t first, int flag);
std::vector<uint8_t> VehicleHitMessage(int index, int side, int value, int hitKind, int hitLevel);
std::vector<uint8_t> OrderProgressMessage(int side, int teamIndex, int32_t reached);
std::vector<uint8_t> EndStateMessage(int endCode, int32_t cohesion0, int32_t cohesion1);
std::vector<uint8_t> LocationOwnerMessage(int location, int owner);
// The set-up of `settings` with `info` carried whole.
std::vector<uint8_t> SessionSettingsMessage(const GameSettingsRecord& settings, const NetSessionInfo& info);
std::vector<uint8_t> TeamMovedMessage(int side, int index);
std::vector<uint8_t> ChatRelayMessage(std::string_view sender, std::string_view text, int colour);
std::vector<uint8_t> ClientSharedFlagsMessage(int value);
std::vector<uint8_t> EmptyClientBoundMessage(int type);  // 23, 24, 27, 28, 34, 42
std::vector<uint8_t> SoundAtMessage(int sound, int side, int x, int y);
std::vector<uint8_t> FlameStreamMessage(int x, int y, float angle, int length);
std::vector<uint8_t> CeaseFireMessage(int side, int state);
std::vector<uint8_t> OrderResultMessage(int side, int teamIndex, int orderType, int result, int silent, int value);
std::vector<uint8_t> CampaignStateMessage(const Operation& op);
std::vector<uint8_t> FleeCountMessage(int count);
std::vector<uint8_t> ScenarioSoldierMessage(int side, int slot, const SideSoldierEntry& entry);
std::vector<uint8_t> TeamAbandonedMessage(int side, int index, int flag);
std::vector<uint8_t> ClientFrontEndModeMessage(int mode);
std::vector<uint8_t> BattleEndTimeMessage(int32_t endTime);
std::vector<uint8_t> ClientControlCodeMessage(int code);
std::vector<uint8_t> BattleSpeedMessage(int32_t code);
// The carried bytes of a slot of `force`.
std::vector<uint8_t> BattleGroupSoldierMessage(const ForceBlock& force, int slot);
std::vector<uint8_t> BattleGroupVehicleMessage(const ForceBlock& force, int slot);
std::vector<uint8_t> BattleGroupTeamMessage(const ForceBlock& force, int slot);
std::vector<uint8_t> SupportReadyMessage(int airStrike, int artillery);
std::vector<uint8_t> AirStrikeMessage(int32_t x, int32_t y, int direction);
std::vector<uint8_t> EntryLocationsMessage(int side0Location, int side1Location);

// ---- the host's builders: each sends nothing without a connection ----
// A null slot means slot 0. The types of bundling go into the slot's bundle
// while the battle runs with both sides deployed and no end pending.
// Bundle-eligible messages wait in the bundle only once deployment is over,
// the client has finished deploying and no battle end is pending; before
// that (the whole-state dump of the battle's set-up among them) they go at
// once, in order with the messages that always do.
bool net_BundlingApplies();
bool net_PeerSendTeamLogMessage(PeerSlot* slot, const Team* team, const char* sender, const char* text, int value,
                                int kind);
bool net_PeerSendClockSync(PeerSlot* slot);
bool net_PeerSendSoldierHit(PeerSlot* slot, const Soldier* soldier, int level, int32_t startStep, int hitKind);
bool net_PeerSendTerrainDamage(PeerSlot* slot, const TerrainChange& entry);
bool net_PeerSendAreaEffect(PeerSlot* slot, int index);
bool net_PeerSendVehicleHit(PeerSlot* slot, const Vehicle* vehicle, int value, int hitKind, int hitLevel);
bool net_PeerSendActiveOrder(PeerSlot* slot, const PlayerOrder* order);
bool net_PeerSendOrderProgress(PeerSlot* slot, int side, int teamIndex, int reached);
bool net_PeerSendEndState(PeerSlot* slot, int cohesion0, int cohesion1);
bool net_PeerSendLocationOwner(PeerSlot* slot, int location, int owner);
bool net_PeerSendSessionSettings(PeerSlot* slot);
bool net_PeerSendChatRelay(PeerSlot* slot, const char* sender, const char* text, int colour);
bool net_PeerSendSharedFlags(PeerSlot* slot, int value);
bool net_PeerSendBattleEnd(PeerSlot* slot);
bool net_PeerSendPeerContinue(PeerSlot* slot);
bool net_PeerSendSoundAt(PeerSlot* slot, int sound, int side, int x, int y);
bool net_PeerSendFlameStream(PeerSlot* slot, int x, int y, float angle, int length);
bool net_PeerSendStartGame(PeerSlot* slot);
bool net_PeerSendPeerReady(PeerSlot* slot);
bool net_PeerSendCeaseFire(PeerSlot* slot, int side, int state);
bool net_PeerSendOrderResult(PeerSlot* slot, int side, int teamIndex, int orderType, int result, int silent,
                             int value);
bool net_PeerSendCampaignState(PeerSlot* slot);
bool net_PeerSendScenarioSoldier(PeerSlot* slot, const SideSoldierEntry* entry, int side, int index);
bool net_PeerSendResultsComplete(PeerSlot* slot);
bool net_PeerSendTeamAbandoned(PeerSlot* slot, const Team* team);
bool net_PeerSendVersionCheck(PeerSlot* slot, std::string_view text, const std::array<int32_t, 6>& values);
bool net_PeerSendFrontEndMode(PeerSlot* slot, int mode);
bool net_PeerSendBattleEndTime(PeerSlot* slot);
bool net_PeerSendControlCode(PeerSlot* slot, int code);
bool net_PeerSendResultsBegin(PeerSlot* slot);
bool net_PeerSendBattleSpeed(PeerSlot* slot, int code);
bool net_PeerSendBattleGroupSoldier(PeerSlot* slot, const ForceBlock& group, int index);
bool net_PeerSendBattleGroupVehicle(PeerSlot* slot, const ForceBlock& group, int index);
bool net_PeerSendBattleGroupTeam(PeerSlot* slot, const ForceBlock& group, int index);
bool net_PeerSendSupportReady(PeerSlot* slot, int airStrike, int artillery);
bool net_PeerSendAirStrike(PeerSlot* slot, int x, int y, int direction);
bool net_PeerSendEntryLocations(PeerSlot* slot, int side0Location, int side1Location);
bool net_PeerSendTurnBlock(PeerSlot* slot, const uint8_t* block);
bool net_PeerSendPlayerName(PeerSlot* slot);

// ---- the wrappers (slot 0), each with its condition ----
// Registered: the slot has a connection and is registered; active: a battle
// is active; connection: the slot has a connection.
bool net_BroadcastTeamLogMessage(const Team* team, const char* sender, const char* text, int value, int kind);
bool net_BroadcastSoldierHit(const Soldier* soldier, int level, int32_t startStep, int hitKind);
bool net_BroadcastTerrainDamage(int index);
bool net_BroadcastAreaEffect(int index);
bool net_BroadcastVehicleHit(const Vehicle* vehicle, int value, int hitKind, int hitLevel);
bool net_BroadcastActiveOrder(const PlayerOrder* order);
bool net_BroadcastOrderProgress(int side, int teamIndex, int reached);
bool net_BroadcastEndState(int cohesion0, int cohesion1);
bool net_BroadcastLocationOwner(int location, int owner);
bool net_BroadcastTeamMoved(const Team* team);
bool net_BroadcastChatRelay(const char* sender, const char* text, int colour, int send);
bool net_BroadcastSoundAt(int sound, int side, int x, int y);
bool net_BroadcastFlameStream(int x, int y, float angle, int length);
bool net_BroadcastCeaseFire(int side, int state);
bool net_BroadcastOrderResult(int side, int teamIndex, int orderType, int result, int silent, int value);
bool net_BroadcastCampaignState();
bool net_BroadcastScenarioSoldier(const SideSoldierEntry* entry, int side, int index);
bool net_BroadcastResultsComplete();
bool net_BroadcastTeamAbandoned(const Team* team);
// The battle's peer entries net_BroadcastSupportReady and
// net_BroadcastBattleEndTime are declared in battle_peer.h.
void net_BroadcastAirStrike(int x, int y, int direction);
void net_BroadcastEntryLocations(int side0Location, int side1Location);

// ---- the client's handlers, installed in ClientBoundTable ----
int chandlers_TeamLogMessage(Message message);
int chandlers_ClockSync(Message message);
int chandlers_SoldierHit(Message message);
int chandlers_TerrainDamage(Message message);
int chandlers_AreaEffect(Message message);
int chandlers_VehicleHit(Message message);
int chandlers_ActiveOrder(Message message);
int chandlers_OrderProgress(Message message);
int chandlers_EndState(Message message);
int chandlers_LocationOwner(Message message);
int chandlers_SessionSettings(Message message);
int chandlers_TeamMoved(Message message);
int chandlers_ChatRelay(Message message);
int chandlers_SharedFlags(Message message);
int chandlers_BattleEnd(Message message);
int chandlers_PeerContinue(Message message);
int chandlers_SoundAt(Message message);
int chandlers_FlameStream(Message message);
int chandlers_StartGame(Message message);
int chandlers_PeerReady(Message message);
int chandlers_CeaseFire(Message message);
int chandlers_OrderResult(Message message);
int chandlers_CampaignState(Message message);
int chandlers_FleeCount(Message message);
int chandlers_ScenarioSoldier(Message message);
int chandlers_ResultsComplete(Message message);
int chandlers_TeamAbandoned(Message message);
int chandlers_VersionCheck(Message message);
int chandlers_FrontEndMode(Message message);
int chandlers_BattleEndTime(Message message);
int chandlers_ControlCode(Message message);
int chandlers_ResultsBegin(Message message);
int chandlers_BattleSpeed(Message message);
int chandlers_BattleGroupSoldier(Message message);
int chandlers_BattleGroupVehicle(Message message);
int chandlers_BattleGroupTeam(Message message);
int chandlers_SupportReady(Message message);
int chandlers_AirStrike(Message message);
int chandlers_EntryLocations(Message message);
int chandlers_TurnBlock(Message message);
int chandlers_PlayerName(Message message);
// Puts the handlers of this layer into the client's table.
void net_InstallClientHandlers(std::array<MessageTableRow<ClientBoundHandler>, 56>& table);

// A file name from the host that may become a path in the saved-games
// folder: a bare name (no separator, no "..", no drive, no control
// character) that fits the folder's paths.
bool net_SessionFileNameValid(std::string_view name);

}  // namespace hf4
