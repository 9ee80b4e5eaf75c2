// The payload of every message id, field by field: one struct per layout,
// whose Fields() lists the fields once in wire order for the writer, the
// reader and the printer (tools/ks2net). Everything is little-endian;
// positions are 16.16 world units, angles 32-bit binary angles unless a field
// carries only their top bits (heading16, pitch8 and the like).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/bytes.h"

namespace ks2 {

// --- Angles and packed heights.

inline int16_t Angle16(uint32_t angle) { return static_cast<int16_t>(angle >> 16); }
inline uint32_t FromAngle16(int16_t top) { return static_cast<uint32_t>(static_cast<uint16_t>(top)) << 16; }
inline uint8_t Angle8(uint32_t angle) { return static_cast<uint8_t>(angle >> 24); }
inline uint32_t FromAngle8(uint8_t top) { return static_cast<uint32_t>(top) << 24; }

// x and y with the object's height above the ground in their low bytes:
// x's low byte holds bits 16-23 of the height, y's bits 8-15. Messages 9 and
// 15 carry a signed height (an object below the ground stays below it),
// message 10 one of 0 or more. A height outside what the bytes hold is
// clamped to the nearest they can hold rather than wrapped.
struct PackedXY {
  int32_t x;
  int32_t y;
};
struct Position {
  int32_t x, y, z;
};
PackedXY PackHeight(int32_t x, int32_t y, int32_t height, bool isSigned);
// The receiver's side: x and y without their low bytes, z from the ground
// height at that point (the caller asks the terrain) and the packed height.
Position UnpackHeight(int32_t packedX, int32_t packedY, int32_t groundHeight, bool isSigned);

// --- The three visitors of a layout.

class MessageWriter {
 public:
  void u8(const char*, const uint8_t& v) { w_.u8(v); }
  void i16(const char*, const int16_t& v) { w_.i16(v); }
  void i32(const char*, const int32_t& v) { w_.i32(v); }
  void u32(const char*, const uint32_t& v) { w_.u32(v); }
  void u8s(const char*, const uint8_t* v, int n) { w_.Bytes(v, static_cast<size_t>(n)); }
  void bytes(const char*, const uint8_t* v, int n) { w_.Bytes(v, static_cast<size_t>(n)); }
  void i16s(const char*, const int16_t* v, int n) {
    for (int i = 0; i < n; ++i) w_.i16(v[i]);
  }
  void i32s(const char*, const int32_t* v, int n) {
    for (int i = 0; i < n; ++i) w_.i32(v[i]);
  }
  void u32s(const char*, const uint32_t* v, int n) {
    for (int i = 0; i < n; ++i) w_.u32(v[i]);
  }
  // A fixed text field; `terminated` keeps room for the NUL.
  void text(const char*, const std::string& s, int size, bool terminated = true) {
    if (terminated) {
      w_.FixedString(s, static_cast<size_t>(size));
    } else {
      const size_t n = s.size() < size_t(size) ? s.size() : size_t(size);
      w_.Bytes(s.data(), n);
      w_.Zeros(size_t(size) - n);
    }
  }
  // A NUL-terminated text to the end of a variable-length payload.
  void cstring(const char*, const std::string& s) {
    w_.Bytes(s.data(), s.size());
    w_.u8(0);
  }
  void zeros(int n) { w_.Zeros(static_cast<size_t>(n)); }
  void enter(const char*, int) {}
  void leave() {}
  plat::ByteWriter& out() { return w_; }

 private:
  plat::ByteWriter w_;
};

class MessageReader {
 public:
  explicit MessageReader(std::span<const uint8_t> bytes) : r_(bytes) {}
  void u8(const char*, uint8_t& v) { v = r_.u8(); }
  void i16(const char*, int16_t& v) { v = r_.i16(); }
  void i32(const char*, int32_t& v) { v = r_.i32(); }
  void u32(const char*, uint32_t& v) { v = r_.u32(); }
  void u8s(const char*, uint8_t* v, int n) { r_.Bytes(v, static_cast<size_t>(n)); }
  void bytes(const char*, uint8_t* v, int n) { r_.Bytes(v, static_cast<size_t>(n)); }
  void i16s(const char*, int16_t* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = r_.i16();
  }
  void i32s(const char*, int32_t* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = r_.i32();
  }
  void u32s(const char*, uint32_t* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = r_.u32();
  }
  void text(const char*, std::string& s, int size, bool = true) { s = r_.FixedString(static_cast<size_t>(size)); }
  // The text must end with its NUL inside the payload.
  void cstring(const char*, std::string& s) {
    const auto rest = r_.Span(r_.remaining());
    size_t n = 0;
    while (n < rest.size() && rest[n] != 0) ++n;
    if (n == rest.size()) r_.Fail();
    s.assign(reinterpret_cast<const char*>(rest.data()), n);
  }
  void zeros(int n) { r_.Skip(static_cast<size_t>(n)); }
  void enter(const char*, int) {}
  void leave() {}
  plat::ByteReader& in() { return r_; }

