/*
 * Turns a text table into rows that map a soldier's stance, hand action, leg action and weapon
 * class to an animation number, and searches them. Loading reads the whole file, parses it line by
 * line and replaces the shared row list in one step. Lookups take the soldier's current values,
 * derive his weapon class through the weapon pool and scan that list from the front. Until a table
 * is set, and after it is freed, each lookup gives -1.
 */
#include "wargame/battle_view/soldier_animation.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"

namespace hf4 {

namespace {

constexpr int kTextDataFileMissing = 30934;
constexpr size_t kTokenChars = 79;

// The one row list that loading, lookup and freeing share, built on first use.
std::vector<SoldierAnimationRow>& Rows() {
  static std::vector<SoldierAnimationRow> rows;
  return rows;
}

template <size_t N>
int Lookup(std::string_view word, const std::array<std::pair<std::string_view, int>, N>& table, int otherwise) {
  for (const auto& [name, value] : table)
    if (name == word) return value;
  return otherwise;
}

// The wildcard counts on the row's side only: a value of 99 from a soldier matches nothing but a
// "*" column.
bool Matches(int key, int value) { return key == kAnyKey || key == value; }

}  // namespace

// An unknown word gives the same 255 as SOL_STANCE_NONE, so the two cannot be told apart
// afterwards.
int ParseSoldierStanceKeyword(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, int>, 5> kStances{{
      {"*", kAnyKey}, {"SOL_STANCE_NONE", 255}, {"SOL_STANCE_PRONE", 0}, {"SOL_STANCE_CROUCH", 1},
      {"SOL_STANCE_STAND", 2},
  }};
  return Lookup(word, kStances, 255);
}

int ParseSoldierActionKeyword(std::string_view word) {
  // Action 18 has no keyword: only "*" matches it.
  static constexpr std::array<std::pair<std::string_view, int>, 22> kActions{{
      {"*", kAnyKey},          {"SOL_ACT_NONE", 0},       {"SOL_ACT_REST", 1},         {"SOL_ACT_COWER", 2},
      {"SOL_ACT_TURN", 3},     {"SOL_ACT_PRONE", 4},      {"SOL_ACT_CROUCH", 5},       {"SOL_ACT_STAND", 6},
      {"SOL_ACT_LOADER", 7},   {"SOL_ACT_SPOTTER", 8},    {"SOL_ACT_AMMO", 9},         {"SOL_ACT_SETTING_UP", 10},
      {"SOL_ACT_AIM", 11},     {"SOL_ACT_FIRE", 12},      {"SOL_ACT_SURRENDER", 13},   {"SOL_ACT_LOAD", 14},
      {"SOL_ACT_RELOAD", 15},  {"SOL_ACT_REPAIR", 16},    {"SOL_ACT_DRIVE", 17},       {"SOL_ACT_MOVE_SLOW", 19},
      {"SOL_ACT_MOVE_AVG", 20}, {"SOL_ACT_MOVE_FAST", 21},
  }};
  return Lookup(word, kActions, 0);
}

// The -1 for an unknown word is also what SoldierWeaponClass gives a man without a usable weapon,
// so such a row matches him.
int ParseWeaponTypeKeyword(std::string_view word) {
  // Class 12 has no keyword.
  static constexpr std::array<std::pair<std::string_view, int>, 14> kClasses{{
      {"*", kAnyKey},           {"WEAP_TYPE_HF", 0},          {"WEAP_TYPE_RIFLE", 1},
      {"WEAP_TYPE_SEMIAUTO", 2}, {"WEAP_TYPE_SUBMG", 3},       {"WEAP_TYPE_ANTI_TANK", 4},
      {"WEAP_TYPE_FLAME_THROWER", 5}, {"WEAP_TYPE_DEMO_CHARGE", 6}, {"WEAP_TYPE_MG", 7},
      {"WEAP_TYPE_MORTAR", 8},  {"WEAP_TYPE_GUN", 9},         {"WEAP_TYPE_GRENADE", 10},
      {"WEAP_TYPE_PISTOL", 11}, {"WEAP_TYPE_LT_MG", 13},
  }};
  return Lookup(word, kClasses, -1);
}

std::vector<SoldierAnimationRow> ParseSoldierAnimationTable(std::string_view text) {
  std::vector<SoldierAnimationRow> rows;
  size_t pos = 0;
  while (pos < text.size()) {
    // Without a final newline, `find` gives npos and the minimum turns it into the text's end;
    // `pos` then steps past the end and the loop stops.
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::array<std::string, 5> tokens;
    size_t count = 0, i = 0;
    while (count < tokens.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i >= line.size()) break;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      // Only the stored copy is cut; `i` has already passed the whole word, so the rest of a long
      // word does not become the next token.
      tokens[count++] = std::string(line.substr(start, std::min(i - start, kTokenChars)));
    }
    // Drops blank and short lines. Words after the fifth are not read, so they can serve as
    // remarks.
    if (count < tokens.size()) continue;
    SoldierAnimationRow row;
    // The columns are animation, stance, hand action, leg action, weapon class. A first word that
    // is not a number reads as 0.
    row.animation = std::atoi(tokens[0].c_str());
    row.stance = static_cast<uint8_t>(ParseSoldierStanceKeyword(tokens[1]));
    row.handAction = ParseSoldierActionKeyword(tokens[2]);
    row.legAction = ParseSoldierActionKeyword(tokens[3]);
    row.weaponClass = ParseWeaponTypeKeyword(tokens[4]);
    rows.push_back(row);
  }
  return rows;
}

