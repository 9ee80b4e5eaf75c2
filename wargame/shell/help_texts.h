// The front-end screens' help texts: one text file per screen giving its hot
// spots, each with a status text shown on hover and help lines shown in the
// help box on a right click. Each screen's Open loads its own file; the
// texts are wrapped once, here, so hovering only looks records up.
#pragma once

#include <string_view>

#include "wargame/shell/screens.h"

namespace hf4 {

class GameFile;

// Limits of a help file: the longest line read (longer ones are cut and
// their rest dropped), the records kept and the help lines per record.
inline constexpr int kHelpLineMax = 59999;
inline constexpr int kHelpRecordMax = 150;
inline constexpr int kHelpLinesMax = 49;

// Help files of the screens, in the help folder.
inline constexpr const char* kHelpBattleGroups = "bghlp.txt";
inline constexpr const char* kHelpScenario = "sehlp.txt";
inline constexpr const char* kHelpBootCamp = "bchlp.txt";
inline constexpr const char* kHelpCommand = "cmdhlp.txt";
inline constexpr const char* kHelpDebrief = "dshlp.txt";
inline constexpr const char* kHelpDetails1 = "sol1hlp.txt";
inline constexpr const char* kHelpDetails2 = "sol2hlp.txt";
inline constexpr const char* kHelpMain = "mainhlp.txt";
inline constexpr const char* kHelpMap = "maphlp.txt";
inline constexpr const char* kHelpNet = "nethlp.txt";
inline constexpr const char* kHelpStrategic = "strathlp.txt";

// Replaces the current help text with the file's. A name the help folder
// refuses ends the program with text 5, a file that cannot be opened or
// sized with text 7.
void LoadHelpText(std::string_view name);
// Reads every line of an open help file into `help` (replacing what it
// held). Help texts wider than 200 pixels at size 12 in the current port's
// font are broken into lines on the screen port.
void ParseHelpText(GameFile& file, HelpText& help);
// One line: reads the four space-terminated numbers into `rect` and returns
// the position of the fourth space, or -1 when the line has fewer.
int ParseHotSpotRect(std::string_view line, plat::Rect& rect);
// Forgets the loaded help text (shutdown).
void FreeHelpText();
// The loaded help text, or null.
const HelpText* CurrentHelpText();

// The warning for a game file still not opened after its tries: text 30934
// with the path, caption 30935. Only for `code` 1.
void ReportFileOpenFailure(std::string_view path, int code);

}  // namespace hf4
