/*
 * Runs the network link of a game over a DirectPlay-like session object: it finds, creates and
 * joins sessions, sends messages and receives them for the host and the client. The service object
 * is created first, then come the connection, the session and the local player, in that order.
 * Sending on both sides ends in one function, which picks the target by role, and receiving goes
 * through one loop that also handles players arriving and leaving. File-wide state holds the
 * session with its flags and lists, the host's connection record and the client's buffer. A lost
 * peer is handled in one place, which decides by role and screen whether the session stays open.
 */
#include "wargame/battle_data/battle_records.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/transport.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dplay/session.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

namespace dp = plat::dplay;

// The session service's identifier of this program.
constexpr dp::Guid kApplicationGuid{0x65, 0x9F, 0xF8, 0xB3, 0x91, 0x8B, 0x45, 0x46,
                                    0x8B, 0xA6, 0x64, 0xA6, 0x52, 0x21, 0x56, 0x76};
constexpr dp::Guid kTcpProviderGuid{0xE0, 0x5E, 0xE9, 0x36, 0x77, 0x85, 0xCF, 0x11,
                                    0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82};
constexpr uint32_t kSessionFlags = dp::kSessionClientServer | dp::kSessionKeepAlive;  // 0x1040
constexpr int kSessionNameWord = 19575;
constexpr int kUnnamedPeer = 31227;
// Resource text shown when the other player has gone.
constexpr int kPeerLostWarning = 19527;
constexpr int kNetScreenMode = 6;
constexpr int kCommandScreenMode = 8;
constexpr size_t kNameBufferSize = 1024;

struct ProviderEntry {
  int number = 0;
  std::string name;
  dp::Guid guid{};
  int kind = -1;
};

// One listed session. Its number is its position among the sessions kept by the last enumeration,
// so it loses its meaning when the list is refilled.
struct SessionEntry {
  std::string name;
  dp::Guid instance{};
  int number = 0;
  int gameKind = 0;
  int hostSide = 0;
};

// The session object is built on the network object, so the network is declared first and is
// destroyed last.
struct Transport {
  std::unique_ptr<dp::Network> network;
  std::unique_ptr<dp::Session> session;
  bool available = false;
  uint32_t ownPlayerId = 0;
  // playerCreated concerns this machine's own player. joined becomes true on the host when a
  // client's player appears, and on the client once its own player exists. sessionOpen guards
  // sending, receiving and pumping.
  bool playerCreated = false, joined = false, sessionOpen = false;
  std::vector<ProviderEntry> providers;  // in enumeration order
  std::vector<SessionEntry> sessions;    // in enumeration order
  int providerNumber = 0;
  std::string localAddress[2];
  bool haveLocalAddresses = false;
};

Transport g;
HostConnection g_host;
std::unique_ptr<uint8_t[]> g_clientBuffer;
std::function<std::unique_ptr<dp::Network>()> g_makeNetwork;
// The cohesion values last sent to the client; net_HostService sends again only when one of them
// has changed.
int g_lastCohesion[2] = {-1, -1};

GameSettingsRecord* Settings() { return GetGameSettingsRecord(); }

int ReadSetting(std::string_view name, int fallback) {
  int32_t value = 0;
  return ReadRegistryDword(name, &value) ? value : fallback;
}

// Replaces settings outside their range by defaults: a port of 70000 or 0 gives the default port,
// and a keep-alive time below 1000 ms gives the default time. With no broadcast setting, -1
// converts to 0xFFFFFFFF, the limited broadcast address of IPv4.
dp::SessionConfig ReadSessionConfig() {
  dp::SessionConfig config;
  const int port = ReadSetting("NetSessionPort", kDefaultSessionPort);
  config.port = port > 0 && port < 65536 ? uint16_t(port) : uint16_t(kDefaultSessionPort);
  const int keepAlive = ReadSetting("NetKeepAliveMs", kDefaultKeepAliveMs);
  config.keepAliveMs = keepAlive >= 1000 ? uint32_t(keepAlive) : uint32_t(kDefaultKeepAliveMs);
  config.broadcastIp = uint32_t(ReadSetting("NetBroadcastAddress", -1));
  return config;
}

