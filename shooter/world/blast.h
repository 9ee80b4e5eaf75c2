// Blasts: how an explosion acts on the world. Blasts are queued during a
// step (exploding rounds, the explosion routines, behaviours, network
// messages) and applied together right after the rounds have moved, to
// every person or animal, item and decoration within the kind's reach.
#pragma once

#include <cstdint>

namespace ks2 {

struct DCB;

// Kinds: 1 grenades and fragmentation explosions, 2 the stun of a blow,
// 3 rounds that explode on impact, 4 a behaviour's sting, 5 the large
// explosion; 0 does nothing.
struct Blast {
  int32_t x, y, z;  // 16.16
  int32_t kind;
  DCB* source;
};
inline constexpr int kBlastMax = 30;
struct BlastList {
  Blast blasts[kBlastMax];
  int32_t count;
};
extern BlastList world_Blasts;

// Drops the blast past the 30th of a step; a kind outside 0..5 is refused
// with an error-log line.
void world_QueueBlast(int32_t kind, int32_t x, int32_t y, int32_t z, DCB* source);
void world_ClearBlasts();
// Applies every queued blast in order and empties the list.
void world_ApplyBlasts();
// The search radius of a kind (16.16), 0 for kind 0.
int32_t blast_Radius(int32_t kind);

// `distance` and `radius` 16.16.
void blast_Damage(DCB* dcb, const Blast& blast, int32_t distance, int32_t radius);
void blast_Stun(DCB* dcb, const Blast& blast);
void blast_Sting(DCB* dcb, const Blast& blast);

}  // namespace ks2
