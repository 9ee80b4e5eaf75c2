/*
 * Turns network bytes into a Datagram and back, with one switch for each direction that moves the
 * fields of each type in the same order. The two switches must change together, since a field
 * added to one side alone makes the parser refuse what the encoder wrote. Parsing reads through a
 * ByteReader and mostly leaves the check for short input to the end, so a caller may use the
 * Datagram only after a true return.
 */
#include "platform/net/wire.h"

#include <algorithm>

#include "platform/core/bytes.h"

namespace plat::net {

bool ParseDatagram(std::span<const uint8_t> bytes, Datagram& d) {
  ByteReader r(bytes);
  if (r.u16() != kWireMagic || r.u8() != kWireVersion || !r.ok()) return false;
  // Clears what an earlier parse left, so a reused Datagram carries no stale fields of another
  // type.
  d = Datagram{};
  d.type = WireType(r.u8());
  switch (d.type) {
    case WireType::Query:
      r.Bytes(d.app.data(), 16);
      break;
    case WireType::Answer: {
      r.Bytes(d.app.data(), 16);
      r.Bytes(d.instance.data(), 16);
      d.flags = r.u8();
      d.current = r.u16();
      d.max = r.u16();
      for (int32_t& u : d.user) u = r.i32();
      const size_t length = r.u8();
      // The length byte could say up to 255, so 128 and above are refused before the name is
      // taken.
      if (length > kNameMax) return false;
      const auto name = r.Span(length);
      d.name.assign(name.begin(), name.end());
      break;
    }
    case WireType::JoinRequest:
      r.Bytes(d.app.data(), 16);
      r.Bytes(d.instance.data(), 16);
      d.token = r.u32();
      break;
    case WireType::Challenge:
    case WireType::JoinProof:
      r.Bytes(d.instance.data(), 16);
      d.token = r.u32();
      r.Bytes(d.challenge.data(), 32);
      if (d.type == WireType::JoinProof) r.Bytes(d.proof.data(), 32);
      break;
    case WireType::JoinAnswer:
      d.token = r.u32();
      d.result = r.u8();
      d.connection = r.u32();
      d.serverPlayer = r.u32();
      break;
    case WireType::Data:
      d.connection = r.u32();
      d.from = r.u32();
      d.to = r.u32();
      d.flags = r.u8();
      // The payload has no length field: it is whatever remains. It is a view into `bytes`, which
      // must outlive any use of it.
      d.payload = r.Span(r.remaining());
      if (d.payload.size() > kPayloadMax) return false;
      break;
    case WireType::Reliable: {
      d.connection = r.u32();
      d.seq = r.u32();
      const uint8_t kind = r.u8();
      // Checked before the cast, so a later switch on the kind meets just the values 0 to 3.
      if (kind > uint8_t(ReliableKind::ServerPlayer)) return false;
      d.kind = ReliableKind(kind);
      d.from = r.u32();
      d.to = r.u32();
      d.payload = r.Span(r.remaining());
      if (d.payload.size() > kPayloadMax) return false;
      break;
    }
    case WireType::Ack:
      d.connection = r.u32();
      d.seq = r.u32();
      break;
    case WireType::KeepAlive:
    case WireType::Leave:
      d.connection = r.u32();
      break;
    default:
      return false;
  }
  // A Leave takes 2+1+1+4 = 8 bytes: with 7 the reader is no longer ok, with 9 it is not at the
  // end. Both are refused, though `d` has been partly filled by then.
  return r.ok() && r.AtEnd();
}

std::vector<uint8_t> EncodeDatagram(const Datagram& d) {
  ByteWriter w;
  w.u16(kWireMagic);
  w.u8(kWireVersion);
  w.u8(uint8_t(d.type));
  switch (d.type) {
    case WireType::Query:
      w.Bytes(d.app.data(), 16);
      break;
    case WireType::Answer: {
      w.Bytes(d.app.data(), 16);
      w.Bytes(d.instance.data(), 16);
      w.u8(d.flags);
      w.u16(d.current);
      w.u16(d.max);
      for (int32_t u : d.user) w.i32(u);
      // A longer name is cut, not refused: 200 bytes go out as 127, which the parser still
      // accepts.
      const size_t length = std::min(d.name.size(), kNameMax);
      w.u8(uint8_t(length));
      w.Bytes(d.name.data(), length);
      break;
    }
    case WireType::JoinRequest:
      w.Bytes(d.app.data(), 16);
      w.Bytes(d.instance.data(), 16);
      w.u32(d.token);
      break;
    case WireType::Challenge:
    case WireType::JoinProof:
      w.Bytes(d.instance.data(), 16);
      w.u32(d.token);
      w.Bytes(d.challenge.data(), 32);
      if (d.type == WireType::JoinProof) w.Bytes(d.proof.data(), 32);
      break;
    case WireType::JoinAnswer:
      w.u32(d.token);
      w.u8(d.result);
      w.u32(d.connection);
      w.u32(d.serverPlayer);
      break;
    case WireType::Data:
      w.u32(d.connection);
      w.u32(d.from);
      w.u32(d.to);
      w.u8(d.flags);
      // The size is not checked here, so the caller keeps it within kPayloadMax, beyond which
      // ParseDatagram refuses the datagram.
      w.Bytes(d.payload);
      break;
    case WireType::Reliable:
      w.u32(d.connection);
      w.u32(d.seq);
      w.u8(uint8_t(d.kind));
      w.u32(d.from);
      w.u32(d.to);
      w.Bytes(d.payload);
      break;
    case WireType::Ack:
      w.u32(d.connection);
      w.u32(d.seq);
      break;
    case WireType::KeepAlive:
    case WireType::Leave:
      w.u32(d.connection);
      break;
  }
  return w.Take();
}

}  // namespace plat::net
