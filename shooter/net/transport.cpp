/*
 * Gives the game one set of network calls over two session libraries, chosen at run time. Two
 * function tables, the Lw functions over SessionLibrary and the Dp functions over
 * LanSessionLibrary, fill the same slots, and the transport_ functions forward to the table
 * g_current points at. Both tables share g_state, one receive buffer and one linked list of found
 * sessions. A caller selects a table, calls Init, opens a connection, joins or hosts, creates a
 * player, then polls GetMessage, which handles system messages itself and returns player messages.
 */
#include "shooter/net/transport.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/core/bytes.h"
#include "platform/core/clock.h"
#include "shooter/system/mem.h"
#include "shooter/system/window.h"

namespace ks2 {

// "KS2 sessions" in the id every machine uses; docs/ks2-sessions.md.
const SessionGuid kKs2ApplicationId = {0x4b, 0x53, 0x32, 0x2d, 0x53, 0x45, 0x53, 0x53,
                                       0x49, 0x4f, 0x4e, 0x53, 0x2d, 0x30, 0x30, 0x31};

namespace {

// Both tables work on this one state, open flag included, so just one of them can be open at a
// time; transport_Select closes the old one before switching.
NetTransportState g_state{};
const NetTransport* g_current = &kLanSessionTransport;
// Null here and in g_lan means the platform's default library is used. Neither pointer is freed
// here.
SessionLibrary* g_sessions = nullptr;
LanSessionLibrary* g_lan = nullptr;
uint8_t* g_buffer = nullptr;  // the open table's receive buffer
// Backs the pointer that both GetPlayerName functions return, so a later lookup overwrites an
// earlier name.
char g_playerName[kPlayerNameMax + 1];

// Resolved again on every call, so a library set through transport_UseLibraries takes effect at
// once, even if the previous one is still open.
SessionLibrary& Sessions() { return g_sessions ? *g_sessions : plat::lanwick::DefaultLanwick(); }
LanSessionLibrary& Lan() { return g_lan ? *g_lan : plat::ks2dplay::DefaultKs2DPlay(); }

// Copies at most max bytes and stops at the first NUL, so text needs no terminator within those
// max bytes. Null gives an empty string.
std::string Bounded(const char* text, size_t max) {
  if (!text) return {};
  return std::string(text, strnlen(text, max));
}

// ---- The shared session list.

void RenumberSessions();

// Appends a session at the tail and returns its node, or null when memory runs out, leaving the
// list unchanged. It does not look for duplicates or check the counts; SessionFound does that for
// enumerated sessions.
SessionNode* AddSession(const char* name, const SessionGuid& instance, const SessionGuid& application,
                        int passwordRequired, int current, int max, int32_t user1, int32_t user2, int32_t user3,
                        int32_t user4) {
  const std::string text = Bounded(name, kSessionNameMax);
  // Node and name share one block, so a single free releases both. A session called "Duel" takes
  // sizeof(SessionNode) + 5 bytes, the last one for the NUL.
  void* block = mem_GetSysMem(sizeof(SessionNode) + text.size() + 1, "Net Session Buffer");
  if (!block) return nullptr;
  auto* node = new (block) SessionNode{};
  // The name starts in the first byte after the node and lives exactly as long as the node; it
  // must not be freed or replaced on its own.
  node->name = reinterpret_cast<char*>(node + 1);
  std::memcpy(node->name, text.c_str(), text.size() + 1);
  node->instanceId = instance;
  node->applicationId = application;
  node->passwordRequired = passwordRequired;
  node->currentPlayers = current;
  node->maxPlayers = max;
  node->user[0] = user1;
  node->user[1] = user2;
  node->user[2] = user3;
  node->user[3] = user4;
  node->prev = g_state.tail;
  if (g_state.tail) g_state.tail->next = node;
  else g_state.head = node;
  g_state.tail = node;
  ++g_state.sessionCount;
  RenumberSessions();
  g_state.listChanged = 1;
  return node;
}

// Numbers follow list order from 0. Appending leaves existing numbers alone, but after removing
// number 1 of 0, 1, 2 the old number 2 becomes 1, so a number kept across a removal may name
// another session. The instance id does not shift.
void RenumberSessions() {
  int n = 0;
  for (SessionNode* node = g_state.head; node; node = node->next) node->number = n++;
}

// Unlinks the node, moving head or tail when it was at an end, and frees it together with its
// name. The node must be in this list, and pointers to it are dead afterwards. Null is ignored.
void RemoveSession(SessionNode* node) {
  if (!node) return;
  (node->prev ? node->prev->next : g_state.head) = node->next;
  (node->next ? node->next->prev : g_state.tail) = node->prev;
  node->~SessionNode();
  mem_FreeSysMem(node);
  --g_state.sessionCount;
  RenumberSessions();
  g_state.listChanged = 1;
}

void ClearSessions() {
  while (g_state.head) RemoveSession(g_state.head);
}

SessionNode* FindSessionById(const SessionGuid& instance) {
  for (SessionNode* node = g_state.head; node; node = node->next)
    if (node->instanceId == instance) return node;
  return nullptr;
}

SessionNode* FindSessionByNumber(int number) {
  for (SessionNode* node = g_state.head; node; node = node->next)
    if (node->number == number) return node;
  return nullptr;
}

// An enumerated session of ours that is not yet listed joins the list. The
// answer comes from any machine on the network: its counts are clamped
// (the name is bounded by AddSession).
void SessionFound(const SessionDescriptor& d, int passwordFlag) {
  // Without the id check, repeated answers from one host would add a row each time. A session
  // already listed keeps the counts and name it was first seen with.
  if (d.applicationId != kKs2ApplicationId || FindSessionById(d.instanceId)) return;
  // The maximum is clamped first because it bounds the current count: an answer of 5 players out
  // of -1 is listed as 0 of 0.
  const int max = std::clamp(d.maxPlayers, 0, kMaxSessionPlayers);
  const int current = std::clamp(d.currentPlayers, 0, max);
  AddSession(d.name.c_str(), d.instanceId, d.applicationId, (d.flags & passwordFlag) ? 1 : 0, current, max,
             d.user[0], d.user[1], d.user[2], d.user[3]);
}

// The name up to its first NUL, bounded, in the static name buffer.
const char* KeepPlayerName(const std::string& name) {
  const std::string shortName = Bounded(name.c_str(), kPlayerNameMax);
  std::memcpy(g_playerName, shortName.c_str(), shortName.size() + 1);
  return g_playerName;
}

// Keeps an existing buffer, so calling it again does not leak. False means the memory could not be
// had.
bool AllocateBuffer() {
  if (!g_buffer) g_buffer = static_cast<uint8_t*>(mem_GetSysMem(kTransportBufferSize, "Net Message Buffer"));
  return g_buffer != nullptr;
}

// Ends the life of message pointers handed out by GetMessage. Clearing g_buffer lets the next Init
// allocate again and makes a second call harmless.
void FreeBuffer() {
  if (g_buffer) mem_FreeSysMem(g_buffer);
  g_buffer = nullptr;
}

// Repeats `send` while the library answers `busy`, pumping the window
// between tries: 0 sent, 1 failed, 2 still busy after kBusyRetries tries.
template <class Answer, class Send>
int SendWithRetry(Answer busy, Send send) {
  // sendRetries stays readable in g_state after the call: 0 means the first try settled it, 2
  // means two busy answers came before the last try.
  for (g_state.sendRetries = 0;; ++g_state.sendRetries) {
    const Answer answer = send();
    if (answer != busy) {
      if (answer != 0) return 1;
      ++g_state.messagesSent;
      return 0;
    }
    // Checked before pumping, so the last busy answer returns at once. With kBusyRetries at 3,
    // there would be three tries and two pumps.
    if (g_state.sendRetries + 1 >= kBusyRetries) return 2;
    sys_PumpMessages();
  }
}

struct SystemMessage {
  uint16_t type = 0;
  uint32_t player = 0;
};

// The type word at +0 and the player id at +4; a record too short to hold
// them is no system message.
bool ReadSystemMessage(size_t size, SystemMessage& out) {
  plat::ByteReader r(g_buffer, size);
  out.type = r.u16();
  r.Skip(2);
  out.player = r.u32();
  return r.ok();
}

// Counts a message read into the buffer; a system message (sender 0) is
// handled and false returned, so the caller reads the next one.
bool KeepMessage(size_t size, uint32_t sender, void (*handleSystem)(size_t)) {
  // Keeps a reported size larger than the buffer from letting later readers run past its end.
  size = std::min(size, size_t(kTransportBufferSize));
  ++g_state.messagesReceived;
  if (sender == 0) {
    handleSystem(size);
    return false;
  }
  g_state.lastSender = sender;
  // Points into the shared buffer rather than at a copy, so the next read overwrites the message.
  // Callers take its length from lastMessageSize.
  g_state.lastMessage = g_buffer;
  g_state.lastMessageSize = size;
  return true;
}

// Builds what both libraries need to host. Name and password are cut to their limits, and the
// application id is what SessionFound on other machines checks before listing the session. The
// flags differ by library, so the caller supplies them.
SessionDescriptor HostDescriptor(int32_t flags, const char* name, int maxPlayers, const char* password,
                                 int32_t user1, int32_t user2, int32_t user3, int32_t user4) {
  SessionDescriptor d;
  d.flags = flags;
  d.maxPlayers = maxPlayers;
  d.name = Bounded(name, kSessionNameMax);
  d.password = Bounded(password, kSessionPasswordMax);
  d.applicationId = kKs2ApplicationId;
  d.user[0] = user1;
  d.user[1] = user2;
  d.user[2] = user3;
  d.user[3] = user4;
  return d;
}

// ---- The session library instance.

int LwInit() {
  if (g_state.open) return 0;
  if (!AllocateBuffer()) return 1;
  Sessions().Init();
  g_state.open = 1;
  return 0;
}

// Drops the session list and buffer, so session nodes and message pointers held by callers become
// invalid. Callbacks, counters and player ids in g_state keep their values.
int LwClose() {
  if (!g_state.open) return 0;
  ClearSessions();
  Sessions().Close();
  FreeBuffer();
  g_state.open = 0;
  g_state.connectionKind = 0;
  g_state.hosting = 0;
  return 0;
}

int LwOpenTcpIp(const char* address) {
  if (!g_state.open) return 1;
  Sessions().InitTcpIp(Bounded(address, 255));
  // connectionKind is 0 for none, 1 for IPX, 2 for TCP/IP, 3 for modem and 4 for serial.
  g_state.connectionKind = 2;
  return 0;
}

int DpOpenModem(const char* phone);
int DpOpenSerial(const SerialSettings* settings);
int DpOpenIpx();

int LwCloseConnection() {
  if (g_state.open && g_state.connectionKind) {
    Sessions().CloseTcpIp();
    g_state.connectionKind = 0;
  }
  return 0;
}

// Starts a search limited to this game's application id. Results reach the list through
// SessionFound, so watch listChanged rather than the return value, which just tells whether the
// transport is open.
int LwEnumSessions() {
  if (!g_state.open) return -1;
  SessionDescriptor filter;
  filter.applicationId = kKs2ApplicationId;
  Sessions().EnumSessions(filter, [](const SessionDescriptor& d) { SessionFound(d, 8); });
  return 0;
}

int LwStopEnumSessions() {
  if (g_state.open) Sessions().StopEnumSessions();
  return 0;
}

// Returns 0 when joined, 1 while still connecting, -2 for a wrong password, -3 for a full session
// and -1 for other failures. The node supplies just its two ids, which are copied before the join.
int LwJoinSession(SessionNode* node, const char* password) {
  if (!g_state.open || !node) return -1;
  Sessions().StopEnumSessions();
  SessionDescriptor d;
  d.instanceId = node->instanceId;
  d.applicationId = node->applicationId;
  d.password = Bounded(password, kSessionPasswordMax);
  g_state.hosting = 0;
  switch (Sessions().JoinSession(d)) {
    case kLanwickOk: return 0;
    case kLanwickConnecting: return 1;
    case kLanwickWrongPassword: return -2;
    case kLanwickFull: return -3;
    default: return -1;
  }
}

// The unnamed second parameter is ignored; it keeps the signature the table slot expects.
int LwHostSession(const char* name, int, int maxPlayers, const char* password, int32_t user1, int32_t user2,
                  int32_t user3, int32_t user4) {
  if (!g_state.open) return -1;
  // The library's answer is not looked at: a failed host shows when the
  // server player cannot be created.
  Sessions().HostSession(HostDescriptor(7, name, maxPlayers, password, user1, user2, user3, user4));
  g_state.hosting = 1;
  return 0;
}

int LwCloseSession() {
  if (g_state.open) Sessions().CloseSession();
  return 0;
}

int LwCreatePlayer(const char* name, int isServer, const uint8_t* data, size_t length) {
  if (!g_state.open) return 1;
  PlayerDescriptor p;
  p.name = Bounded(name, kPlayerNameMax);
  if (data && length) p.data.assign(data, data + length);
  // The library writes the new player's id into localId, which the server line below relies on.
  // Creating the server player is therefore what sets serverId on the hosting machine.
  if (Sessions().CreatePlayer(g_state.localId, p, isServer != 0) != 0) return 1;
  if (isServer) g_state.serverId = g_state.localId;
  return 0;
}

int LwDestroyPlayer() {
  if (g_state.open) Sessions().DestroyPlayer(g_state.localId);
  return 0;
}

// Fills the message count slot of the session library table and the cancel join slot of the LAN
// table. With the session library a count of 0 therefore says nothing about waiting messages; call
// GetMessage to find out.
int ReturnsZero() { return 0; }

void LwSystemMessage(size_t size) {
  SystemMessage m;
  if (!ReadSystemMessage(size, m)) return;
  ++g_state.systemMessages;
  switch (m.type) {
    case kLanwickPlayerJoined: {
      ++g_state.playerCount;
      ++g_state.joinsSeen;
      PlayerDescriptor p;
      // Cleared before the lookup, so if that fails the callback gets empty data instead of the
      // previous player's. The pointer passed on is valid until the next join replaces joinedData.
      g_state.joinedData.clear();
      if (Sessions().GetPlayerName(m.player, p) == 0) g_state.joinedData = p.data;
      if (g_state.playerAdded)
        g_state.playerAdded(m.player, g_state.joinedData.data(), g_state.joinedData.size());
      break;
    }
    case kLanwickPlayerLeft:
      if (g_state.hosting) {
        --g_state.playerCount;
        if (g_state.playerRemoved) g_state.playerRemoved(m.player);
      }
      break;
    case kLanwickServerGone:
      if (g_state.serverGone) g_state.serverGone(m.player);
      break;
    default:  // 4179 and anything else: consumed
      break;
  }
}

// Reads until a player message arrives or the library has nothing more to give, which returns
// null. System messages on the way are handled inside the loop, so the player and server callbacks
// run during this call.
const uint8_t* LwGetMessage() {
  if (!g_state.open || !g_buffer) return nullptr;
  for (;;) {
    size_t size = 0;
    uint32_t sender = 0;
    if (Sessions().GetMessage({g_buffer, size_t(kTransportBufferSize)}, size, sender) != 0) return nullptr;
    if (KeepMessage(size, sender, LwSystemMessage)) return g_buffer;
  }
}

// Serves both the plain and the guaranteed slot of its table. Returns SendWithRetry's 0, 1 or 2;
// with the transport closed it returns 0 without sending.
int LwSendToServer(const uint8_t* data, size_t length) {
  if (!g_state.open) return 0;
  return SendWithRetry(int(kLanwickBusy), [&] { return Sessions().SendToServer({data, length}); });
}

int LwSendToClient(const uint8_t* data, size_t length, uint32_t id) {
  if (!g_state.open) return 0;
  return SendWithRetry(int(kLanwickBusy), [&] { return Sessions().SendToClient({data, length}, id); });
}

int LwSendToAll(const uint8_t*, size_t) { return 0; }

const char* LwGetPlayerName(uint32_t id) {
  if (!g_state.open) return nullptr;
  PlayerDescriptor p;
  if (Sessions().GetPlayerName(id, p) != 0) return nullptr;
  return KeepPlayerName(p.name);
}

int LwSetPlayerName(uint32_t, const char*) { return 0; }

// Asks the library directly and ignores the seconds argument, unlike DpGetServerId, which waits
// for a message. Returns -1 when closed and -2 when the library gives no id.
int LwGetServerId(int) {
  if (!g_state.open) return -1;
  return Sessions().GetServerId(g_state.serverId) != 0 ? -2 : 0;
}

int LwCancelJoin() {
  if (g_state.open) Sessions().CancelJoin();
  return 0;
}

// The library receives the two ports in reverse order, b first.
int LwSetPorts(int a, int b) { return g_state.open ? Sessions().SetPorts(b, a) : 0; }
// The library's nonzero error is folded to 1; 0 means success or a closed transport. The
// compression and receive port calls answer the same way.
int LwSetDynamicPortUsage(int flag) { return g_state.open && Sessions().SetDynamicPortUsage(flag) ? 1 : 0; }
int LwGetReceivePort(int* out) {
  int port = 0;
  const int r = g_state.open && Sessions().GetRecvPort(port) ? 1 : 0;
  if (out) *out = port;
  return r;
}
int LwEnableServerCompression(int flag) {
  return g_state.open && Sessions().EnableServerCompression(flag) ? 1 : 0;
}
// Returns 0 with the address, 4 when the library knows no address for the player, and 1 for other
// errors or a closed transport. The output starts from 0, so it holds a defined value even then.
int LwGetPlayerIpAddress(uint32_t id, uint32_t* out) {
  uint32_t address = 0;
  const int answer = g_state.open ? Sessions().GetPlayerIPAddress(id, address) : 1;
  if (out) *out = address;
  return answer == 0 ? 0 : answer == kLanwickNoAddress ? 4 : 1;
}
int LwSendPacket(uint32_t address, int port, const uint8_t* data, size_t length) {
  return g_state.open ? Sessions().SendPacket(address, port, {data, length}) : 0;
}

// ---- The LAN session service instance.

int DpInit() {
  if (g_state.open) return 0;
  if (Lan().Create() != kDpOk) return 1;
  if (!AllocateBuffer()) {
    // The library object already exists here, so it has to be released, or a failed Init would
    // leave it behind with open still 0.
    Lan().Release();
    return 1;
  }
  g_state.open = 1;
  return 0;
}

int DpClose() {
  if (!g_state.open) return 0;
  Lan().Release();
  ClearSessions();
  FreeBuffer();
  g_state.open = 0;
  g_state.connectionKind = 0;
  g_state.hosting = 0;
  return 0;
}

// Drops the connection by recreating the library object. If that fails there is no usable object
// left, so the whole transport is closed: sessions and buffer go too, and Init is needed again.
int DpCloseConnection() {
  if (!g_state.open || !g_state.connectionKind) return 0;
  if (Lan().Recreate() != kDpOk) {
    DpClose();
    return 1;
  }
  g_state.connectionKind = 0;
  return 0;
}

// Common path for the four connection types. An existing connection is closed first, so if the new
// one fails connectionKind stays 0 and the old connection is not restored.
int DpOpen(LanConnection kind, int kindNumber, std::string_view address, const SerialSettings& serial) {
  if (!g_state.open) return 1;
  if (g_state.connectionKind) DpCloseConnection();
  // open is tested a second time because DpCloseConnection closes the whole transport when it
  // cannot recreate the library object.
  if (!g_state.open || Lan().InitializeConnection(kind, address, serial) != kDpOk) return 1;
  g_state.connectionKind = kindNumber;
  return 0;
}

int DpOpenTcpIp(const char* address) { return DpOpen(LanConnection::TcpIp, 2, Bounded(address, 255), {}); }
int DpOpenModem(const char* phone) {
  const std::string number = Bounded(phone, 255);
  // Covers a null number too, since Bounded turns null into an empty string. Refusing here leaves
  // an existing connection untouched.
  if (number.empty()) return 1;
  return DpOpen(LanConnection::Modem, 3, number, {});
}
int DpOpenSerial(const SerialSettings* settings) {
  if (!settings) return 1;
  return DpOpen(LanConnection::Serial, 4, {}, *settings);
}
int DpOpenIpx() { return DpOpen(LanConnection::Ipx, 1, {}, {}); }

// Returns 0 when the search runs, 1 while the connection is still being made and -1 on failure.
// Found sessions join the list through SessionFound.
int DpEnumSessions() {
  if (!g_state.open) return -1;
  const uint32_t r =
      Lan().EnumSessions(kKs2ApplicationId, [](const SessionDescriptor& d) { SessionFound(d, 0x400); });
  return r == kDpOk ? 0 : r == kDpErrConnecting ? 1 : -1;
}

int DpStopEnumSessions() {
  if (g_state.open) Lan().StopEnumSessions();
  return 0;
}

// The join error number the join screen shows for a failed join.
int DpJoinError(uint32_t answer) {
  static const struct {
    uint32_t answer;
    int error;
  } kErrors[] = {{0x80070057, -12}, {0x88770005, -4},  {0x8877000a, -3},  {0x88770078, -11},
                 {0x887700aa, -15}, {0x887700f0, -18}, {0x88770118, -20}, {0x88770140, -19},
                 {0x887707d0, -5},  {0x887707da, -8},  {0x887707e4, -9},  {0x887707ee, -17},
                 {0x887707f8, -7},  {0x8877080c, -6},  {0x88770820, -14}};
  for (const auto& e : kErrors)
    if (e.answer == answer) return e.error;
  return -21;
}

// Gives two results: the return value uses the same codes as LwJoinSession, and joinError holds
// the finer reason. joinError is 0 after success or while connecting, -2 for a null node, and is
// left alone when the transport is closed.
int DpJoinSession(SessionNode* node, const char* password) {
  if (!g_state.open) return -1;
  if (!node) {
    g_state.joinError = -2;
    return -1;
  }
  SessionDescriptor d;
  d.instanceId = node->instanceId;
  d.applicationId = node->applicationId;
  d.password = Bounded(password, kSessionPasswordMax);
  g_state.hosting = 0;
  g_state.joinError = 0;
  const uint32_t r = Lan().Open(d, false);
  switch (r) {
    case kDpOk: return 0;
    case kDpErrConnecting: return 1;
    case kDpErrNoNewPlayers: g_state.joinError = -16; return -3;
    case kDpErrInvalidPassword: g_state.joinError = -13; return -2;
    default: g_state.joinError = DpJoinError(r); return -1;
  }
}

int DpHostSession(const char* name, int, int maxPlayers, const char* password, int32_t user1, int32_t user2,
                  int32_t user3, int32_t user4) {
  if (!g_state.open) return -1;
  // Client-server sessions with keep-alives and no data messages.
  const int32_t flags = g_state.peerToPeer ? 0xc0 : 0x10c0;
  const uint32_t r = Lan().Open(HostDescriptor(flags, name, maxPlayers, password, user1, user2, user3, user4), true);
  // hosting is set just on success, since it decides how DpSystemMessage treats a departing
  // player.
  if (r == kDpOk) {
    g_state.hosting = 1;
    return 0;
  }
  return r == kDpErrInvalidPassword ? -2 : r == kDpErrConnecting ? 1 : -1;
}

int DpCloseSession() {
  if (g_state.open) Lan().CloseSession();
  return 0;
}

int DpCreatePlayer(const char* name, int isServer, const uint8_t* data, size_t length) {
  if (!g_state.open) return 1;
  // Any failure to create the player is a failure, access denied included:
  // reporting it as success would leave the caller with no player id.
  if (Lan().CreatePlayer(g_state.localId, Bounded(name, kPlayerNameMax), {data, data ? length : 0},
                         isServer && !g_state.peerToPeer) != kDpOk)
    return 1;
  if (isServer) g_state.serverId = g_state.localId;
  return 0;
}

int DpDestroyPlayer() {
  if (g_state.open) Lan().DestroyPlayer(g_state.localId);
  return 0;
}

int DpGetMessageCount() {
  uint32_t count = 0;
  if (!g_state.open || Lan().GetMessageCount(g_state.localId, count) != kDpOk) return 0;
  // Capped so that a huge count cannot turn negative as an int.
  return int(std::min<uint32_t>(count, 0x7fffffff));
}

// Common path for the LAN sends, with localId as the sender, so a player must have been created
// first. Returns SendWithRetry's 0, 1 or 2, or 0 without sending when closed.
int DpSend(uint32_t to, bool guaranteed, const uint8_t* data, size_t length) {
  if (!g_state.open) return 0;
  return SendWithRetry(uint32_t(kDpErrBusy),
                       [&] { return Lan().Send(g_state.localId, to, guaranteed, {data, length}); });
}

void DpSystemMessage(size_t size) {
  SystemMessage m;
  if (!ReadSystemMessage(size, m)) return;
  ++g_state.systemMessages;
  switch (m.type) {
    case kDpSysCreatePlayer: {
      g_state.lastSender = m.player;
      g_state.joinedData.clear();
      Lan().GetPlayerData(m.player, g_state.joinedData);
      // Tells the newcomer who the server is: 8 bytes, the notice word and then serverId, sent
      // guaranteed. DpGetServerId on the other machine waits for exactly this pair, so both must
      // change together.
      plat::ByteWriter notice;
      notice.u32(kServerIdNotice);
      notice.u32(g_state.serverId);
      DpSend(m.player, true, notice.bytes().data(), notice.bytes().size());
      // Counted before the callback, so the callback already sees the new player in playerCount.
      ++g_state.playerCount;
      ++g_state.joinsSeen;
      if (g_state.playerAdded) g_state.playerAdded(m.player, g_state.joinedData.data(), g_state.joinedData.size());
      break;
    }
    case kDpSysDestroyPlayer:
      if (g_state.hosting) {
        --g_state.playerCount;
        if (g_state.playerRemoved) g_state.playerRemoved(m.player);
      } else if (m.player == g_state.serverId && g_state.serverGone) {
        g_state.serverGone(m.player);
      }
      break;
    case kDpSysSessionLost:
      if (g_state.sessionLost) g_state.sessionLost(0);
      break;
    default:
      break;
  }
}

const uint8_t* DpGetMessage() {
  if (!g_state.open || !g_buffer) return nullptr;
  for (;;) {
    // The count is asked again after each system message, so the loop ends with null once the
    // queue is empty. A failed count reads as 0 and ends it too.
    if (DpGetMessageCount() == 0) return nullptr;
    uint32_t from = 0;
    size_t size = 0;
    if (Lan().Receive(from, g_state.localId, {g_buffer, size_t(kTransportBufferSize)}, size) != kDpOk)
      return nullptr;
    if (KeepMessage(size, from, DpSystemMessage)) return g_buffer;
  }
}

// Relies on serverId, set by DpCreatePlayer on the host and by DpGetServerId on a client.
int DpSendToServer(const uint8_t* d, size_t n) { return DpSend(g_state.serverId, false, d, n); }
int DpSendToServerGuaranteed(const uint8_t* d, size_t n) { return DpSend(g_state.serverId, true, d, n); }
int DpSendToClient(const uint8_t* d, size_t n, uint32_t id) { return DpSend(id, false, d, n); }
int DpSendToClientGuaranteed(const uint8_t* d, size_t n, uint32_t id) { return DpSend(id, true, d, n); }
int DpSendToAll(const uint8_t* d, size_t n) { return DpSend(0, false, d, n); }

const char* DpGetPlayerName(uint32_t id) {
  if (!g_state.open) return nullptr;
  std::string name;
  if (Lan().GetPlayerName(id, name) != kDpOk) return nullptr;
  return KeepPlayerName(name);
}

int DpSetPlayerName(uint32_t id, const char* name) {
  if (!g_state.open) return 0;
  return Lan().SetPlayerName(id, Bounded(name, kPlayerNameMax)) == kDpOk ? 0 : 1;
}

// Waits for the notice DpSystemMessage sends to new players. Returns 0 when it arrives, -1 when
// closed and -2 on timeout, with serverId left at 0. Other player messages read meanwhile are
// dropped, so call it before game traffic matters.
int DpGetServerId(int seconds) {
  if (!g_state.open) return -1;
  g_state.serverId = 0;
  const uint32_t start = plat::ClockMs();
  // 5 seconds gives 5000 ms. A negative value counts as 0, and the loop body still runs once, so a
  // notice already queued is found.
  const uint32_t limit = uint32_t(std::max(seconds, 0)) * 1000u;
  do {
    sys_PumpMessages();
    while (const uint8_t* message = DpGetMessage()) {
      // The size must be that of the latest message; the reader rejects one shorter than the 8
      // bytes of the notice.
      plat::ByteReader r(message, g_state.lastMessageSize);
      const uint32_t word = r.u32();
      const uint32_t id = r.u32();
      if (r.ok() && word == kServerIdNotice) {
        g_state.serverId = id;
        return 0;
      }
    }
  } while (plat::ClockMs() - start < limit);
  return -2;
}

// These fill table slots without reaching the LAN service, so callers can use either table without
// asking which is selected.
int DpReturnsZero(int) { return 0; }
int DpSetPorts(int, int) { return 0; }
int DpGetReceivePort(int*) { return 0; }
int DpGetPlayerIpAddress(uint32_t, uint32_t* out) {
  if (out) *out = 0;
  return 0;
}
int DpSendPacket(uint32_t, int, const uint8_t*, size_t) { return 0; }

}  // namespace

// Entries are matched to slots by position, so their order must follow the members of
// NetTransport. Several neighbours share a signature, such as the plain and guaranteed sends, and
// swapping those would still compile.
const NetTransport kSessionLibraryTransport = {
    AddSession,        RemoveSession,        ClearSessions,     FindSessionById,     FindSessionByNumber,
    RenumberSessions,  LwInit,               LwClose,           LwOpenTcpIp,         DpOpenModem,
    DpOpenSerial,      DpOpenIpx,            LwCloseConnection, LwEnumSessions,      LwStopEnumSessions,
    LwJoinSession,     LwHostSession,        LwCloseSession,    LwCreatePlayer,      LwDestroyPlayer,
    ReturnsZero,       LwGetMessage,         LwSendToServer,    LwSendToServer,      LwSendToClient,
    LwSendToClient,    LwSendToAll,          LwGetPlayerName,   LwSetPlayerName,     LwGetServerId,
    LwCancelJoin,      LwSetPorts,           LwSetDynamicPortUsage, LwGetReceivePort, LwEnableServerCompression,
    LwGetPlayerIpAddress, LwSendPacket,
};

// The table in use until transport_Select picks another. The first six entries are the same list
// functions as in the other table, so list handling does not depend on the selection.
const NetTransport kLanSessionTransport = {
    AddSession,        RemoveSession,        ClearSessions,     FindSessionById,     FindSessionByNumber,
    RenumberSessions,  DpInit,               DpClose,           DpOpenTcpIp,         DpOpenModem,
    DpOpenSerial,      DpOpenIpx,            DpCloseConnection, DpEnumSessions,      DpStopEnumSessions,
    DpJoinSession,     DpHostSession,        DpCloseSession,    DpCreatePlayer,      DpDestroyPlayer,
    DpGetMessageCount, DpGetMessage,         DpSendToServer,    DpSendToServerGuaranteed, DpSendToClient,
    DpSendToClientGuaranteed, DpSendToAll,   DpGetPlayerName,   DpSetPlayerName,     DpGetServerId,
    ReturnsZero,       DpSetPorts,           DpReturnsZero,     DpGetReceivePort,    DpReturnsZero,
    DpGetPlayerIpAddress, DpSendPacket,
};

// Hands out the live state, not a copy, so changes made through the reference affect both tables.
NetTransportState& transport_State() { return g_state; }

// Null restores the default library. Call it while the transport is closed; otherwise Close would
// go to the new library and not to the one that was initialised.
void transport_UseLibraries(SessionLibrary* sessions, LanSessionLibrary* lan) {
  g_sessions = sessions;
  g_lan = lan;
}

// 1 selects the session library and any other value the LAN service. Choosing the current table
// changes nothing; a newly chosen one is not initialised, so transport_Init must follow.
void transport_Select(int kind) {
  const NetTransport* wanted = kind == 1 ? &kSessionLibraryTransport : &kLanSessionTransport;
  if (wanted == g_current) return;
  // Without this the shared open flag would stay set, and the new table's Init would return
  // success without starting its library.
  if (g_state.open) g_current->Close();
  g_current = wanted;
}

const NetTransport* transport_Current() { return g_current; }
int transport_Init() { return g_current->Init(); }
void transport_Close() { g_current->Close(); }
int transport_OpenTcpIp(const char* address) { return g_current->OpenTcpIp(address); }
int transport_OpenModem(const char* phone) { return g_current->OpenModem(phone); }
int transport_OpenSerial(const SerialSettings* settings) { return g_current->OpenSerial(settings); }
int transport_OpenIpx() { return g_current->OpenIpx(); }
int transport_CloseConnection() { return g_current->CloseConnection(); }
int transport_EnumSessions() { return g_current->EnumSessions(); }
void transport_ClearSessionList() { g_current->ClearSessions(); }
int transport_JoinSession(SessionNode* node, const char* password) { return g_current->JoinSession(node, password); }
int transport_HostSession(const char* name, int unused, int maxPlayers, const char* password, int32_t user1,
                          int32_t user2, int32_t user3, int32_t user4) {
  return g_current->HostSession(name, unused, maxPlayers, password, user1, user2, user3, user4);
}
int transport_CloseSession() { return g_current->CloseSession(); }
int transport_CreatePlayer(const char* name, int isServer, const uint8_t* data, size_t length) {
  return g_current->CreatePlayer(name, isServer, data, length);
}
const uint8_t* transport_GetMessage() { return g_current->GetMessage(); }
int transport_SendToServer(const uint8_t* data, size_t length) { return g_current->SendToServer(data, length); }
int transport_SendToClient(const uint8_t* data, size_t length, uint32_t id) {
  return g_current->SendToClient(data, length, id);
}
int transport_SendToClientGuaranteed(const uint8_t* data, size_t length, uint32_t id) {
  return g_current->SendToClientGuaranteed(data, length, id);
}
int transport_GetServerId(int seconds) { return g_current->GetServerId(seconds); }
// Waits up to 5 seconds with the LAN service; the session library answers at once and ignores the
// time.
int transport_WaitServerId() { return transport_GetServerId(5); }
const char* transport_GetPlayerName(uint32_t id) { return g_current->GetPlayerName(id); }
int transport_GetPlayerIpAddress(uint32_t id, uint32_t* out) { return g_current->GetPlayerIpAddress(id, out); }
int transport_SetPorts(int a, int b) { return g_current->SetPorts(a, b); }
int transport_SetDynamicPortUsage(int flag) { return g_current->SetDynamicPortUsage(flag); }
int transport_GetReceivePort(int* out) { return g_current->GetReceivePort(out); }
int transport_EnableServerCompression(int flag) { return g_current->EnableServerCompression(flag); }
int transport_SendPacket(uint32_t address, int port, const uint8_t* data, size_t length) {
  return g_current->SendPacket(address, port, data, length);
}
// Adds straight to the list, without the application, duplicate and count checks that enumerated
// sessions go through.
SessionNode* transport_AddSession(const char* name, const SessionGuid& instance, const SessionGuid& application,
                                  int passwordRequired, int current, int max, int32_t user1, int32_t user2,
                                  int32_t user3, int32_t user4) {
  return g_current->AddSession(name, instance, application, passwordRequired, current, max, user1, user2, user3,
                               user4);
}
SessionNode* transport_FindSessionById(const SessionGuid& instance) { return g_current->FindSessionById(instance); }
SessionNode* transport_FindSessionByNumber(int number) { return g_current->FindSessionByNumber(number); }
void transport_RenumberSessions() { g_current->RenumberSessions(); }
// The callbacks live in the shared state, so they survive Close and a change of table. Null turns
// one off. They run inside GetMessage, on the thread that calls it.
void transport_SetPlayerAddedCallback(PlayerAddedCallback callback) { g_state.playerAdded = callback; }
void transport_SetPlayerRemovedCallback(PlayerRemovedCallback callback) { g_state.playerRemoved = callback; }
void transport_SetSessionLostCallback(SessionLostCallback callback) { g_state.sessionLost = callback; }
void transport_SetServerGoneCallback(ServerGoneCallback callback) { g_state.serverGone = callback; }

}  // namespace ks2
