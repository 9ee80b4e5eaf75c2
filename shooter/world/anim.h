// People's key-framed animations: the ".ksa" file cache of a mission, the
// 256 animation players and the PlayAnim maps that tie the program's
// animation names to sequences of a file.
#pragma once

#include <cstdint>
#include <vector>

namespace ks2 {

struct DCB;

inline constexpr int kAnimFileMax = 64;
inline constexpr int kAnimPlayerMax = 256;
inline constexpr int kPlayAnimMapMax = 32;
inline constexpr int kAnimNumbers = 256;
inline constexpr int kAnimHeaderSize = 100;
inline constexpr int kAnimSequenceSize = 28;
inline constexpr int kAnimFrameSize = 88;

struct AnimSequence {
  int32_t frameCount;
  int32_t firstFrame;  // offset of its first frame in the data block
  int32_t next;        // the sequence played when this one ends
  int32_t nextStart;   // the frame of `next` it starts at
};

// One entry of the cache: the file's name and its data block (pool memory).
struct AnimFile {
  char name[16];
  uint8_t* data;
  int32_t dataSize;
  int32_t sequenceCount;
  std::vector<AnimSequence> sequences;
};

// A frame as the world reads it (the pose bytes 0-67 belong to the drawing).
struct AnimFrame {
  int16_t footHeight;
  int16_t dx, dy, dz;  // 1/4096 units
  int8_t event;
  int32_t value;
};
AnimFrame anim_ReadFrame(const uint8_t* frame);

// The player of one person (the AnimCursor); free while `file` is null.
struct Animator {
  AnimFile* file;
  int32_t sequence;
  const AnimSequence* sequenceRef;
  int32_t frame;
  const uint8_t* current;
  int32_t dx, dy, dz;  // 16.16
  int32_t value;
};
using AnimCursor = Animator;

struct PlayAnimEntry {
  int32_t direction;  // eighths of a turn, shifted left by 29
  int32_t sequence;
  int32_t speed;      // 16.16 per step
  int32_t override;
  int32_t factor1, factor2;  // 16.16
  int32_t flags;
};
struct PlayAnimMap {
  char name[16];
  PlayAnimEntry entries[kAnimNumbers];
};

// A row of the built-in list of animation names.
struct AnimName {
  char name[32];
  int32_t number;
  int32_t direction;
  float factor1, factor2;
  int32_t flags;
};
// The 256 rows; unused rows have an empty name.
const AnimName* anim_Names();

void anim_Reset();
void anim_FreeAll();
AnimFile* anim_FindFile(const char* name);
int anim_LoadFile(AnimFile* entry, const char* name);
int anim_FileCount();
Animator* anim_NewPlayer(AnimFile* file);
void anim_ClearPlayer(Animator* player);
int anim_Step(DCB* dcb);
void dcb_SetAnimation(DCB* dcb, int32_t number, int32_t startFrame);
PlayAnimMap* playanim_Find(const char* name, uint32_t key);
PlayAnimMap* playanim_Load(const char* path, uint32_t key);

}  // namespace ks2