// The settings are read again for each new object, so a changed port takes effect when the object
// is next made. Without a network there is no session, and callers test for that.
void MakeServiceObject() {
  g.network = g_makeNetwork ? g_makeNetwork() : dp::MakeSocketNetwork();
  g.session = g.network ? std::make_unique<dp::Session>(*g.network, ReadSessionConfig()) : nullptr;
}

// The session goes first, since it was built on the network object.
void ReleaseServiceObject() {
  g.session.reset();
  g.network.reset();
}

uint32_t SessionFlags(bool joinable) {
  uint32_t flags = kSessionFlags;
  // Marks sessions of the other connection types. net_EnumSessions filters by the same flag, so a
  // plain TCP client and a direct one do not list each other's sessions.
  if (NetSession().connectionType != kConnectionTcp) flags |= dp::kSessionProtocol;
  if (!joinable) flags |= dp::kSessionJoinDisabled;
  return flags;
}

std::string SessionName(const std::string& gameName, const std::string& playerName) {
  return gameName + " (" + playerName + " " + GetResString(kSessionNameWord) + ")";
}

// A player without a name gets a text from the resources, so the opponent's name is not left empty
// by this call.
void SetOpponentName(const std::string& name) {
  if (GameSettingsRecord* s = Settings()) s->opponentName = name.empty() ? GetResString(kUnnamedPeer) : name;
}

bool InBattleOrLoading() { return IsBattleActive() || GetCurrentMode() == kBattleLoadingMode; }

// Used when the peer is already gone: the result of Close is ignored and the flags are cleared in
// any case, unlike in net_CloseDirectPlaySession, where a failed Close keeps them.
void CloseSessionQuietly() {
  if (g.session && g.sessionOpen) g.session->Close();
  g.playerCreated = g.joined = g.sessionOpen = false;
  net_SetLinkState(kLinkDown);
}

// One message into `buffer`, the service's system events handled on the way.
enum class Received { Message, None, Oversized };

// On entry size is the room allowed in the buffer, on return with Message the length of what
// arrived. System events are used up inside the loop, so a caller sees a message, an empty queue
// or one that is too long.
Received ReceiveOne(std::span<uint8_t> buffer, size_t& size) {
  const size_t room = std::min(size, buffer.size());
  for (;;) {
    // Tested again on each pass, because handling an event on the pass before may have changed the
    // session's state.
    if (!g.session || !net_IsNetworkGame() || !g.sessionOpen) return Received::None;
    dp::Incoming in;
    const dp::Result r = g.session->Receive(in, buffer.first(room));
    if (r == dp::Result::BufferTooSmall) return Received::Oversized;
    if (r != dp::Result::Ok) return Received::None;
    switch (in.kind) {
      case dp::EventKind::Message:
        size = in.size;
        return Received::Message;
      case dp::EventKind::PlayerCreated:
        // The host fills its peer slot and takes over the opponent's name here; the client learns
        // the host's name when it joins.
        if (NetSession().isHost) {
          net_HostAcceptPlayer(int32_t(in.playerId));
          SetOpponentName(in.playerName);
        }
        g.joined = true;
        break;
      case dp::EventKind::PlayerDestroyed:
      case dp::EventKind::SessionLost:
        // The loss may have closed the session, so the loop ends here instead of asking for the
        // next event.
        net_OnPeerLost();
        return Received::None;
    }
  }
}

// The host refuses what its client sent: the link is dropped as the game
// does, and the service ends that connection so nothing more is read from it.
void DropClientForBadData() {
  const PeerSlot& slot = net_PeerSlot(0);
  // Copied before the peer is dropped, because that releases the slot and the service still needs
  // the id afterwards.
  const uint32_t playerId = uint32_t(slot.playerId);
  // While a battle loads, the client is not dropped. net_HostDropPeer holds back in that mode too,
  // so the service must not cut the connection on its own.
  if (GetCurrentMode() == kBattleLoadingMode) return;
  net_HostDropPeer();
  if (g.session) g.session->DropPlayer(playerId);
}

}  // namespace

