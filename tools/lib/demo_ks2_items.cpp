/*
 * Holds the item types of the demo data and turns one table into two outputs that must agree: the
 * definition text for "items.def" and the display names for the string table "ks2game.bin". Weapon
 * items that the table lacks are fetched from the weapon module and added after its own rows in
 * both outputs. An item's number links the two, but in different forms: the definitions add 100000
 * to it, the name keys use it as it stands. The definition text is scrambled as its last step,
 * while the names leave as plain source that is parsed elsewhere.
 */
#include "tools/lib/demo_ks2_items.h"

#include <cstdio>
#include <string>

#include "shooter/system/sysmgr.h"
#include "tools/lib/demo_ks2_weapons.h"
#include "tools/lib/text_writers.h"

namespace demo {

namespace {

// One row of the item table. Apart from the last field, the texts are tested by their first
// character, so an absent one has to be "" and not null.
struct DemoItem {
  // The plain number, from which both "id" and the STR_ITM key are made. It has to be unique in
  // the table: a second row with the same number would produce a second definition and a second
  // name under the same key.
  int id;
  // Written after "begin" as the internal name; players see the display text instead.
  const char* name;
  // Written out as it stands. The table uses marker, person, effect, object, vehicle, building and
  // decoration.
  const char* type;
  // Crickets, frogs, the smoke generator and the markers have none, and for them the whole
  // "graphic" line is left out.
  const char* graphic;  // empty: none
  // Several attributes share one string, separated by spaces, and are written as a single line;
  // they are not split as the extra lines are.
  const char* attrib;   // empty: none
  // Copied letter for letter. The table mixes cases, such as "HELO" and "helo" or "SGul" and
  // "SGUL", and nothing in this code evens them out.
  const char* ai;       // AI class code; empty: none
  // Independent of the AI code: the wagon has a move class and no AI class, the barrels the other
  // way round.
  const char* move;     // move class code; empty: none
  // The word "person" works only if it is the whole text. In "person|hp 50 0 10" it would be
  // written to the file as a line of its own.
  const char* extra;    // further lines, separated by '|'; "person" adds a person's lines
  // Here null, not "", means none. An empty text would still get a key in the names table, with
  // nothing after the equals sign.
  const char* display;  // its "Item Names" text; null: none
};

// Index 0 is a placeholder no mission places: index 0 means "not found"
// and marks a free slot.
constexpr DemoItem kItems[] = {
    {0, "placeholder", "marker", "", "", "", "", "", nullptr},
    // The players' person types and the outfits.
    {5300, "player_a", "person", "pl_a", "good aidata flesh", "plyr", "", "person", "Squad leader"},
    {5301, "player_a_outfit", "person", "pl_a2", "good aidata flesh", "plyr", "", "person", "Squad leader, field dress"},
    {5302, "player_b", "person", "pl_b", "good aidata flesh", "plyr", "", "person", "Rifleman"},
    {5303, "player_b_outfit", "person", "pl_b2", "good aidata flesh", "plyr", "", "person", "Rifleman, field dress"},
    {5304, "player_c", "person", "pl_c", "good aidata flesh", "plyr", "", "person", "Squad leader, desert"},
    {5305, "player_d", "person", "pl_d", "good aidata flesh", "plyr", "", "person", "Rifleman, desert"},
    {5306, "player_alt_a", "person", "pl_e", "good aidata flesh", "plyr", "", "person", "Squad leader, night"},
    {5307, "player_alt_b", "person", "pl_f", "good aidata flesh", "plyr", "", "person", "Rifleman, night"},
    {5308, "player_winter_a", "person", "pl_g", "good aidata flesh", "plyr", "", "person", "Squad leader, winter"},
    {5309, "player_winter_b", "person", "pl_h", "good aidata flesh", "plyr", "", "person", "Rifleman, winter"},
    {5310, "outfit_scout", "person", "of_scout", "good aidata flesh", "plyr", "", "person", "Scout"},
    {5311, "outfit_heavy", "person", "of_heavy", "good aidata flesh", "plyr", "", "person", "Heavy gunner"},
    {5312, "outfit_medic", "person", "of_medic", "good aidata flesh", "plyr", "", "person", "Medic"},
    {5313, "outfit_sniper", "person", "of_sniper", "good aidata flesh", "plyr", "", "person", "Marksman"},
    // Computer soldiers; 5002, 5038, 5048 and 5049 fight only in single player.
    {5000, "rifleman", "person", "soldier", "evil aidata flesh", "org1", "", "person", "Enemy rifleman"},
    {5002, "solo_sentry", "person", "soldier", "evil aidata flesh", "org1", "", "person", "Sentry"},
    {5038, "solo_officer", "person", "officer", "evil aidata flesh", "org1", "", "person", "Officer"},
    {5048, "solo_sniper", "person", "soldier", "evil aidata flesh", "org1", "", "person", "Sniper"},
    {5049, "solo_gunner", "person", "soldier", "evil aidata flesh", "org1", "", "person", "Machine gunner"},
    // Round graphics.
    {4001, "round_tracer", "effect", "tracer", "", "", "", "", "Tracer"},
    {4033, "round_grenade", "object", "grenade", "", "", "", "", "Grenade"},
    {4042, "round_rocket", "object", "rocket", "", "", "", "ambient ROCKET1 20", "Rocket"},
    // Flags and bases.
    {4035, "flag_blue", "object", "flag_b", "NoAK aidata movecb", "", "", "", "Blue flag"},
    {4036, "flag_red", "object", "flag_r", "NoAK aidata movecb", "", "", "", "Red flag"},
    {4128, "flag_single", "object", "flag_s", "NoAK aidata movecb", "", "", "", "Flag"},
    {4043, "base_blue", "object", "base_b", "movecb", "", "", "", "Blue base"},
    {4044, "base_red", "object", "base_r", "movecb", "", "", "", "Red base"},
    {4136, "base_green", "object", "base_g", "4Team movecb", "", "", "", "Green base"},
    {4137, "base_gold", "object", "base_y", "4Team movecb", "", "", "", "Gold base"},
    // Pick-ups, mines and placed objects.
    {4000, "target_crate", "object", "crate", "S&D", "gnrl", "", "hp 200 10 50", "Supply crate"},
    {4010, "ammo_box", "object", "ammo", "powerup movecb", "", "", "", "Ammunition box"},
    {4055, "ammo_belt", "object", "ammo2", "powerup movecb", "", "", "", "Ammunition belt"},
    {4082, "ammo_crate", "object", "ammo3", "powerup movecb", "", "", "", "Ammunition crate"},
    {4089, "ammo_pouch", "object", "ammo4", "powerup movecb", "", "", "", "Ammunition pouch"},
    {4118, "supply_pack", "object", "supply", "powerup movecb", "", "", "", "Supply pack"},
    {4045, "medikit", "object", "medikit", "powerup movecb", "", "", "", "Field dressing"},
    {4008, "documents", "object", "docs", "movecb", "", "", "", "Documents"},
    {4018, "radio_set", "object", "radio", "movecb", "", "", "", "Radio set"},
    {4021, "film_case", "object", "film", "movecb", "", "", "", "Film case"},
    {4034, "briefcase", "object", "case", "movecb", "", "", "", "Briefcase"},
    {4038, "code_book", "object", "codes", "movecb", "", "", "", "Code book"},
    {4077, "fuel_can", "object", "fuelcan", "movecb", "", "", "", "Fuel can"},
    {4054, "mine", "object", "mine", "movecb", "mine", "", "hp 1 0 1", "Anti-personnel mine"},
    {1066, "wire_trap", "object", "wire", "movecb", "", "", "", "Tripwire"},
    {4014, "placed_claymore", "object", "claymore", "", "clay", "", "hp 1 0 1", "Directional mine"},
    {4020, "placed_charge", "object", "charge", "", "schg", "", "hp 1 0 1", "Demolition charge"},
    {4040, "placed_satchel", "object", "satchel", "", "schg", "", "hp 1 0 1", "Satchel charge"},
    {4138, "remote_camera", "object", "camera", "", "", "", "hp 5 0 1", "Remote camera"},
    {4048, "fuel_drum", "object", "drum", "", "brrl", "", "hp 30 0 10", "Fuel drum"},
    {4046, "remains", "object", "remains", "", "", "", "", "Remains"},
    // Vehicles and carriers.
    {2001, "jeep", "vehicle", "jeep", "aidata", "veh0", "veh0",
     "hp 400 20 100|acceleration 3|turn_rate 90|axle_dist 2.5|ambient engine 40",
     "Light utility vehicle with a mounted gun"},
    {2023, "armoured_car", "vehicle", "armcar", "aidata", "veh0", "veh0",
     "hp 900 -1 300|acceleration 2|turn_rate 60|axle_dist 3.25|husk armcar_x", "Armoured car"},
    {2010, "patrol_boat", "vehicle", "boat", "aidata", "boat", "boat", "hp 300 10 80|acceleration 2|turn_rate 45|axle_dist 4",
     "Patrol boat"},
    {2024, "locomotive", "vehicle", "loco", "Train", "loco", "loco", "hp 2000 -1 500|acceleration 1|axle_dist 8",
     "Locomotive"},
    {2025, "wagon", "vehicle", "wagon", "", "", "carg", "hp 1500 -1 400|axle_dist 8", "Goods wagon"},
    {2030, "transport_plane", "vehicle", "plane", "", "", "herc", "hp 5000 -1 1000|acceleration 4|turn_rate 10",
     "Transport plane"},
    {2032, "supply_drop", "object", "drop", "", "", "para", "hp 50 0 10", "Supply drop"},
    // Helicopters.
    {2005, "helo_scout", "vehicle", "helo_a", "aidata", "HELO", "Helo",
     "hp 600 10 150|acceleration 4|turn_rate 60|husk helo_a_x", "Scout helicopter"},
    {2018, "helo_gunship", "vehicle", "helo_b", "aidata", "helo", "helo",
     "hp 1200 20 250|acceleration 3|turn_rate 45|husk helo_b_x", "Gunship"},
    {2021, "helo_heavy", "vehicle", "helo_c", "aidata", "helo", "helo",
     "hp 1500 30 300|acceleration 3|turn_rate 40|husk helo_c_x", "Heavy attack helicopter"},
    {2028, "helo_transport", "vehicle", "helo_d", "aidata", "helo", "helo",
     "hp 1000 10 200|acceleration 2|turn_rate 35|husk helo_d_x", "Transport helicopter"},
    {2029, "helo_light", "vehicle", "helo_e", "aidata", "helo", "helo",
     "hp 500 5 120|acceleration 5|turn_rate 70|husk helo_e_x", "Light helicopter"},
    // Animals and searchlights.
    {4051, "sparrow", "object", "bird", "", "spar", "spar", "hp 1 0 1|turn_rate 180|acceleration 1", "Bird"},
    {4090, "bird_tree", "object", "birdtree", "", "btre", "", "hp 50 0 20", "Tree full of birds"},
    {4091, "gull", "object", "gull", "aidata", "SGul", "SGUL", "hp 2 0 1|turn_rate 120|acceleration 1", "Gull"},
    {4092, "piranha", "object", "fish", "aidata", "prnh", "prnh", "hp 3 0 1|turn_rate 90|acceleration 1", "Piranha"},
    {4093, "vulture", "object", "vulture", "aidata", "vult", "vult", "hp 3 0 1|turn_rate 60|acceleration 1", "Vulture"},
    {4094, "penguin", "object", "penguin", "aidata", "peng", "peng", "hp 4 0 1|turn_rate 90|acceleration 1", "Penguin"},
    {4095, "searchlight", "object", "slight", "aidata", "slgt", "slgt", "hp 20 0 5|turn_rate 4", "Searchlight"},
    // Buildings, trees and destructibles.
    {3001, "house", "building", "house", "", "bldg", "", "hp 1000 -1 300|husk house_x", "Farm house"},
    {3008, "water_tower", "building", "tower", "", "gnrc", "", "hp 300 -1 100", "Water tower"},
    {3062, "fuel_depot", "decoration", "depot", "S&D", "gnrl", "", "hp 400 -1 150", "Fuel depot"},
    {4097, "depot_detonator", "object", "detonator", "S&D", "vtrg", "", "hp 10 0 5", "Depot detonator"},
    {3072, "barracks", "building", "barracks", "", "bld2", "", "hp 2000 -1 500|interrupt_sound_id 3", "Barracks"},
    {3073, "warehouse", "building", "warehouse", "", "bld2", "", "hp 2500 -1 600|interrupt_sound_id 3", "Warehouse"},
    {3102, "bunker", "building", "bunker", "", "bld2", "", "hp 4000 -1 900", "Concrete bunker"},
    {3099, "supply_point", "decoration", "supply_pt", "", "", "", "", "Supply point"},
    {1001, "crate_small", "decoration", "crate_s", "", "gnrc", "", "hp 20 0 5", "Small crate"},
    {1002, "crate_large", "decoration", "crate_l", "", "gnrc", "", "hp 40 0 10", "Large crate"},
    {1018, "palm", "decoration", "palm", "", "palm", "", "hp 60 0 30|interrupt_sound_id 15", "Palm tree"},
    {1039, "fuel_tank", "decoration", "tank_f", "", "gnrc", "", "hp 50 0 20", "Fuel tank"},
    {1040, "oil_drum_stack", "decoration", "drums", "", "gnrc", "", "hp 30 0 10", "Stacked drums"},
    {1041, "generator", "decoration", "genset", "", "gnrc", "", "hp 60 0 25", "Generator"},
    {1042, "radio_mast", "decoration", "mast", "", "gnrc", "", "hp 80 0 30", "Radio mast"},
    {1044, "ammo_dump", "decoration", "dump", "", "gnrc", "", "hp 100 0 40", "Ammunition dump"},
    {1046, "gas_bottles", "decoration", "gas", "", "gnrc", "", "hp 25 0 10", "Gas bottles"},
    {1048, "barrel_row", "decoration", "barrels", "", "gnrc", "", "hp 30 0 10", "Row of barrels"},
    {1049, "pump_house", "decoration", "pump", "", "gnrc", "", "hp 90 0 40", "Pump house"},
    {4015, "field_radio", "object", "fradio", "", "gnrc", "", "hp 15 0 5", "Field radio"},
    {4019, "mortar", "object", "mortar", "", "gnrc", "", "hp 40 0 15", "Mortar"},
    {1010, "lamp_post", "decoration", "lamp", "", "lamp", "lamp", "hp 20 0 5", "Lamp post"},
    {1011, "oak", "decoration", "oak", "", "oakt", "", "hp 200 0 80|interrupt_sound_id 10", "Oak"},
    {1012, "cactus", "decoration", "cactus", "", "cact", "", "hp 15 0 5", "Cactus"},
    {1013, "fence", "decoration", "fence", "", "wdsm", "", "hp 10 0 5", "Fence"},
    {1014, "shed", "decoration", "shed", "", "wdmd", "", "hp 60 0 20", "Wooden shed"},
    {1015, "watch_tower", "decoration", "wtower", "", "wdlg", "", "hp 150 0 50", "Watch tower"},
    {1016, "pine", "decoration", "pine", "", "tree", "", "hp 100 0 40|interrupt_sound_id 10", "Pine"},
    {1019, "bell", "decoration", "bell", "", "dec0", "", "interrupt_sound_id 2", "Church bell"},
    {1020, "cricket", "decoration", "", "", "snd0", "", "interrupt_sound_id 39", "Crickets"},
    {1021, "frogs", "decoration", "", "", "snd3", "", "interrupt_sound_id 43|acceleration 2|axle_dist 1.5", "Frogs"},
    {4071, "bomb", "object", "bomb", "", "ibom", "", "hp 10 0 5", "Aerial bomb"},
    {4072, "smoke_generator", "object", "", "", "sgen", "", "", "Smoke generator"},
    {4073, "tripped_claymore", "object", "claymore", "", "cly2", "", "hp 1 0 1", "Tripwire mine"},
    // The standard effects and the debris.
    {7001, "dust_earth", "effect", "fx_dust1", "", "", "", "", "Earth dust"},
    {7002, "dust_grass", "effect", "fx_dust2", "", "", "", "", "Grass cuttings"},
    {7003, "dust_sand", "effect", "fx_dust3", "", "", "", "", "Sand spray"},
    {7004, "dust_rock", "effect", "fx_dust4", "", "", "", "", "Rock chips"},
    {7005, "dust_snow", "effect", "fx_dust5", "", "", "", "", "Snow spray"},
    {7006, "dust_mud", "effect", "fx_dust6", "", "", "", "", "Mud spray"},
    {7007, "dust_wood", "effect", "fx_dust7", "", "", "", "", "Wood splinters"},
    {7008, "dust_concrete", "effect", "fx_dust8", "", "", "", "", "Concrete dust"},
    {7009, "water_small", "effect", "fx_water1", "", "", "", "", "Small splash"},
    {7010, "sparks", "effect", "fx_spark", "", "", "", "", "Sparks"},
    {7011, "blood", "effect", "fx_blood", "", "", "", "", "Blood"},
    {7012, "water_bite", "effect", "fx_water2", "", "", "", "", "Churned water"},
    {7013, "explosion", "effect", "fx_expl", "", "", "", "", "Explosion"},
    {7014, "water_dive", "effect", "fx_water3", "", "", "", "", "Dive splash"},
    {7015, "muzzle_smoke", "effect", "fx_smoke1", "", "", "", "", "Muzzle smoke"},
    {7016, "muzzle_flash", "effect", "fx_flash", "", "", "", "", "Muzzle flash"},
    {7017, "smoke_column", "effect", "fx_smoke2", "", "", "", "", "Smoke column"},
    {7018, "snowflake", "effect", "fx_snow", "", "", "", "", "Snowflake"},
    {7023, "fire", "effect", "fx_fire", "", "", "", "", "Fire"},
    {7030, "explosion_large", "effect", "fx_bigex", "", "", "", "", "Large explosion"},
    {7037, "canopy_round", "object", "canopy1", "", "", "", "", "Round canopy"},
    {7038, "canopy_square", "object", "canopy2", "", "", "", "", "Square canopy"},
    {7044, "water_splash", "effect", "fx_splash", "", "", "", "", "Water splash"},
    {7039, "cactus_piece_a", "effect", "deb_cac1", "", "", "gdeb", "", "Cactus piece"},
    {7040, "cactus_piece_b", "effect", "deb_cac2", "", "", "gdeb", "", "Cactus piece"},
    {7041, "cactus_piece_c", "effect", "deb_cac3", "", "", "gdeb", "", "Cactus piece"},
    {7042, "cactus_piece_d", "effect", "deb_cac4", "", "", "gdeb", "", "Cactus piece"},
    {7043, "cactus_piece_e", "effect", "deb_cac5", "", "", "gdeb", "", "Cactus piece"},
    {7047, "part_debris_a", "effect", "deb_part1", "", "", "gdeb", "", "Debris"},
    {7048, "part_debris_b", "effect", "deb_part2", "", "", "gdeb", "", "Debris"},
    {7049, "part_debris_c", "effect", "deb_part3", "", "", "gdeb", "", "Debris"},
    {7050, "shock_wave", "effect", "fx_shock", "", "", "shck", "", "Shock wave"},
    {7051, "dust_puff", "effect", "fx_puff", "", "", "smk2", "", "Dust cloud"},
    {7052, "flying_debris", "effect", "deb_fly", "", "", "smk2", "", "Flying debris"},
    {7053, "smoke_puff", "effect", "fx_smoke3", "", "", "smok", "", "Smoke"},
    {4064, "oak_piece_a", "object", "deb_oak1", "", "", "gdeb", "", "Branch"},
    {4065, "oak_piece_b", "object", "deb_oak2", "", "", "gdeb", "", "Branch"},
    {4066, "oak_piece_c", "object", "deb_oak3", "", "", "gdeb", "", "Branch"},
    {4067, "oak_piece_d", "object", "deb_oak4", "", "", "gdeb", "", "Branch"},
    {4068, "leaves", "object", "deb_leaf", "", "", "gdeb", "", "Leaves"},
    {4069, "plank_a", "object", "deb_wood1", "", "", "gdeb", "", "Plank"},
    {4070, "plank_b", "object", "deb_wood2", "", "", "gdeb", "", "Plank"},
    {4075, "palm_section", "object", "palmsec", "", "", "psec", "hp 20 0 5", "Palm section"},
    // Markers: waypoints, triggers, start and spawn markers, overlay and
    // ambient markers.
    {6005, "waypoint", "marker", "", "", "", "", "", "Waypoint"},
    {6006, "player_waypoint", "marker", "", "", "", "", "", "Player waypoint"},
    {6013, "area_trigger", "marker", "", "", "", "", "", "Area trigger"},
    {6038, "start_marker", "marker", "", "", "", "", "", "Start point"},
    {6088, "key_marker", "marker", "", "", "", "", "", "Key marker"},
    {6089, "sent_waypoint", "marker", "", "", "", "", "", "Sent waypoint"},
    {6094, "spawn_coop_start", "marker", "", "", "", "", "", "Squad start"},
    {6001, "spawn_coop", "marker", "", "", "", "", "", "Squad spawn"},
    {6095, "spawn_free_start", "marker", "", "", "", "", "", "Free-for-all start"},
    {6002, "spawn_free", "marker", "", "", "", "", "", "Free-for-all spawn"},
    {6096, "spawn_t1_start", "marker", "", "", "", "", "", "Blue start"},
    {6003, "spawn_t1", "marker", "", "", "", "", "", "Blue spawn"},
    {6097, "spawn_t2_start", "marker", "", "", "", "", "", "Red start"},
    {6004, "spawn_t2", "marker", "", "", "", "", "", "Red spawn"},
    {6098, "spawn_t3_start", "marker", "", "4Team", "", "", "", "Gold start"},
    {6090, "spawn_t3", "marker", "", "4Team", "", "", "", "Gold spawn"},
    {6099, "spawn_t4_start", "marker", "", "4Team", "", "", "", "Green start"},
    {6091, "spawn_t4", "marker", "", "4Team", "", "", "", "Green spawn"},
    {6026, "objective_alpha", "marker", "", "", "", "", "", "Objective Alpha"},
    {6027, "objective_bravo", "marker", "", "", "", "", "", "Objective Bravo"},
    {6028, "objective_charlie", "marker", "", "", "", "", "", "Objective Charlie"},
    {6092, "route_start", "marker", "", "", "", "", "", "Route start"},
    {6093, "route_end", "marker", "", "", "", "", "", "Route end"},
    {6045, "ambient_birds", "marker", "", "", "", "", "ambient birds 10", "Bird song"},
    {6051, "ambient_wind", "marker", "", "", "", "", "", "Wind"},
    {6057, "ambient_water", "marker", "", "", "", "", "", "Running water"},
    {6063, "ambient_insects", "marker", "", "", "", "", "", "Insects"},
    {6069, "ambient_jungle", "marker", "", "", "", "", "", "Jungle"},
    {6086, "ambient_jungle_b", "marker", "", "", "", "", "", "Jungle at night"},
    {6070, "ambient_surf", "marker", "", "", "", "", "", "Surf"},
    {6071, "ambient_rain", "marker", "", "", "", "", "", "Rain"},
    {6081, "ambient_town", "marker", "", "", "", "", "", "Town"},
    {6082, "ambient_birds_b", "marker", "", "", "", "", "", "Bird song at dawn"},
    {6083, "ambient_wind_b", "marker", "", "", "", "", "", "Strong wind"},
    {6084, "ambient_water_b", "marker", "", "", "", "", "", "Waterfall"},
    {6085, "ambient_insects_b", "marker", "", "", "", "", "", "Crickets at night"},
    {6087, "ambient_harbour", "marker", "", "", "", "", "", "Harbour"},
};

// Appends the parts of a text divided by '|' to the lines already there. "hp 1500 -1 400|axle_dist
// 8" adds two lines, and an empty text adds none, which is why callers need no test for items
// without extras.
void SplitInto(const char* text, std::vector<std::string>* lines) {
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '|') {
      // Pushed even when empty, so two '|' in a row would put a blank line into the definition.
      lines->push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  // The last part has no '|' after it and would be lost without this step. The test keeps an empty
  // text, or a '|' at the very end, from adding a blank line.
  if (!line.empty()) lines->push_back(line);
}

// The weapon table's items that the list above lacks.
std::vector<WeaponItem> WeaponItems() {
  // Passes on every number used above, the placeholder's 0 included, so that an item defined in
  // both places is taken from the table here and not defined twice.
  std::vector<int> ids;
  for (const DemoItem& item : kItems) ids.push_back(item.id);
  // Called afresh for the definitions and for the names. Both calls pass the same numbers, so the
  // two outputs cover the same weapon items.
  return Ks2WeaponItems(ids);
}

}  // namespace

// Produces the definition text as single lines, before they are joined and scrambled. Each item is
// a block from "begin" to "end"; optional lines are left out when their field is empty, so a
// marker without extras comes to just four lines: begin, id, type and end.
std::vector<std::string> Ks2ItemDefLines() {
  std::vector<std::string> lines = {"// Item types of the demo data set."};
  // Blocks follow the order of the table, so the placeholder with number 0 comes first and every
  // real item after it.
  for (const DemoItem& item : kItems) {
    lines.push_back(std::string("begin ") + item.name);
    // The definition file carries the number raised by 100000: 5300 is written as "id 105300". The
    // weapon items below use the same offset, and the name keys in Ks2ItemNamesSource do not.
    lines.push_back("id " + std::to_string(100000 + item.id));
    lines.push_back(std::string("type ") + item.type);
    // Tests the first character, which is the closing zero in an empty text. A line with a keyword
    // and no value is avoided this way, here and in the three tests below.
    if (item.graphic[0]) lines.push_back(std::string("graphic ") + item.graphic);
    // This keyword is written with a colon, unlike the others around it.
    if (item.attrib[0]) lines.push_back(std::string("attrib: ") + item.attrib);
    if (item.ai[0]) lines.push_back(std::string("ai_function ") + item.ai);
    if (item.move[0]) lines.push_back(std::string("move_function ") + item.move);
    // Converting to std::string compares the characters; comparing the two pointers would say
    // nothing about the text. The test looks at the extra field and not at the type, so a row of
    // type "person" gets these lines only if its extra text asks for them.
    if (std::string(item.extra) == "person") {
      // All persons share this one set: model file, animations, 100 hit points, phrases, faces and
      // sound number. A person who needs other values has to list all six lines in the extra field
      // in place of the word "person".
      lines.insert(lines.end(), {"chr_file soldier", "anim_def soldier", "hp 100 0 20", "phrase_set 1", "face_set 1",
                                  "interrupt_sound_id 1"});
    } else {
      // Extras go in after the fixed lines and before "end", so they still belong to this item's
      // block.
      SplitInto(item.extra, &lines);
    }
    // Closes the block on both paths, for persons and for all others.
    lines.push_back("end");
  }
  // These come after the whole table, and none of them repeats a number from it, since WeaponItems
  // hands over the numbers already taken.
  for (const WeaponItem& item : WeaponItems()) {
    // A weapon item gets a fixed block of five lines. Its type is always "object", and it has no
    // attributes, classes or hit points; one that needs them has to become a row in kItems, which
    // then takes its place.
    lines.insert(lines.end(), {"begin " + item.name, "id " + std::to_string(100000 + item.id), "type object",
                               "graphic " + item.graphic, "end"});
  }
  return lines;
}

// Pairs each number with the text shown to players, first for the table's rows and then for the
// weapon items, in the same order as the definitions. The list is not sorted by number.
std::vector<std::pair<int, std::string>> Ks2ItemNames() {
  std::vector<std::pair<int, std::string>> names;
  // Only the null of the placeholder is left out here, so number 0 gets no name.
  for (const DemoItem& item : kItems)
    if (item.display) names.push_back({item.id, item.display});
  // Weapon items are added without a test, so each of them brings a display text.
  for (const WeaponItem& item : WeaponItems()) names.push_back({item.id, item.display});
  return names;
}

// Writes the names as one more section of the "ks2game.bin" source. Ks2StringTables appends it to
// the game texts and puts the weapon names behind it, so it must begin with its section line and
// end with a line break.
std::string Ks2ItemNamesSource() {
  std::string text = "[Item Names]\n";
  // "STR_ITM" and four digits take 12 bytes with the closing zero; numbers of up to eight digits
  // would still fit.
  char key[16];
  for (const auto& [id, display] : Ks2ItemNames()) {
    // Uses the number without the offset of 100000: the item defined with "id 105300" has the key
    // "STR_ITM5300". %04i would pad a number below 1000 with zeros, but the named rows of the
    // table start at 1001.
    std::snprintf(key, sizeof key, "STR_ITM%04i", id);
    // The display text goes in unquoted after the equals sign, commas included, as in "Rifleman,
    // desert". It must not contain a line break, which would cut the entry in two.
    text += std::string(key) + " = " + display + "\n";
  }
  return text;
}

// Makes the finished "items.def" entry. Unlike "hud.def", which is stored as plain text, this one
// is scrambled.
PffFile Ks2ItemDefs() {
  // Kept as a list of lines up to this point; DefText makes the file's text from them in one go,
  // so no line above carries its own line ending.
  const std::vector<std::string> lines = Ks2ItemDefLines();
  // The lines are joined first and scrambled second, since scrambling works on the finished text.
  // The key is the constant from the shooter's own namespace and not a copy, so a change of it
  // there reaches this data on the next build.
  return {"items.def", ScrambleDef(DefText(lines), ks2::kDefinitionFileKey), false};
}

}  // namespace demo
