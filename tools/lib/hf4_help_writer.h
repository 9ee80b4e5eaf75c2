// The wargame's help files: one text file per front-end screen, a line per
// hot spot ("left top right bottom "status" "help"", doubled quotes inside
// a text), written with CR LF line ends.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct HelpSpot {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string status;  // empty: the record has no status text and no help
  std::string help;
};
std::string BuildHelpFile(const std::vector<HelpSpot>& spots);

// The demo help files by name ("mainhlp.txt", ...), eleven of them.
std::vector<std::pair<std::string, std::vector<HelpSpot>>> DemoHelpFiles();
// Writes them into the help folder.
bool WriteHf4HelpFiles(const std::string& helpFolder);

}  // namespace demo