HostConnection& net_HostConnection() { return g_host; }
const dp::Guid& net_ApplicationGuid() { return kApplicationGuid; }

void net_UseNetworkForTest(std::function<std::unique_ptr<dp::Network>()> make) { g_makeNetwork = std::move(make); }

// ---- object lifecycle ----

void net_CreateDirectPlay() {
  MakeServiceObject();
  g.available = g.session != nullptr;
  if (!g.available) return;
  g.providers.clear();
  g.sessions.clear();
  net_CheckLobbyLaunch();
}

// The session is closed while its object still exists; after the release there would be nothing
// left to close it with. The game is marked as not networked first.
void net_ReleaseDirectPlay() {
  net_FreeSessionList();
  g.providers.clear();
  if (g.session) {
    if (GameSettingsRecord* s = Settings()) s->networkGame = 0;
    net_CloseDirectPlaySession();
  }
  ReleaseServiceObject();
  g.available = false;
  g.localAddress[0].clear();
  g.localAddress[1].clear();
  g.haveLocalAddresses = false;
}

bool net_IsDirectPlayAvailable() { return g.available; }

// ---- providers and connection ----

bool net_EnumProviders() {
  g.providerNumber = 0;
  g.providers.clear();
  if (!g.available) return false;
  // TCP/IP is the one provider this machine has; serial, modem, IPX and the
  // outside matchmaking service are absent.
  ProviderEntry tcp;
  tcp.number = g.providerNumber++;
  tcp.name = "TCP/IP";
  tcp.guid = kTcpProviderGuid;
  tcp.kind = kConnectionTcp;
  g.providers.push_back(tcp);
  return true;
}

bool net_HasProvider(int kind) {
  // The direct kind is the same TCP provider reached in another way, so it counts as present
  // whenever TCP is.
  const int wanted = kind == kConnectionDirectTcp ? kConnectionTcp : kind;
  return std::any_of(g.providers.begin(), g.providers.end(), [&](const ProviderEntry& p) { return p.kind == wanted; });
}

bool net_InitializeConnection(int kind) {
  if (!g.available || g.providers.empty() || !net_HasProvider(kind)) return false;
  const std::string& address = NetSession().hostAddressText;
  dp::Result r = g.session->InitializeConnection(address);
  // An object can be initialized once. A second attempt builds a new one and tries again, which
  // drops an open session and also empties the provider and session lists.
  if (r == dp::Result::AlreadyInitialized) {
    ReleaseServiceObject();
    net_CreateDirectPlay();
    g.playerCreated = g.joined = g.sessionOpen = false;
    if (!g.session) return false;
    r = g.session->InitializeConnection(address);
  }
  return r == dp::Result::Ok;
}

bool net_GetLocalAddresses(std::string& first, std::string& second) {
  // Addresses are given out only after the local player exists. At most two are kept, and a
  // missing one is an empty text.
  if (!g.session || !g.playerCreated) return false;
  const auto addresses = g.session->LocalAddresses();
  g.localAddress[0] = addresses.size() > 0 ? addresses[0] : std::string();
  g.localAddress[1] = addresses.size() > 1 ? addresses[1] : std::string();
  g.haveLocalAddresses = !addresses.empty();
  first = g.localAddress[0];
  second = g.localAddress[1];
  return g.haveLocalAddresses;
}

// ---- sessions ----

bool net_EnumSessions() {
  if (!g.session) return false;
  std::vector<dp::SessionDesc> found;
  const dp::Result r = g.session->EnumSessions(kApplicationGuid, found);
  // While the connection is still being made the old list stays as it is. Other failures empty it,
  // so false does not tell whether sessions are listed.
  if (r == dp::Result::StillConnecting) return false;
  net_FreeSessionList();
  if (r != dp::Result::Ok) return false;
  const int type = NetSession().connectionType;
  for (const dp::SessionDesc& d : found) {
    const bool protocol = (d.flags & dp::kSessionProtocol) != 0;
    if (type == kConnectionTcp && protocol) continue;
    if (type == kConnectionDirectTcp && !protocol) continue;
    SessionEntry e;
    e.name = d.name.substr(0, 255);
    e.instance = d.instance;
    // Counts the sessions kept, not those found, so the numbers run from 0 without gaps even when
    // the filter above skips some.
    e.number = int(g.sessions.size());
    e.gameKind = d.user1;
    e.hostSide = d.user2;
    g.sessions.push_back(std::move(e));
  }
  return true;
}

