// The game server: runs on the host (a playing or dedicated network host,
// and the single-player game, a host without network). It keeps one player
// slot per connected player (slot 0 the host's own, 1-16 remote players),
// takes players in and out as the transport reports them, answers each
// client's join steps, applies the clients' messages to the shared world and,
// every packet interval, sends each player his own status, the other players,
// the rounds in the air, the changed objects and the events queued for him.
//
// Every client is a peer like any other: a packet's sender is looked for
// among the used slots only, and every index, count and name a client sends
// is checked against its table or field before use; a message that fails is
// dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shooter/net/client.h"
#include "shooter/net/framing.h"
#include "shooter/system/math.h"

namespace ks2 {

struct DCB;

inline constexpr int kServerSlots = 17;
inline constexpr int kRemoteSlotsMax = 16;
inline constexpr int kAmmoCounters = 48;
inline constexpr int kKitWeapons = 10;
inline constexpr int kServerRounds = 100;
inline constexpr int kPacketBudget = 215;  // bytes of rounds and other players a packet aims at
inline constexpr int kFreeAgeMax = 40000;
inline constexpr int kEndCountdownSteps = 1920;
inline constexpr int kJoinInfoSize = 32;

// The join record a joining client hands the transport, read field by field.
struct JoinInfo {
  char squadPassword[12];
  uint8_t appearance;  // low 7 bits; bit 7 the alternate model
  uint8_t choices[5];  // loadout choices 0-4 (the record stores 1, 2, 3, 0, 4)
  uint8_t requestedTeam;
  int16_t voicePort;
};
// False unless the data is a whole 32-byte record.
bool ParseJoinInfo(std::span<const uint8_t> data, JoinInfo& out);

struct PlayerKit {
  int32_t weapons[kKitWeapons];  // weapon-table entries
  int32_t ammo[kAmmoCounters];   // counters by ammunition type
  int32_t loadout[5];            // the five choices, in choice order
};

// Join states of a slot.
enum SlotState : int16_t {
  kSlotIdle = 0,        // joined, between join steps
  kSlotJoined = 1,      // joined at the transport, verdict pending
  kSlotMissionOver = 2, // the client reported its mission over
  kSlotDescribing = 3,  // the game description is being sent
  kSlotWorld = 4,       // the world is being sent
  kSlotInGame = 6,
};

struct PlayerSlot {
  PeerLink link;  // queue, packet numbers, owed acknowledgement, recent sequences (64)
  uint32_t networkId;
  DCB* person;
  char name[16];
  char secondName[32];
  char playerName[32];
  char planText[32];
  int32_t bytesSent, bytesReceived;
  int32_t traffic[4];      // last second: bytes sent, bytes received, packets sent, packets received
  int32_t trafficNow[4];   // this second so far
  int32_t packetsSent, packetsReceived;
  int32_t respawnWait;
  int32_t phraseCooldown;
  int32_t freeAge;
  int32_t silence;
  int32_t team;
  int32_t appearance, altModel;
  int32_t teamAccepted;
  int32_t breath;
  PlayerKit kit;
  int32_t lastPositionCount;
  uint8_t inUse;
  uint8_t noUpdates;
  uint8_t level;
  int32_t hillTime;
  int32_t secondsDead;
  int32_t statistics[7];
  int32_t captures, returns, objectives;
  int16_t state;
  int16_t step, subStep, cursor;
  int16_t voicePort;
  uint8_t receiveOptions[kServerSlots];  // per sender: bit 0 no chat, bit 1 no waypoints
  uint8_t priority[kServerSlots];        // replication accumulators, wrapping at 256
  int32_t flagCarry;                     // checks in a row that found the person with a flag
  int32_t requestedTeam;
};

// One round the clients fired this packet interval.
struct ServerRound {
  int32_t organic;  // the shooter's organic index
  int32_t x, y;     // as received, with their height bytes
  int32_t z;
  int16_t heading16, pitch16;
  uint8_t ammo;     // the message's own type
};

// The settings the server reads (from the settings file and the host
// screens), at the settings' defaults until the front end fills them.
struct ServerOptions {
  int32_t maxPlayers;  // the setting (at most 16)
  int32_t dedicated;
  int32_t useAltLobbyPort;
  int32_t maxTeamLives, maxKills, attributes, startDelay, destroyBuild, deathMessages, replay, timeLimit,
      kothLimit, timeout, teamRequest, numTeams, gpsIcon, spWind, verbose;
  char squadPassword[16];
  char teamPasswords[5][12];  // the squad's and teams 1-4 (blue, red, yellow, violet): 11 characters as joins carry
  char gameName[32];
  char lobbyName[32];
  char gamePassword[32];
  char country[4];
  int32_t locked;
};
extern ServerOptions server_Options;
void server_DefaultOptions();

// One row of the team table (70 rows): the scoring fills it.
inline constexpr int kTeamRows = 70;
struct TeamRow {
  char name[64];
  int32_t keep;  // the row keeps its name across missions
  int32_t hillStreak;
  int32_t sums[7];
  int32_t captures;
  int32_t objectivesDestroyed;
};
extern TeamRow server_Teams[kTeamRows];

struct ServerState {
  int32_t running;  // 0 loading: packets are read and dropped
  int32_t serverId;
  ServerRound rounds[kServerRounds];
  int32_t roundCount;
  int32_t maxOthers, maxRounds;
  int32_t inGamePlayers;  // n of the budget
  int32_t startCountdown;  // seconds; 0 outside a network game
  int32_t endCountdown;    // steps after game over, 0 none
  int32_t intervalCounter;
  int32_t sessionLost;
  int32_t receivePort;
  int32_t placementCounter;
  int32_t eventCounter;    // the mission events slice's own counter
  uint8_t marked[256];     // organics already marked (message 80)
  KeywordRecord keywords[kKeywordRecords];
  int32_t keywordLevels[kKeywordRecords];
  uint8_t missionHeader[520];  // the mission file's header record, for message 3
};
extern ServerState server_State;
extern PlayerSlot* server_Slots;  // 17

// What the server reaches of the rest of the program that tests replace.
struct ServerServices {
  int32_t (*groundHeight)(int32_t x, int32_t y);
  int (*lineOfSight)(const Vec3& a, const Vec3& b);
  void (*addRound)(const Shot& shot, DCB* shooter, int ammoType);
  void (*systemLine)(const char* text, int32_t colour);
  int (*pumpMessages)();
  uint32_t (*tickCount)();
  // The periodic work of the server frame, in the frame's order.
  void (*fireMissionStep)();
  void (*drowningStep)();
  void (*eventSlice)();
  void (*recountGroups)();
  void (*sendStandings)();
  void (*weaponCheck)();
  void (*clearEventBoxes)();
  void (*checkWinConditions)();
  void (*flagWatch)();
  void (*lobbyRegister)();
  void (*sendFlagPosition)();
  void (*sendFireMissionsLeft)();
  // Lines for a watching tool: joins and leaves, slot states, chat reaching
  // slot 0, the mission's start and end. Null: nothing.
  void (*event)(const char* line);
};
const ServerServices& server_DefaultServices();
extern ServerServices server_Services;

// Set-up and hosting.
void server_Init();
int server_OpenTransport(int type, const char* phone, const SerialSettings* serial, const char* address, int port);
void server_SetLocalPlayer(const char* name, int appearance, int altModel, const int32_t* loadout);
void server_SetRunning(int running);
void server_ReadyMission();
void server_CreatePlayerPersons();
void server_EndMission();

// The transport's session events.
void PlayerAddedCB(uint32_t id, const uint8_t* data, size_t length);
void PlayerRemovedCB(uint32_t id);

// Per step.
void server_ParseIncomingMessage(const uint8_t* packet, size_t size, uint32_t sender);
void server_Frame();
int server_Receive();
void server_FlushAll();
// The per-flush budget for n in-game players and r listed rounds.
void server_ComputeBudget(int n, int r, int32_t* maxOthers, int32_t* maxRounds);
// Message 28 and the other players for one slot, and its rounds.
void UpdatePOrganic(int slot);
void server_SendRounds(int slot);

// Queueing.
int server_QueueTo(int slot, int id, std::span<const uint8_t> payload);
void server_SendToAll(int id, std::span<const uint8_t> payload);
void server_SendToInGame(int id, std::span<const uint8_t> payload);
void server_SendToTeam(int id, std::span<const uint8_t> payload, int team);
void server_SendToTeamFiltered(int id, std::span<const uint8_t> payload, int team, int senderSlot, int bit);
void server_SendToPlayerFiltered(uint32_t networkId, int id, std::span<const uint8_t> payload, int senderSlot,
                                 int bit);
void server_SendToPlayer(uint32_t networkId, int id, std::span<const uint8_t> payload);

// Events world code raises; 0 when this machine is not the host.
// The fragments fly about `heading`.
int server_Explode(DCB* source, int32_t x, int32_t y, int32_t z, int count, uint32_t heading);
int server_ExplodeDirectional(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading);
int server_ExplodeLarge(DCB* source, int32_t x, int32_t y, int32_t z);
int server_SpawnEffect(int32_t x, int32_t y, int32_t z, int effect, int32_t sound);
int server_SpawnItem4046(DCB* owner, int32_t x, int32_t y, int32_t z);
int server_SendObjectDestroyed(DCB* object, int32_t parameter);
int server_RemoveObject(DCB* object);
int server_SendObjectSound(DCB* organic, int soundSlot);
int server_PlayDialogueLine(const char* name, int32_t line);
int server_PlaySound(int32_t sound, int32_t x, int32_t y, int32_t z);
int server_MarkOrganic(DCB* organic);

// The host's own values for its client session.
void server_AddRound(const uint8_t* round, size_t size, DCB* shooter);
int32_t server_HostBreath();
int32_t server_HostRespawnWait();
int32_t server_StartCountdown();
const char* server_GameName();
// Sets the end countdown (a network game's game over).
void server_StartEndCountdown();

// The slot whose person is this organic, -1 none; the slot of a network id.
int server_SlotOfOrganic(int organic);
int server_SlotOfId(uint32_t networkId);
// The highest remote slot a new player may take.
int server_LastRemoteSlot();

}  // namespace ks2
