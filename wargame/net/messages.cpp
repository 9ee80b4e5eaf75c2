/*
 * Decides for each arriving message whether it is whole, cuts it to its exact length and calls the
 * handler in its table row; in the other direction it gathers the host's small messages into one
 * Bundle. Both dispatchers take the type, ask the length rule for the real size and compare that
 * with what arrived. net_QueueToPeer fills the buffer in the peer slot, net_FlushPeerBundles sends
 * it, and on the client chandlers_Bundle unpacks it through the same checks. The slot needs
 * net_AllocPeerBundle before anything is collected; until then messages are sent directly.
 */
#include "wargame/net/messages.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transfer.h"
#include "wargame/net/transport.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

// The index is the type. For a type with a variable tail the value is the length with an empty
// tail, and so the least that can arrive: 100 for type 13 without waypoints, 12 for a Bundle
// carrying nothing.
constexpr std::array<int32_t, 55> kClientBoundLengths{
    0,   20,  136, 24, 4,  16, 164, 20, 140, 20, 20, 20, 12, 100, 12, 16, 8,  932, 8,
    220, 268, 520, 8,  4,  4,  12,  16, 4,   4,  8,  12, 832, 8,  156, 4,  12, 60, 8,
    8,   8,   56,  8,  12, 24, 28,  12, 8,   120, 52, 84, 8,  16,  8,  864, 32};
constexpr std::array<int32_t, 21> kHostBoundLengths{0,  140, 100, 8,  12, 8,  8,   8,   4,   8,  8,
                                                    60, 8,   8,   16, 4,  16, 12,  384, 864, 32};

// Rows past `count` keep their defaults. The client table has 56 rows for 55 lengths, so its last
// row has type 0, length 0 and no handler.
template <typename Row, size_t N>
std::array<Row, N> MakeTable(const int32_t* lengths, size_t count) {
  std::array<Row, N> table{};
  for (size_t t = 0; t < count; ++t) {
    table[t].type = int32_t(t);
    table[t].length = lengths[t];
  }
  return table;
}

int32_t ReadI32(Message m, size_t offset) {
  plat::ByteReader r(m);
  r.Seek(offset);
  return r.i32();
}

// The real length by the type's rule (the message already holds its table
// length, which covers every count field the rules read).
std::optional<size_t> RuleLength(Message m, int type, bool clientBound) {
  if (clientBound) {
    switch (type) {
      case 1:  // TeamLogMessage: two texts, each with its zero byte
        // The two length bytes are unsigned, so the result lies between 20 and 530.
        return size_t(20) + m[16] + m[17];
      case 13: {  // ActiveOrder
        const int32_t n = ReadI32(m, 88);
        // Each waypoint takes 8 bytes: 3 of them make 124, the limit of 20 makes 260.
        if (n < 0 || n > kMaxOrderWaypoints) return std::nullopt;
        return size_t(100 + 8 * n);
      }
      case 43: {  // SoldierChanges
        const int32_t n = ReadI32(m, 16);
        if (n < 0) return std::nullopt;
        return size_t(24) + size_t(n);
      }
      case 44: {  // TeamChanges
        const int32_t n = ReadI32(m, 20);
        if (n < 0) return std::nullopt;
        return size_t(28) + size_t(n);
      }
      case kBundleType: {
        const int32_t n = ReadI32(m, 4);
        // The strict limit matches net_BuildBundle, which carries at most 10239 bytes; the longest
        // Bundle is therefore 10251 bytes.
        if (n < 0 || n >= kBundleCapacity) return std::nullopt;
        return size_t(12) + size_t(n);
      }
      default:
        return size_t(ClientBoundTable[size_t(type)].length & 0xFFFF);
    }
  }
  if (type == 2) {  // NewOrder
    const int32_t n = ReadI32(m, 88);
    if (n < 0 || n > kMaxOrderWaypoints) return std::nullopt;
    return size_t(100 + 8 * n);
  }
  return size_t(HostBoundTable[size_t(type)].length & 0xFFFF);
}

