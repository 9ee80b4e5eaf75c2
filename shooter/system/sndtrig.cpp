/*
 * Loads sound banks from disk, plays their sound sets with varied members and pitches, and keeps
 * the menu sound records. sndtrig_LoadBank opens the file and ReadBank reads header, sounds,
 * triggers and sets in that order, because members link to sounds by index. sndtrig_PlaySet then
 * picks a member for each layer, composes pitch and volume and hands the samples to the snd_
 * calls, first reading a sound from the bank file if it is not loaded yet. The bank owns its
 * blocks and samples until sndtrig_FreeBank, which also cleans up after a failed load. Random
 * draws for all banks share one state.
 */
#include "shooter/system/sndtrig.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "shooter/menus/menusnd.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sound.h"
#include "shooter/system/wave.h"

namespace ks2 {
namespace {

uint32_t g_random = kSndTrigRandomStart;

// The curve's given points; the entries between them lie on the straight
// line between their neighbours, rounded towards the nearer point's side
// (integer division), so they never rise.
constexpr std::array<std::array<int, 2>, 12> kAttenuationPoints = {{{0, 255},
                                                                    {1, 238},
                                                                    {2, 223},
                                                                    {8, 164},
                                                                    {15, 127},
                                                                    {31, 83},
                                                                    {63, 45},
                                                                    {127, 17},
                                                                    {191, 6},
                                                                    {236, 2},
                                                                    {254, 1},
                                                                    {255, 0}}};

// Each pair of neighbouring points fills the entries from the left point up to, but not including,
// the right one. Between {2, 223} and {8, 164}, entry 5 is 223 - 59 * 3 / 6 = 223 - 29 = 194.
constexpr std::array<uint8_t, 256> MakeAttenuation() {
  std::array<uint8_t, 256> table{};
  for (size_t k = 0; k + 1 < kAttenuationPoints.size(); ++k) {
    const auto [a, va] = kAttenuationPoints[k];
    const auto [b, vb] = kAttenuationPoints[k + 1];
    for (int i = a; i < b; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(va - (va - vb) * (i - a) / (b - a));
  }
  table[255] = 0;
  return table;
}
constexpr std::array<uint8_t, 256> kAttenuation = MakeAttenuation();

// Every block of the bank carries the owner number when there is one.
void* BankAlloc(const SndTrigBank* bank, size_t size, const char* tag) {
  // Blocks come back zeroed. The readers rely on that for null links, and sndtrig_FreeBank tells
  // from those nulls how far a failed load got.
  void* block = mem_GetMemEx(size, 4, 0, tag);
  if (block) {
    std::memset(block, 0, size);
    if (bank->owner != -1) mem_SetOwner(block, static_cast<uint32_t>(bank->owner));
  }
  return block;
}

// Conversion can return a different block from the one BankAlloc marked, so the sample is given
// the owner number separately.
void GiveOwner(const SndTrigBank* bank, MixSample* sample) {
  if (sample && bank->owner != -1) mem_SetOwner(sample, static_cast<uint32_t>(bank->owner));
}

void CopyName(char (&to)[kSndTrigNameSize], plat::ByteReader& r) {
  r.Bytes(to, kSndTrigNameSize);
  to[kSndTrigNameSize - 1] = '\0';
}

// Reads `n` bytes at `offset` of the open bank file.
bool ReadAt(uint64_t offset, size_t n, std::vector<uint8_t>* out) {
  out->assign(n, 0);
  if (offset > INT32_MAX || file_Seek(static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) return false;
  return n == 0 || file_Read(out->data(), static_cast<int32_t>(n)) == static_cast<int32_t>(n);
}

// A record of `n` bytes at `offset` lies inside a file of `fileSize` bytes.
bool Inside(uint64_t offset, uint64_t n, uint64_t fileSize) { return offset + n <= fileSize; }

// The bank file must be open. A sound that cannot be allocated stays not
// loaded; one that cannot be read or converted is loaded without a sample.
void LoadSound(SndTrigBank* bank, SndTrigSound* sound) {
  if (sound->loaded) return;
  if (sound->size == 0) {  // nothing to convert: plays as nothing
    sound->loaded = 1;
    return;
  }
  void* raw = BankAlloc(bank, sound->size, "SNDTRIG SOUND");
  if (!raw) return;
  MixSample* sample = nullptr;
  if (file_Seek(static_cast<int32_t>(sound->dataOffset), 0) == static_cast<int32_t>(sound->dataOffset) &&
      file_Read(raw, static_cast<int32_t>(sound->size)) == static_cast<int32_t>(sound->size))
    sample = snd_ConvertSample(raw, static_cast<int32_t>(sound->size));
  // Conversion may return the raw block itself or another one. The raw block is freed unless it is
  // the sample, which also covers a failed read, where sample is null.
  if (static_cast<void*>(sample) != raw) mem_FreeMem(raw);
  GiveOwner(bank, sample);
  sound->sample = sample;
  // Set even when no sample came out, so a bad sound is not read from disk again at every play.
  sound->loaded = 1;
}

// Loads a sound outside the bank load: the file layer has one current file,
// so the bank file is opened by its stored name around the read.
void LoadSoundByName(SndTrigBank* bank, SndTrigSound* sound) {
  if (sound->loaded) return;
  if (file_OpenEx(bank->fileName) < 0) return;
  LoadSound(bank, sound);
  file_Close();
}

// Entries of size 0 are passed over, so among sounds of the same name the first one with data
// wins.
SndTrigSound* FindSoundByName(const char* name, SndTrigBank* bank) {
  for (uint32_t i = 0; i < bank->soundCount; ++i) {
    SndTrigSound& s = bank->sounds[i];
    if (s.size != 0 && std::strcmp(s.name, name) == 0) return &s;
  }
  return nullptr;
}

// An empty table leaves bank->sounds null. The bounds checked here are what let LoadSound cast
// offset and size to int32_t without testing them again.
bool ReadSounds(SndTrigBank* bank, uint64_t fileSize) {
  if (bank->soundCount == 0) return true;
  std::vector<uint8_t> table;
  if (!ReadAt(bank->headerSize, size_t{bank->soundCount} * kSndTrigSoundRecord, &table)) return false;
  bank->sounds = static_cast<SndTrigSound*>(
      BankAlloc(bank, size_t{bank->soundCount} * sizeof(SndTrigSound), "SNDTRIG DATA"));
  if (!bank->sounds) return false;
  plat::ByteReader r(table);
  for (uint32_t i = 0; i < bank->soundCount; ++i) {
    SndTrigSound& s = bank->sounds[i];
    CopyName(s.name, r);
    s.dataOffset = r.u32();
    s.size = r.u32();
    r.Skip(20);  // the run-time state, zero in the file
    if (s.size > INT32_MAX || !Inside(s.dataOffset, s.size, fileSize)) return false;
  }
  return r.ok();
}

// Turns the record's sound index into a pointer, so ReadSounds must have run first. In a bank
// without sounds every index is refused.
bool ReadMember(SndTrigBank* bank, uint32_t offset, SndTrigMember* member, uint64_t fileSize) {
  std::vector<uint8_t> bytes;
  if (!Inside(offset, kSndTrigMemberRecord, fileSize) || !ReadAt(offset, kSndTrigMemberRecord, &bytes)) return false;
  plat::ByteReader r(bytes);
  const uint32_t index = r.u32();
  member->pitch = r.i32();
  member->pitchRange = r.i32();
  member->scale = r.i32();
  member->cap = r.i32();
  if (!r.ok() || index >= bank->soundCount) return false;
  member->sound = &bank->sounds[index];
  return true;
}

bool ReadLayer(SndTrigBank* bank, uint32_t offset, SndTrigLayer* layer, uint64_t fileSize) {
  std::vector<uint8_t> bytes;
  if (!Inside(offset, kSndTrigLayerRecord, fileSize) || !ReadAt(offset, kSndTrigLayerRecord, &bytes)) return false;
  plat::ByteReader r(bytes);
  const uint16_t members = r.u16();
  layer->memberCount = std::min<uint16_t>(members, kSndTrigMaxMembers);
  layer->position = r.u16();
  layer->distanceRange = r.i32();
  layer->flags = r.u32();
  layer->cycleStart = r.u16();
  r.u16();
  std::array<uint32_t, kSndTrigMaxMembers> memberOffsets{};
  for (uint32_t& o : memberOffsets) o = r.u32();
  if (!r.ok()) return false;
  if (layer->memberCount == 0) return true;
  // Positions index the members.
  if (layer->position >= layer->memberCount) return false;
  // A running cycle ends when position meets cycleStart, so a start outside the members would
  // never end it. Without the flag, sndtrig_PlaySet writes cycleStart before using it.
  if ((layer->flags & kLayerCycleRunning) && layer->cycleStart >= layer->memberCount) return false;

  auto* slots = static_cast<SndTrigMember*>(
      BankAlloc(bank, size_t{layer->memberCount} * sizeof(SndTrigMember), "LAYER MEMBERS"));
  if (!slots) return false;
  // The members share one block, so members[0] is its address and the pointer sndtrig_FreeBank
  // frees. Linking before reading keeps the block reachable if a member fails.
  for (int i = 0; i < layer->memberCount; ++i) layer->members[static_cast<size_t>(i)] = &slots[i];
  for (int i = 0; i < layer->memberCount; ++i) {
    SndTrigMember* member = layer->members[static_cast<size_t>(i)];
    if (!ReadMember(bank, memberOffsets[static_cast<size_t>(i)], member, fileSize)) return false;
    // Only a mark is made here. ReadBank loads the marked sounds after all tables have passed, so
    // a refused bank holds no samples yet. With duplicate names the mark can fall on another sound
    // than the member's own.
    if ((layer->flags & kLayerPreload) && !member->sound->loaded) {
      if (SndTrigSound* first = FindSoundByName(member->sound->name, bank)) first->preload = 1;
    }
  }
  return true;
}

// Reads the whole set table first, keeping the layer offsets in a local list, then seeks to each
// layer in a second pass.
bool ReadSets(SndTrigBank* bank, uint64_t fileSize) {
  std::vector<uint8_t> bytes;
  const uint64_t at = bank->setBlockOffset;
  if (!Inside(at, 12, fileSize) || !ReadAt(at, 12, &bytes)) return false;
  plat::ByteReader block(bytes);
  bank->setBlockSize = block.u32();
  bank->setCount = block.u32();
  bank->setTableOffset = block.u32();
  if (!block.ok() || bank->setBlockSize < 12 || !Inside(at, bank->setBlockSize, fileSize)) return false;
  // This also bounds the allocations below: a set count that needs more bytes than the file has is
  // refused before memory is requested.
  if (!Inside(bank->setTableOffset, uint64_t{bank->setCount} * kSndTrigSetRecord, fileSize)) return false;
  if (bank->setCount == 0) return true;

  std::vector<uint8_t> table;
  if (!ReadAt(bank->setTableOffset, size_t{bank->setCount} * kSndTrigSetRecord, &table)) return false;
  bank->sets = static_cast<SndTrigSet*>(BankAlloc(bank, size_t{bank->setCount} * sizeof(SndTrigSet), "SNDTRIG SETS"));
  if (!bank->sets) return false;
  plat::ByteReader r(table);
  std::vector<std::array<uint32_t, kSndTrigMaxLayers>> layerOffsets(bank->setCount);
  for (uint32_t i = 0; i < bank->setCount; ++i) {
    SndTrigSet& set = bank->sets[i];
    r.u32();
    CopyName(set.name, r);
    set.basePitch = r.i32();
    set.pitchRange = r.i32();
    set.layerCount = r.i32();
    for (uint32_t& o : layerOffsets[i]) o = r.u32();
    set.range = r.i32();
    set.flags = r.u32();
    if (set.layerCount < 0) return false;
    set.layerCount = std::min(set.layerCount, kSndTrigMaxLayers);
  }
  if (!r.ok()) return false;
  for (uint32_t i = 0; i < bank->setCount; ++i) {
    SndTrigSet& set = bank->sets[i];
    if (set.layerCount == 0) continue;
    auto* slots = static_cast<SndTrigLayer*>(
        BankAlloc(bank, static_cast<size_t>(set.layerCount) * sizeof(SndTrigLayer), "SET LAYERS"));
    if (!slots) return false;
    for (int k = 0; k < set.layerCount; ++k) set.layers[static_cast<size_t>(k)] = &slots[k];
    for (int k = 0; k < set.layerCount; ++k)
      if (!ReadLayer(bank, layerOffsets[i][static_cast<size_t>(k)], set.layers[static_cast<size_t>(k)], fileSize))
        return false;
  }
  return true;
}

bool ReadBank(SndTrigBank* bank) {
  const int32_t fileSize = file_Seek(0, 2);
  if (fileSize < 20) return false;
  std::vector<uint8_t> bytes;
  if (!ReadAt(0, 20, &bytes)) return false;
  plat::ByteReader r(bytes);
  bank->headerSize = r.u32();
  r.u32();
  bank->soundCount = r.u32();
  bank->triggerCount = r.u32();
  bank->setBlockOffset = r.u32();
  const uint64_t size = static_cast<uint64_t>(fileSize);
  if (!r.ok() || bank->headerSize < 20) return false;
  // The sound table and the trigger table follow the header.
  const uint64_t triggersAt = uint64_t{bank->headerSize} + uint64_t{bank->soundCount} * kSndTrigSoundRecord;
  // The products are 64-bit, so large 32-bit counts cannot wrap round and pass the test.
  if (!Inside(triggersAt, uint64_t{bank->triggerCount} * kSndTrigTriggerRecord, size)) return false;
  if (!ReadSounds(bank, size)) return false;
  if (bank->triggerCount) {
    std::vector<uint8_t> triggers;
    if (!ReadAt(triggersAt, size_t{bank->triggerCount} * kSndTrigTriggerRecord, &triggers)) return false;
    bank->triggers = static_cast<uint8_t*>(BankAlloc(bank, triggers.size(), "SNDTRIG TRIGGERS"));
    if (!bank->triggers) return false;
    std::memcpy(bank->triggers, triggers.data(), triggers.size());
  }
  if (bank->setBlockOffset != 0 && !ReadSets(bank, size)) return false;
  for (uint32_t i = 0; i < bank->soundCount; ++i)
    if (bank->sounds[i].preload) LoadSound(bank, &bank->sounds[i]);
  return true;
}

}  // namespace

const std::array<uint8_t, 256>& sndtrig_AttenuationTable() { return kAttenuation; }

void sndtrig_SetRandomState(uint32_t state) { g_random = state; }

// Scales the low byte of the new state to 0..n-1 for a positive n: with n = 3, a byte of 200 gives
// 600 >> 8 = 2. There are at most 256 different results, so a range of 65536 moves in steps of
// 256. With n = 0 the result is 0, but the state still advances.
int32_t sndtrig_Random(int32_t n) {
  g_random = std::rotl(g_random, 11) + g_random;
  g_random = std::rotl(g_random, 3);
  return static_cast<int32_t>((int64_t{n} * (g_random & 255)) >> 8);
}

// The loaded field is read before the record is cleared, so a new record must be zeroed by the
// caller. A loaded bank stays as it is even if fileName differs.
int sndtrig_LoadBank(const char* fileName, SndTrigBank* bank, int32_t owner) {
  if (!bank) return 0;
  if (bank->loaded) return 1;
  std::memset(bank, 0, sizeof *bank);
  if (!fileName || file_OpenEx(fileName) < 0) return 0;
  // BankAlloc reads the owner, so it has to be set before ReadBank.
  bank->owner = owner;
  // The cleared record supplies the terminator. LoadSoundByName reopens the file by this copy, so
  // the name has to fit in 131 characters.
  std::strncpy(bank->fileName, fileName, kSndTrigFileNameSize - 1);
  if (!ReadBank(bank)) {
    file_Close();
    sndtrig_FreeBank(bank);
    return 0;
  }
  bank->loaded = 1;
  file_Close();
  return 1;
}

int sndtrig_LoadBankNoOwner(const char* fileName, SndTrigBank* bank) { return sndtrig_LoadBank(fileName, bank, -1); }

// Accepts a partly built bank by skipping null links. Samples are reached through members, members
// through layers and layers through sets, so each block is freed after what hangs from it.
void sndtrig_FreeBank(SndTrigBank* bank) {
  if (!bank) return;
  for (uint32_t i = 0; bank->sets && i < bank->setCount; ++i) {
    SndTrigSet& set = bank->sets[i];
    for (SndTrigLayer* layer : set.layers) {
      if (!layer) continue;
      for (SndTrigMember* member : layer->members) {
        if (!member || !member->sound || !member->sound->loaded) continue;
        if (member->sound->sample) mem_FreeMem(member->sound->sample);
        // Several members can share one sound. Clearing it keeps the next member, and the loop
        // over bank->sounds, from freeing the sample twice.
        member->sound->sample = nullptr;
        member->sound->loaded = 0;
      }
      if (layer->members[0]) mem_FreeMem(layer->members[0]);
    }
    if (set.layers[0]) mem_FreeMem(set.layers[0]);
  }
  if (bank->sets) mem_FreeMem(bank->sets);
  for (uint32_t i = 0; bank->sounds && i < bank->soundCount; ++i)
    if (bank->sounds[i].loaded && bank->sounds[i].sample) mem_FreeMem(bank->sounds[i].sample);
  if (bank->sounds) mem_FreeMem(bank->sounds);
  if (bank->triggers) mem_FreeMem(bank->triggers);
  std::memset(bank, 0, sizeof *bank);
}

SndTrigSound* sndtrig_FindSound(const char* name, SndTrigBank* bank) {
  if (!name || !bank || !bank->sounds) return nullptr;
  return FindSoundByName(name, bank);
}

// Loads the sound on first request. The sample still belongs to the bank; null means an unknown
// name or a sound that could not be loaded or converted.
MixSample* sndtrig_GetSample(const char* name, SndTrigBank* bank) {
  SndTrigSound* sound = sndtrig_FindSound(name, bank);
  if (!sound) return nullptr;
  LoadSoundByName(bank, sound);
  GiveOwner(bank, sound->sample);
  return sound->sample;
}

SndTrigSet* sndtrig_FindSet(const char* name, SndTrigBank* bank) {
  if (!name || !bank || !bank->sets) return nullptr;
  for (uint32_t i = 0; i < bank->setCount; ++i)
    if (std::strcmp(bank->sets[i].name, name) == 0) return &bank->sets[i];
  return nullptr;
}

// Works in two steps: each eligible layer picks a member, which may advance its state and load a
// sound from disk, then the collected entries are started together. Random numbers are drawn in
// the order member, set pitch, member pitch, so reordering the calls changes the sequence a given
// seed produces.
int sndtrig_PlaySet(SndTrigSet* set, const SoundPlayRequest* request, SndTrigBank* bank) {
  if (!set || !request || !bank) return 0;
  struct Entry {
    uint32_t playId;
    MixSample* sample;
    uint32_t pitch;
    int32_t volume;
    int32_t direction;
  };
  std::array<Entry, kSndTrigMaxLayers> entries{};
  int count = 0;
  const int64_t requestPitch = request->pitch ? request->pitch : 0x10000;
  for (int i = 0; i < set->layerCount; ++i) {
    SndTrigLayer* layer = set->layers[static_cast<size_t>(i)];
    if (!layer || layer->memberCount == 0) continue;
    if ((layer->flags & kSndTrigLayerMask) == 0) continue;
    // The right-hand side is 6 & 32 = 0, so a set with this flag drops the layers whose class bit
    // is set.
    if ((set->flags & kSetHonourClassBit) && (layer->flags & kLayerClassBit) != (kSndTrigLayerMask & kLayerClassBit))
      continue;

    int pick = 0;
    if (layer->flags & kLayerInOrder) {
      pick = layer->position;
      layer->position = static_cast<uint16_t>((layer->position + 1) % layer->memberCount);
    } else if (layer->flags & kLayerRandomCycles) {
      // A cycle opens with a random member, kept as cycleStart, then plays from position onwards
      // until position reaches that member. With 4 members, position 0 and a first pick of 2, the
      // plays are 2, 0, 1, and the next is random again.
      if (!(layer->flags & kLayerCycleRunning)) {
        pick = sndtrig_Random(layer->memberCount);
        layer->cycleStart = static_cast<uint16_t>(pick);
        layer->flags |= kLayerCycleRunning;
      } else {
        pick = layer->position;
        layer->position = static_cast<uint16_t>((layer->position + 1) % layer->memberCount);
        if (layer->position == layer->cycleStart) layer->flags &= ~kLayerCycleRunning;
      }
    } else {
      pick = sndtrig_Random(layer->memberCount);
    }
    const SndTrigMember* member = layer->members[static_cast<size_t>(pick)];
    if (!member->sound->loaded) {
      LoadSoundByName(bank, member->sound);
      GiveOwner(bank, member->sound->sample);
    }

    Entry& e = entries[static_cast<size_t>(count++)];
    e.sample = member->sound->sample;
    e.direction = (layer->flags & kLayerDirectional) ? request->direction : 0;
    // Products over 64 bits, wrapping as the machine's did.
    const int64_t setPitch = int64_t{set->basePitch} + sndtrig_Random(set->pitchRange);
    const int64_t memberPitch = int64_t{member->pitch} + sndtrig_Random(member->pitchRange);
    const int64_t composed =
        static_cast<int64_t>(static_cast<uint64_t>(setPitch) * static_cast<uint64_t>(memberPitch)) >> 16;
    e.pitch = static_cast<uint32_t>(
        static_cast<int64_t>(static_cast<uint64_t>(composed) * static_cast<uint64_t>(requestPitch)) >> 16);
    // A layer with a range ignores request->volume. The range is shifted to 16.16 to match
    // request->distance, so 32767 units is the largest that stays positive.
    e.volume = layer->distanceRange != 0
                   ? sndtrig_DistanceVolume(request->distance,
                                            static_cast<int32_t>(static_cast<uint32_t>(layer->distanceRange) << 16),
                                            member->scale, member->cap)
                   : request->volume;
  }
  int tried = 0;
  for (int i = 0; i < count; ++i) {
    Entry& e = entries[static_cast<size_t>(i)];
    // The first entry without a sample ends the play, so the layers after it are not started.
    if (!e.sample) break;
    e.playId = request->channel == -1
                   ? snd_PlaySample(e.sample, e.direction, e.volume, e.pitch)
                   : snd_PlaySampleOnChannel(request->channel, e.sample, e.direction, e.volume, e.pitch);
    ++tried;
  }
  return tried;
}

// Turns distance / range into a table index. For a range of 100 units and a distance of 50, f is
// 32768 and the index 128, where the curve holds 17; a scale of 256 keeps it at 17, and cap limits
// the result. At the range itself f is 65536, which the bound rejects, giving silence.
int32_t sndtrig_DistanceVolume(int32_t distance, int32_t range, int32_t scale, int32_t cap) {
  int32_t e = 0;
  if (range <= 0) {
    // No range to divide by: only the listener's own place is heard.
    if (distance == 0) e = kAttenuation[0];
  } else if (distance <= range) {
    const int64_t f = int64_t{distance} * 65536 / range;
    if (f >= 0 && f < 65536) e = kAttenuation[static_cast<size_t>(f >> 8)];
  }
  const int64_t volume = (int64_t{scale} * e) >> 8;
  return volume >= cap ? cap : static_cast<int32_t>(volume);
}

// Stores the name only and opens no file; VSND_PLAYSOUND passes that name to the menu code at each
// play.
void VSND_LOADSOUND(VSound* record, const char* fileName) {
  if (!record || !fileName) return;  // "VSND_LOADSOUND: Bad parameter" (the trace does nothing)
  // VSND_NUKESOUND clears the whole record, so it has to run before the new name is written.
  if (record->sample) VSND_NUKESOUND(record);
  std::strncpy(record->fileName, fileName, kVSoundNameSize - 1);
  record->fileName[kVSoundNameSize - 1] = '\0';
}

void VSND_NUKESOUND(VSound* record) {
  if (!record || !record->sample) return;
  VMM_FREEMEM(&record->sample);
  std::memset(record, 0, sizeof *record);
}

uint32_t VSND_PLAYSOUND(VSound* record, int32_t volume) {
  if (!record) return 0;
  return menusnd_PlayFile(record->fileName, volume);
}

}  // namespace ks2