 private:
  plat::ByteReader r_;
};

// One line per field: "name value", arrays as their values, texts quoted,
// records as "name[i].field".
class MessagePrinter {
 public:
  void u8(const char* n, uint8_t v) { Line(n, std::to_string(v)); }
  void i16(const char* n, int16_t v) { Line(n, std::to_string(v)); }
  void i32(const char* n, int32_t v) { Line(n, std::to_string(v)); }
  void u32(const char* n, uint32_t v) { Line(n, std::to_string(v)); }
  void u8s(const char* n, const uint8_t* v, int count) { List(n, v, count); }
  void i16s(const char* n, const int16_t* v, int count) { List(n, v, count); }
  void i32s(const char* n, const int32_t* v, int count) { List(n, v, count); }
  void u32s(const char* n, const uint32_t* v, int count) { List(n, v, count); }
  void bytes(const char* n, const uint8_t* v, int count);
  void text(const char* n, const std::string& s, int, bool = true) { Line(n, Quote(s)); }
  void cstring(const char* n, const std::string& s) { Line(n, Quote(s)); }
  void zeros(int) {}
  void enter(const char* n, int i) { prefix_ = std::string(n) + "[" + std::to_string(i) + "]."; }
  void leave() { prefix_.clear(); }
  const std::string& text() const { return out_; }

 private:
  static std::string Quote(const std::string& s);
  void Line(const char* n, const std::string& value) { out_ += prefix_ + n + " " + value + "\n"; }
  template <class T>
  void List(const char* n, const T* v, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? " " : "") + std::to_string(v[i]);
    Line(n, s);
  }
  std::string out_;
  std::string prefix_;
};

template <class V, class R>
void Records(V& v, const char* name, R* records, int count) {
  for (int i = 0; i < count; ++i) {
    v.enter(name, i);
    records[i].Fields(v);
    v.leave();
  }
}

// --- The layouts. A struct with kVariable set leads its payload with the
// 16-bit length of the whole payload.

struct MsgEmpty {
  template <class V> void Fields(V&) {}
};

// Bytes whose layout this program never reads (ids defined but not sent).
template <int N>
struct MsgOpaque {
  uint8_t data[N] = {};
  template <class V> void Fields(V& v) { v.bytes("data", data, N); }
};

struct MsgTableBlock {  // 1
  struct Row {
    uint8_t id = 0, flags = 0;
    int16_t size = 0;
    template <class V> void Fields(V& v) { v.u8("id", id), v.u8("flags", flags), v.i16("size", size); }
  };
  int32_t block = 0;
  Row rows[32];
  template <class V> void Fields(V& v) {
    v.i32("block", block);
    Records(v, "row", rows, 32);
  }
};

struct MsgOrganic {  // 7
  int16_t organic = 0, itemId = 0;
  int32_t serial = 0;
  std::string name;
  int16_t flags = 0;
  int32_t x = 0, y = 0, z = 0, heading = 0;
  uint8_t team = 0, skin = 0, action = 0;
  uint8_t loadout[5] = {};  // choice order: sidearm, primary, secondary, auxiliary gear, grenade
  uint8_t voice = 0, playerSlot = 0;
  template <class V> void Fields(V& v) {
    v.i16("organic", organic), v.i16("itemId", itemId), v.i32("serial", serial), v.text("name", name, 16);
    v.i16("flags", flags), v.i32("x", x), v.i32("y", y), v.i32("z", z), v.i32("heading", heading);
    v.u8("team", team), v.u8("skin", skin), v.u8("action", action), v.u8s("loadout", loadout, 5);
    v.u8("voice", voice), v.u8("playerSlot", playerSlot);
  }
};

