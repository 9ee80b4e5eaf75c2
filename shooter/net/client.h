// The client session: every machine with a player of its own runs it (a
// network client, the host playing on its own server through the loopback
// buffers, and the single-player game, a host without network). It keeps the
// client's send queue, joins a game, sends its player's position and requests
// each step, and applies what the server sends to its copy of the world.
//
// A server is a peer like any other: every index, count, id and name of a
// server message is checked against its table and its field before use, and
// a message that fails is dropped whole (logged when the error log is on),
// leaving the world as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shooter/net/framing.h"
#include "shooter/net/transport_libraries.h"
#include "shooter/world/weapons.h"

namespace ks2 {

struct DCB;
struct ItemDef;
struct MsgFinalScores;

// The six clocks of the client: `com_TickClocks` adds 1 to the step count
// every step, to the game clock unless paused and to the play clock unless
// paused or frozen.
struct ClientClocks {
  int32_t reserved;
  int32_t paused;
  int32_t frozen;
  int32_t steps;
  int32_t game;
  int32_t play;
};

inline constexpr int kKeywordRecords = 16;
inline constexpr int kKeywordMax = 8;
struct KeywordRecord {
  uint8_t id;
  uint8_t length;  // 0: a free record
  uint8_t bytes[kKeywordMax];  // XOR-ed with kKeywordMask
};

inline constexpr int kStandingRows = 48;
struct StandingRow {
  char name[32];
  int16_t score;
  int16_t organic;
  int16_t slot;
};
struct TeamStanding {
  int16_t value;
  uint8_t a, b;
};

// The server's settings of message 87.
struct ServerSettings {
  char gameName[32];
  char missionFile[32];
  char serverName[16];
  int32_t timeLimit, kothLimit, maxPlayers, replay, gameType, maxTeamLives, maxKills, timeout, startDelay,
      destroyBuild, deathMessages, attributes;
  // Taken from attributes: bits 0, 3, 6, 9 and 10 inverted, 1 and 2 as they are.
  uint8_t flags[7];
};

struct ClientState {
  int gameDescribed;  // message 13 came
  int worldComplete;  // message 25 came
  int32_t verdict;    // message 35, 0 none yet
  int32_t stepsSincePacket;
  int32_t intervalCounter;
  int32_t positionsSent;
  int32_t receivedBytes;
  // Message 28.
  int32_t respawnWait;
  int32_t startCountdown;
  int32_t breath;  // x 64
  // Message 21.
  int32_t standingCount;
  StandingRow standings[kStandingRows];
  uint8_t standingFlags;
  uint8_t teamCount;
  TeamStanding teams[5];
  int32_t missionCounter;  // the other per-mission counter reset with the standings
  ServerSettings settings;
  char gameName[32];  // message 66
  KeywordRecord keywords[kKeywordRecords];
  uint8_t receiveOptions[256];
  uint8_t receiveOptions2[256];
  ClientClocks clocks;
  int32_t attributes;  // message 27
  int32_t fireMissionsLeft;
  int32_t scorePage;
  int32_t pollCount;
  uint8_t loadout[5];  // the local player's choices, in choice order
  int32_t voiceHandle;
  int32_t voicePort;
};
extern ClientState com_State;

// What the client session reaches of the rest of the program, one entry
// point each. The program's table holds the real services and the stand-ins
// of those not built yet; tests put recording fakes in its place.
struct ClientServices {
  int (*pumpMessages)();
  uint32_t (*tickCount)();
  // The local player.
  DCB* (*localPerson)();
  void (*playerControls)();
  void (*playerFillAmmo)();
  void (*playerFillSupplies)();
  void (*playerSelectWeapon)();
  // The loadout in the behaviour record's order.
  void (*playerSetLoadout)(const uint8_t* aiOrder);
  void (*playerClearDeathView)();
  DCB* (*playerFindNearestFlag)(DCB* person);
  void (*playerKeepPlacedObject)(DCB* item);
  int (*playerAimInProgress)();  // the navigation's current entry is a fire-mission aim
  void (*playerAimPoint)(int32_t* x, int32_t* y);
  void (*navigationClear)();
  void (*navigationAdd)(DCB* object, const char* name);
  void (*navigationAddBase)(DCB* base);  // the own team's bases, at most 32
  void (*waypointAdd)(int32_t x, int32_t y, const char* name, DCB* sender);
  int32_t (*playerWeapon)();  // the local player's weapon number
  // Rounds, blasts and effects.
  void (*addRound)(const Shot& shot, DCB* shooter, int ammoType);
  void (*serverAddRound)(const uint8_t* round, size_t size, DCB* shooter);
  void (*explode)(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading, int count);
  void (*explodeDirectional)(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading);
  void (*explodeLarge)(DCB* source, int32_t x, int32_t y, int32_t z, int count);
  void (*spawnEffect)(int effect, int32_t x, int32_t y, int32_t z);
  int (*effectCount)();  // the standard effects there are
  void (*queueBlast)(int32_t kind, int32_t x, int32_t y, int32_t z, DCB* source);
  // Weapon tables: null outside the table; the clip size -1 for an unknown type.
  const WeaponEntry* (*weaponEntry)(int32_t weapon);
  const WeaponDetail* (*weaponDetail)(int32_t record);
  int32_t (*clipSize)(int32_t ammoType);
  // Models, view, terrain.
  void (*setColorScheme)(int32_t scheme);
  void (*playObjectSound)(DCB* object, int slot);
  void (*flushTerrainCaches)();
  int (*terrainLoaded)();
  int32_t (*groundHeight)(int32_t x, int32_t y);
  // HUD and input.
  void (*addSystemLine)(const char* text, int32_t colour);
  void (*addChatLine)(const char* text, int32_t colour);
  void (*pushCommand)(int32_t command);
  // Command map.
  int (*voiceTabOpen)();
  int (*mapSelected)(DCB* object);
  void (*mapSelect)(DCB* object);
  void (*mapMarkSendTo)(DCB* object);
  // The game server on the host.
  int32_t (*hostBreath)();
  int32_t (*hostRespawnWait)();
  int32_t (*hostStartCountdown)();
  const char* (*hostGameName)();
  // Scoring and notices.
  void (*storeFinalScores)(const MsgFinalScores& scores);
  void (*cannedMessage)(int kind, int actor, int second, int32_t x, int32_t y);
  void (*playerNotice)(const char* name, int team, int change);
  // Voice chat.
  void (*voiceSetSlot)(int slot, int on);
  void (*voiceServer)(int32_t handle, int32_t port);
  void (*voiceKeepAlive)();
  void (*voiceSelectSlot)(int slot);
  void (*voiceStep)();  // once per client step: the voice callbacks and names
  // Sound.
  void (*soundPlay)(int32_t id);
  void (*sound3dPlayNow)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*sound3dPlayAt)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*dlgPlayLine)(const char* dialogue, int32_t line);
};
const ClientServices& com_DefaultServices();
extern ClientServices com_Services;

