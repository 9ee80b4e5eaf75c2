/*
 * Turns two fixed text tables into string-table source text and into a list of item records. The
 * names source walks the tables by index and builds each key from that index, so a row's position
 * is its number. The item list instead walks the program's own weapon data and looks up each
 * weapon's display name in the first table by its number. A row with empty texts stands for a
 * number without a name and gives no string entries.
 */
#include "tools/lib/demo_ks2_weapons.h"

#include <algorithm>
#include <cstdio>

#include "shooter/world/weapons.h"

namespace demo {

namespace {

// Name and short name of each weapon number (the reserved rows have none).
struct WeaponText {
  const char* name;
  // In the detail table this second text holds the long name, which is why the WeaponNames2L
  // section is written from it.
  const char* shortName;
};
// Keep the empty rows: removing one would shift each later weapon to a wrong number. A row left
// off the end would hold null pointers, and the name[0] tests read through them.
constexpr WeaponText kWeaponTexts[ks2::kWeaponCount] = {
    {"", ""},
    {"Combat knife", "Knife"},
    {"Binoculars", "Binoculars"},
    {"Fire-mission radio", "Radio"},
    {"Service pistol", "Pistol"},
    {"Heavy pistol", "Heavy pistol"},
    {"Assault rifle, burst", "Rifle"},
    {"Assault rifle, automatic", "Rifle auto"},
    {"Carbine, burst", "Carbine"},
    {"Carbine, automatic", "Carbine auto"},
    {"Silenced pistol", "Silenced"},
    {"Marksman rifle", "Marksman"},
    {"Door gun", "Door gun"},
    {"Mounted machine gun", "Mounted MG"},
    {"", ""},
    {"Heavy sniper rifle", "Sniper"},
    {"Satchel charge", "Satchel"},
    {"", ""},
    {"Detonator", "Detonator"},
    {"", ""},
    {"Underbarrel grenade launcher", "Launcher"},
    {"Light machine gun", "LMG"},
    {"Grenade launcher", "Launcher"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"Laser rangefinder", "Rangefinder"},
    {"Rocket launcher", "Rockets"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"Frag grenade", "Grenade"},
    {"Combat shotgun", "Shotgun"},
    {"Demolition charge", "Charge"},
    {"Squad support weapon", "Support"},
    {"Foreign support weapon", "Support"},
    {"Directional mine", "Mine"},
    {"", ""},
    {"Spear gun", "Spear gun"},
    {"Dart pistol", "Darts"},
    {"Dart pistol, long barrel", "Long darts"},
    {"Armour vest", "Armour"},
    {"Camouflage outfit", "Camouflage"},
    {"Diving outfit", "Diving"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"Remote camera", "Camera"},
    {"Underwater rifle", "UW rifle"},
    {"", ""},
    {"Foreign assault rifle, burst", "Foreign rifle"},
    {"Foreign assault rifle, automatic", "Foreign auto"},
    {"Vehicle cannon", "Cannon"},
    {"Vehicle machine gun", "Vehicle MG"},
    {"Helicopter rocket pod", "Rocket pod"},
    {"Automatic grenade launcher", "Auto launcher"},
};

// Name and long name of each detail record.
constexpr WeaponText kDetailTexts[ks2::kWeaponDetailCount] = {
    {"Rangefinder", "Laser rangefinder"},
    {"Extra magazines", "Extra magazines"},
    {"Knife", "Combat knife"},
    {"Pistol", "Service pistol"},
    {"", ""},
    {"Silenced pistol", "Silenced pistol"},
    {"Heavy pistol", "Heavy pistol"},
    {"Aircraft weapons", "Aircraft weapons"},
    {"", ""},
    {"Assault rifle", "Assault rifle, launcher"},
    {"Carbine, launcher", "Carbine with launcher"},
    {"Support weapon", "Squad support weapon"},
    {"Sniper rifle", "Heavy sniper rifle"},
    {"Spear gun", "Spear gun"},
    {"Light machine gun", "Light machine gun"},
    {"Carbine", "Carbine"},
    {"Shotgun", "Combat shotgun"},
    {"Foreign rifle", "Foreign assault rifle"},
    {"Foreign support", "Foreign support weapon"},
    {"Radio", "Fire-mission radio"},
    {"Rockets", "Rocket launcher"},
    {"Demolition", "Charges and detonator"},
    {"Grenade launcher", "Grenade launcher"},
    {"Marksman rifle", "Marksman rifle"},
    {"Mines", "Directional mines"},
    {"Satchels", "Satchel charges"},
    {"Grenades", "Frag grenades"},
    {"Long darts", "Dart pistol, long barrel"},
    {"Dart pistol", "Underwater dart pistol"},
    {"Underwater rifle", "Underwater assault rifle"},
    {"", ""},
    {"Armour", "Armour vest"},
    {"Camouflage", "Camouflage outfit"},
    {"Diving", "Diving outfit"},
    {"", ""},
    {"Binoculars", "Binoculars"},
    {"Camera", "Remote camera"},
    {"Delayed grenades", "Delayed frag grenades"},
    {"Vehicle weapons", "Vehicle weapons"},
};

// Builds one "key = text" line; number 4 with "STR_PWNAME%02i" gives "STR_PWNAME04 = Service
// pistol". The format must take exactly one int, and a key longer than 31 characters would be cut.
std::string Line(const char* format, int number, const char* text) {
  char key[32];
  std::snprintf(key, sizeof key, format, number);
  return std::string(key) + " = " + text + "\n";
}

}  // namespace

// The order of the sections is fixed here, and each key belongs to the section header written last
// before it.
std::string Ks2WeaponNamesSource() {
  std::string text = "[Player Weapons]\n";
  for (int i = 1; i < ks2::kWeaponCount; ++i) {
    // Unnamed rows leave gaps in the keys and the numbers do not close up: row 14 is empty, so
    // STR_PWNAME13 is followed by STR_PWNAME15.
    if (!kWeaponTexts[i].name[0]) continue;
    text += Line("STR_PWNAME%02i", i, kWeaponTexts[i].name);
    text += Line("STR_SPWNAME%02i", i, kWeaponTexts[i].shortName);
  }
  text += "[WeaponNames2]\n";
  // Unlike the weapon numbers, the detail records start at 0, and record 0 has a name.
  for (int i = 0; i < ks2::kWeaponDetailCount; ++i)
    if (kDetailTexts[i].name[0]) text += Line("STRWEAP2_%02i", i, kDetailTexts[i].name);
  text += "[WeaponNames2L]\n";
  for (int i = 0; i < ks2::kWeaponDetailCount; ++i)
    if (kDetailTexts[i].name[0]) text += Line("STRWEAP2L_%02i", i, kDetailTexts[i].shortName);
  // The HUD names the weapon in hand by its number, with the weapon's short
  // name.
  text += "[HudGuns]\nHG000 = Unarmed\n";
  // Starting at 1 keeps number 0 for the "Unarmed" line above.
  for (int i = 1; i < ks2::kWeaponCount; ++i)
    if (kWeaponTexts[i].name[0]) text += Line("HG%03i", i, kWeaponTexts[i].shortName);
  return text;
}

// Makes up to two items for each weapon, the one in hand and the one in the world. The ids given
// out are added to a copy of takenIds, so the caller's list stays as it was and no id comes out
// twice.
std::vector<WeaponItem> Ks2WeaponItems(const std::vector<int>& takenIds) {
  std::vector<int> taken = takenIds;
  std::vector<WeaponItem> items;
  for (const ks2::WeaponEntry& w : ks2::weapon_SourceData().weapons) {
    const bool firstPerson[2] = {true, false};
    const int ids[2] = {w.itemId, w.worldItemId};
    for (int k = 0; k < 2; ++k) {
      // An id of 0 means no item. When several weapons share an id, the first in the table names
      // the item; when a weapon uses one id for both roles, the in-hand form wins, as it is tried
      // first.
      if (ids[k] == 0 || std::find(taken.begin(), taken.end(), ids[k]) != taken.end()) continue;
      taken.push_back(ids[k]);
      // The number indexes the text table unchecked, so it must be below kWeaponCount.
      const std::string display = kWeaponTexts[w.number].name;
      items.push_back({ids[k], "weapon_" + std::to_string(ids[k]), firstPerson[k] ? "w_rifle_fp" : "w_rifle",
                       firstPerson[k] ? display + " (in hand)" : display});
    }
  }
  return items;
}

}  // namespace demo