struct MsgItem {  // 8
  int16_t index = 0, itemId = 0;
  std::string name;
  int32_t flags = 0, x = 0, y = 0, z = 0, partsGone = 0;
  int16_t heading16 = 0, pitch16 = 0;
  uint8_t team = 0, aux0 = 0, spawnNumber = 0;
  int32_t ai1 = 0, ai2 = 0;
  template <class V> void Fields(V& v) {
    v.i16("index", index), v.i16("itemId", itemId), v.text("name", name, 16), v.i32("flags", flags);
    v.i32("x", x), v.i32("y", y), v.i32("z", z), v.i32("partsGone", partsGone);
    v.i16("heading16", heading16), v.i16("pitch16", pitch16);
    v.u8("team", team), v.u8("aux0", aux0), v.u8("spawnNumber", spawnNumber);
    v.i32("ai1", ai1), v.i32("ai2", ai2);
  }
};

struct MsgRound {  // 9, both ways
  int32_t x = 0, y = 0;  // with height bytes, signed
  int16_t organic = 0, heading16 = 0, pitch16 = 0;
  uint8_t ammo = 0;
  template <class V> void Fields(V& v) {
    v.i32("x", x), v.i32("y", y), v.i16("organic", organic), v.i16("heading16", heading16);
    v.i16("pitch16", pitch16), v.u8("ammo", ammo);
  }
};

struct MsgOwnPosition {  // 10
  int32_t count = 0, x = 0, y = 0;  // with height bytes, never negative
  uint8_t heading8 = 0, pitch8 = 0, weapon = 0, action = 0;
  template <class V> void Fields(V& v) {
    v.i32("count", count), v.i32("x", x), v.i32("y", y), v.u8("heading8", heading8), v.u8("pitch8", pitch8);
    v.u8("weapon", weapon), v.u8("action", action);
  }
};

struct MsgPlayerInfo {  // 11, client to server
  std::string name, name2;
  uint32_t checks[8] = {};  // colour, height, character, detail colour, detail height, water, sky, sky gradient
  template <class V> void Fields(V& v) {
    v.text("name", name, 32), v.text("name2", name2, 32), v.zeros(74), v.u32s("checks", checks, 8), v.zeros(8);
  }
};

struct MsgStartInfo {  // 11, server to client
  int16_t x = 0, y = 0, z = 0, heading16 = 0, routeCount = 0;  // positions >> 15
  int16_t routeMarkers[16] = {}, routeNames[16] = {};
  template <class V> void Fields(V& v) {
    v.zeros(64), v.i16("x", x), v.i16("y", y), v.i16("z", z), v.i16("heading16", heading16);
    v.i16("routeCount", routeCount), v.i16s("routeMarkers", routeMarkers, 16);
    v.i16s("routeNames", routeNames, 16), v.zeros(40);
  }
};

struct MsgDecorations {  // 12
  struct Record {
    int16_t itemId = 0, heading16 = 0;
    int32_t x = 0, y = 0, z = 0, partsGone = 0;
    uint8_t team = 0, flags = 0, aux0 = 0, spawnNumber = 0;
    template <class V> void Fields(V& v) {
      v.i16("itemId", itemId), v.i16("heading16", heading16), v.i32("x", x), v.i32("y", y), v.i32("z", z);
      v.i32("partsGone", partsGone), v.u8("team", team), v.u8("flags", flags), v.u8("aux0", aux0);
      v.u8("spawnNumber", spawnNumber);
    }
  };
  int16_t first = 0, count = 0;
  Record records[10];
  template <class V> void Fields(V& v) {
    v.i16("first", first), v.i16("count", count);
    Records(v, "record", records, 10);
  }
};

struct MsgAiOrganic {  // 14
  int16_t heading16 = 0, organic = 0;
  int32_t x = 0, y = 0, z = 0;
  uint8_t flags = 0, speed = 0;
  template <class V> void Fields(V& v) {
    v.i16("heading16", heading16), v.i16("organic", organic), v.i32("x", x), v.i32("y", y), v.i32("z", z);
    v.u8("flags", flags), v.u8("speed", speed);
  }
};

struct MsgOtherPlayer {  // 15
  uint8_t organic = 0, flags = 0, heading8 = 0, pitch8 = 0;
  int32_t x = 0, y = 0;  // with height bytes, signed
  uint8_t action = 0, weapon = 0;
  template <class V> void Fields(V& v) {
    v.u8("organic", organic), v.u8("flags", flags), v.u8("heading8", heading8), v.u8("pitch8", pitch8);
    v.i32("x", x), v.i32("y", y), v.u8("action", action), v.u8("weapon", weapon);
  }
};

