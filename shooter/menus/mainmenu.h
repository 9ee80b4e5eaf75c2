// "MainMenu": the first state the runner enters and the hub of the front
// end. Its first entry starts the menu system, the intro video and the menu
// score and sends the user on to the profile screen; every entry readies a
// single-player game of the current profile. A button's help text types
// itself out in the framed box while the mouse is over it, joined to the
// button by connector lines. The updater and the intro video are outside
// programs run by `menu_RunProgram`.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"

namespace ks2 {

struct StateRecord;

// Where the screen leaves to (the event-4 handlers set it).
inline constexpr int32_t kMainNone = 0, kMainChooseSoldier = 1, kMainQuickMission = 2, kMainCampaign = 3,
                         kMainSkyrook = 4, kMainMultiPlayer = 5, kMainOptions = 6, kMainCredits = 7,
                         kMainQuit = 9;

struct MainMenuScreen {
  int32_t firstEntry;  // set until the menu system has started once
  int32_t result;
  MenuButton* helpButton;  // whose help text is shown, null none
  Teletype help;
  int32_t updateRunning;
  int32_t failed;  // the menus could not start: the program ends
};
extern MainMenuScreen mm_Screen;
// The screen as at the program's start (first entry still to come).
void mm_Reset();
extern StateRecord MainMenuState;

// The button handlers of the menu "Main".
int32_t mm_QuickMission(MenuButton* button, int32_t event);
int32_t mm_Campaign(MenuButton* button, int32_t event);
int32_t mm_Skyrook(MenuButton* button, int32_t event);
int32_t mm_Multiplayer(MenuButton* button, int32_t event);
int32_t mm_Options(MenuButton* button, int32_t event);
int32_t mm_NewSoldier(MenuButton* button, int32_t event);
int32_t mm_Credits(MenuButton* button, int32_t event);
int32_t mm_Update(MenuButton* button, int32_t event);
int32_t mm_Quit(MenuButton* button, int32_t event);
int32_t mm_Border(MenuButton* button, int32_t event);
int32_t mm_Rect(MenuButton* button, int32_t event);
int32_t mm_ShadeRect(MenuButton* button, int32_t event);
int32_t mm_BlackRect(MenuButton* button, int32_t event);
int32_t mm_Title(MenuButton* button, int32_t event);

// Starts the help text of a button in the help box ("but_mm_hlrct"); a null
// button and text clear it. The button already shown does not restart.
void mm_ShowHelp(MenuButton* button, const char* text);
// Plays "KS2INTRO.BIK" with the outside player when both are installed.
void mm_PlayIntro();
// Runs the outside updater unless one runs already.
void mm_RunUpdater();

// Runs a command line (split at blanks, no shell) with its standard output
// in `outputFile`, created new. Waiting, the window's messages are pumped
// until the child ends or the program's quit flag is set; the exit code is
// stored when `exitCode` is given. -1 when the file or the child cannot be
// made, else 0.
int menu_RunProgram(const char* commandLine, int wait, uint32_t* exitCode, const char* outputFile);

// The single-player game of the current profile: campaign 1, its first
// mission, the profile's loadout, no network.
void mm_ReadySinglePlayer();
// The same game without its campaign and mission: no network, this machine
// the host of one player, game type 0, the profile's loadout.
void mm_ReadyLocalGame();

}  // namespace ks2
