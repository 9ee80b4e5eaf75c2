// The options: four front-end pages, "Options1" (display, sound and mouse),
// "Options2" (key and mouse bindings), "Options3" (gameplay) and "Options4"
// (voice over the network), switched with next and previous page buttons.
// They edit the settings of "ks2.cfg", the current profile's option values
// and bindings, and the voice library's live state. Changes take effect when
// made; only the page-1 sliders other than music wait for Accept, which also
// saves the profiles.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"
#include "shooter/menus/profile.h"

namespace ks2 {

struct StateRecord;

inline constexpr int32_t kOptNone = 0, kOptBack = 1, kOptPage = 2, kOptExit = 3;
inline constexpr int kOptionPages = 4;
inline constexpr int kRemapRows = 10;
// The level check: five counts of 64 ticks, then 320 ticks of playback.
inline constexpr int32_t kLevelCheckTicks = 640;

struct OptionsScreen {
  int32_t action;
  int32_t page;       // 0..3, kept between pages
  int32_t pageCount;  // 4
  Teletype tty;       // the message box of pages 2 and 4
  int32_t levelCountdown;
  // Page 2's key capture.
  int32_t capture;
  int32_t capturedMouse;  // 0 none, 1 left, 2 right, 3 middle
  int32_t deleteMode;
  int32_t currentRow;
  KeyBinding backup[kProfileBindings];
  int32_t backupTaken;
};
extern OptionsScreen opt_Screen;

extern StateRecord Options1State;
extern StateRecord Options2State;
extern StateRecord Options3State;
extern StateRecord Options4State;

void options1_Enter();
void options2_Enter();
void options3_Enter();
void options4_Enter();
int32_t options_Tick();
void options_Draw();
void options2_Leave();
void options4_Leave();

void options_SetVideoType(int32_t driver);
void options_SetResolution(int32_t size);
void options_ApplyMusicVolume();
void options3_Refresh();
void options4_Refresh();
// Page 2: the rows on show, the text of a binding, a key's special name (1
// when it has one), whether a key may be bound, and the capture step of the
// options tick.
void options2_RefreshRows();
void options_BindingText(const KeyBinding& binding, char (&text)[64]);
int32_t options_KeyName(const KeyBinding& binding, char (&text)[64]);
int32_t options_IsBindableKey(int32_t virtualKey);
void options2_Capture();
void options2_MouseCapture(int32_t event, uint64_t second);
// The action label key of a binding row ("STRAFE_LEFT" ...).
const char* options_ActionLabel(int row);
// Types a message of the options' string section into the teletype box.
void options_Message(const char* key);

int32_t opt_NextPage(MenuButton* button, int32_t event);
int32_t opt_PrevPage(MenuButton* button, int32_t event);
int32_t opt_Cancel(MenuButton* button, int32_t event);
int32_t opt_Accept(MenuButton* button, int32_t event);
int32_t opt_ExitGame(MenuButton* button, int32_t event);
int32_t opt1_MSLeft(MenuButton* button, int32_t event);
int32_t opt1_MSRight(MenuButton* button, int32_t event);
int32_t opt1_SSLeft(MenuButton* button, int32_t event);
int32_t opt1_SSRight(MenuButton* button, int32_t event);
int32_t opt1_FXLeft(MenuButton* button, int32_t event);
int32_t opt1_FXRight(MenuButton* button, int32_t event);
int32_t opt1_DVLeft(MenuButton* button, int32_t event);
int32_t opt1_DVRight(MenuButton* button, int32_t event);
int32_t opt1_MVLeft(MenuButton* button, int32_t event);
int32_t opt1_MVRight(MenuButton* button, int32_t event);
int32_t opt1_MVSlide(MenuButton* button, int32_t event);
int32_t opt1_FMChange(MenuButton* button, int32_t event);
int32_t opt1_TUChange(MenuButton* button, int32_t event);
int32_t opt1_DRLeft(MenuButton* button, int32_t event);
int32_t opt1_DRRight(MenuButton* button, int32_t event);
int32_t opt1_RSLeft(MenuButton* button, int32_t event);
int32_t opt1_RSRight(MenuButton* button, int32_t event);
int32_t opt2_KeyMap(MenuButton* button, int32_t event);
int32_t opt2_DeleteKey(MenuButton* button, int32_t event);
int32_t opt2_Defaults(MenuButton* button, int32_t event);
int32_t opt2_Revert(MenuButton* button, int32_t event);
int32_t opt2_ScrollTo(MenuButton* button, int32_t event);
int32_t opt2_ScrollUp(MenuButton* button, int32_t event);
int32_t opt2_ScrollDn(MenuButton* button, int32_t event);
int32_t opt3_AIChange(MenuButton* button, int32_t event);
int32_t opt3_SMChange(MenuButton* button, int32_t event);
int32_t opt3_TRChange(MenuButton* button, int32_t event);
int32_t opt3_FFChange(MenuButton* button, int32_t event);
int32_t opt3_GPLeft(MenuButton* button, int32_t event);
int32_t opt3_GPRight(MenuButton* button, int32_t event);
int32_t opt3_WNLeft(MenuButton* button, int32_t event);
int32_t opt3_WNRight(MenuButton* button, int32_t event);
int32_t opt4_VNToggle(MenuButton* button, int32_t event);
int32_t opt4_RVLeft(MenuButton* button, int32_t event);
int32_t opt4_RVRight(MenuButton* button, int32_t event);
int32_t opt4_RVSlide(MenuButton* button, int32_t event);
int32_t opt4_DMToggle(MenuButton* button, int32_t event);
int32_t opt4_MOToggle(MenuButton* button, int32_t event);
int32_t opt4_ALLeft(MenuButton* button, int32_t event);
int32_t opt4_ALRight(MenuButton* button, int32_t event);
int32_t opt4_ALSlide(MenuButton* button, int32_t event);
int32_t opt4_Level(MenuButton* button, int32_t event);
int32_t opt4_Explain(MenuButton* button, int32_t event);

}  // namespace ks2
