/*
 * Turns a bank of sounds, triggers and layered sets into a file image whose parts refer to each
 * other by offsets from its start. BuildPwf checks the name and layer limits, works out where each
 * record will lie, and then writes the records in that same order, so no offset is patched later.
 * The two passes must stay in step: a field added to a record needs its size constant changed too.
 * On failure `out` and `layout` stay untouched.
 */
#include "tools/lib/pwf_writer.h"

#include <algorithm>

#include "platform/core/bytes.h"

namespace demo {
namespace {
constexpr uint32_t kHeaderSize = 28, kSetBlockSize = 20;
// Each size is the sum of the fields written below with their zero padding; a set is 4 + 24 + 3 *
// 4 + 8 * 4 + 2 * 4 = 80 bytes.
constexpr uint32_t kSoundRecord = 52, kTriggerRecord = 12, kSetRecord = 80, kLayerRecord = 48, kMemberRecord = 28;
}  // namespace

bool BuildPwf(const PwfBank& bank, std::vector<uint8_t>* out, std::string* error, PwfLayout* layout) {
  PwfLayout l;
  for (const PwfSound& s : bank.sounds)
    if (s.name.size() > 23) return *error = "sound name longer than 23 characters: " + s.name, false;
  size_t layerCount = 0, memberCount = 0;
  for (const PwfSet& set : bank.sets) {
    if (set.name.size() > 23) return *error = "set name longer than 23 characters: " + set.name, false;
    if (set.layers.size() > 8) return *error = "more than 8 layers in set " + set.name, false;
    layerCount += set.layers.size();
    // Members past the eighth get no record, and the loops below apply the same cap.
    for (const PwfLayer& layer : set.layers) memberCount += std::min<size_t>(layer.members.size(), 8);
  }
  // One sound and two triggers give a trigger table at 28 + 52 = 80, a set block at 80 + 24 = 104
  // and a set table at 124.
  l.soundTable = kHeaderSize;
  l.triggerTable = l.soundTable + static_cast<uint32_t>(bank.sounds.size()) * kSoundRecord;
  l.setBlock = l.triggerTable + bank.triggerCount * kTriggerRecord;
  l.setTable = l.setBlock + kSetBlockSize;
  uint32_t at = l.setTable + static_cast<uint32_t>(bank.sets.size()) * kSetRecord;
  for (size_t i = 0; i < layerCount; ++i, at += kLayerRecord) l.layers.push_back(at);
  for (size_t i = 0; i < memberCount; ++i, at += kMemberRecord) l.members.push_back(at);
  for (const PwfSound& s : bank.sounds) {
    l.soundData.push_back(at);
    at += static_cast<uint32_t>(s.data.size());
  }

  plat::ByteWriter w;
  w.u32(kHeaderSize);
  w.u32(0);
  w.u32(static_cast<uint32_t>(bank.sounds.size()));
  w.u32(bank.triggerCount);
  // Without sets the header holds 0, yet the block is still written and its 20 bytes count in the
  // later offsets.
  w.u32(bank.sets.empty() ? 0 : l.setBlock);
  w.Zeros(kHeaderSize - 20);
  for (size_t i = 0; i < bank.sounds.size(); ++i) {
    w.FixedString(bank.sounds[i].name, 24);
    w.u32(l.soundData[i]);
    w.u32(static_cast<uint32_t>(bank.sounds[i].data.size()));
    w.Zeros(20);
  }
  for (uint32_t i = 0; i < bank.triggerCount; ++i) {
    w.u32(i);
    w.Zeros(8);
  }
  w.u32(kSetBlockSize);
  w.u32(static_cast<uint32_t>(bank.sets.size()));
  w.u32(l.setTable);
  w.Zeros(8);
  size_t layerIndex = 0;
  for (const PwfSet& set : bank.sets) {
    w.u32(0);
    w.FixedString(set.name, 24);
    w.i32(set.basePitch);
    w.i32(set.pitchRange);
    w.u32(static_cast<uint32_t>(set.layers.size()));
    for (size_t k = 0; k < 8; ++k) w.u32(k < set.layers.size() ? l.layers[layerIndex + k] : 0);
    w.i32(set.range);
    w.u32(set.flags);
    // Layers of all sets share one flat list, so each set starts where the previous one stopped.
    layerIndex += set.layers.size();
  }
  size_t memberIndex = 0;
  for (const PwfSet& set : bank.sets)
    for (const PwfLayer& layer : set.layers) {
      w.u16(static_cast<uint16_t>(layer.members.size()));
      w.u16(layer.position);
      w.i32(layer.distanceRange);
      w.u32(layer.flags);
      w.u16(layer.cycleStart);
      w.u16(0);
      const size_t linked = std::min<size_t>(layer.members.size(), 8);
      for (size_t m = 0; m < 8; ++m) w.u32(m < linked ? l.members[memberIndex + m] : 0);
      memberIndex += linked;
    }
  for (const PwfSet& set : bank.sets)
    for (const PwfLayer& layer : set.layers)
      for (size_t m = 0; m < std::min<size_t>(layer.members.size(), 8); ++m) {
        const PwfMember& member = layer.members[m];
        w.u32(member.sound);
        w.i32(member.pitch);
        w.i32(member.pitchRange);
        w.i32(member.scale);
        w.i32(member.cap);
        w.Zeros(8);
      }
  for (const PwfSound& s : bank.sounds) w.Bytes(s.data);
  *out = w.Take();
  if (layout) *layout = std::move(l);
  return true;
}

}  // namespace demo
