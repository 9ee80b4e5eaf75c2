/*
 * Turns packets into datagrams and back, with Parse and Write using the same field order for each
 * kind. Parse reads the common four-byte header, then the fields of that kind, and gives out a
 * packet only if the reader ends exactly at the last byte.
 */
#include "platform/voxline/voice_wire.h"

#include "platform/core/bytes.h"

namespace plat::voice {

namespace {

bool ReadSlot(ByteReader& r, uint16_t& out) {
  out = r.u16();
  return r.ok() && out < kSlots;
}

bool ReadSlots(ByteReader& r, std::vector<uint16_t>& out) {
  const uint16_t count = r.u16();
  // The list must fill the rest of the datagram exactly, checked before the vector grows: a count
  // of 2 needs 4 bytes.
  if (r.failed() || count > kSlots || r.remaining() != size_t{count} * 2) return false;
  out.resize(count);
  for (uint16_t& slot : out)
    if (!ReadSlot(r, slot)) return false;
  return true;
}

}  // namespace

std::optional<Packet> Parse(std::span<const uint8_t> datagram) {
  if (datagram.size() > kMaxDatagram) return std::nullopt;
  ByteReader r(datagram);
  if (r.u8() != kMagic0 || r.u8() != kMagic1 || r.u8() != kVersion) return std::nullopt;
  Packet p;
  const uint8_t kind = r.u8();
  if (r.failed()) return std::nullopt;
  // An unknown number is a legal value of this enum and falls to the default case.
  p.kind = static_cast<Kind>(kind);
  switch (p.kind) {
    case Kind::Hello:
    case Kind::End:
    case Kind::Break:
      if (!ReadSlot(r, p.peer)) return std::nullopt;
      break;
    case Kind::Voice: {
      if (!ReadSlot(r, p.peer)) return std::nullopt;
      p.sequence = r.u16();
      p.code = r.u8();
      const uint16_t length = r.u16();
      if (r.failed() || length == 0 || length > kMaxPayload || (p.code & ~1u) != 0) return std::nullopt;
      const auto bytes = r.Span(length);
      if (r.failed()) return std::nullopt;
      p.payload.assign(bytes.begin(), bytes.end());
      break;
    }
    case Kind::Mute:
    case Kind::Unmute:
      if (!ReadSlots(r, p.slots)) return std::nullopt;
      break;
    case Kind::Notice:
      p.code = r.u8();
      // Not range-checked as a slot, since a notice carries a general value here.
      p.peer = r.u16();
      if (r.failed()) return std::nullopt;
      break;
    case Kind::Reach:
      p.code = r.u8();
      if (r.failed() || (p.code != 11 && p.code != 12) || !ReadSlots(r, p.slots)) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  if (r.failed() || !r.AtEnd()) return std::nullopt;
  return p;
}

// Checks no limits: the caller keeps slots, payload and flags within what Parse accepts. Reach
// with code 11 and slot 3 gives 9 bytes, ending in 11, 1, 0, 3, 0.
std::vector<uint8_t> Write(const Packet& p) {
  ByteWriter w;
  w.u8(kMagic0), w.u8(kMagic1), w.u8(kVersion), w.u8(static_cast<uint8_t>(p.kind));
  switch (p.kind) {
    case Kind::Hello:
    case Kind::End:
    case Kind::Break:
      w.u16(p.peer);
      break;
    case Kind::Voice:
      w.u16(p.peer), w.u16(p.sequence), w.u8(p.code), w.u16(static_cast<uint16_t>(p.payload.size()));
      w.Bytes(p.payload);
      break;
    case Kind::Mute:
    case Kind::Unmute:
    case Kind::Reach:
      if (p.kind == Kind::Reach) w.u8(p.code);
      w.u16(static_cast<uint16_t>(p.slots.size()));
      for (uint16_t s : p.slots) w.u16(s);
      break;
    case Kind::Notice:
      w.u8(p.code), w.u16(p.peer);
      break;
  }
  return w.bytes();
}

}  // namespace plat::voice