PeerSlot g_peerSlots[1];

}  // namespace

// Both tables are filled during static initialisation, before main. The install functions called
// here must not rely on globals of other source files that are themselves set up at run time, as
// the order between files is not fixed.
std::array<MessageTableRow<ClientBoundHandler>, 56> ClientBoundTable = [] {
  auto table = MakeTable<MessageTableRow<ClientBoundHandler>, 56>(kClientBoundLengths.data(), kClientBoundLengths.size());
  net_InstallClientHandlers(table);
  net_InstallTransferHandlers(table);
  table[kBundleType].handler = &chandlers_Bundle;
  table[kSoldierRecordType].handler = &chandlers_SoldierRecord;
  table[kRosterSizesType].handler = &chandlers_RosterSizes;
  table[kStateCompleteType].handler = &chandlers_StateComplete;
  table[kTeamRecordType].handler = &chandlers_TeamRecord;
  table[kVehicleRecordType].handler = &chandlers_VehicleRecord;
  table[kWeaponRecordType].handler = &chandlers_WeaponRecord;
  table[kTeamsInUseType].handler = &chandlers_TeamsInUse;
  table[kVehicleStateType].handler = &chandlers_VehicleState;
  table[kSoldierChangesType].handler = &chandlers_SoldierChanges;
  table[kTeamChangesType].handler = &chandlers_TeamChanges;
  return table;
}();
std::array<MessageTableRow<HostBoundHandler>, 21> HostBoundTable = [] {
  auto table = MakeTable<MessageTableRow<HostBoundHandler>, 21>(kHostBoundLengths.data(), kHostBoundLengths.size());
  net_InstallHostHandlers(table);
  return table;
}();

// The 0 for a short message lies outside both type ranges, so the range checks of the callers turn
// it away without a separate size test.
int32_t net_MessageType(Message message) { return message.size() < 4 ? 0 : ReadI32(message, 0); }

uint16_t net_ClientBoundLength(Message message) {
  const int32_t type = net_MessageType(message);
  if (type < 1 || type > kClientBoundTypes) return 0;
  return uint16_t(ClientBoundTable[size_t(type)].length & 0xFFFF);
}

uint16_t net_HostBoundLength(Message message) {
  const int32_t type = net_MessageType(message);
  if (type < 1 || type > kHostBoundTypes) return 0;
  return uint16_t(HostBoundTable[size_t(type)].length & 0xFFFF);
}

// Covers table lengths only. A variable message can be longer, a full Bundle by far, so this is no
// upper bound for what may arrive.
int net_LargestClientBoundLength() {
  int largest = 0;
  for (const auto& row : ClientBoundTable) largest = std::max(largest, row.length & 0xFFFF);
  return largest;
}

int net_LargestHostBoundLength() {
  int largest = 0;
  for (const auto& row : HostBoundTable) largest = std::max(largest, row.length & 0xFFFF);
  return largest;
}

std::optional<size_t> net_ClientBoundMessageLength(Message message) {
  const int32_t type = net_MessageType(message);
  if (type < 1 || type > kClientBoundTypes) return std::nullopt;
  // This test must come before RuleLength, which reads its count fields without checking the size.
  // For type 44 the count ends at byte 24, inside the table length of 28.
  if (message.size() < net_ClientBoundLength(message)) return std::nullopt;
  return RuleLength(message, type, true);
}

std::optional<size_t> net_HostBoundMessageLength(Message message) {
  const int32_t type = net_MessageType(message);
  if (type < 1 || type > kHostBoundTypes) return std::nullopt;
  if (message.size() < net_HostBoundLength(message)) return std::nullopt;
  return RuleLength(message, type, false);
}

// ---- the peer slot ----

PeerSlot& net_PeerSlot(int index) {
  (void)index;  // one slot
  return g_peerSlots[0];
}