struct MsgDcb {  // 16, 23
  int16_t dcb = 0;
  template <class V> void Fields(V& v) { v.i16("dcb", dcb); }
};

struct MsgOrganicKilled {  // 17
  int16_t organic = 0, life = 0;
  template <class V> void Fields(V& v) { v.i16("organic", organic), v.i16("life", life); }
};

// 18 (chat) and 64 (keyword command): the length, one byte, the text and its NUL.
struct MsgChat {
  static constexpr bool kVariable = true;
  uint8_t channel = 0;  // 64: the record id of the matched keyword
  std::string text;
  template <class V> void Fields(V& v) { v.u8("channel", channel), v.cstring("text", text); }
};

struct MsgRespawned {  // 19, server to client
  int16_t organic = 0, animation = 0;
  int32_t x = 0, y = 0, z = 0;
  template <class V> void Fields(V& v) {
    v.i16("organic", organic), v.i16("animation", animation), v.i32("x", x), v.i32("y", y), v.i32("z", z);
  }
};

template <int N>
struct MsgZeros {  // 19 client to server: the respawn request
  template <class V> void Fields(V& v) { v.zeros(N); }
};

struct MsgStandings {  // 21
  int16_t teamValues[5] = {};
  uint8_t teamA[5] = {}, teamB[5] = {}, ranking[17] = {};
  int16_t topScores[8] = {};
  int16_t ownScore = 0;
  uint8_t bits = 0, players = 0, teams = 0;
  template <class V> void Fields(V& v) {
    v.i16s("teamValues", teamValues, 5), v.u8s("teamA", teamA, 5), v.u8s("teamB", teamB, 5);
    v.u8s("ranking", ranking, 17), v.zeros(47), v.i16s("topScores", topScores, 8), v.i16("ownScore", ownScore);
    v.u8("bits", bits), v.u8("players", players), v.u8("teams", teams);
  }
};

struct MsgObjectDescription {  // 24
  int16_t dcb = 0, itemId = 0;
  uint8_t type = 0, team = 0;
  int16_t flags = 0;
  int32_t serial = 0;
  std::string name;
  int32_t x = 0, y = 0, z = 0;
  int16_t heading16 = 0, pitch16 = 0;
  uint8_t skin = 0;
  uint8_t loadout[5] = {};  // choice order
  uint8_t voice = 0, playerSlot = 0;
  template <class V> void Fields(V& v) {
    v.i16("dcb", dcb), v.i16("itemId", itemId), v.u8("type", type), v.u8("team", team), v.i16("flags", flags);
    v.i32("serial", serial), v.text("name", name, 16), v.i32("x", x), v.i32("y", y), v.i32("z", z);
    v.i16("heading16", heading16), v.i16("pitch16", pitch16), v.u8("skin", skin), v.u8s("loadout", loadout, 5);
    v.u8("voice", voice), v.u8("playerSlot", playerSlot);
  }
};

struct MsgValue32 {  // 26 networkDelay, 27 attributes
  int32_t value = 0;
  template <class V> void Fields(V& v) { v.i32("value", value); }
};

struct MsgOwnStatus {  // 28
  uint8_t flags = 0, carried = 0, seconds = 0, underwater = 0;
  template <class V> void Fields(V& v) {
    v.u8("flags", flags), v.u8("carried", carried), v.u8("seconds", seconds), v.u8("underwater", underwater);
  }
};

struct MsgFinalScores {  // 30
  uint8_t result = 0, ranked = 0, another = 0, teams = 0;
  uint8_t organics[70] = {};
  int16_t score[70] = {}, kills[70] = {};
  uint8_t deaths[70] = {}, flagReturns[70] = {};
  int16_t teamScore[5] = {}, teamDeaths[5] = {}, teamKills[5] = {};
  int32_t teamTotal[5] = {};
  uint8_t teamValue[5] = {};
  template <class V> void Fields(V& v) {
    v.u8("result", result), v.u8("ranked", ranked), v.u8("another", another), v.u8("teams", teams);
    v.u8s("organics", organics, 70), v.i16s("score", score, 70), v.i16s("kills", kills, 70);
    v.u8s("deaths", deaths, 70), v.u8s("flagReturns", flagReturns, 70), v.i16s("teamScore", teamScore, 5);
    v.i16s("teamDeaths", teamDeaths, 5), v.i16s("teamKills", teamKills, 5), v.i32s("teamTotal", teamTotal, 5);
    v.u8s("teamValue", teamValue, 5), v.zeros(10);
  }
};

