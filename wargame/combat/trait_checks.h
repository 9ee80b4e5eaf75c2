// Trait checks, contests and dice: the random side of the 0..511 scale, and
// the small numeric helpers the geometry and the soldier rules share.
#pragma once

#include <array>
#include <cstdint>

namespace hf4 {

struct Team;

// Entry i = floor(100 x arcsin(i / 100)), hundredths of a radian.
extern const std::array<int32_t, 101> ArcSineTable;

// Grade 0..6 of a contest of a against b (0..512 each); 3 for a draw and
// for an argument out of range (then a diagnostic is left in the combat
// module's error text buffer).
int COM_CheckTrait(int32_t a, int32_t b);
int COM_RandomContest(int32_t a, int32_t b);
int COM_RollTrait();
int COM_Roll128();
int TeamMoraleCap(const Team& team);
int StrengthRatioChance(int32_t a, int32_t b);
int SideOfNation(uint8_t nation);
uint8_t RotateDirectionMask(uint8_t mask, int n);
int32_t ArcSineHundredths(int32_t a, int32_t b);
uint32_t IntegerSquareRoot(uint32_t a);

// The grade of one value against one roll (7 best .. 2), shared by the
// trait check and its tests.
int TraitGrade(int32_t x, int roll);
// The comparison of two grades into the outcome 0..6.
int CompareTraitGrades(int16_t d, int16_t f);

}  // namespace hf4
