// Sound trigger banks (".pwf"): named sounds and named sound sets. A set
// has up to eight layers that sound together; each layer picks one of up to
// eight members (variants with their own pitch and volume) in order, at
// random or in random cycles. Loading reads the tables, turns the file's
// offsets into links and loads the sounds of layers flagged for it; other
// sounds are read from the bank file on first use.
//
// Bank file, little-endian, offsets from the file's start: a header {size H
// >= 20, -, sound count S, trigger count T, set block offset (0: none)};
// S sound entries of 52 bytes at H {name[24], data offset, data size, 20
// zero bytes}; T trigger records of 12 bytes (kept, never read); a set block
// {size B 12..20, set count N, set table offset}; N sets of 80 bytes; layer
// records of 48 and member records of 28 bytes where the sets and layers
// point. Everything is checked against the file when the bank loads, and a
// bank that does not hold together is refused whole.
//
// Also here: the menu sound records (`VSound`), which keep a file name and
// play it through the menu sample cache.
#pragma once

#include <array>
#include <cstdint>

#include "shooter/system/mixer.h"

namespace ks2 {

inline constexpr int kSndTrigNameSize = 24;
inline constexpr int kSndTrigMaxLayers = 8;
inline constexpr int kSndTrigMaxMembers = 8;
inline constexpr int kSndTrigFileNameSize = 132;
// The layer classes a play takes (bits 1 and 2).
inline constexpr uint32_t kSndTrigLayerMask = 6;
inline constexpr uint32_t kSndTrigRandomStart = 0x2b0749c1;

// Record sizes in the file.
inline constexpr uint32_t kSndTrigSoundRecord = 52;
inline constexpr uint32_t kSndTrigTriggerRecord = 12;
inline constexpr uint32_t kSndTrigSetRecord = 80;
inline constexpr uint32_t kSndTrigLayerRecord = 48;
inline constexpr uint32_t kSndTrigMemberRecord = 28;

// Layer flags.
enum : uint32_t {
  kLayerDirectional = 1u << 0,
  kLayerClass1 = 1u << 1,
  kLayerClass2 = 1u << 2,
  kLayerInOrder = 1u << 4,
  kLayerClassBit = 1u << 5,
  kLayerPreload = 1u << 6,
  kLayerRandomCycles = 1u << 7,
  kLayerCycleRunning = 1u << 8,
};
// Set flags.
inline constexpr uint32_t kSetHonourClassBit = 1u << 0;

struct SndTrigSound {
  char name[kSndTrigNameSize];  // always terminated
  uint32_t dataOffset;
  uint32_t size;
  uint8_t preload;
  uint8_t loaded;
  MixSample* sample;
};

struct SndTrigMember {
  SndTrigSound* sound;
  int32_t pitch;       // 16.16
  int32_t pitchRange;  // 16.16
  int32_t scale;       // volume scale of the distance curve
  int32_t cap;         // volume cap of the distance curve
};

struct SndTrigLayer {
  uint16_t memberCount;  // at most 8
  uint16_t position;     // next member of in-order selection
  int32_t distanceRange;  // whole world units; 0 = the caller's volume
  uint32_t flags;
  uint16_t cycleStart;
  std::array<SndTrigMember*, kSndTrigMaxMembers> members;
};

struct SndTrigSet {
  char name[kSndTrigNameSize];  // always terminated
  int32_t basePitch;    // 16.16
  int32_t pitchRange;   // 16.16
  int32_t layerCount;   // at most 8
  std::array<SndTrigLayer*, kSndTrigMaxLayers> layers;
  int32_t range;  // whole world units
  uint32_t flags;
};

struct SndTrigBank {
  // The header.
  uint32_t headerSize;
  uint32_t soundCount;
  uint32_t triggerCount;
  uint32_t setBlockOffset;
  SndTrigSound* sounds;  // "SNDTRIG DATA"
  uint8_t* triggers;     // "SNDTRIG TRIGGERS", 12 bytes each
  // The set block.
  uint32_t setBlockSize;
  uint32_t setCount;
  uint32_t setTableOffset;
  SndTrigSet* sets;  // "SNDTRIG SETS"
  char fileName[kSndTrigFileNameSize];
  int32_t owner;  // -1: none
  int32_t loaded;
};

// What a set is played with.
struct SoundPlayRequest {
  int32_t pitch;      // 16.16; 0 means 1.0
  int32_t direction;  // 0..255
  int32_t volume;     // 0..255
  int32_t channel;    // -1: any free channel
  int32_t unused1;
  int32_t distance;   // 16.16 world units
  int32_t unused2[2];
};

// 1, or 0 when the file cannot be opened or does not hold together (the
// record then stays cleared). Nothing happens for a loaded bank.
int sndtrig_LoadBank(const char* fileName, SndTrigBank* bank, int32_t owner);
int sndtrig_LoadBankNoOwner(const char* fileName, SndTrigBank* bank);
void sndtrig_FreeBank(SndTrigBank* bank);
SndTrigSound* sndtrig_FindSound(const char* name, SndTrigBank* bank);
MixSample* sndtrig_GetSample(const char* name, SndTrigBank* bank);
SndTrigSet* sndtrig_FindSet(const char* name, SndTrigBank* bank);
// The number of layers that produced a sound (0 to 8).
int sndtrig_PlaySet(SndTrigSet* set, const SoundPlayRequest* request, SndTrigBank* bank);
int32_t sndtrig_DistanceVolume(int32_t distance, int32_t range, int32_t scale, int32_t cap);

// The attenuation curve of the distance volume: 255 at the listener, 0 at
// the range.
const std::array<uint8_t, 256>& sndtrig_AttenuationTable();
// The random generator of the member and pitch picks (for tests).
void sndtrig_SetRandomState(uint32_t state);
int32_t sndtrig_Random(int32_t n);

// A menu sound record.
inline constexpr int kVSoundNameSize = 64;
struct VSound {
  uint8_t unused[32];
  char fileName[kVSoundNameSize];  // at most 63 characters
  MixSample* sample;               // managed through VMM_FREEMEM
};

void VSND_LOADSOUND(VSound* record, const char* fileName);
void VSND_NUKESOUND(VSound* record);
uint32_t VSND_PLAYSOUND(VSound* record, int32_t volume);

}  // namespace ks2