struct MsgCanned {  // 32
  uint8_t kind = 0, actor = 0, second = 0;
  int16_t x = 0, y = 0;  // >> 16
  template <class V> void Fields(V& v) {
    v.u8("kind", kind), v.u8("actor", actor), v.u8("second", second), v.i16("x", x), v.i16("y", y);
  }
};

struct MsgPoint {  // 33
  int32_t x = 0, y = 0, z = 0;
  template <class V> void Fields(V& v) { v.i32("x", x), v.i32("y", y), v.i32("z", z); }
};

struct MsgJoinRequest {  // 34
  int32_t lobbyValue = 0, clientKind = 0, version = 0;
  int32_t unused[3] = {};
  int32_t reserved = 0;
  template <class V> void Fields(V& v) {
    v.i32("lobbyValue", lobbyValue), v.i32("clientKind", clientKind), v.i32("version", version);
    v.i32s("unused", unused, 3), v.i32("reserved", reserved), v.zeros(12);
  }
};

struct MsgJoinVerdict {  // 35
  int32_t verdict = 0;
  template <class V> void Fields(V& v) { v.i32("verdict", verdict), v.zeros(16); }
};

struct MsgValue16 {  // 36 seconds left, 80 organic
  int16_t value = 0;
  template <class V> void Fields(V& v) { v.i16("value", value); }
};

struct MsgBytePair {  // 37 sound, 69 and 89 receive options
  uint8_t first = 0, second = 0;
  template <class V> void Fields(V& v) { v.u8("first", first), v.u8("second", second); }
};

struct MsgMarkers {  // 38
  struct Record {
    int16_t itemId = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t headingTop = 0;  // the top 16 bits of heading, unsigned
    int32_t speed = 0;
    uint8_t spawnNumber = 0;
    template <class V> void Fields(V& v) {
      v.i16("itemId", itemId), v.i32("x", x), v.i32("y", y), v.i32("z", z), v.i32("headingTop", headingTop);
      v.zeros(1), v.i32("speed", speed), v.u8("spawnNumber", spawnNumber);
    }
  };
  int16_t first = 0, count = 0;
  Record records[10];
  template <class V> void Fields(V& v) {
    v.i16("first", first), v.i16("count", count);
    Records(v, "record", records, 10);
  }
};

struct MsgExplosion {  // 39
  int16_t source = -1;
  int32_t x = 0, y = 0, z = 0;
  int16_t heading16 = 0;
  uint8_t kind = 0, fragments = 0;
  template <class V> void Fields(V& v) {
    v.i16("source", source), v.i32("x", x), v.i32("y", y), v.i32("z", z), v.i16("heading16", heading16);
    v.u8("kind", kind), v.u8("fragments", fragments);
  }
};

// 41 and 79, and the first 16 bytes of 52 to 56.
struct MsgItemState {
  int16_t index = 0;
  int32_t x = 0, y = 0, z = 0;
  uint8_t heading8 = 0, flags = 0;
  template <class V> void Fields(V& v) {
    v.i16("index", index), v.i32("x", x), v.i32("y", y), v.i32("z", z), v.u8("heading8", heading8);
    v.u8("flags", flags);
  }
};

struct MsgPlace {  // 42
  int16_t itemId = 0;
  int32_t x = 0, y = 0, z = 0;
  uint8_t heading8 = 0;
  template <class V> void Fields(V& v) {
    v.i16("itemId", itemId), v.i32("x", x), v.i32("y", y), v.i32("z", z), v.u8("heading8", heading8);
  }
};

struct MsgItemCreated {  // 43
  int16_t index = 0, itemId = 0;
  int32_t flags = 0, x = 0, y = 0, z = 0;
  int16_t heading16 = 0, pitch16 = 0, owner = -1;
  uint8_t team = 0;
  template <class V> void Fields(V& v) {
    v.i16("index", index), v.i16("itemId", itemId), v.zeros(16), v.i32("flags", flags), v.i32("x", x);
    v.i32("y", y), v.i32("z", z), v.i16("heading16", heading16), v.i16("pitch16", pitch16);
    v.i16("owner", owner), v.u8("team", team);
  }
};

struct MsgXY16 {  // 47 fire mission aim (>> 16)
  int16_t x = 0, y = 0;
  template <class V> void Fields(V& v) { v.i16("x", x), v.i16("y", y); }
};

