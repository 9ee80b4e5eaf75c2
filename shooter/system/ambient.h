// The world's sound: every sound the game logic makes has an id that indexes
// the program's table of sound definitions (`SoundDef`). Most rows name a
// sound trigger set, resolved at mission start against the mission bank
// first and the common bank second; the ambient rows name a looping sound of
// "loop.def" (`AmbientDef`), attached to world objects as emitters. Sounds
// play without position, from a direction, at a world point at once, or at
// a world point after the time the sound needs to travel there (350 units a
// second, a 128-slot queue counted down once per logic tick). Every eighth
// tick the six loudest emitters near the listener get mixer channels 10-15.
//
// Ids outside 1..1023 (they come from item definitions and from the network)
// play nothing, attach nothing and have no range.
#pragma once

#include <cstdint>

#include "shooter/system/mixer.h"

namespace ks2 {

struct DCB;
struct SndTrigSet;
struct SndTrigBank;

inline constexpr int kSoundDefRows = 1024;
inline constexpr int kSoundDefNameSize = 22;
inline constexpr int kAmbientNameSize = 12;
inline constexpr int kAmbientEmitters = 1024;
inline constexpr int kAmbientVoices = 6;
inline constexpr int kAmbientFirstChannel = 10;
inline constexpr int kAmbientCandidates = 64;
inline constexpr int kDelayedSounds = 128;
inline constexpr int32_t kSoundSpeed = 350;       // world units a second
inline constexpr int32_t kSoundTicksPerSecond = 62;
inline constexpr int32_t kSoundNearDistance = 30;  // nearer sounds do not wait

// Row flags.
enum : uint16_t {
  kSoundDefSet = 1u << 0,      // resolve the name as a trigger set
  kSoundDefAmbient = 1u << 1,  // resolve the name in "loop.def"
  kSoundDefMission = 1u << 2,  // the set came from the mission bank
};

// One "loop.def" line.
struct AmbientDef {
  char name[kAmbientNameSize];        // at most 11 characters
  char sampleFile[kAmbientNameSize];  // at most 11 characters
  MixSample* sample;                  // loaded on first attachment
  int32_t range;                      // 16.16
  int32_t flags;                      // kAmbientUseRpm, kAmbientUseDoppler, kAmbientOwnsSample
  uint8_t volumeScale;
  uint8_t volumeCap;
  uint8_t extra[2];  // read and kept; nothing applies them
};
// Definition flags. UseRPM and UseDoppler are read and not applied.
enum : int32_t {
  kAmbientUseRpm = 1 << 0,
  kAmbientUseDoppler = 1 << 1,
  kAmbientOwnsSample = 1 << 2,
};

struct SoundDef {
  int16_t id;  // the id the row is meant for
  SndTrigSet* set;      // a set row's target
  AmbientDef* ambient;  // an ambient row's target
  char name[kSoundDefNameSize];
  uint16_t flags;
};

struct AmbientEmitter {
  AmbientDef* definition;
  DCB* object;  // null: the slot is free
  int32_t serial;
  uint8_t key;
  uint8_t extra;
};

struct AmbientVoice {
  uint32_t playId;
  int32_t serial;
};

struct DelayedSound {
  int32_t inUse;
  int32_t id;
  int32_t x, y, z;
  uint32_t ticks;
};

struct SoundListener {
  int32_t x, y, z;
  uint32_t heading, pitch;  // the pitch is kept, not used
};

// Start-up: reads "loop.def" (scrambled with the program's definition key)
// and orders the table; 0 when the definitions block cannot be had.
int ambient_LoadDefinitions(const char* fileName);
// The lowest id whose row has that name (any case); 0 for none or "".
int32_t ambient_FindSound(const char* name);

void sound_InitMission(const char* commonBankFile, const char* missionBankFile);
void sound_ShutdownMission();

void sound_Play(int32_t id);
void sound_PlayFrom(int32_t id, int32_t x, int32_t y);
void sound3d_PlayNow(int32_t id, int32_t x, int32_t y, int32_t z);
void sound3d_PlayAt(int32_t id, int32_t x, int32_t y, int32_t z);
void sound3d_TickQueue();
int32_t sound_GetRange(int32_t id);
void sound_SetListener(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch);

AmbientEmitter* ambient_Attach(int32_t id, DCB* object, int32_t key, int32_t extra);
void ambient_Detach(DCB* object, int32_t key);
void ambient_DetachAll(DCB* object);
void ambient_Update();
void ambient_StopAll();

// The mixer's direction byte of a ground point seen from the listener: 255
// straight ahead.
int32_t sound_Direction(int32_t x, int32_t y);

// What tests and the projectile code look at.
const SoundDef* sound_Table();
const AmbientDef* ambient_Definitions(int32_t* count);
const AmbientEmitter* ambient_Emitters();
const AmbientVoice* ambient_Voices();
const DelayedSound* sound3d_Queue();
const SoundListener& sound_Listener();
SndTrigBank* sound_CommonBank();
SndTrigBank* sound_MissionBank();
// Frees the definitions and returns every row and slot to its starting
// state (tests).
void sound_ResetAll();

}  // namespace ks2
