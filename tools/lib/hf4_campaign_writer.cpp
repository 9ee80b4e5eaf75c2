#include "tools/lib/hf4_campaign_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/lib/hf4_campaign_db_writer.h"

namespace demo {

namespace {

// Maps 0 and 1, held by side 0 and side 1 at the start.
hf4::OpDefinition OnTwoMaps(int kind, const char* name, const char* description, int turns) {
  hf4::OpDefinition d;
  d.name = name;
  d.description = description;
  d.kind = kind;
  d.turnCount = static_cast<int8_t>(turns);
  d.mapCount = 2;
  d.mapState[0] = 0;
  d.mapStartOwner[0] = 0;
  d.mapState[1] = 1;
  d.mapStartOwner[1] = 1;
  d.placements[0] = {{21, 0, 0, -1}};
  d.placements[1] = {{0, 1, 0, -1}};
  return d;
}

// The hinterland beyond the valley: the orchard (6) and the ridge (8) held
// by side 1 with a group each from the start, the mill (7) and the chapel
// (9) by side 0.
void AddHinterland(hf4::OpDefinition& d, int startTurn) {
  d.mapCount = 6;
  for (int map : {6, 7, 8, 9}) {
    d.mapState[size_t(map)] = map == 6 || map == 8 ? 1 : 0;
    d.mapStartOwner[size_t(map)] = -1;
  }
  d.placements[1].push_back({2, 6, startTurn, -1});
  d.placements[1].push_back({3, 8, startTurn, -1});
}

// The boot camp's five lessons: single battles the player (side 0) fights
// on the hamlet map held by his side, with artillery and air on call
// (support level 0) for both sides.
std::vector<DemoDefinition> BootCampLessons() {
  constexpr const char* kTitles[5] = {"Moving and firing", "Taking cover", "Sneaking and hiding",
                                      "Artillery and air support", "Holding a position"};
  std::vector<DemoDefinition> lessons;
  for (int n = 0; n < 5; ++n) {
    hf4::OpDefinition d;
    d.name = std::string("Boot camp ") + std::to_string(n);
    d.description = kTitles[n];
    d.kind = 1;
    d.turnCount = 1;
    d.mapCount = 1;
    const size_t map = 0;
    d.mapState[map] = 0;
    d.mapStartOwner[map] = 0;
    d.supportLevel = {0, 0};
    d.briefing = {std::string("Lesson ") + std::to_string(n) + ": " + kTitles[n] + ".", "Training enemy."};
    // Battle-group rows 21-41 are side 0's, 0-20 side 1's.
    d.placements[0] = {{21 + n % 2, int8_t(map), 0, -1}};
    d.placements[1] = {{0 + n % 2, int8_t(map), 0, -1}};
    lessons.push_back({"Data/Bootcamp/boot" + std::to_string(n) + ".op", d});
  }
  return lessons;
}

}  // namespace

std::vector<DemoDefinition> DemoDefinitions() {
  hf4::OpDefinition battle = OnTwoMaps(1, "Hamlet Crossroads", "A rifle company holds the crossroads", 1);
  battle.mapCount = 1;
  battle.mapState[1] = -1;
  battle.mapStartOwner[1] = -1;
  battle.placements[1][0].map = 0;
  battle.placements[1][0].definition = kPlanMixRow;
  battle.briefing = {"Hold the crossroads until relieved.", "Take the crossroads before dark."};
  battle.supportLevel = {1, 2};

  hf4::OpDefinition operation = OnTwoMaps(2, "Two Villages", "From hamlet to valley", 4);
  operation.briefing = {"Push from the hamlet into the valley.", "Hold the valley road."};
  operation.placements[0].push_back({22, 7, 1, -1});
  operation.placements[1].push_back({1, 1, 2, 0});
  AddHinterland(operation, 0);
  operation.resupplyLevel = {3, 2};

  hf4::OpDefinition campaign = OnTwoMaps(3, kCampaignName, "Six days in the hedgerows", 6);
  campaign.option = 1;
  campaign.startTurn = 2;
  campaign.placements[0][0].arrivalTurn = 2;
  campaign.placements[1][0].arrivalTurn = 2;
  campaign.placements[0].push_back({22, 0, 4, 1});
  AddHinterland(campaign, 2);

  // A meeting engagement: nobody holds the hamlet, both sides enter it.
  hf4::OpDefinition meeting = battle;
  meeting.name = "Hamlet Meeting";
  meeting.description = "Both sides race for the crossroads";
  meeting.mapState[0] = 2;
  meeting.mapStartOwner[0] = -1;
  meeting.briefing = {"Reach the crossroads before the enemy.", "Seize the crossroads before the enemy."};
  meeting.supportLevel = {0, 1};
  // Mixed battle groups: tanks and guns meet riflemen.
  meeting.placements[0][0].definition = 24;
  meeting.placements[1][0].definition = 3;

  std::vector<DemoDefinition> definitions = {{"Data/Battles/Crossroads.op", battle},
                                             {"Data/Ops/TwoVillages.op", operation},
                                             {"Data/Campaign/Hedgerows.op", campaign},
                                             {"Data/Battles/Meeting.op", meeting}};
  for (DemoDefinition& lesson : BootCampLessons()) definitions.push_back(std::move(lesson));
  return definitions;
}

bool WriteHf4Definitions(const std::string& programFolder) {
  for (DemoDefinition& d : DemoDefinitions()) {
    const std::string path = programFolder + "/" + d.path;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (hf4::WriteOpDefinition(path, d.definition) != 1) {
      std::fprintf(stderr, "demodata: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace demo