void LoadSoldierAnimationTable() {
  const std::string path = std::string(GetDataPath(0)) + "SolActn.txt";
  GameFile file;
  if (!file.Open(path, "rb")) FatalErrorExit(FormatResPath(kTextDataFileMissing, path));
  std::string text;
  char chunk[4096];
  for (;;) {
    const size_t got = ReadGameFile(chunk, 1, sizeof chunk, file);
    text.append(chunk, got);
    // A short read marks the end. A file of exactly 8192 bytes takes three reads, the last
    // returning 0.
    if (got < sizeof chunk) break;
  }
  SetSoldierAnimationTable(ParseSoldierAnimationTable(text));
}

void SetSoldierAnimationTable(std::vector<SoldierAnimationRow> rows) { Rows() = std::move(rows); }
const std::vector<SoldierAnimationRow>& SoldierAnimationTable() { return Rows(); }
void FreeSoldierAnimationTable() { Rows().clear(); }

// Follows slot to weapon instance to weapon type to class, checking each index against its table;
// a broken link gives -1.
int SoldierWeaponClass(const Soldier& soldier) {
  const int slot = soldier.weaponSlot;
  if (slot < 0 || slot >= static_cast<int>(soldier.weapon.size())) return -1;
  const int instance = soldier.weapon[static_cast<size_t>(slot)];
  if (instance < 0 || instance >= static_cast<int>(WeaponPool.size())) return -1;
  const int type = WeaponPool[static_cast<size_t>(instance)].weaponType;
  if (type < 0 || type >= static_cast<int>(WeaponTypes.size())) return -1;
  if (type >= 77 && type <= 80) return 2;
  return WeaponTypes[static_cast<size_t>(type)].weaponClass;
}

int FindAnimationFor(int stance, int handAction, int legAction, int weaponClass) {
  for (const SoldierAnimationRow& row : Rows())
    if (Matches(row.stance, stance) && Matches(row.handAction, handAction) && Matches(row.legAction, legAction) &&
        Matches(row.weaponClass, weaponClass))
      return row.animation;
  return -1;
}

int FindSoldierAnimation(const Soldier& soldier) {
  // The cast makes a stance of -1 compare as 255, the number of SOL_STANCE_NONE.
  return FindAnimationFor(static_cast<uint8_t>(soldier.stance), soldier.handAction.code, soldier.legAction.code,
                          SoldierWeaponClass(soldier));
}

}  // namespace hf4
