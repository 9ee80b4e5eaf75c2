/*
 * Runs the main menu and the outside programs started from the menus. The first entry starts the
 * menu system, plays the intro and passes on to the soldier choice; every entry that succeeds also
 * sets up the "Main" menu and a local game. A menu button stores its result in mm_Screen and
 * leaves the menu, which MainMenuTick sees from MNU_UPDATE and turns into the next state through
 * NextOf. The same record keeps the button whose help is shown, which the help text and the
 * connector lines both follow.
 */
#include "shooter/menus/mainmenu.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/video/window.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/choosesoldier.h"
#include "shooter/menus/credits.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/options.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/quickmission.h"
#include "shooter/menus/skyrook.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/framing.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {

MainMenuScreen mm_Screen{1, 0, nullptr, {}, 0, 0};

void mm_Reset() { mm_Screen = MainMenuScreen{1, 0, nullptr, {}, 0, 0}; }

namespace {

constexpr uint32_t kLineColour = 0xCA4409;
constexpr uint32_t kDimColour = 0x844030;
constexpr uint32_t kBorderColour = 0xFF5555FF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr int32_t kConnectorX = 155;
constexpr const char* kProgramOutput = "$$TMPEXE.$$";

// A real pause while an outside program runs: the virtual clock of a test
// must not race a real child.
void RealPause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The command line's words; no shell sees it, so nothing in it can change
// what is run.
std::vector<std::string> SplitAtBlanks(const char* line) {
  // Blanks are the only separators and quotes mean nothing, so a path with a blank in it falls
  // apart into two words. Runs of blanks give no empty words.
  std::vector<std::string> words;
  std::string word;
  for (const char* p = line; *p; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  // The last word has no blank behind it to end it.
  if (!word.empty()) words.push_back(word);
  return words;
}

// The first word is the program and the rest its arguments. A null or blank-only command line must
// not get past here: the first is ruled out by menu_RunProgram, the second fails below.
bool StartChild(plat::ChildProcess& child, const char* commandLine, const char* outputFile) {
  std::vector<std::string> words = SplitAtBlanks(commandLine);
  if (words.empty()) return false;
  const std::string program = words.front();
  words.erase(words.begin());
  return child.Start(program, words, outputFile ? outputFile : "");
}

// The installed file of that name: in the program folder, else in the setup
// folder of the installation medium; empty when neither holds it.
std::string InstalledFile(const char* name) {
  if (plat::Exists(name)) return name;
  // An empty root means there is no medium to look on.
  if (app_MediaRoot[0]) {
    const std::string onMedium = std::string(app_MediaRoot) + "/KS2SETUP/" + name;
    if (plat::Exists(onMedium)) return onMedium;
  }
  return {};
}

// Event 1 shows the button's help and event 2 takes away whatever help is shown.
void SetHelpLine(MenuButton* button, int32_t event, const char* key) {
  if (event == 1) mm_ShowHelp(button, MNU_GETSTRING(mnu_MenuTable, "Menu", key));
  if (event == 2) mm_ShowHelp(nullptr, nullptr);
}

// Common to the buttons that lead to another screen. The result must be stored before the menu is
// left, since MainMenuTick reads it once MNU_UPDATE reports the leaving. A null help key leaves
// the help line alone.
int32_t Leave(MenuButton* button, int32_t event, const char* helpKey, int32_t result) {
  if (helpKey) SetHelpLine(button, event, helpKey);
  if (event == 4) {
    mm_Screen.result = result;
    MNU_LEAVEMENU();
  }
  return 0;
}

// A custom-draw button's rectangle: anchor + (x, y) to anchor + (value 4, value 5).
struct Box {
  int32_t x1, y1, x2, y2;
};
// Value 4 and value 5 are the far corner measured from the anchor, not a width and height. With
// the anchor at (100, 50), x 10, y 20 and values 200 and 80, the box runs from (110, 70) to (300,
// 130). Without an anchor the screen's origin is used.
Box BoxOf(const MenuButton* b) {
  const int32_t ax = b->anchor ? b->anchor->currentX : 0, ay = b->anchor ? b->anchor->currentY : 0;
  return {ax + b->x, ay + b->y, ax + b->value4, ay + b->value5};
}
void Outline(const Box& r, uint32_t colour) { VBLIT_DRAWRECT(r.x1, r.y1, r.x2, r.y2, colour); }
void Dirty(const Box& r) { dirty_AddRect(r.x1, r.y1, r.x2, r.y2); }

// A custom draw of the rectangle: filled with black first when asked, then
// outlined.
using FillRoutine = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Acts on the two draw events 7 and 12 only. A null fill routine draws just the outline; the fill
// goes first, as it would cover the outline otherwise.
int32_t FramedBox(MenuButton* b, int32_t e, FillRoutine fill, uint32_t outline) {
  if (e != 7 && e != 12) return 0;
  const Box r = BoxOf(b);
  if (fill) fill(r.x1, r.y1, r.x2, r.y2, kBlack);
  Outline(r, outline);
  Dirty(r);
  return 0;
}

int32_t MiddleY(const MenuButton* b) {
  const int32_t ay = b->anchor ? b->anchor->currentY : 0;
  return ay + b->y + b->height / 2;
}

// Draws a bracket from the button whose help is shown to the help box: from the button's middle
// left to x 155, along that line to the height of the box's middle, and back right. Nothing is
// drawn while no help is shown.
void DrawConnectors() {
  const MenuButton* h = mm_Screen.helpButton;
  const MenuButton* box = MNU_FINDBUTTONS("but_mm_hlrct");
  if (!h || !box) return;
  const int32_t hx = (h->anchor ? h->anchor->currentX : 0) + h->x;
  const int32_t m = MiddleY(h);
  const int32_t boxTop = (box->anchor ? box->anchor->currentY : 0) + box->y;
  // Value 5 and y both count from the anchor, so their difference is the box's height: top 300, y
  // 300 and value 5 400 give 350.
  const int32_t c = boxTop + (box->value5 - box->y) / 2;
  VBLIT_DRAWLINE(kConnectorX, m, hx - 2, m, kLineColour);
  VBLIT_DRAWLINE(kConnectorX, m, kConnectorX, c, kLineColour);
  VBLIT_DRAWLINE(kConnectorX, c, hx - 2, c, kLineColour);
  // The box may lie above or below the button, so the two heights are put in order. The right edge
  // is held at 155 or more for a button that starts further left.
  dirty_AddRect(kConnectorX, std::min(m, c), std::max(hx - 2, kConnectorX), std::max(m, c));
}

void MainMenuEnter() {
  if (mm_Screen.firstEntry) {
    // Cleared at once, so the start-up work below runs a single time even if it fails.
    mm_Screen.firstEntry = 0;
    const int started = MNU_INITIALIZE();
    if (!started || !mnu_Engine.cursor) {
      // A missing cursor picture has had its own fatal error.
      if (!started) sys_FatalError("MNUCB_GO: Unable to initialize menu system");
      // Tells MainMenuTick to end the state with no next one.
      mm_Screen.failed = 1;
      return;
    }
    if (!settings_Values.no_anim) mm_PlayIntro();
    settings_ApplyMenuDisplay();
    menumusic_Start();
    music_SetVar(0, 0);
    // The menu is still set up below, but with a next state already waiting the first tick ends
    // this state and the soldier choice comes up.
    state_SetNext(&ChooseSoldierState);
  }
  for (const char* name : {"but_mm_cab", "but_mm_reb", "but_mm_qmb"})
    if (MenuButton* b = MNU_FINDBUTTONS(name)) b->state = kButtonNormal;
  MenuRecord* menu = MNU_FINDMENUS("Main");
  if (!menu) {
    sys_FatalError("Unable to find menu Main in ks2.mnu");
    mm_Screen.failed = 1;
    return;
  }
  MNU_SETMENU(menu);
  // Both values are left over from the last visit. An old result would be acted on again, and an
  // old help button would make mm_ShowHelp ignore that button when it is next pointed at.
  mm_Screen.result = kMainNone;
  mm_Screen.helpButton = nullptr;
  MNU_PLAYSOUND(MNU_FINDSOUND("mnu_tran"), 0);
  mm_ReadySinglePlayer();
  MNU_TTYCLEAR(&mm_Screen.help);
}

// Null ends the program's run of states, for quitting. A result without a screen of its own,
// kMainNone among them, comes back to the main menu.
StateRecord* NextOf(int32_t result) {
  switch (result) {
    case kMainChooseSoldier: return &ChooseSoldierState;
    case kMainQuickMission: return &QuickMissionState;
    case kMainCampaign: return &CampaignState;
    case kMainSkyrook: return &SkyrookState;
    case kMainMultiPlayer: return &MultiPlayerState;
    case kMainOptions: return &Options1State;
    case kMainCredits: return &CreditsState;
    case kMainQuit: return nullptr;
    default: return &MainMenuState;
  }
}

int32_t MainMenuTick() {
  MNU_TTYUPDATE(&mm_Screen.help);
  if (MNU_UPDATE() == kStageLeft) state_SetNext(NextOf(mm_Screen.result));
  // Checked after the normal change of state so that quitting or a failed start overrides whatever
  // next state was just set.
  if (mm_Screen.result == kMainQuit || SysMgr.quit || mm_Screen.failed) {
    if (SysMgr.quit) MNU_FREELISTS();
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

// The order is the layering: connectors over the menu, help text over both, and the finished frame
// is presented last.
void MainMenuDraw() {
  MNU_DRAW();
  DrawConnectors();
  MNU_TTYDRAW(&mm_Screen.help);
  app_PresentFrame();
}

}  // namespace

StateRecord MainMenuState{"MainMenu", MainMenuEnter, MainMenuTick, MainMenuDraw, nullptr};

void mm_ReadySinglePlayer() {
  PlayerProfile* p = profile_Current();
  if (!p) return;
  p->campaign = 1;
  mm_ReadyLocalGame();
  // The number in the name is the campaign plus one, so campaign 1, set above, gives "D02M01.BMS".
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "D%02iM%02i.BMS", p->campaign + 1, 1);
}

// Makes the player host and only member of a game without a network, with the five loadout entries
// taken from the profile. Without a profile game_Setup is left unchanged.
void mm_ReadyLocalGame() {
  const PlayerProfile* p = profile_Current();
  if (!p) return;
  game_Setup.networkGame = 0;
  game_Setup.connectionType = 0;
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  game_Setup.playerLimit = 1;
  packetInterval = 1;
  game_Setup.gameType = 0;
  for (int i = 0; i < 5; ++i) game_Setup.loadout[i] = p->loadout[i];
}

void mm_ShowHelp(MenuButton* button, const char* text) {
  // The same button again must not restart the text, which is written out step by step.
  if (button && button == mm_Screen.helpButton) return;
  mm_Screen.helpButton = button;
  if (!button || !text) {
    MNU_TTYCLEAR(&mm_Screen.help);
    return;
  }
  const MenuButton* box = MNU_FINDBUTTONS("but_mm_hlrct");
  if (!box) return;
  const uint32_t colour = box->font && box->font->colour1 ? box->font->colour1->colour : 0;
  // Leaves a margin of 5 pixels on every side, hence the 10 taken off: a box from x 20 to value 4
  // 220 gives a text width of 190.
  MNU_TTYSTART(text, box->x + 5, box->y + 5, box->value4 - box->x - 10, box->value5 - box->y - 10,
               MNU_FINDFONT("LCD10N"), 0, static_cast<int32_t>(colour), &mm_Screen.help, 0);
}

int32_t mm_QuickMission(MenuButton* b, int32_t e) { return Leave(b, e, "MM_QMHELP", kMainQuickMission); }
int32_t mm_Campaign(MenuButton* b, int32_t e) { return Leave(b, e, "MM_CAHELP", kMainCampaign); }
int32_t mm_Skyrook(MenuButton* b, int32_t e) { return Leave(b, e, "MM_SKHELP", kMainSkyrook); }
int32_t mm_Multiplayer(MenuButton* b, int32_t e) { return Leave(b, e, "MM_MPHELP", kMainMultiPlayer); }
int32_t mm_Options(MenuButton* b, int32_t e) { return Leave(b, e, "MM_OPHELP", kMainOptions); }
int32_t mm_NewSoldier(MenuButton* b, int32_t e) { return Leave(b, e, "MM_CSHELP", kMainChooseSoldier); }
int32_t mm_Credits(MenuButton* b, int32_t e) { return Leave(b, e, "MM_CRHELP", kMainCredits); }
int32_t mm_Quit(MenuButton* b, int32_t e) { return Leave(b, e, nullptr, kMainQuit); }
// Unlike the other buttons this one stays in the menu and runs the updater from within the
// callback.
int32_t mm_Update(MenuButton* b, int32_t e) {
  SetHelpLine(b, e, "MM_UPHELP");
  if (e == 4) mm_RunUpdater();
  return 0;
}

// Three outlines, each one pixel inside the last, make a frame three pixels thick; the inside is
// darkened from the next pixel on. For a left edge at 100 the lines are at 99, 100 and 101 and the
// shade starts at 102. The area marked dirty must include the outer line.
int32_t mm_Border(MenuButton* b, int32_t e) {
  if (e != 7 && e != 12) return 0;
  const Box r = BoxOf(b);
  Outline({r.x1 - 1, r.y1 - 1, r.x2 + 1, r.y2 + 1}, kBorderColour);
  Outline(r, kBorderColour);
  Outline({r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1}, kBorderColour);
  VBLIT_HALFBLENDRECT(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2, kBlack);
  if (e == 7) Dirty({r.x1 - 1, r.y1 - 1, r.x2 + 1, r.y2 + 1});
  return 0;
}

// Hidden buttons draw nothing and disabled ones get the dim outline, so the frame follows the
// state of its button.
int32_t mm_Rect(MenuButton* b, int32_t e) {
  if (b->state == kButtonHidden) return 0;
  return FramedBox(b, e, nullptr, b->state == kButtonDisabled ? kDimColour : kLineColour);
}
int32_t mm_ShadeRect(MenuButton* b, int32_t e) { return FramedBox(b, e, VBLIT_HALFBLENDRECT, kLineColour); }
int32_t mm_BlackRect(MenuButton* b, int32_t e) { return FramedBox(b, e, VBLIT_FILLRECT, kLineColour); }

int32_t mm_Title(MenuButton* b, int32_t e) {
  if (e != 7 && e != 12) return 0;
  if (b->text && b->font && b->font->vfont && b->font->colour1)
    VFONT_BLITTEXTJITTER(b->font->vfont, b->text, b->x, b->y, b->font->colour1->colour, 8923, 1, 2);
  // The area is fixed and does not follow the button's place or text: if the title is moved or
  // made larger, these numbers must change with it.
  dirty_AddRect(0, 29, 310, 59);
  return 0;
}

// The intro is optional: without the player or the video, or when the player does not start, the
// function returns quietly and start-up goes on. In windowed mode the game's window is hidden
// meanwhile and shown again however the wait ends.
void mm_PlayIntro() {
  const std::string player = InstalledFile("binkplay.exe");
  if (player.empty()) return;
  const std::string video = InstalledFile("KS2INTRO.BIK");
  if (video.empty()) return;
  const bool windowed = settings_Values.video_type == 0;
  plat::ChildProcess child;
  if (!child.Start(player, std::vector<std::string>{video, windowed ? "/I2/C" : "/r/D208/U1/C"})) return;
  plat::Window* window = sys_MainWindow();
  if (windowed && window) window->Hide();
  for (;;) {
    sys_PumpMessages();
    // Looks twice a second for the end of the player; messages are pumped in between, so a request
    // to quit also ends the wait.
    if (SysMgr.quit || child.Poll()) break;
    RealPause(500);
  }
  if (windowed && window) window->Show();
}

void mm_RunUpdater() {
  // menu_RunProgram pumps messages while it waits, so the button could be handled again in that
  // time; the flag makes such a second call return at once.
  if (mm_Screen.updateRunning) return;
  mm_Screen.updateRunning = 1;
  char command[64];
  // The updater is given this process's number as its first argument.
  std::snprintf(command, sizeof command, "update.exe %lu /force /log", static_cast<unsigned long>(getpid()));
  menu_RunProgram(command, 1, nullptr, kProgramOutput);
  // When quitting, the flag stays set and the window is not restored.
  if (SysMgr.quit) return;
  mm_Screen.updateRunning = 0;
  if (plat::Window* window = sys_MainWindow()) window->Restore();
}

// Returns -1 when the program could not be started and 0 in all other cases, so the return value
// says nothing about how the program ended; that is in exitCode. Without wait it returns as soon
// as the program has started.
int menu_RunProgram(const char* commandLine, int wait, uint32_t* exitCode, const char* outputFile) {
  plat::ChildProcess child;
  if (!commandLine || !StartChild(child, commandLine, outputFile)) return -1;
  if (!wait) return 0;
  std::optional<int> code;
  // The loop tests whether there is an exit code, not its value, so a program ending with 0 also
  // ends the wait.
  while (!(code = child.Poll())) {
    sys_PumpMessages();
    // Returns 0 as well, but with exitCode unwritten; a caller should set it beforehand to tell
    // the cases apart.
    if (SysMgr.quit) return 0;
    RealPause(5);
  }
  if (exitCode) *exitCode = static_cast<uint32_t>(*code);
  return 0;
}

}  // namespace ks2
