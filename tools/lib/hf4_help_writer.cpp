#include "tools/lib/hf4_help_writer.h"

#include <span>
#include <utility>

#include "tools/lib/hf4_adb_writer.h"

namespace demo {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The hot spots of a screen that is still a cleared placeholder: a column of
// four button-sized spots and a bare one at the bottom.
std::vector<HelpSpot> ScreenSpots(const std::string& screen) {
  std::vector<HelpSpot> spots;
  const char* labels[] = {"first", "second", "third", "fourth"};
  for (int i = 0; i < 4; ++i) {
    const int top = 150 + 70 * i;
    spots.push_back({300, top, 500, top + 50, "The " + screen + "'s " + labels[i] + " button",
                     std::string("Click the ") + labels[i] + " button of the " + screen + " to go on."});
  }
  spots.push_back({0, 560, 800, 600, "", ""});
  return spots;
}

}  // namespace

std::string BuildHelpFile(const std::vector<HelpSpot>& spots) {
  std::string text;
  for (const HelpSpot& s : spots) {
    text += std::to_string(s.left) + " " + std::to_string(s.top) + " " + std::to_string(s.right) + " " +
            std::to_string(s.bottom) + " ";
    if (s.status.empty() && s.help.empty()) {
      text += " \r\n";
      continue;
    }
    text += Quoted(s.status) + " " + Quoted(s.help) + "\r\n";
  }
  return text;
}

std::vector<std::pair<std::string, std::vector<HelpSpot>>> DemoHelpFiles() {
  std::vector<std::pair<std::string, std::vector<HelpSpot>>> files = {
      {"bghlp.txt", ScreenSpots("battle group screen")},
      {"sehlp.txt", ScreenSpots("scenario screen")},
      {"bchlp.txt", ScreenSpots("boot camp screen")},
      {"cmdhlp.txt", ScreenSpots("command screen")},
      {"dshlp.txt", ScreenSpots("debriefing screen")},
      {"sol1hlp.txt", ScreenSpots("details screen")},
      {"sol2hlp.txt", ScreenSpots("details screen")},
      {"mainhlp.txt", ScreenSpots("main menu")},
      {"maphlp.txt", ScreenSpots("map screen")},
      {"nethlp.txt", ScreenSpots("network screen")},
      {"strathlp.txt", ScreenSpots("strategic screen")},
  };
  // The main menu's first spot has a long help text, broken into lines.
  files[7].second[0].help =
      "Starts a new game. You choose a single battle, an operation of several battles or a whole "
      "campaign, the side you lead and how hard the \"computer\" fights, then go on to the "
      "command screen where your battle groups wait for their orders.";
  return files;
}

bool WriteHf4HelpFiles(const std::string& helpFolder) {
  for (const auto& [name, spots] : DemoHelpFiles()) {
    const std::string text = BuildHelpFile(spots);
    if (!WriteDemoFile(helpFolder + "/" + name, std::as_bytes(std::span(text)))) return false;
  }
  return true;
}

}  // namespace demo
