// The voice datagrams between the voice clients and the voice server
// (docs/ks2-voice.md). Every datagram is checked whole before anything in it
// is used: a short, long or unknown one parses to nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plat::voice {

inline constexpr uint8_t kMagic0 = 'V', kMagic1 = 'X', kVersion = 1;
inline constexpr int kSlots = 1024;           // slot numbers are below this
inline constexpr size_t kMaxPayload = 400;    // one coded 20 ms frame at most
inline constexpr size_t kMaxDatagram = 8 + 2 * kSlots + 8;

enum class Kind : uint8_t {
  Hello = 1,   // client -> server: registration and keep-alive
  Voice = 2,   // one coded frame; to the server `peer` is the recipient, from it the sender
  End = 3,     // a transmission ends; `peer` as for Voice
  Break = 4,   // to the server: stop whoever talks to me; from it: stop talking
  Mute = 5,    // client -> server: these senders are not to reach me
  Unmute = 6,
  Notice = 7,  // server -> client: one message (`code`, `peer`)
  Reach = 8,   // server -> client: `code` 11 (slots not reachable) or 12 (reachable)
};

struct Packet {
  Kind kind = Kind::Hello;
  uint16_t peer = 0;      // Hello: own slot; Voice/End: recipient or sender; Notice: value
  uint16_t sequence = 0;  // Voice
  uint8_t code = 0;       // Voice: bit 0 first frame of a transmission; Notice and Reach: the message type
  std::vector<uint8_t> payload;   // Voice
  std::vector<uint16_t> slots;    // Mute, Unmute, Reach
};

// nullopt for anything malformed: wrong magic or version, unknown kind, a
// slot of 1024 or more, an empty or over-long payload, bytes left over.
std::optional<Packet> Parse(std::span<const uint8_t> datagram);
std::vector<uint8_t> Write(const Packet& packet);

}  // namespace plat::voice
