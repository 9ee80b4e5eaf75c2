// The soldier animation table ("SolActn.txt" in the base data folder): which
// animation of the soldier sprite set a soldier plays for his stance, his
// two action slots and the class of the weapon in his hands. Rows are kept in
// file order, and the first row that matches wins, so specific rows come
// before general ones.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hf4 {

struct Soldier;

// A key column holding "*" matches any value.
inline constexpr int kAnyKey = 99;

struct SoldierAnimationRow {
  uint8_t stance = 0;      // 0 prone, 1 crouch, 2 stand, 255 none, 99 any
  int32_t handAction = 0;  // 0..21, 99 any
  int32_t legAction = 0;
  int32_t weaponClass = 0;  // 0..13, -1 an unknown keyword, 99 any
  int32_t animation = 0;
};

// Keyword to number; unknown words give 255 (stance), 0 (action) and -1
// (weapon class).
int ParseSoldierStanceKeyword(std::string_view word);
int ParseSoldierActionKeyword(std::string_view word);
int ParseWeaponTypeKeyword(std::string_view word);

// Rows of a table text: five tokens a row separated by any white space, CR LF
// or LF line ends; a token keeps at most 79 characters; rows with fewer than
// five tokens are left out.
std::vector<SoldierAnimationRow> ParseSoldierAnimationTable(std::string_view text);

// The program's table. `LoadSoldierAnimationTable` reads it from the base data
// folder; a file that cannot be read ends the program with text 30934.
void LoadSoldierAnimationTable();
void SetSoldierAnimationTable(std::vector<SoldierAnimationRow> rows);
const std::vector<SoldierAnimationRow>& SoldierAnimationTable();
void FreeSoldierAnimationTable();

// The class of the weapon in the soldier's hands, -1 without one; weapon
// types 77 to 80 count as semi-automatic (2).
int SoldierWeaponClass(const Soldier& soldier);
// The first matching row's animation, -1 when none matches.
int FindSoldierAnimation(const Soldier& soldier);
int FindAnimationFor(int stance, int handAction, int legAction, int weaponClass);

}  // namespace hf4
