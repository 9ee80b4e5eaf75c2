// The demo data set's weapon names and weapon items: the string sections
// "Player Weapons", "WeaponNames2" and "WeaponNames2L" of the game string
// table, and the item types ("items.def") of every item the program's
// weapon table names, drawn with the rifle's models.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace demo {

// The three sections, as string-table source text.
std::string Ks2WeaponNamesSource();
// The weapon items not among the other demo items: id, "items.def" name,
// graphic and display name.
struct WeaponItem {
  int id;
  std::string name, graphic, display;
};
std::vector<WeaponItem> Ks2WeaponItems(const std::vector<int>& takenIds);

}  // namespace demo
