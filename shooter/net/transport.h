// The network transport: every byte the shooter exchanges with other
// machines passes through one NetTransport, a table of 37 operations with two
// instances (the session library, kind 1, and the LAN session service, any
// other kind). A facade of small routines calls the current table. Session
// events arrive as system messages inside transport_GetMessage and become
// calls of the four callbacks there, on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shooter/net/transport_libraries.h"

namespace ks2 {

// A found session, allocated from the system pool ("Net Session Buffer")
// with its name stored after the node.
struct SessionNode {
  SessionNode* prev;
  SessionNode* next;
  int number;  // position in the list, from 0
  char* name;
  SessionGuid instanceId;
  SessionGuid applicationId;
  int passwordRequired;
  int currentPlayers;
  int maxPlayers;
  int32_t user[4];
  int32_t zero[2];
};

using PlayerAddedCallback = void (*)(uint32_t id, const uint8_t* data, size_t length);
using PlayerRemovedCallback = void (*)(uint32_t id);
using SessionLostCallback = void (*)(int reason);
using ServerGoneCallback = void (*)(uint32_t id);

struct NetTransportState {
  int open;
  int connectionKind;  // 0 none, 1 IPX, 2 TCP/IP, 3 modem, 4 serial
  SessionNode* head;
  SessionNode* tail;
  int sessionCount;
  int listChanged;
  uint32_t localId;
  uint32_t serverId;
  uint32_t lastSender;
  int playerCount;
  int joinsSeen;
  int messagesSent;
  int messagesReceived;
  int systemMessages;
  const uint8_t* lastMessage;
  size_t lastMessageSize;
  int sendRetries;
  int hosting;
  std::vector<uint8_t> joinedData;  // the last joined player's data
  PlayerAddedCallback playerAdded;
  PlayerRemovedCallback playerRemoved;
  SessionLostCallback sessionLost;
  ServerGoneCallback serverGone;
  int peerToPeer;
  int joinError;  // the LAN service's join error number of the last join
};

NetTransportState& transport_State();

struct NetTransport {
  SessionNode* (*AddSession)(const char* name, const SessionGuid& instance, const SessionGuid& application,
                             int passwordRequired, int current, int max, int32_t user1, int32_t user2,
                             int32_t user3, int32_t user4);
  void (*RemoveSession)(SessionNode* node);
  void (*ClearSessions)();
  SessionNode* (*FindSessionById)(const SessionGuid& instance);
  SessionNode* (*FindSessionByNumber)(int number);
  void (*RenumberSessions)();
  int (*Init)();
  int (*Close)();
  int (*OpenTcpIp)(const char* address);
  int (*OpenModem)(const char* phone);
  int (*OpenSerial)(const SerialSettings* settings);
  int (*OpenIpx)();
  int (*CloseConnection)();
  int (*EnumSessions)();
  int (*StopEnumSessions)();
  int (*JoinSession)(SessionNode* node, const char* password);
  int (*HostSession)(const char* name, int unused, int maxPlayers, const char* password, int32_t user1,
                     int32_t user2, int32_t user3, int32_t user4);
  int (*CloseSession)();
  int (*CreatePlayer)(const char* name, int isServer, const uint8_t* data, size_t length);
  int (*DestroyPlayer)();
  int (*GetMessageCount)();
  const uint8_t* (*GetMessage)();
  int (*SendToServer)(const uint8_t* data, size_t length);
  int (*SendToServerGuaranteed)(const uint8_t* data, size_t length);
  int (*SendToClient)(const uint8_t* data, size_t length, uint32_t id);
  int (*SendToClientGuaranteed)(const uint8_t* data, size_t length, uint32_t id);
  int (*SendToAll)(const uint8_t* data, size_t length);
  const char* (*GetPlayerName)(uint32_t id);
  int (*SetPlayerName)(uint32_t id, const char* name);
  int (*GetServerId)(int seconds);
  int (*CancelJoin)();
  int (*SetPorts)(int a, int b);
  int (*SetDynamicPortUsage)(int flag);
  int (*GetReceivePort)(int* out);
  int (*EnableServerCompression)(int flag);
  int (*GetPlayerIpAddress)(uint32_t id, uint32_t* out);
  int (*SendPacket)(uint32_t address, int port, const uint8_t* data, size_t length);
};

// The two instances.
extern const NetTransport kSessionLibraryTransport;
extern const NetTransport kLanSessionTransport;
// The fixed application id of the shooter's sessions.
extern const SessionGuid kKs2ApplicationId;
// Sends give up after this many busy answers.
inline constexpr int kBusyRetries = 2048;
inline constexpr int kTransportBufferSize = 32768;
// The most players a listed session can claim.
inline constexpr int kMaxSessionPlayers = 255;

// The facade. Sends answer 0 sent, 1 failed, 2 the library stayed busy.
void transport_Select(int kind);
const NetTransport* transport_Current();
int transport_Init();
void transport_Close();
int transport_OpenTcpIp(const char* address);
int transport_OpenModem(const char* phone);
int transport_OpenSerial(const SerialSettings* settings);
int transport_OpenIpx();
int transport_CloseConnection();
int transport_EnumSessions();  // 0 ok, 1 still connecting, -1 error
void transport_ClearSessionList();
// 0 joined, 1 still connecting (call again), -1 failed, -2 wrong password, -3 full.
int transport_JoinSession(SessionNode* node, const char* password);
int transport_HostSession(const char* name, int unused, int maxPlayers, const char* password, int32_t user1,
                          int32_t user2, int32_t user3, int32_t user4);
int transport_CloseSession();
int transport_CreatePlayer(const char* name, int isServer, const uint8_t* data, size_t length);
// The next message (valid until the next call; its size in the state), or null.
const uint8_t* transport_GetMessage();
int transport_SendToServer(const uint8_t* data, size_t length);
int transport_SendToClient(const uint8_t* data, size_t length, uint32_t id);
int transport_SendToClientGuaranteed(const uint8_t* data, size_t length, uint32_t id);
int transport_GetServerId(int seconds);
int transport_WaitServerId();
const char* transport_GetPlayerName(uint32_t id);
// The player's IPv4 address in host byte order (the first number of the
// dotted form in the highest byte); 0 answered with the address, else the
// table's failure (the LAN table answers 0 with address 0).
int transport_GetPlayerIpAddress(uint32_t id, uint32_t* out);
int transport_SetPorts(int a, int b);
int transport_SetDynamicPortUsage(int flag);
int transport_GetReceivePort(int* out);
int transport_EnableServerCompression(int flag);
int transport_SendPacket(uint32_t address, int port, const uint8_t* data, size_t length);
SessionNode* transport_AddSession(const char* name, const SessionGuid& instance, const SessionGuid& application,
                                  int passwordRequired, int current, int max, int32_t user1, int32_t user2,
                                  int32_t user3, int32_t user4);
SessionNode* transport_FindSessionById(const SessionGuid& instance);
SessionNode* transport_FindSessionByNumber(int number);
void transport_RenumberSessions();
void transport_SetPlayerAddedCallback(PlayerAddedCallback callback);
void transport_SetPlayerRemovedCallback(PlayerRemovedCallback callback);
void transport_SetSessionLostCallback(SessionLostCallback callback);
void transport_SetServerGoneCallback(ServerGoneCallback callback);

}  // namespace ks2