int net_CountSessions() { return int(g.sessions.size()); }

// The pointer leads into the list and is valid until the list is next freed or refilled; an
// unknown number gives null.
const char* net_GetSessionName(int number) {
  for (const SessionEntry& e : g.sessions)
    if (e.number == number) return e.name.c_str();
  return nullptr;
}

int net_GetSessionGameKind(int number) {
  for (const SessionEntry& e : g.sessions)
    if (e.number == number) return e.gameKind;
  return -1;
}

int net_GetSessionHostSide(int number) {
  for (const SessionEntry& e : g.sessions)
    if (e.number == number) return e.hostSide;
  return 255;
}

void net_FreeSessionList() { g.sessions.clear(); }

// Game mode 1 gives 0, or 3 with a user's battle chosen; mode 2 gives 1 or 4 in the same way; mode
// 3 gives 2 regardless. The host publishes this number with its session, and -1 means no known
// game.
int net_SessionGameKind() {
  const GameSettingsRecord* s = Settings();
  if (!s) return -1;
  const bool chosen = s->userBattleChosen != 0;
  switch (s->gameMode) {
    case 1: return chosen ? 3 : 0;
    case 2: return chosen ? 4 : 1;
    case 3: return 2;
    default: return -1;
  }
}

bool net_CreateSession() {
  if (!g.session) return false;
  // A launch from the lobby brings its own session, so connecting to that takes the place of
  // creating one.
  if (net_IsLobbyLaunched()) {
    if (!net_LobbyConnect(0)) return false;
    g.sessionOpen = true;
    return true;
  }
  const GameSettingsRecord* s = Settings();
  dp::SessionDesc desc;
  desc.flags = SessionFlags(true);
  desc.application = kApplicationGuid;
  desc.maxPlayers = 2;
  desc.name = SessionName(s ? s->fileName : std::string(), s ? s->playerName : std::string());
  // The two user values carry the game kind and the host's side; a searching client reads them
  // back as gameKind and hostSide.
  desc.user1 = net_SessionGameKind();
  desc.user2 = s ? s->playerSide : 0;
  if (g.session->Create(desc) != dp::Result::Ok) return false;
  g.sessionOpen = true;
  return true;
}

