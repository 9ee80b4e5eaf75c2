/*
 * Writes a folder of demo battle scenarios: binary force files (.frc) and the scripts (.txt) that
 * refer to them by name. The helper functions assemble ForceBlockSpec values in memory,
 * BuildForceBlock turns each into its stored bytes, and WriteHf4Scenarios puts these and the texts
 * of kScenarios on disk. Position ties the parts together: teams name men and vehicles by index
 * into the force's lists, and the scripts name teams and men by index too, so the order in which a
 * helper adds them matters. A force must stay within the 150 men, 15 vehicles and 15 teams of a
 * block.
 */
#include "tools/lib/hf4_scenarios.h"

#include <cstdio>
#include <filesystem>
#include <span>

#include "tools/lib/hf4_roster_writer.h"
#include "tools/lib/hf4_adb_writer.h"

namespace demo {
namespace {

// A force of `squads` rifle squads of the demo team table.
ForceBlockSpec SquadForce(int side, int squads) {
  // Squad t gets men 8t to 8t + 7, so the second squad holds 8 to 15. Fifteen squads, as many as a
  // block has team entries, make 120 men. No vehicle is added, which lets AxisRosterForce give its
  // tank the vehicle index 0.
  ForceBlockSpec f;
  f.side = side;
  // Types and posts are read with the same index, so an entry moved in one must move in the other.
  // Man 0 is type 5 at post 1, man 3 type 1 at post 2, man 4 type 0 at post 3, and man 6 type 2 at
  // post 0.
  const int types[8] = {5, 0, 0, 1, 0, 0, 2, 0};
  const int posts[8] = {1, 0, 0, 2, 3, 0, 0, 0};
  for (int t = 0; t < squads; ++t) {
    // Vehicle -1 marks a team on foot. The names count from 1 while the scripts' team numbers
    // count from 0, so "Squad 1" is team 0.
    ForceTeamSpec team{(side == 0 ? "Squad " : "Gruppe ") + std::to_string(t + 1), 0, {}, -1};
    // A man's place in `members` becomes the force slot that BuildForceBlock stores with him. The
    // scripts rely on the order as well: "axis-morale" wounds men 0 to 6 and splits off man 7,
    // which needs all eight.
    for (int i = 0; i < 8; ++i) {
      // Taken before the soldier is added, because the list's size is then the index he is about
      // to get. With the two steps swapped, each member would point one entry too far.
      team.members.push_back(static_cast<int>(f.soldiers.size()));
      // The third man of the second squad is named "Pvt. 2-3" or "Gfr. 2-3". The first man of a
      // squad gets rank 3 and the others 0; experience, morale and the remaining values keep the
      // defaults of ForceSoldierSpec.
      f.soldiers.push_back({(side == 0 ? "Pvt. " : "Gfr. ") + std::to_string(t + 1) + "-" + std::to_string(i + 1),
                            types[i], posts[i], i == 0 ? 3 : 0});
    }
    f.teams.push_back(team);
  }
  return f;
}

// The Axis full roster: fourteen squads and the heavy tank (team type 8,
// vehicle type 6) with its five crewmen.
ForceBlockSpec AxisRosterForce() {
  ForceBlockSpec f = SquadForce(1, 14);
  // Fourteen squads take men 0 to 111, so `first` is 112 and the crew gets 112 to 116. It has to
  // be read before the loop below adds them.
  const int first = static_cast<int>(f.soldiers.size());
  const int crew[5] = {5, 3, 3, 3, 3};
  for (int i = 0; i < 5; ++i) f.soldiers.push_back({"Uffz. " + std::to_string(i + 1), crew[i], i, 1});
  f.vehicles.push_back({"Heavy tank G", 6});
  // The team lands at index 14, the last of the block's fifteen entries. Its vehicle index 0 is
  // right because the squads brought none.
  f.teams.push_back({"Schwerer Zug", 8, {first, first + 1, first + 2, first + 3, first + 4}, 0});
  return f;
}

// `count` vehicle teams of team type `type`, each with a vehicle of
// `vehicleType` and men of the soldier types `men` at the crew posts `posts`.
ForceBlockSpec VehicleForce(int side, int count, int type, int vehicleType, const std::string& name,
                            const std::vector<int>& men, const std::vector<int>& posts) {
  // `posts` must have at least as many entries as `men`, since the loop over the men indexes both.
  // BuildForceBlock stores no more than ten members a team, and `count` may not exceed 15, the
  // number of vehicle and team entries in a block.
  ForceBlockSpec f;
  f.side = side;
  for (int t = 0; t < count; ++t) {
    // Each pass adds exactly one vehicle to a list that starts empty, so the vehicle of team t has
    // index t.
    ForceTeamSpec team{name + " " + std::to_string(t + 1), type, {}, t};
    for (size_t i = 0; i < men.size(); ++i) {
      // With four men a team, team 0 gets men 0 to 3 and team 1 gets men 4 to 7.
      team.members.push_back(static_cast<int>(f.soldiers.size()));
      // Every man here gets rank 1, the first one included; type and post are what set him apart.
      f.soldiers.push_back({(side == 0 ? "Cpl. " : "Ogfr. ") + std::to_string(t + 1) + "-" + std::to_string(i + 1),
                            men[i], posts[i], 1});
    }
    f.vehicles.push_back({name + " " + std::to_string(t + 1), vehicleType});
    f.teams.push_back(team);
  }
  return f;
}

// The teams of `more` join `f` behind its own, with their men and vehicles.
void AppendForce(ForceBlockSpec& f, const ForceBlockSpec& more) {
  // The sizes are read before anything is added, as they are the distance by which the new men's
  // and vehicles' indices move. Behind 88 men without vehicles, a gun team with men 0 to 3 and
  // vehicle 0 becomes men 88 to 91 and keeps vehicle 0. `f` and `more` must be two different
  // objects, since a vector cannot be inserted into itself this way.
  const int men = static_cast<int>(f.soldiers.size()), vehicles = static_cast<int>(f.vehicles.size());
  // Copied by value, so that the indices can be changed while `more` stays as it was.
  for (ForceTeamSpec team : more.teams) {
    for (int& m : team.members) m += men;
    // -1 means no vehicle and must stay -1. Shifted, the squad that GunLineForce appends behind
    // two guns would get -1 + 2 = 1, the second gun.
    if (team.vehicle >= 0) team.vehicle += vehicles;
    f.teams.push_back(team);
  }
  // Only the lists are joined: `more.side` is not looked at, and BuildForceBlock stores all
  // entries under the side of `f`.
  f.soldiers.insert(f.soldiers.end(), more.soldiers.begin(), more.soldiers.end());
  f.vehicles.insert(f.vehicles.end(), more.vehicles.begin(), more.vehicles.end());
}

// The Allied full roster: fourteen squads with an emplaced gun (team type
// 11, class 14, vehicle type 1) in force slot 11, where it sets the side's
// command groups out for a gun line.
ForceBlockSpec AlliedRosterForce() {
  // Eleven squads fill team indices 0 to 10, so the gun appended next lands at 11, with men 88 to
  // 91.
  ForceBlockSpec f = SquadForce(0, 11);
  AppendForce(f, VehicleForce(0, 1, 11, 1, "Emplaced gun", {5, 3, 3, 3}, {1, 2, 3, 4}));
  // The remaining three squads are cut out of a full set of fourteen instead of being made by
  // SquadForce(0, 3). That way they keep the numbers 12 to 14 in their own and their men's names
  // and do not start at 1 again.
  ForceBlockSpec rest = SquadForce(0, 14);
  rest.teams.erase(rest.teams.begin(), rest.teams.begin() + 11);
  const int dropped = 11 * 8;
  // The men have to go with their teams, and the members left over have to move down by the same
  // 88. Squad 12 thus changes from men 88 to 95 into men 0 to 7; AppendForce then adds the 92 men
  // already in `f`, giving 92 to 99.
  rest.soldiers.erase(rest.soldiers.begin(), rest.soldiers.begin() + dropped);
  for (ForceTeamSpec& team : rest.teams)
    for (int& m : team.members) m -= dropped;
  // The force ends with 11 + 1 + 3 = 15 teams and 88 + 4 + 24 = 116 men.
  AppendForce(f, rest);
  return f;
}

// The Axis gun line: two anti-tank guns (team type 1, vehicle type 4) and a
// rifle squad.
ForceBlockSpec GunLineForce() {
  // The guns come first, as teams 0 and 1 with men 0 to 7 and vehicles 0 and 1; the squad becomes
  // team 2 with men 8 to 15. The "advance" script deploys and orders these teams by index, so
  // another order here would send the squad to a gun's place.
  ForceBlockSpec f = VehicleForce(1, 2, 1, 4, "Pak", {5, 3, 3, 3}, {1, 2, 3, 4});
  AppendForce(f, SquadForce(1, 1));
  return f;
}

// The Axis force the computer plans with: a rifle squad, an anti-tank team
// (team type 10, class 4: a leader and an anti-tank soldier), an anti-tank
// gun (type 1, vehicle type 4) and a tank (type 2, vehicle type 3).
ForceBlockSpec PlanForce() {
  ForceBlockSpec f = SquadForce(1, 1);
  // The squad holds men 0 to 7, so `first` is 8 and the two-man team added by hand becomes team 1
  // with men 8 and 9.
  const int first = static_cast<int>(f.soldiers.size());
  f.soldiers.push_back({"Gfr. PJ-1", 5, 1, 3});
  f.soldiers.push_back({"Gfr. PJ-2", 2, 0, 0});
  f.teams.push_back({"Panzerjaeger", 10, {first, first + 1}, -1});
  // The gun becomes team 2 with men 10 to 13 and vehicle 0, as no team before it has a vehicle.
  AppendForce(f, VehicleForce(1, 1, 1, 4, "Pak", {5, 3, 3, 3}, {1, 2, 3, 4}));
  // The tank becomes team 3 with men 14 to 18. Its own vehicle index 0 moves to 1 because the
  // gun's vehicle is already in the list.
  AppendForce(f, VehicleForce(1, 1, 2, 3, "Panzer", {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4}));
  return f;
}

// A force of the demo team types beyond the rifle squad: a rifle section, an
// assault squad and a reconnaissance team (the surrender classes 1, 2 and 6)
// led by ranks 2, 6 and 8, and a mortar team (a leader, the gunner and three
// men who serve the mortar with him).
ForceBlockSpec MixedForce(int side) {
  struct TeamSpec {
    const char* name;
    int type;
    // Read side by side by the loop below, so the two lists of a row must be equally long.
    std::vector<int> men, posts;
    // Goes to the man at post 1; the others of the team get rank 0. Each row has one such post, on
    // its first man.
    int leaderRank;
  };
  // The row order sets the team indices the scripts use: the scouts are team 2 in "exit" and
  // "prisoners", the mortar is team 3 in "mortar". A new row therefore belongs at the end. The men
  // run from 0 to 5, 6 to 11, 12 to 15 and 16 to 20.
  const TeamSpec teams[] = {{"Section", 4, {5, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 2},
                            {"Assault", 5, {5, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, 6},
                            {"Scouts", 6, {5, 0, 0, 0}, {1, 0, 0, 0}, 8},
                            {"Mortar", 7, {5, 6, 0, 0, 0}, {1, 2, 2, 2, 2}, 3}};
  ForceBlockSpec f;
  f.side = side;
  for (const TeamSpec& spec : teams) {
    ForceTeamSpec team{spec.name, spec.type, {}, -1};
    for (size_t i = 0; i < spec.men.size(); ++i) {
      team.members.push_back(static_cast<int>(f.soldiers.size()));
      // The rank hangs on the post and not on the place in the list, so the mortar's four men at
      // post 2 get rank 0. A name comes out as "Sgt. Scouts-1" for side 0 and "Uffz. Scouts-1" for
      // side 1.
      f.soldiers.push_back({std::string(side == 0 ? "Sgt. " : "Uffz. ") + spec.name + "-" + std::to_string(i + 1),
                            spec.men[i], spec.posts[i], spec.posts[i] == 1 ? spec.leaderRank : 0});
    }
    f.teams.push_back(team);
  }
  return f;
}

// Both pointers refer to string literals, which live as long as the program, so rows can be passed
// around without any ownership.
struct ScenarioText {
  // Serves as the base name of the file too: "infantry" is written as infantry.txt. Names must
  // differ, as two equal ones would go to the same path.
  const char* name;
  // The whole file, written as it stands. Hamlet's tile numbers run row by row, 12 to a row: tile
  // 72, where "exit" deploys the section, is row 6, column 0, and so lies in block (0, 2), the one
  // of the west road.
  const char* text;
};

// Hamlet is 12 x 12 tiles (4 x 4 blocks); its locations are blocks (2,2),
// (1,1), (0,2), (3,2); its houses stand on tiles 65 and 58 (east of the
// river). Side 0 holds every block but the northern row, where side 1
// deploys; in `support` side 0 holds the west, side 1 the east bank and the
// river's blocks between them are contested.
constexpr ScenarioText kScenarios[] = {
    {"infantry",
     "# Two rifle squads on Hamlet until the time limit.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 11\n"
     "end-on-timer 1\ntimer 300\n"
     "deploy 0 0 122 0\ndeploy 1 0 14 4\n"
     "at 10 player-order 0 0 0 180 220\nat 20 order 1 0 11 40 5\n"},
    {"locations",
     "# The Allies hold every location: the Axis loses them and the countdown runs out.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 185\n"
     "sudden-death 1\nsudden-death-warning 1\n"
     "owner 0 0\nowner 1 0\nowner 2 0\nowner 3 0\n"},
    {"support",
     "# Both forces of the demo battle with an air strike and a barrage.\n"
     "map Hamlet\ncontrol 3 0 3 3 1\ncontrol 2 0 2 3 2\nforce 0 Allies.frc\nforce 1 Axis.frc\nseed 8\n"
     "end-on-timer 1\ntimer 400\n"
     "air-strike 0 20 66\nbarrage 1 30 110 8\nreadiness 0 1\n"},
    {"agreement",
     "# Both sides agree to end the battle.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 14\n"
     "end-on-morale 1\nat 100 agree 0\nat 150 agree 1\n"},
    {"withdrawal",
     "# The Axis commander pulls back at his next turn.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 13\nplayer-side 0\ncomputer-side 1\n"
     "at 150 end 5\n"},
    {"fullroster",
     "# Fifteen squads against fourteen and a heavy tank on Valley: the battle-step benchmark.\n"
     "# The Allies hold the west, the Axis the east bank; the river's blocks are contested.\n"
     "map Valley\ncontrol 18 0 23 23 1\ncontrol 15 0 17 23 2\nforce 0 AlliedRoster.frc\nforce 1 AxisRoster.frc\nseed 16\n"
     "end-on-timer 1\ntimer 100\ncommander 1\n"},
    {"groups",
     "# The Allied line of fourteen squads and an emplaced gun in force slot 11\n"
     "# against the Axis full roster on Valley, the Axis led by its commander:\n"
     "# the gun sets the Allied command groups out for a gun line.\n"
     "map Valley\ncontrol 18 0 23 23 1\ncontrol 15 0 17 23 2\nforce 0 AlliedLine.frc\nforce 1 AxisRoster.frc\nseed 16\n"
     "end-on-timer 1\ntimer 100\ncommander 1\n"},
    {"group-orders",
     "# The Axis commander's command groups against scripted Allied orders on Valley:\n"
     "# the groups take their anchors and objectives, move along their routes,\n"
     "# hold and renew their orders while the Allied teams are ordered east.\n"
     "map Valley\ncontrol 18 0 23 23 1\ncontrol 15 0 17 23 2\nforce 0 AlliedMixed.frc\nforce 1 AxisRoster.frc\nseed 16\n"
     "end-on-timer 1\ntimer 1200\ncommander 1\n"
     "at 10 player-order 0 0 0 1500 1400\nat 10 player-order 0 1 1 1500 1000\nat 600 player-order 0 0 2 1800 1500\n"},
    {"commander",
     "# The Axis commander leads its side: it weighs both sides, moves its posture and\n"
     "# holds its air strike and barrage for an Allied team it sees.\n"
     "map Hamlet\ncontrol 3 0 3 3 1\ncontrol 2 0 2 3 2\nforce 0 Allies.frc\nforce 1 Axis.frc\nseed 20\n"
     "end-on-timer 1\ntimer 3000\ncommander 1\nair-strike 1 10 -1\nbarrage 1 10 -1 8\n"},
    {"wounds",
     "# Scripted wounds: the Axis leader falls and is replaced, then every Axis man\n"
     "# is hit and the empty squad drops out of action.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 27\n"
     "at 20 wound 1 0 3\nat 40 wound 0 0 3\nat 60 wound 1 1 3\nat 70 wound 1 2 4\nat 80 wound 1 3 3\n"
     "at 90 wound 1 4 3\nat 100 wound 1 5 4\nat 110 wound 1 6 3\nat 120 wound 1 7 3\n"},
    {"surrender",
     "# The Allied squad gives up to the Axis squad.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 18\n"
     "at 30 surrender 0 0 0\n"},
    {"allied-morale",
     "# Seven Allied men fall: the Allied force's morale breaks.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 1\nend-on-morale 1\n"
     "at 20 wound 0 0 3\nat 30 wound 0 1 3\nat 40 wound 0 2 3\nat 50 wound 0 3 3\nat 60 wound 0 4 3\nat 70 wound 0 5 3\nat 80 wound 0 6 3\n"},
    {"axis-morale",
     "# Seven Axis men fall and the last splits off: the Axis force's morale breaks.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 2\nend-on-morale 1\n"
     "at 20 wound 1 0 3\nat 30 wound 1 1 3\nat 40 wound 1 2 3\nat 50 wound 1 3 3\nat 60 wound 1 4 3\nat 70 wound 1 5 3\nat 80 wound 1 6 3\nat 90 split 1 7\n"},
    {"both-morale",
     "# Seven men of each side fall: both forces' morale is low.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 22\nend-on-morale 1\n"
     "at 20 wound 0 0 3\nat 20 wound 1 0 3\nat 30 wound 0 1 3\nat 30 wound 1 1 3\nat 40 wound 0 2 3\nat 40 wound 1 2 3\nat 50 wound 0 3 3\nat 50 wound 1 3 3\nat 60 wound 0 4 3\nat 60 wound 1 4 3\nat 70 wound 0 5 3\nat 70 wound 1 5 3\nat 80 wound 0 6 3\nat 80 wound 1 6 3\n"},
    {"stances",
     "# Stance changes and turns complete after their durations.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 20\nend-on-timer 1\ntimer 200\n"
     "at 10 stance 0 1 0\nat 10 turn 0 2 4\nat 20 stance 1 3 1\nat 30 turn 1 4 0\nat 60 stance 0 1 2\n"},
    {"exit",
     "# The Allied rifle section stands on the west road and leaves the map there;\n"
     "# the scouts, away from the road, cannot.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedMixed.frc\nforce 1 AxisSquad.frc\nseed 1\nend-on-timer 1\ntimer 200\n"
     "deploy 0 0 72 6\ndeploy 0 2 76 6\n"
     "at 30 leave 0 0\nat 30 leave 0 2\n"},
    {"knockout",
     "# The Allied tank takes a burning hit: it is knocked out, its wreck smokes\n"
     "# and its crew leaves it on foot.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 Allies.frc\nforce 1 AxisSquad.frc\nseed 1\nend-on-timer 1\ntimer 200\n"
     "at 40 hit-vehicle 0 0 0 16\n"},
    {"smoke",
     "# Smoke of spread 3 rises in front of the Axis squad, drifts two tiles north\n"
     "# over it and thins out on time.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 24\nend-on-timer 1\ntimer 1000\n"
     "deploy 0 0 122 0\ndeploy 1 0 14 4\n"
     "at 20 effect 26 5 3 3 smoke\n"},
    {"placement",
     "# Battle-start placement on Hamlet: the Allied section deploys into the house,\n"
     "# the assault squad beside it, the scouts and the mortar on one crowded point\n"
     "# among the hedges; the Axis scouts deploy deep in Allied blocks, are tried on\n"
     "# six more cells there and leave the map. The assault squad is then placed\n"
     "# onto an Axis block, which is refused, and after that onto the road.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedMixed.frc\nforce 1 AxisMixed.frc\nseed 25\n"
     "end-on-timer 1\ntimer 200\n"
     "deploy 0 0 65 0\ndeploy 0 1 66 0\ndeploy 0 2 100 0\ndeploy 0 3 100 0\ndeploy 1 2 90 4\n"
     "at 20 place 0 1 18 5\nat 40 place 0 1 78 5\n"},
    {"move",
     "# The Allied squad crosses Hamlet from the road to the north through the\n"
     "# stone wall's gap, walking its route step by step with cover stops, and\n"
     "# holds there.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 24\n"
     "end-on-timer 1\ntimer 1500\n"
     "deploy 0 0 88 0\ndeploy 1 0 23 4\n"
     "at 10 player-order 0 0 0 220 60\n"},
    {"waypoints",
     "# The Allied squad is ordered along three waypoints west of the river:\n"
     "# it reports each waypoint it passes, arrives at the last and defends there.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 4\n"
     "end-on-timer 1\ntimer 1500\n"
     "deploy 0 0 121 0\ndeploy 1 0 12 4\n"
     "at 10 player-order 0 0 0 180 380 260 300 140 220\n"},
    {"assault",
     "# The Allied squad on the road assaults the Axis squad to the north, east of\n"
     "# the stone wall: it closes in and attacks.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 1\n"
     "end-on-timer 1\ntimer 1200\n"
     "deploy 0 0 79 0\ndeploy 1 0 31 4\n"
     "at 10 assault 0 0 0\n"},
    {"rout",
     "# A man of the Allied squad on the west road routs: he splits off and runs\n"
     "# off the map through his side's exit zone.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 30\n"
     "end-on-timer 1\ntimer 800\n"
     "deploy 0 0 74 0\ndeploy 1 0 23 4\n"
     "at 20 morale 0 3 1\n"},
    {"prisoners",
     "# The Allied scouts give up to the Axis squad and are marched off as prisoners;\n"
     "# the rest of the Allied force stands back at the southern edge.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedMixed.frc\nforce 1 AxisSquad.frc\nseed 30\n"
     "end-on-timer 1\ntimer 800\n"
     "deploy 0 0 121 0\ndeploy 0 1 123 0\ndeploy 0 2 52 0\ndeploy 0 3 127 0\ndeploy 1 0 26 4\n"
     "at 30 surrender 0 2 0\n"},
    {"capture",
     "# Each side holds a location the other can reach: the Allies the crossroads,\n"
     "# the Axis the farm. The Allied squad walks into the farm's block and takes\n"
     "# it; the Axis has lost all its locations and the countdown ends the battle.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\ncontrol 1 1 1 1 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 4\n"
     "sudden-death 1\nsudden-death-warning 1\nowner 0 0\nowner 1 1\n"
     "deploy 0 0 110 0\ndeploy 1 0 23 4\n"
     "at 10 player-order 0 0 0 180 180\n"},
    {"mine",
     "# The Allied squad runs east across the mined tiles south of the hedges,\n"
     "# through waypoints on the mines: a mine goes off under a standing man.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 5\n"
     "end-on-timer 1\ntimer 800\n"
     "deploy 0 0 121 0\ndeploy 1 0 23 4\n"
     "at 10 player-order 0 0 1 135 415 175 415 215 415 300 420\n"},
    {"works",
     "# Both sides dig in at the first tick, each team in works of its own shape;\n"
     "# each side's works stay unknown to the enemy until its sight reaches them.\n"
     "# The Allied squad's block comes under heavy threat and near misses\n"
     "# suppress its men.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 Axis.frc\nseed 32\n"
     "end-on-timer 1\ntimer 600\nfortification-source 0\n"
     "deploy 0 0 122 0\n"
     "at 60 threat 110 0 500\nat 60 suppress 0 1 400\nat 60 suppress 0 2 400\nat 60 suppress 0 3 400\n"
     "at 70 suppress 0 4 400\nat 70 suppress 0 5 400\nat 120 threat 110 0 500\n"},
    {"old-works",
     "# Works recorded by an earlier battle on Hamlet are dug again as old works:\n"
     "# a foxhole facing north, a diagonal one and a gun pit; a recorded work off\n"
     "# the map is skipped.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 33\n"
     "end-on-timer 1\ntimer 100\n"
     "old-works 122 5 0 0\nold-works 40 6 1 0\nold-works 62 5 4 1\nold-works 30000 5 0 0\nold-works 50 99 3 0\n"},
    {"orders",
     "# Player orders on Hamlet: the Allied squad is ordered to move north and,\n"
     "# in the same step, to sneak on (both are handed over, the second stays);\n"
     "# an order for a team the Allies do not have is refused; the Axis squad is\n"
     "# ordered to hide, then the Axis flees the battle.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 34\n"
     "deploy 0 0 122 0\ndeploy 1 0 14 4\n"
     "at 10 player-order 0 0 0 240 300\nat 10 player-order 0 0 2 280 260\nat 20 player-order 0 5 0 240 300\n"
     "at 30 player-order 1 0 6 600 100\nat 60 player-order 1 0 12 0 0\n"},
    {"firefight",
     "# The two rifle squads meet across the open ground north of the road and\n"
     "# shoot it out until one side has no team left in action.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nseed 70\n"
     "end-on-timer 1\ntimer 3000\n"
     "deploy 0 0 79 0\ndeploy 1 0 43 4\n"
     "at 10 order 0 0 11 79 5\nat 10 order 1 0 11 43 5\n"},
    {"mortar",
     "# The Axis mortar team bombards the Allied squad's position from the north.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisMixed.frc\nseed 35\n"
     "end-on-timer 1\ntimer 1200\n"
     "deploy 0 0 100 0\ndeploy 1 3 14 4\ndeploy 1 0 12 4\ndeploy 1 1 16 4\ndeploy 1 2 18 4\n"
     "at 10 order 1 3 14 100 5\n"},
    {"advance",
     "# Three Allied tanks advance north across Hamlet on the Axis gun line: two\n"
     "# anti-tank guns and a rifle squad along the northern edge. The tanks\n"
     "# drive step by step, turn toward the guns and fire; vehicles are\n"
     "# knocked out and their crews bail out.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedTanks.frc\nforce 1 AxisGunLine.frc\nseed 27\n"
     "end-on-timer 1\ntimer 2500\n"
     "deploy 0 0 122 0\ndeploy 0 1 124 0\ndeploy 0 2 126 0\ndeploy 1 0 13 4\ndeploy 1 1 17 4\ndeploy 1 2 15 4\n"
     "at 10 order 0 0 13 26 5\nat 10 order 0 1 13 28 5\nat 10 order 0 2 13 30 5\n"
     "at 10 order 1 0 11 13 5\nat 10 order 1 1 11 17 5\nat 10 order 1 2 11 15 5\n"},
    {"carrier",
     "# An Allied carrier is ordered north through Hamlet's village: the house\n"
     "# on tile 65 stands in its way, it backs up and hands the problem to its\n"
     "# task.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedCarrier.frc\nforce 1 AxisSquad.frc\nseed 2\n"
     "end-on-timer 1\ntimer 1500\n"
     "deploy 0 0 89 0\ndeploy 1 0 14 4\n"
     "at 10 order 0 0 13 41 5\n"},
    {"airstrike",
     "# The Allied air strike on the Axis squads east of the river on Valley:\n"
     "# ordered at the Axis position as soon as it is ready, it strafes and\n"
     "# bombs, and its wounds land at their due times.\n"
     "map Valley\ncontrol 18 0 23 23 1\ncontrol 15 0 17 23 2\nforce 0 AlliedRoster.frc\nforce 1 AxisRoster.frc\nseed 46\n"
     "end-on-timer 1\ntimer 120\nair-strike 0 10 3906\n"},
    {"armour",
     "# Fifteen tanks a side drive at each other across Valley: the vehicle\n"
     "# battle-step benchmark.\n"
     "map Valley\ncontrol 18 0 23 23 1\ncontrol 15 0 17 23 2\nforce 0 AlliedArmour.frc\nforce 1 AxisArmour.frc\nseed 43\n"
     "end-on-timer 1\ntimer 100\n"
     "at 1 order 0 0 13 632 5\nat 1 order 1 0 13 636 5\n"
     "at 1 order 0 1 13 928 5\nat 1 order 1 1 13 932 5\n"
     "at 1 order 0 2 13 1224 5\nat 1 order 1 2 13 1228 5\n"
     "at 1 order 0 3 13 1520 5\nat 1 order 1 3 13 1524 5\n"
     "at 1 order 0 4 13 1816 5\nat 1 order 1 4 13 1820 5\n"
     "at 1 order 0 5 13 2112 5\nat 1 order 1 5 13 2116 5\n"
     "at 1 order 0 6 13 2408 5\nat 1 order 1 6 13 2412 5\n"
     "at 1 order 0 7 13 2704 5\nat 1 order 1 7 13 2708 5\n"
     "at 1 order 0 8 13 3000 5\nat 1 order 1 8 13 3004 5\n"
     "at 1 order 0 9 13 3296 5\nat 1 order 1 9 13 3300 5\n"
     "at 1 order 0 10 13 3592 5\nat 1 order 1 10 13 3596 5\n"
     "at 1 order 0 11 13 3888 5\nat 1 order 1 11 13 3892 5\n"
     "at 1 order 0 12 13 4184 5\nat 1 order 1 12 13 4188 5\n"
     "at 1 order 0 13 13 4480 5\nat 1 order 1 13 13 4484 5\n"
     "at 1 order 0 14 13 4776 5\nat 1 order 1 14 13 4780 5\n"},
    {"plan",
     "# The computer plans for the Axis on Valley with a rifle squad, an\n"
     "# anti-tank team, an anti-tank gun and a tank; no one gives orders. The\n"
     "# teams hold or pick cells, move there and hold until the time runs out.\n"
     "map Valley\ncontrol 18 0 23 23 1\ncontrol 15 0 17 23 2\nforce 0 Allies.frc\nforce 1 AxisPlan.frc\nseed 46\n"
     "end-on-timer 1\ntimer 3000\n"},
    {"novisibility",
     "# The map's visibility data cannot be loaded: the battle is refused.\n"
     "map Hamlet\ncontrol 0 0 3 0 1\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\nno-visibility 1\n"},
};

// The span only views the vector's bytes and copies nothing, so the vector has to live until the
// write returns.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteDemoFile(path, std::as_bytes(std::span(bytes)));
}

}  // namespace

// The names come in table order and without folder or ending; a caller finds the script of each
// one at "<folder>/<name>.txt". A new row in kScenarios shows up here and on disk without further
// changes. The list includes "novisibility", whose script switches the map's visibility data off.
std::vector<std::string> DemoScenarioNames() {
  std::vector<std::string> names;
  for (const ScenarioText& s : kScenarios) names.emplace_back(s.name);
  return names;
}

bool WriteHf4Scenarios(const std::string& folder) {
  // With an error code the call reports a failure here instead of throwing. A folder that already
  // exists is no error, so the function can run again on the same one.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "demodata: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  // Each name must match the "force" lines of kScenarios letter for letter, and the side a force
  // is built with must match the number after "force": AxisSquad.frc is built for side 1 and
  // loaded by "force 1". A script that names a new force file needs a row here. All the forces are
  // built before the first one is written.
  const std::pair<const char*, ForceBlockSpec> forces[] = {
      {"Allies.frc", DemoForce(0)},          {"Axis.frc", DemoForce(1)},
      {"AlliedSquad.frc", SquadForce(0, 1)}, {"AxisSquad.frc", SquadForce(1, 1)},
      {"AlliedRoster.frc", SquadForce(0, 15)}, {"AxisRoster.frc", AxisRosterForce()},
      {"AlliedLine.frc", AlliedRosterForce()},
      {"AlliedMixed.frc", MixedForce(0)},      {"AxisMixed.frc", MixedForce(1)},
      {"AlliedTanks.frc", VehicleForce(0, 3, 2, 0, "Tank", {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4})},
      {"AxisGunLine.frc", GunLineForce()},     {"AxisPlan.frc", PlanForce()},
      {"AlliedCarrier.frc", VehicleForce(0, 1, 13, 7, "Carrier", {5, 3, 3}, {0, 1, 2})},
      {"AlliedArmour.frc", VehicleForce(0, 15, 2, 0, "Tank", {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4})},
      {"AxisArmour.frc", VehicleForce(1, 15, 2, 3, "Panzer", {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4})}};
  // The first write that fails ends the function with false; files written before it stay in the
  // folder. Each force file has the same length whatever the force's strength, because
  // BuildForceBlock fills the unused entries with placeholders.
  for (const auto& [name, spec] : forces)
    if (!WriteBytes(folder + "/" + name, BuildForceBlock(spec))) return false;
  for (const ScenarioText& s : kScenarios) {
    // Gives the span a length to work with, leaves out the literal's terminating NUL, and keeps
    // the characters alive until the write has returned.
    const std::string text = s.text;
    if (!WriteDemoFile(folder + "/" + s.name + ".txt", std::as_bytes(std::span(text)))) return false;
  }
  return true;
}

}  // namespace demo
