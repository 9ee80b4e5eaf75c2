/*
 * Turns session messages into big-endian bytes and back. The encoders write a kind byte and its
 * fields, and Framed puts the length in front; AppendData writes straight onto the caller's queue
 * instead. On the receiving side stream bytes go into a FrameAssembler, and each payload it gives
 * out goes to DecodeFrame, while datagrams carry no length and go to DecodeDatagram. Both decoders
 * accept input only if its fields use it up exactly.
 */
#include "platform/dplay/wire.h"

#include <algorithm>

#include "platform/core/bytes.h"

namespace plat::dplay {
namespace {

// The length counts the payload without its own four bytes: a heartbeat becomes 0, 0, 0, 1, 7.
std::vector<uint8_t> Framed(ByteWriter&& payload) {
  ByteWriter out;
  out.u32be(uint32_t(payload.size()));
  out.Bytes(payload.bytes());
  return out.Take();
}

void WriteName(ByteWriter& w, const std::string& name) {
  // The length has to fit one byte, so a name of 300 bytes is cut to 255. The cut counts bytes,
  // not characters.
  const size_t n = std::min(name.size(), kMaxName);
  w.u8(uint8_t(n));
  w.Bytes(name.data(), n);
}

bool ReadName(ByteReader& r, std::string& name) {
  const size_t n = r.u8();
  const auto bytes = r.Span(n);
  if (r.failed()) return false;
  // A zero byte would end the name early wherever it is used as a C string. An empty name is
  // accepted.
  if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end()) return false;
  name.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

void WritePlayer(ByteWriter& w, const PlayerInfo& p) {
  w.u32be(p.id);
  w.u32be(p.flags);
  WriteName(w, p.name);
}

bool ReadPlayer(ByteReader& r, PlayerInfo& p) {
  p.id = r.u32be();
  p.flags = r.u32be();
  return ReadName(r, p.name) && r.ok();
}

}  // namespace


std::vector<uint8_t> EncodeHello(const Guid& application, const Guid& instance) {
  ByteWriter w;
  w.u8(uint8_t(FrameKind::Hello));
  w.Bytes(application.data(), application.size());
  w.Bytes(instance.data(), instance.size());
  w.u16be(kProtocolVersion);
  return Framed(std::move(w));
}

std::vector<uint8_t> EncodeWelcome(uint32_t joinerId, std::span<const PlayerInfo> players) {
  ByteWriter w;
  w.u8(uint8_t(FrameKind::Welcome));
  w.u32be(joinerId);
  // The count byte and the loop use the same limited number, so the count matches the records that
  // follow.
  const size_t n = std::min(players.size(), kMaxPlayersInWelcome);
  w.u8(uint8_t(n));
  for (size_t i = 0; i < n; ++i) WritePlayer(w, players[i]);
  return Framed(std::move(w));
}

std::vector<uint8_t> EncodeRefuse(RefuseReason reason) {
  ByteWriter w;
  w.u8(uint8_t(FrameKind::Refuse));
  w.u8(uint8_t(reason));
  return Framed(std::move(w));
}

std::vector<uint8_t> EncodePlayer(const PlayerInfo& player) {
  ByteWriter w;
  w.u8(uint8_t(FrameKind::Player));
  WritePlayer(w, player);
  return Framed(std::move(w));
}

std::vector<uint8_t> EncodePlayerGone(uint32_t id) {
  ByteWriter w;
  w.u8(uint8_t(FrameKind::PlayerGone));
  w.u32be(id);
  return Framed(std::move(w));
}

std::vector<uint8_t> EncodeBare(FrameKind kind) {
  ByteWriter w;
  w.u8(uint8_t(kind));
  return Framed(std::move(w));
}

void AppendData(std::vector<uint8_t>& out, uint32_t from, uint32_t to, std::span<const uint8_t> body) {
  // The caller keeps `body` within kMaxMessage. Nothing is checked here, and the receiver's Pop
  // answers Bad to a longer frame.
  const uint32_t length = uint32_t(kDataHeader + body.size());
  const uint32_t words[3] = {length, from, to};
  // The kind byte belongs between the length and the two ids. From 1 to 2 with body {7} gives
  // 0,0,0,10, 6, 0,0,0,1, 0,0,0,2, 7.
  for (int k = 0; k < 3; ++k) {
    if (k == 1) out.push_back(uint8_t(FrameKind::Data));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(words[k] >> shift));
  }
  out.insert(out.end(), body.begin(), body.end());
}