namespace {

// After a lobby launch the entry may be null, since the lobby has already connected the session;
// otherwise a listed session is required. Success also needs the host's name, which becomes the
// opponent's name.
bool JoinSessionEntry(const SessionEntry* entry) {
  if (!g.session) return false;
  if (!net_IsLobbyLaunched()) {
    if (!entry) return false;
    if (g.session->Join(entry->instance) != dp::Result::Ok) return false;
  }
  // Set before the name is asked for, so that if this step fails the session still counts as open
  // and a later close really closes it.
  g.sessionOpen = true;
  std::string name;
  if (g.session->GetPlayerName(dp::kServerPlayerId, name) != dp::Result::Ok) return false;
  if (name.size() >= kNameBufferSize) name.resize(kNameBufferSize - 1);
  SetOpponentName(name);
  return true;
}

const SessionEntry* FindSession(int number) {
  for (const SessionEntry& e : g.sessions)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace

bool net_JoinSession(int number) { return JoinSessionEntry(FindSession(number)); }

// Replaces the whole description, so the flags, the application and the player limit are given
// again, and the session is marked as joinable.
bool net_SetSessionDesc(const std::string& name, int kind, int side) {
  if (!g.session || !g.sessionOpen) return false;
  const GameSettingsRecord* s = Settings();
  dp::SessionDesc desc;
  desc.flags = SessionFlags(true);
  desc.application = kApplicationGuid;
  desc.maxPlayers = 2;
  desc.name = SessionName(name, s ? s->playerName : std::string());
  desc.user1 = kind;
  desc.user2 = side;
  return g.session->SetSessionDesc(desc) == dp::Result::Ok;
}

bool net_UpdateSessionJoinable(bool joinable) {
  // Just the host of an open session may change this, and not while a client is linked.
  if (!g.session || !g.sessionOpen || !NetSession().isHost || NetSession().linkState == kLinkUp) return false;
  const GameSettingsRecord* s = Settings();
  const Operation* op = CurrentOperation();
  dp::SessionDesc desc;
  desc.flags = SessionFlags(joinable);
  desc.application = kApplicationGuid;
  desc.maxPlayers = 2;
  desc.name = op ? op->definition.name : std::string();
  desc.user1 = net_SessionGameKind();
  desc.user2 = s ? s->playerSide : 0;
  return g.session->SetSessionDesc(desc) == dp::Result::Ok;
}

bool net_CloseDirectPlaySession() {
  if (!g.session) return true;
  if (GameSettingsRecord* s = Settings()) s->networkGame = 0;
  // If Close fails, the flags and the link state stay as they were and the call can be repeated,
  // though the game is already marked as not networked.
  if (g.sessionOpen && g.session->Close() != dp::Result::Ok) return false;
  g.playerCreated = g.joined = g.sessionOpen = false;
  net_SetLinkState(kLinkDown);
  return true;
}

bool net_ConnectFromLobbyOrJoinFirst() {
  if (net_IsLobbyLaunched()) {
    if (!net_LobbyConnect(128)) return false;
    // The number does not matter here: after a lobby launch JoinSessionEntry does not need an
    // entry.
    return net_JoinSession(0);
  }
  // The result is not tested, because a search still under way keeps the former list, and its
  // first session can be used.
  net_EnumSessions();
  const SessionEntry* first = FindSession(0);
  if (!first) return false;
  return JoinSessionEntry(first);
}

// ---- players, sending and receiving ----

bool net_CreatePlayer(const std::string& name) {
  // The host's player is created as the server, which is where the client sends its messages. A
  // client counts as joined at once, the host only when the other player arrives.
  if (!g.session) return false;
  const bool host = NetSession().isHost != 0;
  uint32_t id = 0;
  if (g.session->CreatePlayer(name, host ? dp::kPlayerServer : 0, id) != dp::Result::Ok) return false;
  g.ownPlayerId = id;
  g.playerCreated = true;
  if (!host) g.joined = true;
  return true;
}

bool net_CreateLocalPlayer() {
  GameSettingsRecord* s = Settings();
  // The name is refreshed from the settings except after a lobby launch, when the one already in
  // the game record is kept.
  if (!net_IsLobbyLaunched() && s) {
    const char* text = GetSettingText(kSetPlayerName);
    s->playerName = text ? text : "";
  }
  return net_CreatePlayer(s ? s->playerName : std::string());
}

bool net_IsPlayerCreated() { return g.playerCreated; }
bool net_IsSessionJoined() { return g.joined; }

void net_KeepLinkAlive() {
  if (g.session && g.sessionOpen) g.session->Pump();
}

bool net_DirectPlaySend(Message data, bool guaranteedAsync) {
  (void)guaranteedAsync;  // every send is guaranteed and never waits here
  if (!g.session || !g.sessionOpen) return false;
  // The host sends to the player in slot 0, the client to the server player, so callers never name
  // a target.
  const uint32_t to = NetSession().isHost ? uint32_t(net_PeerSlot(0).playerId) : dp::kServerPlayerId;
  const dp::Result r = g.session->Send(g.ownPlayerId, to, data);
  // Pending counts as sent: the service has taken the message and delivers it later.
  if (r == dp::Result::Ok || r == dp::Result::Pending) return true;
  if (r == dp::Result::PeerGone || r == dp::Result::NotFound) net_OnPeerLost();
  return false;
}

bool net_DirectPlayReceive(std::span<uint8_t> buffer, size_t& size) {
  const Received r = ReceiveOne(buffer, size);
  if (r == Received::Oversized) {
    // No message of the other machine's table is this long: a protocol
    // error. The message is not read; the caller's side drops the link.
    if (g.session) g.session->DiscardNext();
    if (NetSession().isHost) DropClientForBadData();
    else net_ClientDropLink();
    return false;
  }
  return r == Received::Message;
}

bool net_ClientSend(Message message, int length, bool guaranteedAsync) {
  // A length of -1 means the length this message has in the host-bound table. A message shorter
  // than its length is not sent, so nothing is read beyond its end.
  if (length == -1) length = net_HostBoundLength(message);
  if (length <= 0 || size_t(length) > message.size()) return false;
  return net_DirectPlaySend(message.first(size_t(length)), guaranteedAsync);
}

bool net_ClientReceive() {
  if (!g_clientBuffer) return false;
  bool any = false;
  for (;;) {
    // Set anew on each pass, because receiving overwrites it with the message's length; a short
    // message would otherwise shrink the room for the next one.
    size_t size = kClientReceiveBufferSize;
    if (!net_DirectPlayReceive({g_clientBuffer.get(), size_t(kClientReceiveBufferSize)}, size)) break;
    if (IsNetworkLinkLost()) return false;
    any = true;
    // An empty message is skipped on this side, whereas the host drops its client for one.
    if (size == 0) continue;
    if (net_ClientDispatch({g_clientBuffer.get(), size}) == DispatchResult::EndPass) return false;
  }
  return any;
}

bool net_ClientLinkUp() { return g.playerCreated && g.joined; }

void net_ClientDropLink() {
  // A link lost during loading is not flagged here. In other modes the flag ends the client's
  // receive pass.
  if (GetCurrentMode() == kBattleLoadingMode) return;
  PlaySoundEffect(kLinkLostSound, 0);
  SetNetworkLinkLost(true);
}

void net_ClientInitBuffers() {
  if (!g_clientBuffer) g_clientBuffer = std::make_unique<uint8_t[]>(kClientReceiveBufferSize);
}

void net_ClientFreeBuffers() { g_clientBuffer.reset(); }

void net_ClientCloseLink() { NetSession().clientTransfer = 0; }

// ---- the host connection record ----

void net_HostInitBuffers() {
  g_host.peerSlotIndex = 0;
  // The record starts as closed; net_HostAcceptPlayer opens it when a client's player appears.
  g_host.closed = 1;
  g_host.receivedCount = 0;
  if (!g_host.receiveBuffer) g_host.receiveBuffer = std::make_unique<uint8_t[]>(kHostReceiveBufferSize);
}

void net_HostFreeBuffers() { g_host.receiveBuffer.reset(); }

void net_HostAcceptPlayer(int32_t playerId) {
  g_host.closed = 0;
  g_host.receivedCount = 0;
  // The slot is given this connection record, through which net_HostDispatchReceived later finds
  // the buffer and the byte count.
  net_InitPeerSlot(g_host.peerSlotIndex, &g_host, playerId);
}

bool net_HostLinkUp() { return g_host.closed == 0; }

// The loud way to end the link: it plays the sound and flags the loss. net_HostCloseLink does
// neither, which lets the host go on waiting for another client.
void net_HostDropPeer() {
  if (GetCurrentMode() == kBattleLoadingMode) return;
  PlaySoundEffect(kLinkLostSound, 0);
  g_host.closed = 1;
  net_ReleasePeerSlot(g_host.peerSlotIndex);
  SetNetworkLinkLost(true);
}

void net_HostCloseLink() {
  g_host.closed = 1;
  net_ReleasePeerSlot(g_host.peerSlotIndex);
}

void net_HostCloseAll() { net_HostCloseLink(); }

bool net_HostSend(PeerSlot* slot, Message message, int length, bool guaranteedAsync) {
  (void)slot;  // one slot; its player id is the target
  if (length == -1) length = net_ClientBoundLength(message);
  if (length <= 0 || size_t(length) > message.size()) return false;
  return net_DirectPlaySend(message.first(size_t(length)), guaranteedAsync);
}

// One pass of the host: changed cohesion values go out while the battle clock runs, then one piece
// of a running transfer, then all waiting messages are handled until the queue is empty or the
// link is lost.
void net_HostService() {
  if (IsBattleClockRunning()) {
    const int c0 = SideCohesion[0], c1 = SideCohesion[1];
    if (c0 != g_lastCohesion[0] || c1 != g_lastCohesion[1]) {
      g_lastCohesion[0] = c0;
      g_lastCohesion[1] = c1;
      net_BroadcastEndState(c0, c1);
    }
  }
  net_SendNextFileChunk();
  if (!g.playerCreated || !g_host.receiveBuffer) return;
  size_t size = kHostReceiveBufferSize;
  while (net_DirectPlayReceive({g_host.receiveBuffer.get(), size_t(kHostReceiveBufferSize)}, size) &&
         !IsNetworkLinkLost()) {
    // An empty message is refused too (its count of 0 is "bad data").
    g_host.receivedCount = uint16_t(size);
    net_HostDispatchReceived(&net_PeerSlot(g_host.peerSlotIndex));
    size = kHostReceiveBufferSize;
  }
}

void net_HostDispatchReceived(PeerSlot* slot) {
  if (!slot || !slot->connection || !slot->connection->receiveBuffer) return;
  HostConnection& conn = *slot->connection;
  const size_t n = conn.receivedCount;
  if (n == 0) {
    DebugLog("Bad data from %d\n", int(slot->index));
    DropClientForBadData();
    return;
  }
  // The work area holds one host-bound message; anything longer is no
  // message of the table.
  uint8_t work[864];
  if (n > sizeof work) {
    conn.receivedCount = 0;
    DebugLog("Bad packet from %d\n", int(slot->index));
    DropClientForBadData();
    return;
  }
  // The handlers work on this copy, so the receive buffer and its count are free again before they
  // run.
  std::memcpy(work, conn.receiveBuffer.get(), n);
  conn.receivedCount = 0;
  if (!net_HostDispatch(slot, {work, n})) {
    DebugLog("Bad packet from %d\n", int(slot->index));
    DropClientForBadData();
  }
}

// Becomes true from the eleventh clock sync that is still unanswered.
bool net_PeerBacklogFull() { return net_PeerSlot(0).pendingSyncs > 10; }

void net_OnPeerLost() {
  NetSessionState& state = NetSession();
  if (InBattleOrLoading()) {
    // The steps below can lead back here, for example through a failed send. In battle or while
    // loading, the value 255 marks the loss as being handled, so sound and warning come once.
    if (state.localFlags == 255) return;  // the loss is being handled
    state.localFlags = 255;
  }
  PlaySoundEffect(kLinkLostSound, 0);
  if (state.isHost) net_HostCloseLink();
  else state.clientTransfer = 0;
  state.peerMode = kNetScreenMode;
  NetScreen_ClearOptionsReceived();
  const int mode = GetCurrentMode();
  // On the network or command screen the host just tells the player and returns, leaving the
  // session open. In the other cases the loss is flagged and, outside a battle, the game is left.
  if (state.isHost && (mode == kNetScreenMode || mode == kCommandScreenMode)) {
    // The host keeps its session open for a new client.
    if (IsChatOverlayOpen()) DestroyChatOverlay();
    ShowWarning(GetResString(kPeerLostWarning));
    if (mode == kNetScreenMode) NetScreen_ShowPeerLeft();
    if (net_IsLobbyLaunched()) ShutdownProgram();
    return;
  }
  NetScreen_ResetPages();
  SetNetworkLinkLost(true);
  ShowWarning(GetResString(kPeerLostWarning));
  // During a battle or its loading, the session is not closed here and the network game is not
  // left; the flag set above is what tells the rest of the program.
  if (!InBattleOrLoading()) {
    if (g.session) {
      if (GameSettingsRecord* s = Settings()) s->networkGame = 0;
      CloseSessionQuietly();
    }
    if (IsChatOverlayOpen()) DestroyChatOverlay();
    LeaveNetworkGame();
    if (net_IsLobbyLaunched()) ShutdownProgram();
  }
}

}  // namespace hf4