// Readies the slot for a new client. Flags go back to 0, so the client is neither registered nor
// marked as having the full state, and shadow copies kept for an earlier client are freed.
void net_InitPeerSlot(int index, HostConnection* connection, int32_t playerId) {
  PeerSlot& slot = net_PeerSlot(index);
  slot.index = index;
  slot.connection = connection;
  slot.playerId = playerId;
  slot.flags = 0;
  net_CloseTransferFile(slot);
  slot.lastSharedFlags = 0;
  slot.pendingSyncs = 0;
  slot.battleLoaded = 0;
  net_FreePeerShadows(slot);
  slot.selectedTeam = -1;
}

void net_ReleasePeerSlot(int index) {
  PeerSlot& slot = net_PeerSlot(index);
  slot.connection = nullptr;
  net_CloseTransferFile(slot);
  net_FreePeerShadows(slot);
  slot.bundleBuffer.reset();
  // Goes with the freed buffer: a fill left above 0 would be taken as collected bytes once a new
  // buffer is allocated.
  slot.bundleFill = 0;
}

void net_SetPeerRegistered(PeerSlot* slot) { (slot ? *slot : net_PeerSlot(0)).flags |= kPeerRegistered; }

void net_AllocPeerBundle(PeerSlot& slot) {
  if (!slot.bundleBuffer) slot.bundleBuffer = std::make_unique<uint8_t[]>(kBundleCapacity);
  // The fill is kept, not reset, so messages already collected in an existing buffer survive a
  // second call.
  slot.bundleFill = std::clamp(slot.bundleFill, 0, kBundleCapacity);
}

// ---- bundling ----

bool net_IsBundleEligible(int type) {
  switch (type) {
    case 1: case 2: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 15:
    case 25: case 26: case 35: case 38: case 40: case 43: case 44: case 50: case 51:
      return true;
    default:
      return false;
  }
}

int net_QueueToPeer(PeerSlot* slot, Message message, int length) {
  if (!net_IsNetworkGame() || !NetSession().isHost) return 0;
  PeerSlot& s = slot ? *slot : net_PeerSlot(0);
  // The table length covers just the fixed part, so the sender of a variable type has to pass the
  // real length; with -1, a type 43 message would go out as its first 24 bytes.
  if (length == -1) length = net_ClientBoundLength(message);
  if (length <= 0 || size_t(length) > message.size()) return 0;
  // The sum must stay below the capacity: with 10200 bytes collected, 39 more fit, while 40 would
  // reach 10240 and are sent directly.
  if (s.bundleBuffer && s.bundleFill + length < kBundleCapacity) {
    std::memcpy(s.bundleBuffer.get() + s.bundleFill, message.data(), size_t(length));
    s.bundleFill += length;
    return length;
  }
  return net_HostSend(&s, message, length, true) ? 1 : 0;
}

// Layout: type, byte count, the carried bytes from offset 8, then four zero bytes from the array's
// initialisation. One carried message of 20 bytes gives a length of 32.
std::array<uint8_t, 12 + kBundleCapacity> net_BuildBundle(std::span<const uint8_t> carried, size_t& length) {
  std::array<uint8_t, 12 + kBundleCapacity> bundle{};
  const size_t n = std::min(carried.size(), size_t(kBundleCapacity - 1));
  plat::ByteWriter w;
  w.i32(kBundleType);
  w.i32(int32_t(n));
  std::memcpy(bundle.data(), w.bytes().data(), 8);
  if (n) std::memcpy(bundle.data() + 8, carried.data(), n);
  length = n + 12;
  return bundle;
}