struct MsgValue8 {  // 48, 75, 77
  uint8_t value = 0;
  template <class V> void Fields(V& v) { v.u8("value", value); }
};

struct MsgVehicle {  // 52: veh0
  MsgItemState item;
  int16_t speed = 0, wantedSpeed = 0;  // >> 8
  uint8_t wantedHeading = 0;           // >> 24
  template <class V> void Fields(V& v) {
    item.Fields(v), v.i16("speed", speed), v.i16("wantedSpeed", wantedSpeed), v.u8("wantedHeading", wantedHeading);
    v.zeros(3);
  }
};

struct MsgHelicopter {  // 53: helo
  MsgItemState item;
  int16_t speed = 0, wantedSpeed = 0;
  uint8_t wantedHeading = 0, aux0 = 0, aux4 = 0, aux13 = 0, aux14 = 0, aux5 = 0, aux6 = 0, aux15 = 0;
  template <class V> void Fields(V& v) {
    item.Fields(v), v.i16("speed", speed), v.i16("wantedSpeed", wantedSpeed), v.u8("wantedHeading", wantedHeading);
    v.u8("aux0", aux0), v.u8("aux4", aux4), v.u8("aux13", aux13), v.u8("aux14", aux14), v.u8("aux5", aux5);
    v.u8("aux6", aux6), v.u8("aux15", aux15);
  }
};

struct MsgFlyer {  // 54: sgul, vult, spar
  MsgItemState item;
  int16_t speed = 0, wantedSpeed = 0;
  int32_t aux3 = 0;
  int16_t aux4 = 0;  // >> 4
  uint8_t wantedHeading = 0, aux2 = 0;
  template <class V> void Fields(V& v) {
    item.Fields(v), v.i16("speed", speed), v.i16("wantedSpeed", wantedSpeed), v.i32("aux3", aux3);
    v.i16("aux4", aux4), v.u8("wantedHeading", wantedHeading), v.u8("aux2", aux2);
  }
};

struct MsgPiranha {  // 55: prnh
  MsgItemState item;
  int16_t aux0 = 0, aux1 = 0;
  uint8_t aux4 = 0;
  template <class V> void Fields(V& v) {
    item.Fields(v), v.i16("aux0", aux0), v.i16("aux1", aux1), v.u8("aux4", aux4), v.zeros(3);
  }
};

struct MsgSearchlight {  // 56: slgt
  MsgItemState item;
  uint8_t wantedHeading = 0, aux4 = 0;
  int16_t aux3 = 0;  // >> 8
  template <class V> void Fields(V& v) {
    item.Fields(v), v.u8("wantedHeading", wantedHeading), v.u8("aux4", aux4), v.i16("aux3", aux3);
  }
};

struct MsgDestroyed {  // 57
  int16_t dcb = 0, parameter = 0;
  template <class V> void Fields(V& v) { v.i16("dcb", dcb), v.i16("parameter", parameter); }
};

struct MsgEffect {  // 58
  int32_t x = 0, y = 0, z = 0;
  uint8_t effect = 0;
  int16_t sound = 0;
  template <class V> void Fields(V& v) {
    v.i32("x", x), v.i32("y", y), v.i32("z", z), v.u8("effect", effect), v.zeros(1), v.i16("sound", sound);
  }
};

struct MsgPenguin {  // 59: peng
  int32_t x = 0, y = 0, z = 0;
  int16_t index = 0;
  uint8_t heading8 = 0, flags = 0, wantedHeading = 0, aux4 = 0;
  template <class V> void Fields(V& v) {
    v.i32("x", x), v.i32("y", y), v.i32("z", z), v.i16("index", index), v.u8("heading8", heading8);
    v.u8("flags", flags), v.u8("wantedHeading", wantedHeading), v.u8("aux4", aux4);
  }
};

struct MsgDialogueLine {  // 60
  std::string dialogue;  // all 8 bytes may be name
  int16_t line = 0;
  template <class V> void Fields(V& v) { v.text("dialogue", dialogue, 8, false), v.i16("line", line); }
};

struct MsgShades {  // 61
  uint8_t shades[256] = {};
  template <class V> void Fields(V& v) { v.bytes("shades", shades, 256); }
};

struct MsgTeamSkin {  // 62
  uint8_t organic = 0, team = 0, skin = 0;
  template <class V> void Fields(V& v) { v.u8("organic", organic), v.u8("team", team), v.u8("skin", skin); }
};

