/*
 * Turns a mission held in memory into the bytes of a BMS file. Everything is appended to one
 * ByteWriter in file order: a 264-byte header, the briefing, the object tables, paths, groups,
 * names, and last the events, triggers and actions. No offsets are stored, so a field added,
 * dropped or resized shifts all that follows it. The object counts stand in the header, far ahead
 * of their records, while the last three counts come right before their lists.
 */
#include "tools/lib/bms_writer.h"

#include "platform/core/bytes.h"

namespace demo {

namespace {
// One record is 96 bytes: 13 four-byte fields (52), 7 two-byte (66), 11 one-byte (77), 7 zeros
// (84), two more four-byte fields and 4 zeros.
void WriteObject(plat::ByteWriter& w, const BmsObject& o) {
  w.i32(o.itemId);
  w.i32(o.nameNumber);
  w.i32(o.serial);
  w.u32(o.placement);
  w.i32(o.x);
  w.i32(o.y);
  w.i32(o.z);
  w.i32(o.radius);
  w.i32(o.accuracy);
  w.i32(o.aggression);
  w.i32(o.extraPercent);
  w.i32(o.nearRange);
  w.i32(o.holdRange);
  for (int16_t v : {o.heading, o.pitch, o.viewCone, o.moveTime, o.holdTime, o.pause, o.giveUpTime}) w.i16(v);
  for (int8_t v : {o.alert, o.team, o.mostPlayers, o.fewestPlayers, o.loadout, o.missionOrder, o.group, o.path,
                   o.node, o.detour, o.spawnNumber})
    w.i8(v);
  w.Zeros(7);  // 77..83 unused
  w.i32(o.blindFireTime);
  w.i32(o.waypointNumber);
  w.Zeros(4);
}
}  // namespace

std::vector<uint8_t> BuildBms(const BmsMission& m) {
  plat::ByteWriter w;
  w.Bytes("BMS", 3);
  w.u8(m.version);
  w.FixedString(m.title, 64);
  w.FixedString(m.terrain, 16);
  w.FixedString(m.dialogue, 16);
  w.FixedString(m.stringTable, 16);
  w.i32(m.colourScheme);
  w.u32(m.flags);
  w.i32(m.campaignMask);
  w.Zeros(4);
  w.i32(m.fireMissions);
  w.i32(m.waterLevel);
  w.i32(m.fogLevel);
  w.u32(m.fogColour);
  w.Bytes(m.loadout, 4);
  // A negative override means the table's real size. Any other value is written as it stands and
  // does not change the records: an override of 5 on a table of 3 puts 5 in the header with 3
  // objects following.
  for (int i = 0; i < 4; ++i)
    w.i32(m.countOverride[i] >= 0 ? m.countOverride[i] : static_cast<int32_t>(m.tables[i].size()));
  w.i32(0);
  w.i32(m.precipitation);
  w.Bytes(m.winConditions, 4);
  w.Bytes(m.loseConditions, 4);
  w.FixedString(m.skyMap, 16);
  w.FixedString(m.skyGradient, 16);
  w.i32(1236);
  w.i32(0x10000);
  w.Bytes("\x80\x80\x80\x80\x80", 5);
  w.Zeros(3);
  w.i32(m.windSpeed);
  w.i32(m.windDirection);
  // Fills the header up to 264 bytes; 240 are written by now, so this adds 24. The subtraction is
  // unsigned, so header fields must never grow past 264 or it wraps to a huge count.
  w.Zeros(264 - w.size());
  w.FixedString(m.briefing, 256);
  for (const auto& table : m.tables)
    for (const BmsObject& o : table) WriteObject(w, o);
  // Each path takes 136 bytes whatever its length: flags, count and 32 node slots, the unused ones
  // 0. A negative nodeCount is replaced by the number of nodes.
  for (const BmsPath& p : m.paths) {
    w.u32(p.flags);
    w.i32(p.nodeCount >= 0 ? p.nodeCount : static_cast<int32_t>(p.nodes.size()));
    for (size_t i = 0; i < 32; ++i) w.i32(i < p.nodes.size() ? p.nodes[i] : 0);
  }
  for (const std::vector<uint8_t>& group : m.groups) {
    // A group fills exactly 32 bytes: one of 5 gets 27 zeros, one of 40 keeps its first 32.
    const size_t n = group.size() < 32 ? group.size() : 32;
    w.Bytes(group.data(), n);
    w.Zeros(32 - n);
  }
  // The name table has 32 entries of 20 bytes whatever the mission holds; spare ones get number 0
  // and an empty name, and names past the 32nd are not written.
  for (size_t i = 0; i < 32; ++i) {
    w.i32(i < m.names.size() ? m.names[i].first : 0);
    w.FixedString(i < m.names.size() ? m.names[i].second : std::string(), 16);
  }
  // All three counts come before the first event, so they stay together ahead of the three lists.
  w.i32(static_cast<int32_t>(m.events.size()));
  w.i32(static_cast<int32_t>(m.triggers.size()));
  w.i32(static_cast<int32_t>(m.actions.size()));
  for (const BmsEvent& e : m.events) {
    w.u32(e.flags);
    w.i32(e.firstTrigger);
    w.i32(e.firstAction);
    for (int16_t v : {e.repeatWait, e.repeatDelay, e.actionWait, e.actionDelay}) w.i16(v);
    w.u8(e.fired);
    w.i8(e.triggerCount);
    w.i8(e.actionCount);
    w.u8(0);
  }
  for (const BmsTrigger& t : m.triggers) {
    w.u32(t.flags);
    for (int32_t v : {t.kind, t.subkind, t.p1, t.p2, t.p3}) w.i32(v);
    w.Zeros(8);
  }
  for (const BmsAction& a : m.actions) {
    w.i32(0);
    w.i32(a.kind);
    w.i32(a.subkind);
    for (int32_t v : a.p) w.i32(v);
  }
  return w.Take();
}

}  // namespace demo
