// The transport of a network game: the one session-service object (the
// stand-in for the system's two-player session library), its providers and
// connection, the sessions found, creating and joining a session, this
// machine's player, sending to the peer, receiving with the service's
// system events, and the host's record of its one client. Message layouts
// and dispatch are the message layer's (messages.h); this moves whole
// messages.
//
// Ports, the keep-alive time and the enumeration broadcast address are
// settings of our own ("NetSessionPort", "NetKeepAliveMs",
// "NetBroadcastAddress", see docs/hf4-sessions.md), read when the service
// object is made and defaulted when missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/dplay/network.h"
#include "platform/dplay/wire.h"
#include "wargame/net/messages.h"

namespace hf4 {

inline constexpr int kHostReceiveBufferSize = 60000;
// Every message a host can send fits: the largest Bundle is 12 + 10239.
inline constexpr int kClientReceiveBufferSize = 12 + kBundleCapacity - 1;
inline constexpr int kDefaultSessionPort = 23460;
inline constexpr int kDefaultKeepAliveMs = 20000;
inline constexpr int kLinkLostSound = 82;
inline constexpr int kBattleLoadingMode = 13;

// The host's record of its one client.
struct HostConnection {
  int32_t closed = 1;
  int32_t peerSlotIndex = 0;
  std::unique_ptr<uint8_t[]> receiveBuffer;
  uint16_t receivedCount = 0;
};
HostConnection& net_HostConnection();

// Object lifecycle.
void net_CreateDirectPlay();
void net_ReleaseDirectPlay();
bool net_IsDirectPlayAvailable();

// Providers and connection.
bool net_EnumProviders();
bool net_HasProvider(int kind);
bool net_InitializeConnection(int kind);
bool net_GetLocalAddresses(std::string& first, std::string& second);

// Sessions.
bool net_EnumSessions();
int net_CountSessions();
const char* net_GetSessionName(int number);
int net_GetSessionGameKind(int number);
int net_GetSessionHostSide(int number);
void net_FreeSessionList();
int net_SessionGameKind();
bool net_CreateSession();
bool net_JoinSession(int number);
bool net_SetSessionDesc(const std::string& name, int kind, int side);
bool net_UpdateSessionJoinable(bool joinable);
bool net_CloseDirectPlaySession();
bool net_ConnectFromLobbyOrJoinFirst();

// Players, sending and receiving.
bool net_CreatePlayer(const std::string& name);
bool net_CreateLocalPlayer();
bool net_IsPlayerCreated();
bool net_IsSessionJoined();
// The session's own traffic only: nothing received is handed out.
void net_KeepLinkAlive();
bool net_DirectPlaySend(Message data, bool guaranteedAsync);
// `size` in: the buffer's usable size; out: the message's length.
bool net_DirectPlayReceive(std::span<uint8_t> buffer, size_t& size);
bool net_ClientSend(Message message, int length, bool guaranteedAsync);
bool net_ClientReceive();
bool net_ClientLinkUp();
void net_ClientDropLink();
void net_ClientInitBuffers();
void net_ClientFreeBuffers();
void net_ClientCloseLink();

// Host connection record.
void net_HostInitBuffers();
void net_HostFreeBuffers();
void net_HostAcceptPlayer(int32_t playerId);
bool net_HostLinkUp();
void net_HostDropPeer();
void net_HostCloseLink();
void net_HostCloseAll();
bool net_HostSend(PeerSlot* slot, Message message, int length, bool guaranteedAsync);
void net_HostService();
void net_HostDispatchReceived(PeerSlot* slot);
bool net_PeerBacklogFull();
void net_OnPeerLost();

// The session service's identifier of this program (sessions of another
// application are never listed).
const plat::dplay::Guid& net_ApplicationGuid();

// Tests give the transport another network (the in-process loopback) in
// place of the machine's sockets; an empty function restores the sockets.
void net_UseNetworkForTest(std::function<std::unique_ptr<plat::dplay::Network>()> make);

}  // namespace hf4
