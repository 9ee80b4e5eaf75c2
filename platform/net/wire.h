// The session core's datagrams (docs/ks2-sessions.md). Every datagram
// starts with the magic "K2", the version and its type; the fields follow in
// little-endian order. ParseDatagram checks a datagram whole before anything
// looks at it: a wrong magic, version or type, a short or over-long field, or
// bytes left over make it no datagram of ours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat::net {

using Guid = std::array<uint8_t, 16>;
using Digest = std::array<uint8_t, 32>;

inline constexpr uint16_t kWireMagic = 0x324b;  // "K2"
inline constexpr uint8_t kWireVersion = 1;
inline constexpr size_t kNameMax = 127;
inline constexpr size_t kPlayerDataMax = 1024;
// The largest payload of one data datagram (the transport's receive buffer).
inline constexpr size_t kPayloadMax = 32768;
// Big enough for any datagram of ours with a whole payload.
inline constexpr size_t kDatagramMax = kPayloadMax + 64;

enum class WireType : uint8_t {
  Query = 1,       // app
  Answer = 2,      // app, instance, flags, current, max, user[4], name
  JoinRequest = 3, // app, instance, token
  Challenge = 4,   // instance, token, challenge
  JoinProof = 5,   // instance, token, challenge, proof
  JoinAnswer = 6,  // token, result, connection, server player
  Data = 7,        // connection, from, to, flags, payload
  Reliable = 8,    // connection, seq, kind, from, to, payload
  Ack = 9,         // connection, next seq
  KeepAlive = 10,  // connection
  Leave = 11,      // connection
};

// Kinds of the reliable channel's records.
enum class ReliableKind : uint8_t {
  Data = 0,          // payload: the message
  CreatePlayer = 1,  // payload: server flag u8, name length u8, name, data
  DestroyPlayer = 2, // payload: empty
  ServerPlayer = 3,  // payload: name length u8, name; `to` is the server player
};

// Answers in a JoinAnswer, the session library's own numbers.
enum : uint8_t { kJoinOk = 0, kJoinRefused = 1, kJoinFull = 5, kJoinWrongPassword = 15 };

inline constexpr uint8_t kAnswerPassword = 1;  // Answer flags
inline constexpr uint8_t kDataCompressed = 1;  // Data flags

struct Datagram {
  WireType type{};
  Guid app{}, instance{};
  uint8_t flags = 0;
  uint16_t current = 0, max = 0;
  int32_t user[4] = {};
  std::string name;
  uint32_t token = 0;
  Digest challenge{}, proof{};
  uint8_t result = 0;
  uint32_t connection = 0;
  uint32_t serverPlayer = 0;
  uint32_t from = 0;
  uint32_t to = 0;
  uint32_t seq = 0;
  ReliableKind kind{};
  std::span<const uint8_t> payload;  // into the parsed bytes
};

bool ParseDatagram(std::span<const uint8_t> bytes, Datagram& out);
// The datagram's bytes; `payload` is appended as it stands.
std::vector<uint8_t> EncodeDatagram(const Datagram& d);

}  // namespace plat::net
