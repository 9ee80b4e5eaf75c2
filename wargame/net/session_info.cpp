/*
 * Turns the agreed game's record into its fixed 624-byte wire form and back, with writer and
 * reader stepping through the same fields in the same order.
 */
#include "wargame/net/session_info.h"

#include <cstring>

#include "platform/core/bytes.h"

namespace hf4 {

std::array<uint8_t, kSessionInfoBytes> EncodeSessionInfo(const NetSessionInfo& info) {
  plat::ByteWriter w;
  w.Bytes(info.gameName.data(), info.gameName.size());
  w.u8(info.hostSide);
  w.u8(info.clientSide);
  // Padding: strength starts at offset 524, a multiple of four. The two zeros after `reserved`
  // likewise put handicap at 536. The reader must skip both gaps.
  w.Zeros(2);
  for (int32_t v : info.strength) w.i32(v);
  w.Bytes(info.reserved.data(), info.reserved.size());
  w.Zeros(2);
  for (int32_t v : info.handicap) w.i32(v);
  for (int32_t v : info.ready) w.i32(v);
  for (const auto& name : info.playerName) w.Bytes(name.data(), name.size());
  for (int32_t v : {info.gameKind, info.endRule, info.timeLimit, info.forceBalance, info.endOnBattleMorale}) w.i32(v);
  std::array<uint8_t, kSessionInfoBytes> out{};
  // The fields add up to exactly this size: 520 + 4 + 8 + 4 + 16 + 52 + 20 = 624. A changed field
  // must keep that sum.
  std::memcpy(out.data(), w.bytes().data(), out.size());
  return out;
}

bool DecodeSessionInfo(std::span<const uint8_t> bytes, NetSessionInfo& info) {
  if (bytes.size() < kSessionInfoBytes) return false;
  plat::ByteReader r(bytes.first(kSessionInfoBytes));
  // Decoded into a local record so that a failed read leaves the caller's untouched.
  NetSessionInfo in;
  r.Bytes(in.gameName.data(), in.gameName.size());
  in.gameName.back() = '\0';
  in.hostSide = r.u8();
  in.clientSide = r.u8();
  r.Skip(2);
  for (int32_t& v : in.strength) v = r.i32();
  r.Bytes(in.reserved.data(), in.reserved.size());
  r.Skip(2);
  for (int32_t& v : in.handicap) v = r.i32();
  for (int32_t& v : in.ready) v = r.i32();
  for (auto& name : in.playerName) {
    r.Bytes(name.data(), name.size());
    name.back() = '\0';
  }
  for (int32_t* v : {&in.gameKind, &in.endRule, &in.timeLimit, &in.forceBalance, &in.endOnBattleMorale}) *v = r.i32();
  if (r.failed()) return false;
  info = in;
  return true;
}

}  // namespace hf4