std::optional<Frame> DecodeFrame(std::span<const uint8_t> payload) {
  ByteReader r(payload);
  Frame f;
  const uint8_t kind = r.u8();
  if (r.failed()) return std::nullopt;
  // Any byte may be cast, since the enum's type is uint8_t; unknown values end in the default
  // case.
  f.kind = FrameKind(kind);
  switch (f.kind) {
    case FrameKind::Hello:
      r.Bytes(f.application.data(), f.application.size());
      r.Bytes(f.instance.data(), f.instance.size());
      f.version = r.u16be();
      break;
    case FrameKind::Welcome: {
      f.id = r.u32be();
      const size_t n = r.u8();
      if (n > kMaxPlayersInWelcome) return std::nullopt;
      for (size_t i = 0; i < n && r.ok(); ++i) {
        PlayerInfo p;
        if (!ReadPlayer(r, p)) return std::nullopt;
        f.players.push_back(std::move(p));
      }
      break;
    }
    case FrameKind::Refuse: {
      const uint8_t reason = r.u8();
      // The bounds are the first and last RefuseReason, so a new reason has to widen them.
      if (reason < 1 || reason > 5) return std::nullopt;
      f.reason = RefuseReason(reason);
      break;
    }
    case FrameKind::Player: {
      PlayerInfo p;
      if (!ReadPlayer(r, p)) return std::nullopt;
      f.id = p.id;
      f.flags = p.flags;
      f.name = std::move(p.name);
      break;
    }
    case FrameKind::PlayerGone:
      f.id = r.u32be();
      break;
    case FrameKind::Data:
      f.from = r.u32be();
      f.to = r.u32be();
      // Takes all that is left, possibly nothing, so a Data frame cannot have a tail.
      f.body = r.Span(r.remaining());
      break;
    case FrameKind::Heartbeat:
    case FrameKind::Bye:
      break;
    default:
      return std::nullopt;
  }
  // Catches both kinds of wrong size: fields that ran past the end, and bytes left over, as in {7,
  // 0}.
  if (r.failed() || !r.AtEnd()) return std::nullopt;
  return f;
}

void FrameAssembler::Append(std::span<const uint8_t> bytes) {
  // Used-up bytes are removed only when they are at least half of the store. With 100 bytes
  // stored, 50 used are dropped but 10 are left, so many small frames don't each move the rest.
  if (start_ > 0 && start_ >= bytes_.size() / 2) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + ptrdiff_t(start_));
    start_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

FrameAssembler::Next FrameAssembler::Pop(std::vector<uint8_t>& payload) {
  const size_t have = Buffered();
  if (have < 4) return Next::NeedMore;
  const uint8_t* p = bytes_.data() + start_;
  const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  // Checked before waiting for the body, so an impossible length is not buffered for. start_ stays
  // put, and every later Pop answers Bad again.
  if (length == 0 || length > kMaxFramePayload) return Next::Bad;
  if (have - 4 < length) return Next::NeedMore;
  // Copied out, so the payload stays valid when a later Append moves the store.
  payload.assign(p + 4, p + 4 + length);
  start_ += 4 + length;
  if (start_ == bytes_.size()) {
    bytes_.clear();
    start_ = 0;
  }
  return Next::Frame;
}

std::vector<uint8_t> EncodeQuery(const Guid& application) {
  ByteWriter w;
  w.u32be(kEnumMagic);
  // 1 marks a query and 2 an advert; DecodeDatagram tells them apart by this byte.
  w.u8(1);
  w.Bytes(application.data(), application.size());
  return w.Take();
}

std::vector<uint8_t> EncodeAdvert(const SessionAdvert& a) {
  ByteWriter w;
  w.u32be(kEnumMagic);
  w.u8(2);
  w.Bytes(a.application.data(), a.application.size());
  w.Bytes(a.instance.data(), a.instance.size());
  w.u32be(a.flags);
  w.u32be(a.maxPlayers);
  w.u32be(a.currentPlayers);
  // Signed values travel as their 32-bit pattern and are cast back on reading: -1 is sent as FF FF
  // FF FF.
  w.u32be(uint32_t(a.user1));
  w.u32be(uint32_t(a.user2));
  w.u16be(a.port);
  WriteName(w, a.name);
  return w.Take();
}

std::optional<Datagram> DecodeDatagram(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
  Datagram d;
  if (r.u32be() != kEnumMagic) return std::nullopt;
  const uint8_t kind = r.u8();
  // Both kinds have the application at this place. A datagram too short for it is caught by the
  // check at the end.
  r.Bytes(d.application.data(), d.application.size());
  if (kind == 1) {
    d.query = true;
  } else if (kind == 2) {
    SessionAdvert& a = d.advert;
    a.application = d.application;
    r.Bytes(a.instance.data(), a.instance.size());
    a.flags = r.u32be();
    a.maxPlayers = r.u32be();
    a.currentPlayers = r.u32be();
    a.user1 = int32_t(r.u32be());
    a.user2 = int32_t(r.u32be());
    a.port = r.u16be();
    if (!ReadName(r, a.name)) return std::nullopt;
    // A joiner could not connect to port 0, so such an advert is useless.
    if (a.port == 0) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (r.failed() || !r.AtEnd()) return std::nullopt;
  return d;
}

}  // namespace plat::dplay