void net_FlushPeerBundles() {
  if (!net_IsNetworkGame() || !NetSession().isHost) return;
  PeerSlot& s = net_PeerSlot(0);
  if (!s.bundleBuffer || s.bundleFill == 0) return;
  // Until net_UnitCountsSent() holds, or with no connection, the collected messages are thrown
  // away, not kept for a later flush.
  if (net_UnitCountsSent() && s.connection && s.bundleFill > 0) {
    size_t length = 0;
    const auto bundle = net_BuildBundle({s.bundleBuffer.get(), size_t(s.bundleFill)}, length);
    net_HostSend(&s, {bundle.data(), length}, int(length), true);
  }
  s.bundleFill = 0;
}

// ---- dispatch ----

namespace {

// Indexes the table without a check, so callers must already have found the type to be within 1 to
// 54.
int RunClientHandler(Message message) {
  const int32_t type = net_MessageType(message);
  const auto handler = ClientBoundTable[size_t(type)].handler;
  if (!handler) {
    DebugLog("Message %d from the host has no handler yet\n", int(type));
    return 0;
  }
  return handler(message);
}

}  // namespace

// EndPass means the type itself is unknown, Dropped that the type is known but the message is
// damaged. Handled is also returned when the row has no handler, and the handler's own result is
// ignored.
DispatchResult net_ClientDispatch(Message message) {
  const int32_t type = net_MessageType(message);
  if (type < 1 || type > kClientBoundTypes) return DispatchResult::EndPass;
  const auto length = net_ClientBoundMessageLength(message);
  if (!length || *length > message.size()) {
    DebugLog("Damaged message %d from the host dropped\n", int(type));
    return DispatchResult::Dropped;
  }
  // Bytes beyond the computed length are cut off, so a handler can take the size of its span as
  // the message's true length.
  RunClientHandler(message.first(*length));
  return DispatchResult::Handled;
}

int chandlers_Bundle(Message message) {
  const auto total = net_ClientBoundMessageLength(message);
  if (!total || *total > message.size()) return 0;
  size_t pos = 8;
  // Takes off the 8 bytes before the carried messages and the 4 after them. With carried messages
  // of 20 and 12 bytes the total is 44: remaining starts at 32, the second message is at offset
  // 28, and the loop ends at 0.
  size_t remaining = *total - 12;
  while (remaining > 0) {
    const Message carried = message.subspan(pos, remaining);
    const int32_t type = net_MessageType(carried);
    // Refusing a Bundle inside a Bundle keeps this handler from calling itself. Messages before
    // the one that stops the loop have already taken effect.
    if (type < 1 || type > kClientBoundTypes || type == kBundleType) break;
    const auto length = net_ClientBoundMessageLength(carried);
    // The lower limit of 4 ensures that each round moves forward; a length of 0 would repeat the
    // same message forever.
    if (!length || *length > remaining || *length < 4) break;
    RunClientHandler(carried.first(*length));
    pos += *length;
    remaining -= *length;
  }
  return 0;
}

bool net_HostDispatch(PeerSlot* slot, Message message) {
  const int32_t type = net_MessageType(message);
  if (type < 1 || type > kHostBoundTypes) return false;
  const auto length = net_HostBoundMessageLength(message);
  if (!length || *length > message.size()) return false;
  const auto handler = HostBoundTable[size_t(type)].handler;
  // A missing handler is no fault of the client, so the answer stays true; false is kept for an
  // unknown type or a message that is not whole.
  if (!handler) {
    DebugLog("Message %d from the client has no handler yet\n", int(type));
    return true;
  }
  handler(slot ? slot : &net_PeerSlot(0), message.first(*length));
  return true;
}

// ---- start-up and shutdown ----

void net_InitMessageLayer() {
  net_HostInitBuffers();
  net_ClientInitBuffers();
}

// Closes the links of both roles, whichever this machine had, and leaves the buffers allocated;
// net_ShutdownMessageLayer frees those afterwards.
void net_EndMessageLinks() {
  net_ClientCloseLink();
  net_HostCloseAll();
}

void net_ShutdownMessageLayer() {
  net_EndMessageLinks();
  net_ClientFreeBuffers();
  net_HostFreeBuffers();
}

}  // namespace hf4
