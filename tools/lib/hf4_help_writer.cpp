/*
 * Turns hand-placed lists of screen rectangles and texts into the text of the help files and
 * writes them to disk. One builder per kind of screen returns its spots as plain values,
 * DemoHelpFiles pairs each list with a file name, BuildHelpFile renders a list as one record per
 * line, and WriteHf4HelpFiles sends the results out one by one. Nothing is shared or cached, so
 * each call rebuilds every list from the tables here. List order is kept through to the file, so
 * rearranging a table rearranges the records.
 */
#include "tools/lib/hf4_help_writer.h"

#include <span>
#include <utility>

#include "tools/lib/hf4_adb_writer.h"

namespace demo {

namespace {

// Wraps a text in quotes so that spaces and quotes inside it stay part of one field. For example,
// say "hi" becomes "say ""hi""", and an empty text becomes "". Line breaks pass through unchanged,
// so a text must not hold any: a record is a single line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    // The quote itself has already been copied, so this adds the second one of the pair. Without
    // it an inner quote would look like the end of the field.
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The main menu's hot spots: its six buttons and the status line.
std::vector<HelpSpot> MainSpots() {
  // Values go in by position: left, top, right, bottom, status, help. The third and fourth are
  // edges, not sizes, so the first spot is 263 wide (291 - 28). Its help is empty only here:
  // DemoHelpFiles fills it in, and relies on this spot staying first.
  return {
      {28, 192, 291, 231, "Game set-up", ""},
      {28, 236, 291, 275, "Boot camp", "Learn to lead your men in a series of lessons on a training ground."},
      {27, 279, 290, 318, "Scenario editor", "Make battles of your own on the maps of the game."},
      {28, 323, 291, 362, "Multiplayer", "Play against another player over the network."},
      {494, 546, 597, 576, "Options", "Change the game play, display and sound options."},
      {600, 546, 703, 576, "Quit", "Leave the game."},
      {0, 577, 800, 600, "", ""},
  };
}

// The game set-up screen's hot spots: the list types, the lists, the
// options, the side, the sliders and the buttons.
std::vector<HelpSpot> CommandSpots() {
  // "Your side" has a status but no help, so it is still written as a quoted record ending in "".
  // Only the last spot, with both texts empty, takes the unquoted form.
  return {
      {21, 46, 161, 72, "Single battles", "Shows the single battles in the upper list."},
      {165, 46, 305, 72, "Operations", "Shows the operations in the upper list."},
      {308, 46, 448, 72, "Campaigns", "Shows the campaigns in the upper list."},
      {18, 76, 452, 324, "Games to play", "Click a game to choose it; click it again to start it."},
      {20, 343, 160, 369, "Your battles", "Shows the battles made with the scenario editor in the lower list."},
      {164, 343, 304, 369, "Saved games", "Shows the saved games in the lower list."},
      {18, 372, 452, 538, "Your games", "Click a battle or saved game to choose it."},
      {481, 28, 601, 178, "Your side", ""},
      {674, 189, 744, 229, "Change side", "Click to lead the other side."},
      {503, 260, 768, 286, "Force strength", "Drag the knobs to set the strength of each side."},
      {489, 327, 783, 416, "Aids", "Help for each side: see the enemy, initiative, full information, obedience."},
      {489, 445, 783, 537, "End conditions", "When the battle ends: time limit, sudden death and its warning."},
      {15, 538, 239, 569, "Copy or delete", "Copies or deletes the chosen game of the lower list."},
      {388, 546, 488, 576, "Map", "Shows the map of the chosen game."},
      {493, 546, 593, 576, "Quit", "Leave the game."},
      {599, 545, 699, 575, "Back", "Back to the main menu."},
      {703, 545, 798, 575, "Start", "Starts the chosen game."},
      {0, 577, 800, 600, "", ""},
  };
}

// The battle group screen's hot spots: the group, the three columns of
// teams, the selected team's details and the buttons.
std::vector<HelpSpot> BattleGroupSpots() {
  // Rename lies wholly inside the Selected team rectangle and is listed after it. Their order
  // therefore decides which of the two comes first for a reader going from top to bottom.
  return {
      {280, 44, 538, 64, "Battle group", "The class of the battle group you lead into this battle."},
      {31, 122, 124, 220, "Group", "The battle group's emblem, its movement priority and the strength left in its pool."},
      {151, 94, 350, 450, "Left column", "Click a team to see its equipment and ratings."},
      {366, 76, 565, 450, "Centre column", "Click a team to see its equipment and ratings."},
      {581, 94, 780, 450, "Right column", "Click a team to see its equipment and ratings."},
      {147, 457, 775, 516, "Selected team", "Click a weapon or ammunition figure to hear it."},
      {504, 496, 561, 514, "Rename", "Gives the selected team a name of your own."},
      {388, 546, 490, 575, "Map", "Shows the map of the coming battle."},
      {493, 546, 595, 575, "Details", "Shows the soldiers of the selected team."},
      {598, 546, 702, 575, "Back", "Back to the screen you came from."},
      {702, 546, 790, 575, "Fight", "Starts the battle."},
      {0, 577, 800, 600, "", ""},
  };
}

// The map screen's hot spots: the map, the locator and Back.
std::vector<HelpSpot> MapSpots() {
  // The two large rectangles overlap where x runs from 542 to 581 and y from 324 to 500, so here
  // too the order of the records matters.
  return {
      {25, 54, 581, 530, "Battle map", "Dark ground is not yours; the marks show who holds each victory location."},
      {542, 324, 798, 500, "Where", "Where the map lies among the operation's maps."},
      {598, 546, 702, 575, "Back", "Back to the screen you came from."},
      {0, 577, 800, 600, "", ""},
  };
}

// The debrief screen's hot spots: the tabs, the result pictures, the page,
// its lower part, the loss toggle and the buttons.
std::vector<HelpSpot> DebriefSpots() {
  // Report ends at y 506 and the Losses toggle starts at 507, directly below it. Moving one of
  // these edges means moving the other, or the two will overlap or leave a gap.
  return {
      {24, 45, 204, 71, "Battle", "Shows how the battle ended and the battle map."},
      {210, 45, 390, 71, "Operation", "Shows how the whole operation stands and who holds its areas."},
      {29, 86, 279, 229, "Result", "How the battle or the operation went for your side."},
      {290, 76, 776, 371, "Map", "The battle map, or the operation's areas coloured by who holds them."},
      {19, 372, 780, 506, "Report", "Why the battle ended and its result, or the losses of both sides."},
      {15, 507, 125, 533, "Losses", "Shows the losses of both sides instead of the report."},
      {373, 546, 477, 575, "Details", "Shows the soldiers of your battle group."},
      {481, 546, 591, 575, "Save game as", "Keeps the game under a name of your own."},
      {598, 546, 702, 575, "Leave", "Back to the game set-up."},
      {702, 546, 790, 575, "Continue", "On to the next battle or the next turn."},
      {0, 577, 800, 600, "", ""},
  };
}

// The strategic map's hot spots: the calendar, the support sources, the
// areas, the panel below them and the buttons.
std::vector<HelpSpot> StrategicSpots() {
  // The textless panel spot reaches down to y 545, while the buttons below it start at 543 or 546.
  // It overlaps Cancel move and Withdraw by two rows and is listed after them; keep that in mind
  // when adding a spot.
  return {
      {2, 26, 156, 78, "Calendar", "The days of the operation. Click a day to see the groups arriving on it."},
      {4, 434, 60, 468, "Air support", "Drag onto one of your groups to give it air support this phase."},
      {4, 476, 60, 510, "Artillery", "Drag onto one of your groups to give it artillery support this phase."},
      {4, 512, 60, 546, "Resupply", "Drag onto one of your groups to resupply it this phase."},
      {160, 0, 800, 448, "Operation areas",
       "Drag a group to a neighbouring area to move it there. Click an area to read about it."},
      {181, 543, 269, 572, "Cancel move", "Cancels the chosen group's move."},
      {272, 543, 360, 572, "Withdraw", "Takes the chosen group off the map."},
      {480, 546, 576, 575, "Save", "Keeps the game under a name of your own."},
      {599, 546, 695, 575, "Leave", "Back to the game set-up."},
      {703, 546, 799, 575, "Resolve", "Carries out this phase's moves; then Continue takes you to each battle."},
      {83, 448, 799, 545, "", ""},
      {0, 577, 800, 600, "", ""},
  };
}

// The boot camp's hot spots: the five lessons and the two ways back.
std::vector<HelpSpot> BootCampSpots() {
  // All five lesson buttons are 180 by 36, placed at staggered positions. To move one, shift left
  // and right, or top and bottom, by the same amount.
  return {
      {133, 87, 313, 123, "Lesson 1", "Moving and firing: lead a team across the training ground."},
      {31, 191, 211, 227, "Lesson 2", "Taking cover: keep your men alive under fire."},
      {10, 298, 190, 334, "Lesson 3", "Sneaking and hiding: get close without being seen."},
      {49, 406, 229, 442, "Lesson 4", "Artillery and air support: call in the guns and the aircraft."},
      {178, 506, 358, 542, "Lesson 5", "Holding a position: stop the enemy's attack."},
      {598, 546, 702, 576, "Back", "Back to the main menu."},
      {702, 546, 791, 576, "Main menu", "Back to the main menu."},
      {0, 577, 800, 600, "", ""},
  };
}

// The scenario editor's hot spots: the map, the palettes, the turn strip,
// the levels and options, the buttons.
std::vector<HelpSpot> EditorSpots() {
  // The five level and option boxes are each 110 by 54 on one row, y 489 to 543. Maps and Axis
  // groups share a strip from x 690 to 694, whereas Allied groups ends at 111, exactly where Maps
  // begins.
  return {
      {111, 38, 694, 432, "Maps", "Drag battle groups onto the maps; click a map to change who holds it."},
      {0, 90, 111, 440, "Allied groups", "Drag a group onto a map to bring it in on the turn shown."},
      {690, 90, 800, 440, "Axis groups", "Drag a group onto a map to bring it in on the turn shown."},
      {136, 432, 656, 466, "Turns",
       "Click a turn to see its arrivals; drag the handles to set the first and last turn."},
      {7, 489, 117, 543, "Allied resupply", "How well the Allied groups are resupplied."},
      {176, 489, 286, 543, "Allied support", "The support the Allied side may call."},
      {351, 489, 461, 543, "Weather", "How the turns get their weather and capacities."},
      {479, 489, 589, 543, "Axis support", "The support the Axis side may call."},
      {676, 489, 786, 543, "Axis resupply", "How well the Axis groups are resupplied."},
      {10, 547, 120, 573, "Save", "Saves the scenario among your battles."},
      {128, 547, 238, 573, "Load", "Loads a scenario to edit."},
      {599, 546, 703, 575, "Exit", "Back to the main menu."},
      {704, 546, 792, 575, "Save and exit", "Saves the scenario, then back to the main menu."},
      {0, 577, 800, 600, "", ""},
  };
}

// The details screen's hot spots in mode 14 (one team a page) or 15 (after
// a battle: the group's icons beside the team).
std::vector<HelpSpot> DetailsSpots(bool afterBattle) {
  // These three spots serve both modes. After a battle the soldier list stops at x 573 instead of
  // 788, which leaves the right side free for the group's spots added below.
  std::vector<HelpSpot> spots = {
      {28, 91, 573, 160, "Team", "The team's picture, rating and name."},
      {19, 157, afterBattle ? 573 : 788, 505, "Soldiers",
       "Each soldier's rank, status, ratings, tallies, decorations and post. Click a weapon to hear it."},
      {598, 546, 702, 575, "Back", "Back to the screen you came from."},
  };
  // Only one branch runs, so the list ends up with seven spots after a battle and six otherwise,
  // counting the status line.
  if (afterBattle) {
    spots.push_back({686, 86, 719, 115, "Battle group", "The battle group that fought."});
    spots.push_back({587, 173, 770, 390, "Teams", "Click a team to see its soldiers."});
    spots.push_back({574, 413, 782, 511, "Group", "The group's picture, movement priority and pool strength."});
  } else {
    spots.push_back({15, 512, 143, 542, "Previous team", "Shows the group's previous team."});
    spots.push_back({143, 512, 275, 542, "Next team", "Shows the group's next team."});
  }
  // Added after the branch so that the status line is the last record in both modes, as in the
  // other lists.
  spots.push_back({0, 577, 800, 600, "", ""});
  return spots;
}

// The network set-up screen's hot spots: the kinds of connection, the
// session page, the game page and the two buttons at the foot.
std::vector<HelpSpot> NetSpots() {
  // Most buttons here are 100 by 30, while the first two connection kinds are 140 by 26. Other
  // connections covers a taller block, y 128 to 256, with a single text for whatever is listed
  // there.
  return {
      {26, 60, 166, 86, "TCP/IP", "Play over the local network or the Internet."},
      {26, 94, 166, 120, "Direct TCP", "Play with a machine whose address you know."},
      {26, 128, 166, 256, "Other connections", "Connections this machine does not offer are greyed."},
      {26, 262, 126, 292, "Host", "Starts a game of your own for the other player to join."},
      {136, 262, 236, 292, "Join", "Joins the game chosen in the list."},
      {246, 262, 346, 292, "Refresh", "Looks for games again."},
      {26, 296, 136, 326, "Address", "The address of the machine that hosts; empty looks on this network."},
      {26, 344, 442, 504, "Games found", "Click a game to choose it; double-click to join it at once."},
      {470, 20, 790, 460, "The game", "The game the host chose, both players and how the battle ends."},
      {480, 470, 580, 500, "Set up", "The host chooses the game."},
      {590, 472, 690, 498, "Ready", "Tells the other player you are ready."},
      {700, 470, 800, 500, "Leave", "Leaves the network game."},
      {480, 506, 580, 536, "Rename", "Changes the name the other player sees."},
      {584, 546, 684, 576, "Back", "Back to the main menu."},
      {690, 546, 790, 576, "Start", "Starts the game once both players are ready."},
      {0, 577, 800, 600, "", ""},
  };
}

}  // namespace

// Renders the spots in order, one CR LF ended line each, the last included. An empty list gives an
// empty string. Coordinates are written as they are, with no check that left is below right or
// that they fit the screen.
std::string BuildHelpFile(const std::vector<HelpSpot>& spots) {
  std::string text;
  for (const HelpSpot& s : spots) {
    text += std::to_string(s.left) + " " + std::to_string(s.top) + " " + std::to_string(s.right) + " " +
            std::to_string(s.bottom) + " ";
    // Both texts must be empty for the short form. The status line spot becomes "0 577 800 600"
    // followed by two spaces and the line end: one space from the coordinates, one from here. If
    // just one text is empty, both are still written in quotes, which keeps the fields in place.
    if (s.status.empty() && s.help.empty()) {
      text += " \r\n";
      continue;
    }
    text += Quoted(s.status) + " " + Quoted(s.help) + "\r\n";
  }
  return text;
}

// Builds the whole set afresh and returns it by value, so a caller may change its copy freely.
std::vector<std::pair<std::string, std::vector<HelpSpot>>> DemoHelpFiles() {
  // The order matters: the assignment after this list picks mainhlp.txt by its index, 7, and its
  // first spot by index 0. Putting an entry ahead of it would give the long help text to another
  // screen. The pieces of that text join into one string without line breaks, and its quotes
  // around "computer" are doubled later by Quoted.
  std::vector<std::pair<std::string, std::vector<HelpSpot>>> files = {
      {"bghlp.txt", BattleGroupSpots()},
      {"sehlp.txt", EditorSpots()},
      {"bchlp.txt", BootCampSpots()},
      {"cmdhlp.txt", CommandSpots()},
      {"dshlp.txt", DebriefSpots()},
      {"sol1hlp.txt", DetailsSpots(false)},
      {"sol2hlp.txt", DetailsSpots(true)},
      {"mainhlp.txt", MainSpots()},
      {"maphlp.txt", MapSpots()},
      {"nethlp.txt", NetSpots()},
      {"strathlp.txt", StrategicSpots()},
  };
  // The main menu's game set-up spot has a long help text, broken into lines.
  files[7].second[0].help =
      "Starts a new game. You choose a single battle, an operation of several battles or a whole "
      "campaign, the side you lead and how hard the \"computer\" fights, then go on to the "
      "command screen where your battle groups wait for their orders.";
  return files;
}

// Stops at the first file that fails and returns false. Files written before it stay: if
// cmdhlp.txt, the fourth, fails, the first three are already in the folder and the other seven are
// not attempted.
bool WriteHf4HelpFiles(const std::string& helpFolder) {
  // The returned list is a temporary that lives until the loop ends, so the references to name and
  // spots stay valid throughout.
  for (const auto& [name, spots] : DemoHelpFiles()) {
    const std::string text = BuildHelpFile(spots);
    // The span only views the characters of text, which outlives the call. It covers the string's
    // size, so no terminating zero is handed over.
    if (!WriteDemoFile(helpFolder + "/" + name, std::as_bytes(std::span(text)))) return false;
  }
  return true;
}

}  // namespace demo