struct MsgKeyword {  // 63
  uint8_t record = 0, length = 0;
  uint8_t keyword[8] = {};  // each byte XOR-ed with kKeywordMask
  template <class V> void Fields(V& v) { v.u8("record", record), v.u8("length", length), v.u8s("keyword", keyword, 8); }
};

struct MsgNames {  // 66
  std::string gameName, missionFile;
  template <class V> void Fields(V& v) { v.text("gameName", gameName, 32), v.text("missionFile", missionFile, 32); }
};

struct MsgVoicePhrase {  // 67, server to client
  int16_t sound = 0;
  uint8_t organic = 0;
  template <class V> void Fields(V& v) { v.i16("sound", sound), v.u8("organic", organic); }
};

struct MsgPhrase {  // 67, client to server
  int16_t phrase = 0;
  template <class V> void Fields(V& v) { v.i16("phrase", phrase), v.zeros(1); }
};

struct MsgTwoValues {  // 70
  int32_t first = 0, second = 0;
  template <class V> void Fields(V& v) { v.i32("first", first), v.i32("second", second); }
};

struct MsgFlagPosition {  // 72
  int32_t x = 0, y = 0, z = 0;
  int16_t index = 0;
  uint8_t flags = 0;
  template <class V> void Fields(V& v) {
    v.i32("x", x), v.i32("y", y), v.i32("z", z), v.i16("index", index), v.u8("flags", flags);
  }
};

struct MsgWeaponAnswer {  // 76
  uint8_t weapon = 0, ammo = 0;
  int16_t fireDelay = 0;
  uint8_t scope = 0;
  int16_t attributes = 0;
  template <class V> void Fields(V& v) {
    v.u8("weapon", weapon), v.u8("ammo", ammo), v.i16("fireDelay", fireDelay), v.u8("scope", scope);
    v.i16("attributes", attributes);
  }
};

struct MsgAmmoAnswer {  // 78
  int16_t clipSize = 0;
  uint8_t ammo = 0;
  template <class V> void Fields(V& v) { v.i16("clipSize", clipSize), v.u8("ammo", ammo); }
};

struct MsgPlan {  // 81
  std::string text;
  template <class V> void Fields(V& v) { v.text("text", text, 32); }
};

struct MsgOrganicPlan {  // 82
  int16_t organic = 0;
  std::string text;
  template <class V> void Fields(V& v) { v.i16("organic", organic), v.text("text", text, 32); }
};

struct MsgVoiceServer {  // 83
  int32_t handle = 0;
  int16_t port = 0;
  template <class V> void Fields(V& v) { v.i32("handle", handle), v.i16("port", port); }
};

struct MsgPlayerChange {  // 84
  std::string name;
  uint8_t team = 0, change = 0;  // 1 joined, 2 left
  template <class V> void Fields(V& v) { v.text("name", name, 16), v.u8("team", team), v.u8("change", change); }
};

// The five loadout choices between choice order (sidearm, primary,
// secondary, auxiliary gear, grenade: the messages, the game set-up and the
// profile) and a behaviour record's slot order (primary, secondary,
// auxiliary gear, sidearm, grenade).
template <class From, class To>
void LoadoutToAiOrder(const From* choices, To* ai) {
  ai[0] = static_cast<To>(choices[1]), ai[1] = static_cast<To>(choices[2]), ai[2] = static_cast<To>(choices[3]);
  ai[3] = static_cast<To>(choices[0]), ai[4] = static_cast<To>(choices[4]);
}
template <class From, class To>
void LoadoutToChoiceOrder(const From* ai, To* choices) {
  choices[0] = static_cast<To>(ai[3]), choices[1] = static_cast<To>(ai[0]), choices[2] = static_cast<To>(ai[1]);
  choices[3] = static_cast<To>(ai[2]), choices[4] = static_cast<To>(ai[4]);
}

struct MsgLoadout {  // 85 (organic 0), 86
  uint8_t organic = 0;
  uint8_t loadout[5] = {};  // choice order
  template <class V> void Fields(V& v) { v.u8("organic", organic), v.u8s("loadout", loadout, 5); }
};

