// Helpers the soldier routines share (internal to shooter/world).
#pragma once

#include <cstdint>

namespace ks2 {

struct DCB;
struct PlayAnimEntry;

namespace soldier {

inline constexpr int32_t kUnit = 0x10000;

// The person's PlayAnim entry of its current animation; null without.
const PlayAnimEntry* CurrentEntry(const DCB* dcb);
// Its first speed factor (16.16): 1.0 standing, 0.5 crouched, 0.08 prone;
// 1.0 without an entry.
int32_t SpeedFactor1(const DCB* dcb);
int32_t Clamp32(int64_t v);
// math_Distance3 of the absolute differences (16.16).
int32_t Distance(const DCB& a, int32_t x, int32_t y, int32_t z);
uint32_t Bearing(const DCB& from, int32_t x, int32_t y);
// |a - b| in 1/256 turn, 0..128.
int32_t TurnOff256(uint32_t a, uint32_t b);
// Line of sight from the looker's raised eye to the target (1 or 2).
bool Sees(const DCB* looker, const DCB* target);
// Alerted, and its group marked alerted.
void Alert(DCB* person);
void Say(DCB* person, int slot);
DCB* LocalPerson();
bool Live(const DCB& d);

}  // namespace soldier
}  // namespace ks2
