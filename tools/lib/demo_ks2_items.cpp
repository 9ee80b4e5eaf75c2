#include "tools/lib/demo_ks2_items.h"

#include <cstdio>
#include <string>

#include "shooter/system/sysmgr.h"
#include "tools/lib/text_writers.h"

namespace demo {

namespace {

struct DemoItem {
  int id;
  const char* name;
  const char* type;
  const char* graphic;  // empty: none
  const char* attrib;   // empty: none
  const char* extra;    // further lines, separated by '|'
};

// Index 0 is a placeholder no mission places: index 0 means "not found"
// and marks a free slot.
constexpr DemoItem kItems[] = {
    {0, "placeholder", "marker", "", "", ""},
    {5300, "player_a", "person", "pl_a", "good aidata flesh", "person"},
    {5301, "player_a_outfit", "person", "pl_a2", "good aidata flesh", "person"},
    {5302, "player_b", "person", "pl_b", "good aidata flesh", "person"},
    {5303, "player_b_outfit", "person", "pl_b2", "good aidata flesh", "person"},
    {5304, "player_c", "person", "pl_c", "good aidata flesh", "person"},
    {5305, "player_d", "person", "pl_d", "good aidata flesh", "person"},
    {5306, "player_alt_a", "person", "pl_e", "good aidata flesh", "person"},
    {5307, "player_alt_b", "person", "pl_f", "good aidata flesh", "person"},
    {5308, "player_winter_a", "person", "pl_g", "good aidata flesh", "person"},
    {5309, "player_winter_b", "person", "pl_h", "good aidata flesh", "person"},
    {5310, "outfit_scout", "person", "of_scout", "good aidata flesh", "person"},
    {5311, "outfit_heavy", "person", "of_heavy", "good aidata flesh", "person"},
    {5312, "outfit_medic", "person", "of_medic", "good aidata flesh", "person"},
    {5313, "outfit_sniper", "person", "of_sniper", "good aidata flesh", "person"},
    {5000, "rifleman", "person", "soldier", "evil aidata flesh", "person"},
    {4001, "round_tracer", "effect", "tracer", "", ""},
    {4033, "round_grenade", "object", "grenade", "", ""},
    {4042, "round_rocket", "object", "rocket", "", ""},
    {4035, "flag_blue", "object", "flag_b", "NoAK", ""},
    {4036, "flag_red", "object", "flag_r", "NoAK", ""},
    {4128, "flag_single", "object", "flag_s", "NoAK", ""},
    {4136, "base_green", "object", "base_g", "4Team", ""},
    {4137, "base_gold", "object", "base_y", "4Team", ""},
    {4000, "target_crate", "object", "crate", "S&D", "hp 200 10 50"},
    {2001, "jeep", "vehicle", "jeep", "", "hp 400 20 100|acceleration 3|turn_rate 90|axle_dist 2.5|"
                                            "ai_function VEHI|move_function CAR|ambient engine 40"},
    {3001, "house", "building", "house", "", "hp 1000 -1 300|husk house_x"},
    {6005, "waypoint", "marker", "", "", ""},
    {6006, "player_waypoint", "marker", "", "", ""},
    {6013, "area_trigger", "marker", "", "", ""},
    {6038, "start_marker", "marker", "", "", ""},
    {6045, "ambient_birds", "marker", "", "", "ambient birds 10"},
    {6088, "key_marker", "marker", "", "", ""},
    {6089, "spawn_marker", "marker", "", "", ""},
};

void SplitInto(const char* text, std::vector<std::string>* lines) {
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '|') {
      lines->push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  if (!line.empty()) lines->push_back(line);
}

}  // namespace

std::vector<std::string> Ks2ItemDefLines() {
  std::vector<std::string> lines = {"// Item types of the demo data set."};
  for (const DemoItem& item : kItems) {
    lines.push_back(std::string("begin ") + item.name);
    lines.push_back("id " + std::to_string(100000 + item.id));
    lines.push_back(std::string("type ") + item.type);
    if (item.graphic[0]) lines.push_back(std::string("graphic ") + item.graphic);
    if (item.attrib[0]) lines.push_back(std::string("attrib: ") + item.attrib);
    if (std::string(item.extra) == "person") {
      lines.insert(lines.end(), {"chr_file soldier", "anim_def soldier", "ai_function HUMN", "move_function WALK",
                                 "hp 100 0 20", "phrase_set 1", "face_set 1"});
    } else {
      SplitInto(item.extra, &lines);
    }
    lines.push_back("end");
  }
  return lines;
}

PffFile Ks2ItemDefs() {
  const std::vector<std::string> lines = Ks2ItemDefLines();
  return {"items.def", ScrambleDef(DefText(lines), ks2::kDefinitionFileKey), false};
}

}  // namespace demo
