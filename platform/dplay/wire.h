// The byte layouts of the wargame's two-player session service: stream
// frames between host and client and the enumeration datagrams (the layouts
// are written out in docs/hf4-sessions.md). Everything here is checked
// decoding of bytes from another machine; nothing touches a socket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat::dplay {

using Guid = std::array<uint8_t, 16>;

inline constexpr uint16_t kProtocolVersion = 1;
// Largest frame payload a receiver takes; a length above it ends the
// connection. A game message may be up to kMaxMessage bytes.
inline constexpr size_t kMaxFramePayload = 65536;
inline constexpr size_t kDataHeader = 9;  // kind, from, to
inline constexpr size_t kMaxMessage = kMaxFramePayload - kDataHeader;
inline constexpr size_t kMaxName = 255;
inline constexpr size_t kMaxPlayersInWelcome = 8;
inline constexpr uint32_t kEnumMagic = 0x48463453;  // "HF4S"

enum class FrameKind : uint8_t {
  Hello = 1,
  Welcome = 2,
  Refuse = 3,
  Player = 4,
  PlayerGone = 5,
  Data = 6,
  Heartbeat = 7,
  Bye = 8,
};

enum class RefuseReason : uint8_t { Full = 1, WrongApplication = 2, NoSuchSession = 3, JoinDisabled = 4, Version = 5 };

struct PlayerInfo {
  uint32_t id = 0;
  uint32_t flags = 0;
  std::string name;
};

// One decoded frame; which fields mean something depends on `kind`.
struct Frame {
  FrameKind kind = FrameKind::Heartbeat;
  Guid application{};
  Guid instance{};
  uint16_t version = 0;
  RefuseReason reason = RefuseReason::Full;
  uint32_t id = 0;  // Welcome: the id the joiner's player gets; Player, PlayerGone
  uint32_t flags = 0;
  std::string name;
  std::vector<PlayerInfo> players;  // Welcome
  uint32_t from = 0, to = 0;         // Data
  std::span<const uint8_t> body;     // Data: points into the decoded payload
};

// Whole frames, length prefix included.
std::vector<uint8_t> EncodeHello(const Guid& application, const Guid& instance);
std::vector<uint8_t> EncodeWelcome(uint32_t joinerId, std::span<const PlayerInfo> players);
std::vector<uint8_t> EncodeRefuse(RefuseReason reason);
std::vector<uint8_t> EncodePlayer(const PlayerInfo& player);
std::vector<uint8_t> EncodePlayerGone(uint32_t id);
// Appends a Data frame to `out` (no copy of the whole queue).
void AppendData(std::vector<uint8_t>& out, uint32_t from, uint32_t to, std::span<const uint8_t> body);
std::vector<uint8_t> EncodeBare(FrameKind kind);  // Heartbeat, Bye

// A frame payload (after its length prefix); nullopt when it is malformed:
// unknown kind, wrong size for its kind, a name too long or holding a zero
// byte, a count the payload cannot hold.
std::optional<Frame> DecodeFrame(std::span<const uint8_t> payload);

// Collects stream bytes and hands out whole frame payloads.
class FrameAssembler {
 public:
  enum class Next { Frame, NeedMore, Bad };
  void Append(std::span<const uint8_t> bytes);
  // Frame: `payload` holds the next frame's payload. Bad: a length of 0 or
  // above kMaxFramePayload; the stream cannot be read further.
  Next Pop(std::vector<uint8_t>& payload);
  size_t Buffered() const { return bytes_.size() - start_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
};

// Enumeration datagrams.
struct SessionAdvert {
  Guid application{};
  Guid instance{};
  uint32_t flags = 0;
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  int32_t user1 = 0, user2 = 0;
  uint16_t port = 0;  // the session's stream port
  std::string name;
};
std::vector<uint8_t> EncodeQuery(const Guid& application);
std::vector<uint8_t> EncodeAdvert(const SessionAdvert& advert);
struct Datagram {
  bool query = false;  // else an advert
  Guid application{};
  SessionAdvert advert;
};
std::optional<Datagram> DecodeDatagram(std::span<const uint8_t> bytes);

}  // namespace plat::dplay