// Set-up.
void com_InitClient();
// Opens the transport: type 0 IPX, 1 TCP/IP over the session library (both
// ports portB), 2 modem, 3 serial link, 4 the lobby service (ports portA,
// portB). portB 0 means 3568. 1 on success, 0 on failure.
int com_OpenTransport(int type, const char* phone, const SerialSettings* serial, const char* address, int portA,
                      int portB);
void com_ResetStandings();

// The join exchange, in this order.
void com_SendJoinRequest(int32_t lobbyValue);
int32_t com_PollJoinVerdict();
// 0 when the answer came, 1 when the mission is already over, 3 on Escape.
int com_RequestGame();
int com_RequestWorld();
void com_SendPlayerInfo();

// Per step and on demand.
void com_ClientFrame();
void com_FlushClient();
void com_KeepAlive();
void com_ParseIncomingMessage(const uint8_t* packet, size_t size);
void com_TickClocks();
void com_ResetClocks();
int com_IsPaused();
int com_IsHeld();
int32_t com_TakeReceivedBytes();

// Senders.
void com_FireRound(const Shot& shot, DCB* shooter, int ammoType);
void com_SendPlaceObject(int32_t itemId, int32_t x, int32_t y, int32_t z, uint32_t heading);
void com_SendPhrase(int32_t phrase);
void com_ToggleReceiveOption(int slot, int which);
void com_SendReceiveToggle(int organic, int bit);
void com_DetonateCharges();
void com_RequestFireMission();
void com_SendFireMissionAim();
void com_RequestBlast(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, DCB* source);
void com_SendPlanText(const char* text);
void com_SendWaypoint(int32_t recipient, const DCB* waypoint);
void com_SendLoadout(const uint8_t* choices);
void com_ChooseLoadout(int32_t rowA, int32_t rowB, int32_t rowC);
// Message 19: the restart (respawn) request.
void com_SendRespawnRequest();
// 1 when the line began with a keyword and went to the server as message 64.
int com_SendKeywordCommand(const char* text);

// Queries.
int32_t com_GetBreath();
int32_t com_GetRespawnWait();
int32_t com_GetStartDelay();
const char* com_GetGameName();
int32_t com_SecondsSinceReceive();
int com_ReceiveChatBlocked(int organic);
int com_ReceiveWaypointsBlocked(int organic);
void com_ForgetPlayer(const DCB* person);
void com_SelectVoiceTarget(DCB* object);
int com_CycleScorePage();
// The template with "%s" replaced in turn by the actor's and the target's
// names (at most `size` bytes written, always terminated).
void com_SubstituteNames(const char* text, const DCB* actor, const DCB* target, char* out, size_t size);

// The campaign text of a mission file name: "k2camp00.bin" with its eighth
// character replaced by the name's third.
void com_CampaignTableName(const char* missionFile, char out[16]);
extern int32_t com_CampaignMission;
// The connection type the transport was last opened with, -1 none.
extern int32_t com_ConnectionType;

}  // namespace ks2
