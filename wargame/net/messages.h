// The frame of every message between the two machines of a network game,
// the two message tables (length and handler of each type) with the length
// rules of the variable types, the host's record of its client (PeerSlot),
// the bundling of a battle step's client-bound messages, and the two
// dispatchers that check every received message before a handler sees it.
//
// A message is a 32-bit little-endian type followed by its body; its length
// is the length of the session message that carries it. Messages from the
// other machine are untrusted: a type outside its table, a message shorter
// than its table length, a computed length longer than what arrived or a
// count outside its rule never reaches a handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace hf4 {

struct PeerSlot;
struct HostConnection;
struct TransferFile;
struct SoldierShadows;
struct TeamShadows;
struct VehicleShadows;
struct WeaponShadows;

using Message = std::span<const uint8_t>;
using ClientBoundHandler = int (*)(Message message);
using HostBoundHandler = int (*)(PeerSlot* slot, Message message);

template <typename Handler>
struct MessageTableRow {
  int32_t type = 0;
  int32_t length = 0;  // only its low 16 bits count, as an unsigned value
  Handler handler = nullptr;
};

inline constexpr int kClientBoundTypes = 54;  // 1..54
inline constexpr int kHostBoundTypes = 20;    // 1..20
inline constexpr int kBundleType = 45;
inline constexpr int kBundleCapacity = 10240;
inline constexpr int kMaxOrderWaypoints = 20;

// Rows 0..54 and one empty row; rows 0..20. Row t holds type t. Handlers not
// built yet are null: such a message is dropped with a note in the debug log.
extern std::array<MessageTableRow<ClientBoundHandler>, 56> ClientBoundTable;
extern std::array<MessageTableRow<HostBoundHandler>, 21> HostBoundTable;

// The first 32 bits of a message (0 when it is shorter than that).
int32_t net_MessageType(Message message);
// Table lengths of the message's type; 0 for a type outside the table.
uint16_t net_ClientBoundLength(Message message);
uint16_t net_HostBoundLength(Message message);
int net_LargestClientBoundLength();  // 932
int net_LargestHostBoundLength();    // 864

// The real length of a message by its type's length rule, read from the
// message itself; nullopt when the type is outside the table, the message
// is shorter than its table length (or than the count field the rule reads)
// or a count breaks its rule (a negative byte count, a waypoint count
// outside 0..20). The result may exceed what arrived: callers compare.
std::optional<size_t> net_ClientBoundMessageLength(Message message);
std::optional<size_t> net_HostBoundMessageLength(Message message);

// The host's record of its client (one slot, number 0).
struct PeerSlot {
  int32_t index = 0;
  HostConnection* connection = nullptr;
  int32_t flags = 0;  // bit 0 registered, bit 1 full state sent, bit 2 peer deployed, bit 3 skip RosterSizes
  TransferFile* transferFile = nullptr;  // owned by the file transfer (transfer.h)
  uint16_t chunkSequence = 0;
  uint8_t lastSharedFlags = 0;
  int8_t selectedSide = 0;
  int16_t selectedTeam = -1;
  int8_t hoverSide = 0;
  int16_t hoverTeam = -1;
  int32_t pendingSyncs = 0;
  int32_t barType = 0, outlineType = 0, expandedOff = 0;
  int32_t playerId = 0;
  int32_t battleLoaded = 0;
  // Shadow copies of the replicated records (owned by state replication,
  // replication.h).
  VehicleShadows* vehicleShadows = nullptr;
  TeamShadows* teamShadows = nullptr;
  int16_t teamShadowCount = 0;
  SoldierShadows* soldierShadows = nullptr;
  WeaponShadows* weaponShadows = nullptr;
  // Messages collected for the next Bundle; the next one goes to
  // bundleBuffer + bundleFill.
  std::unique_ptr<uint8_t[]> bundleBuffer;
  int32_t bundleFill = 0;
};

inline constexpr int32_t kPeerRegistered = 1;
inline constexpr int32_t kPeerStateSent = 2;
inline constexpr int32_t kPeerDeployed = 4;
inline constexpr int32_t kPeerSkipRosterSizes = 8;

PeerSlot& net_PeerSlot(int index = 0);

void net_InitPeerSlot(int index, HostConnection* connection, int32_t playerId);
void net_ReleasePeerSlot(int index);
// A null slot means slot 0.
void net_SetPeerRegistered(PeerSlot* slot);
// Gives the slot its bundle buffer (from the first full state dump of a
// battle); an existing buffer is kept.
void net_AllocPeerBundle(PeerSlot& slot);
// Frees what state replication keeps for the slot: its shadow copies and
// the bundle buffer (replication.cpp).
void net_FreePeerShadows(PeerSlot& slot);

// Bundle-eligible client-bound types (the others always go at once).
bool net_IsBundleEligible(int type);
// The host's send of a bundle-eligible message: into the bundle buffer when
// it fits below 10240 bytes, else at once. Length -1: the table length.
// Returns the length when collected, else the result of the direct send (1
// or 0); 0 outside a network game, on the client, or for a length the
// message does not hold.
int net_QueueToPeer(PeerSlot* slot, Message message, int length);
// Sends each slot's collected messages as one Bundle and empties the buffer.
void net_FlushPeerBundles();
// A Bundle carrying `carried` (the collected bytes, at most 10239).
std::array<uint8_t, 12 + kBundleCapacity> net_BuildBundle(std::span<const uint8_t> carried, size_t& length);

// Client dispatch of one received message.
enum class DispatchResult { Handled, Dropped, EndPass };
DispatchResult net_ClientDispatch(Message message);
// The Bundle's handler: dispatches the carried messages in order; stops at
// a carried type outside 1..54, a carried Bundle, a carried message shorter
// than its table length or longer than what remains, or a broken count.
int chandlers_Bundle(Message message);
// Host dispatch: true when the type is 1..20, the message is whole by its
// length rule and the handler ran (or the type has none yet); false is a
// protocol error and the transport drops the client.
bool net_HostDispatch(PeerSlot* slot, Message message);

void net_InitMessageLayer();
void net_ShutdownMessageLayer();
void net_EndMessageLinks();

}  // namespace hf4