struct MsgGameSettings {  // 87
  std::string gameName, missionFile, serverName;
  int32_t timeLimit = 0, kothLimit = 0, maxPlayers = 0, replay = 0, gameType = 0, maxTeamLives = 0, maxKills = 0,
          timeout = 0, startDelay = 0, destroyBuild = 0, deathMessages = 0, attributes = 0;
  template <class V> void Fields(V& v) {
    v.text("gameName", gameName, 32), v.text("missionFile", missionFile, 32), v.text("serverName", serverName, 16);
    v.i32("timeLimit", timeLimit), v.i32("kothLimit", kothLimit), v.i32("maxPlayers", maxPlayers);
    v.i32("replay", replay), v.i32("gameType", gameType), v.i32("maxTeamLives", maxTeamLives);
    v.i32("maxKills", maxKills), v.i32("timeout", timeout), v.i32("startDelay", startDelay);
    v.i32("destroyBuild", destroyBuild), v.i32("deathMessages", deathMessages), v.i32("attributes", attributes);
  }
};

struct MsgWaypoint {  // 88, both ways
  int16_t recipient = -1, sender = 0;  // sender: 0 from a client, the organic from the server
  std::string name;
  int32_t x = 0, y = 0, z = 0;
  template <class V> void Fields(V& v) {
    v.i16("recipient", recipient), v.i16("sender", sender), v.text("name", name, 15), v.zeros(1);
    v.i32("x", x), v.i32("y", y), v.i32("z", z);
  }
};

struct MsgSound {  // 90
  int16_t sound = 0, x = 0, y = 0, z = 0;  // >> 16
  uint8_t atPoint = 0;
  template <class V> void Fields(V& v) {
    v.i16("sound", sound), v.i16("x", x), v.i16("y", y), v.i16("z", z), v.u8("atPoint", atPoint);
  }
};

// --- Encoding and decoding.

template <class M>
concept VariableMessage = M::kVariable;

template <class M>
std::vector<uint8_t> EncodeMessage(const M& message) {
  MessageWriter w;
  if constexpr (VariableMessage<M>) w.out().i16(0);
  const_cast<M&>(message).Fields(w);
  std::vector<uint8_t> bytes = w.out().Take();
  if constexpr (VariableMessage<M>) {
    bytes[0] = static_cast<uint8_t>(bytes.size());
    bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
  }
  return bytes;
}

// False when the payload does not hold the layout (it is then dropped); a
// variable-length payload must carry its own length exactly.
template <class M>
bool DecodeMessage(std::span<const uint8_t> payload, M& message) {
  MessageReader r(payload);
  if constexpr (VariableMessage<M>) {
    const int length = r.in().i16();
    if (length < 2 || static_cast<size_t>(length) != payload.size()) return false;
  }
  message.Fields(r);
  return r.in().ok();
}

// --- The catalogue by id.

enum MessageDirection : uint8_t { kToServer = 1, kToClient = 2, kNotSent = 4 };

struct MessageCatalogueEntry {
  int id;
  uint8_t direction;  // one entry per layout: ids that travel both ways with one layout name both
  const char* name;
  bool variable;
  int size;  // encoded size of a default message; for variable ones that of an empty text
  // Decodes into the layout's struct; false when the payload is short.
  bool (*decodes)(std::span<const uint8_t> payload);
  // Decodes and prints "name value" lines; false when the payload is short.
  bool (*print)(std::span<const uint8_t> payload, std::string& out);
  // Decodes and encodes again; false when the payload is short.
  bool (*reencode)(std::span<const uint8_t> payload, std::vector<uint8_t>& out);
};

std::span<const MessageCatalogueEntry> MessageCatalogue();
// The entry of one id in one direction (kToServer or kToClient), or null.
const MessageCatalogueEntry* FindMessage(int id, uint8_t direction);

// The ids by direction, as the program sends them.
std::span<const uint8_t> ClientToServerIds();
std::span<const uint8_t> ServerToClientIds();
std::span<const uint8_t> UnsentIds();

// The two ends' agreement on scrambling keywords (63) and keyword commands (64).
inline constexpr uint8_t kKeywordMask = 0x5c;
inline constexpr uint8_t kKeywordCommandByte = 0xa7;
// Swaps the nibbles (the high one taken from an arithmetic shift of the
// signed byte, so a byte above 127 brings ones) and XORs the fixed byte.
uint8_t TransformCommandByte(uint8_t c);
// The server's inverse, for bytes the client's transform can give.
uint8_t UntransformCommandByte(uint8_t c);

// A client answers message 70 with one of the same size: eight zero bytes.
MsgTwoValues AnswerToMessage70();

}  // namespace ks2
