/*
 * Runs the options pages as four state records that share one tick, one draw and the opt_Screen
 * record. Entering a page makes its menu current and fills its controls from the settings and the
 * current profile; button handlers then write changes back and refresh the texts. A handler that
 * leaves the page stores an action in opt_Screen and calls MNU_LEAVEMENU, and options_Tick turns
 * that action into the next state. Handlers return 0 for every event and act only on the event
 * number they test for.
 */
#include "shooter/menus/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/textbox.h"
#include "shooter/net/voice.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"

namespace ks2 {

OptionsScreen opt_Screen{};

namespace {

// Indexed by the zero-based page number, in the same order as the state table in options_Tick; the
// two must stay in step.
constexpr const char* kPageNames[kOptionPages] = {"Options1", "Options2", "Options3", "Options4"};
constexpr const char* kDriverTexts[kDriverCount] = {"WINDOWED", "FULL_SCREEN_(SOFTWARE)", "FULL_SCREEN_(HARDWARE)"};
// Indexed directly by the game_res setting, whose valid values are 1 to 7. Slot 0 is null and must
// not reach SetText, so ShowSize checks the range first.
constexpr const char* kSizeTexts[8] = {nullptr,   "320x240", "400x300",  "512x384",
                                       "640x480", "800x600", "1024x768", "1280x960"};
constexpr int32_t kSizeCount = 7;

// The page-4 buttons that a missing audio device disables.
constexpr const char* kVoiceButtons[] = {"but_opt4_vntxt", "but_opt4_vnrct", "but_opt4_vnspl", "but_opt4_vnspr",
                                         "but_opt4_xxrct", "but_opt4_rvrct", "but_opt4_rvspl", "but_opt4_rvspr",
                                         "but_opt4_rvhsl", "but_opt4_extxt", "but_opt4_crbtn", "but_opt4_dmtxt",
                                         "but_opt4_dmrct", "but_opt4_dmspl", "but_opt4_dmspr"};

// The talk mode and activation level rows.
constexpr const char* kTalkButtons[] = {"but_opt4_motxt", "but_opt4_morct", "but_opt4_mospl", "but_opt4_mospr",
                                        "but_opt4_aelbl", "but_opt4_alrct", "but_opt4_alspl", "but_opt4_alspr",
                                        "but_opt4_alhsl"};

const char* Text(const char* key) { return MNU_GETSTRING(mnu_MenuTable, "Menu", key); }

// A button that is not found is skipped, so callers need no check of their own.
void SetText(const char* button, const char* key) {
  if (MenuButton* b = MNU_FINDBUTTONS(button)) MNU_SETBUTTONTEXT(b, Text(key));
}

void SetState(const char* button, int32_t state) {
  if (MenuButton* b = MNU_FINDBUTTONS(button)) b->state = state;
}

// A missing slider reads as 0, which a caller cannot tell from a slider standing at its lowest
// position.
int32_t SliderValue(const char* button) {
  const MenuButton* b = MNU_FINDBUTTONS(button);
  return b ? b->value2 : 0;
}

// value1 holds a slider's maximum and value2 its position. The maximum must not be negative,
// because std::clamp needs ordered bounds; a stored value beyond the range is shown at the nearest
// end.
void SetSlider(const char* button, int32_t maximum, int32_t value) {
  if (MenuButton* b = MNU_FINDBUTTONS(button)) {
    b->value1 = maximum;
    b->value2 = std::clamp(value, 0, maximum);
  }
}

// One step of a slider, held to 0..its maximum; the new value.
int32_t StepSlider(const char* button, int32_t step) {
  MenuButton* b = MNU_FINDBUTTONS(button);
  if (!b) return 0;
  // The inner max keeps the bounds ordered even if the slider's maximum is negative. With a
  // maximum of 256, a step of 1 from 256 stays at 256.
  b->value2 = std::clamp(b->value2 + step, 0, std::max(0, b->value1));
  return b->value2;
}

// With no current profile, reads and writes go to one static stand-by object, so the handlers need
// no null check. Its values last for the run but belong to no profile.
PlayerProfile& Profile() {
  static PlayerProfile none{};
  PlayerProfile* p = profile_Current();
  return p ? *p : none;
}

plat::VoiceLibrary& Voice() { return von_Services.library(); }
bool HasVoiceDevice() { return Voice().HasAudioDevice(von_Services.soundDevice()) != 0; }

// The common entry of every page.
void EnterPage(int page) {
  // The old action must be cleared on entry: options_Tick acts on whatever is stored here, so a
  // leftover kOptPage would leave the new page on its first tick.
  opt_Screen.action = kOptNone;
  MNU_SETMENU(MNU_FINDMENUS(kPageNames[page]));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
}

// Only event 4 leaves. The action is stored before the menu is told to leave, and options_Tick
// picks it up after its menu update.
int32_t Leave(int32_t event, int32_t action) {
  if (event == 4) {
    opt_Screen.action = action;
    MNU_LEAVEMENU();
  }
  return 0;
}

// An out-of-range setting leaves the button's text as it was, as in ShowSize.
void ShowDriver() {
  const int32_t d = settings_Values.video_type;
  if (d >= 0 && d < kDriverCount) SetText("but_opt1_dvtxt", kDriverTexts[d]);
}
void ShowSize() {
  const int32_t s = settings_Values.game_res;
  if (s >= 1 && s <= kSizeCount) SetText("but_opt1_rstxt", kSizeTexts[s]);
}

// The range tests come first because they guard the table index that follows.
bool DriverAvailable(int32_t d) { return d >= 0 && d < kDriverCount && ModeTable.available[d]; }
bool SizeAvailable(int32_t driver, int32_t s) {
  return driver >= 0 && driver < kDriverCount && s >= 1 && s < kSizeSlots && ModeTable.sizes[driver][s];
}

// Drivers 0..3 with wrap (3 never exists), skipping unavailable ones; the
// search ends when it comes back to the current driver.
void StepDriver(int32_t step) {
  const int32_t current = settings_Values.video_type;
  int32_t d = current;
  for (int i = 0; i < 4; ++i) {
    // The second modulo keeps the result in 0..3 for a negative step: from 0, a step of -1 gives
    // -1, then 3. DriverAvailable refuses 3, so the next pass tries 2.
    d = ((d + step) % 4 + 4) % 4;
    if (d == current || DriverAvailable(d)) break;
  }
  // The test is repeated because the loop also ends on the current driver, or after four passes
  // with nothing found; in both cases nothing changes.
  if (d != current && DriverAvailable(d)) options_SetVideoType(d);
}

// Walks the sizes 1..7 as a ring, skipping those the current driver lacks, and changes nothing if
// no other size fits.
void StepSize(int32_t step) {
  const int32_t current = settings_Values.game_res;
  const int32_t driver = settings_Values.video_type;
  // An out-of-range setting starts the walk from the nearest valid size.
  int32_t s = std::clamp(current, 1, kSizeCount);
  for (int i = 0; i < kSizeCount; ++i) {
    // Sizes count from 1, so the value is shifted to 0..6 for the wrap and back again: from 1, a
    // step of -1 gives -1, then 6, then size 7.
    s = ((s - 1 + step) % kSizeCount + kSizeCount) % kSizeCount + 1;
    if (s == current || SizeAvailable(driver, s)) break;
  }
  if (s != current && SizeAvailable(driver, s)) options_SetResolution(s);
}

void ShowYesNo(const char* button, int32_t value) { SetText(button, value ? "YES" : "NO"); }

// The recording gain and activation level: the slider, the profile and the library.
void ApplyGain(int32_t value) {
  Profile().voiceGain = value;
  Voice().SetAudioGain(value);
}
// The profile must be written as well as the library, because options4_Refresh sets the slider
// from the profile and would otherwise move it back.
void ApplyActivationLevel(int32_t value) {
  Profile().activationLevel = value;
  Voice().SetVoxThreshold(value);
}

void SetCountdownText(int32_t count) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: %d", Text("RECORDING"), count);
  if (MenuButton* b = MNU_FINDBUTTONS("but_opt4_crbtn")) MNU_SETBUTTONTEXT(b, text);
}

// The callback handed to the recording call. It does nothing because the button's texts follow the
// tick countdown, not the end of the recording.
void LevelCheckDone() {}

// Step 3 of the options tick: the level check's countdown and texts.
void LevelCheckTick() {
  // Zero means that no check is running.
  if (opt_Screen.levelCountdown <= 0) return;
  const int32_t c = --opt_Screen.levelCountdown;
  // Repeated on every tick because options4_Refresh can set this button back to normal while a
  // check is still running.
  SetState("but_opt4_crbtn", kButtonDisabled);
  // opt4_Level shows the 5 at 640; each 64 ticks later the number drops, so 640 - 64 = 576 shows 4
  // and 384 shows 1. At 320 the playback text takes over, and at 0 the button returns to its
  // resting look.
  switch (c) {
    case 576: SetCountdownText(4); break;
    case 512: SetCountdownText(3); break;
    case 448: SetCountdownText(2); break;
    case 384: SetCountdownText(1); break;
    case 320: SetText("but_opt4_crbtn", "PLAYING_BACK_..."); break;
    case 0:
      SetState("but_opt4_crbtn", kButtonNormal);
      SetText("but_opt4_crbtn", "CHECK_RECORDING_LEVEL");
      break;
    default: break;
  }
}

}  // namespace

// Only starts the message: options_Tick advances the teletype and options_Draw paints it. Without
// the box on the menu, nothing is started.
void options_Message(const char* key) {
  MenuButton* box = MNU_FINDBUTTONS("but_opt2_ttybox");
  if (!box) return;
  const MenuBox at = menu_ButtonBox(box);
  // Falls back to colour 0 when the box has no font or the font has no first colour.
  const uint32_t colour = box->font && box->font->colour1 ? box->font->colour1->colour : 0;
  MNU_TTYSTART(Text(key), at.x1 + 5, at.y1 + 5, 130, 145, MNU_FINDFONT("LCD10N"), 0, static_cast<int32_t>(colour),
               &opt_Screen.tty, 0);
}

// --- Page 1 ---------------------------------------------------------------

void options1_Enter() {
  // Page 1 is also where the options start, so an index left from an earlier visit must be reset,
  // or the next-page button would jump from the wrong page.
  opt_Screen.page = 0;
  opt_Screen.pageCount = kOptionPages;
  EnterPage(0);
  const PlayerProfile& p = Profile();
  // Each slider has its own range: 512 for the mouse, 384 for the scope, 256 for the sound levels.
  // SetSlider clamps the stored value, so Accept later writes back a value inside the range.
  SetSlider("but_opt1_mssl", 512, p.mouseSensitivity);
  SetSlider("but_opt1_sshsl", 384, p.scopeSensitivity);
  SetSlider("but_opt1_sfsl", 256, p.effectsLevel);
  SetSlider("but_opt1_mvsl", 256, settings_Values.music_volume);
  SetSlider("but_opt1_dvsl", 256, p.ambientLevel);
  ShowYesNo("but_opt1_fmtxt", p.flipMouse);
  ShowDriver();
  ShowSize();
  ShowYesNo("but_opt1_tutxt", settings_Values.turbo);
}

void options_SetVideoType(int32_t driver) {
  if (driver < 0 || driver >= kDriverCount) return;
  // Driver 2 starts at size 4, 640x480. This is set before the display is applied, and the size
  // buttons can still change it afterwards.
  if (driver == 2) options_SetResolution(4);
  settings_Values.video_type = driver;
  ShowDriver();
  settings_ApplyMenuDisplay();
  // Marks the whole 640x480 menu screen for redrawing after the display change.
  dirty_AddRect(0, 0, 640, 480);
}

// Checks only the range, not whether the current driver offers the size; StepSize does that before
// calling. The display itself is not touched here.
void options_SetResolution(int32_t size) {
  if (size < 1 || size > kSizeCount) return;
  settings_Values.game_res = size;
  ShowSize();
}

void options_ApplyMusicVolume() {
  const int32_t v = SliderValue("but_opt1_mvsl");
  const int32_t old = settings_Values.music_volume;
  // An unchanged value returns early, so repeated slider events neither restart nor reset the
  // music.
  if (v == old) return;
  settings_Values.music_volume = v;
  // The old value decides the case: 1 to 0 stops the music, 40 to 41 only changes its volume, and
  // 0 to 1 starts it unless it is already playing.
  if (old != 0) {
    if (v == 0)
      menumusic_Stop();
    else
      music_SetVolume(v);
  } else if (v >= 1 && !menumusic_IsPlaying()) {
    menumusic_Start();
  }
}

// The arrow handlers for the mouse, scope, effects and ambient sliders only move the slider;
// opt_Accept copies the positions into the profile. The comma expression drops the new position
// and returns 0.
int32_t opt1_MSLeft(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_mssl", -1), 0) : 0; }
int32_t opt1_MSRight(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_mssl", 1), 0) : 0; }
int32_t opt1_SSLeft(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_sshsl", -1), 0) : 0; }
int32_t opt1_SSRight(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_sshsl", 1), 0) : 0; }
int32_t opt1_FXLeft(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_sfsl", -1), 0) : 0; }
int32_t opt1_FXRight(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_sfsl", 1), 0) : 0; }
int32_t opt1_DVLeft(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_dvsl", -1), 0) : 0; }
int32_t opt1_DVRight(MenuButton*, int32_t e) { return e == 4 ? (StepSlider("but_opt1_dvsl", 1), 0) : 0; }

// Unlike the other page-1 arrows, the music arrows apply the new position at once, so the change
// is heard while the page is open.
int32_t opt1_MVLeft(MenuButton*, int32_t e) {
  if (e == 4) {
    StepSlider("but_opt1_mvsl", -1);
    options_ApplyMusicVolume();
  }
  return 0;
}
int32_t opt1_MVRight(MenuButton*, int32_t e) {
  if (e == 4) {
    StepSlider("but_opt1_mvsl", 1);
    options_ApplyMusicVolume();
  }
  return 0;
}
// The slider itself reports through event 10, while the arrow buttons use event 4.
int32_t opt1_MVSlide(MenuButton*, int32_t e) {
  if (e == 10) options_ApplyMusicVolume();
  return 0;
}

int32_t opt1_FMChange(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  PlayerProfile& p = Profile();
  // Any nonzero value becomes 0, so the stored flag is 0 or 1 after a change.
  p.flipMouse = p.flipMouse ? 0 : 1;
  ShowYesNo("but_opt1_fmtxt", p.flipMouse);
  return 0;
}

int32_t opt1_TUChange(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  settings_Values.turbo = settings_Values.turbo ? 0 : 1;
  ShowYesNo("but_opt1_tutxt", settings_Values.turbo);
  return 0;
}

int32_t opt1_DRLeft(MenuButton*, int32_t e) { return e == 4 ? (StepDriver(-1), 0) : 0; }
int32_t opt1_DRRight(MenuButton*, int32_t e) { return e == 4 ? (StepDriver(1), 0) : 0; }
int32_t opt1_RSLeft(MenuButton*, int32_t e) { return e == 4 ? (StepSize(-1), 0) : 0; }
int32_t opt1_RSRight(MenuButton*, int32_t e) { return e == 4 ? (StepSize(1), 0) : 0; }

// --- Page 3 ---------------------------------------------------------------

void options3_Enter() {
  // The argument is the zero-based index, so 2 opens "Options3".
  EnterPage(2);
  options3_Refresh();
}

// Bits 0x20, 0x80 and 0x100 are "off" flags: a set bit shows OFF, so attributes of 0 show NORMAL
// and three times ON. For example, 0x90 shows HARD and turns only the trtxt row OFF.
void options3_Refresh() {
  const int32_t a = settings_Values.attributes;
  SetText("but_opt3_aitxt", a & 0x10 ? "HARD" : "NORMAL");
  SetText("but_opt3_smtxt", a & 0x20 ? "OFF" : "ON");
  SetText("but_opt3_trtxt", a & 0x80 ? "OFF" : "ON");
  SetText("but_opt3_fftxt", a & 0x100 ? "OFF" : "ON");
  static constexpr const char* kGps[] = {"SHOW_FRIENDLY", "DEFAULT_COLD", "SHOW_EVERYTHING"};
  static constexpr const char* kWind[] = {"DEFAULT_COLD", "NONE", "RANDOM"};
  if (settings_Values.gpsicon >= 0 && settings_Values.gpsicon <= 2) SetText("but_opt3_gptxt", kGps[settings_Values.gpsicon]);
  if (settings_Values.sp_wind >= 0 && settings_Values.sp_wind <= 2) SetText("but_opt3_wntxt", kWind[settings_Values.sp_wind]);
}

namespace {
// The exclusive or flips just the given bit and keeps the other attribute bits, including those
// this page does not show.
int32_t FlipAttribute(int32_t event, int32_t bit) {
  if (event != 4) return 0;
  settings_Values.attributes ^= bit;
  options3_Refresh();
  return 0;
}
int32_t StepThree(int32_t event, int32_t& value, int32_t step) {
  if (event != 4) return 0;
  // The clamp repairs a bad stored value before the step, and the double modulo wraps both ways: 0
  // with -1 gives 2, and 2 with 1 gives 0.
  value = ((std::clamp(value, 0, 2) + step) % 3 + 3) % 3;
  options3_Refresh();
  return 0;
}
}  // namespace

int32_t opt3_AIChange(MenuButton*, int32_t e) { return FlipAttribute(e, 0x10); }
int32_t opt3_SMChange(MenuButton*, int32_t e) { return FlipAttribute(e, 0x20); }
int32_t opt3_TRChange(MenuButton*, int32_t e) { return FlipAttribute(e, 0x80); }
int32_t opt3_FFChange(MenuButton*, int32_t e) { return FlipAttribute(e, 0x100); }
int32_t opt3_GPLeft(MenuButton*, int32_t e) { return StepThree(e, settings_Values.gpsicon, -1); }
int32_t opt3_GPRight(MenuButton*, int32_t e) { return StepThree(e, settings_Values.gpsicon, 1); }
int32_t opt3_WNLeft(MenuButton*, int32_t e) { return StepThree(e, settings_Values.sp_wind, -1); }
int32_t opt3_WNRight(MenuButton*, int32_t e) { return StepThree(e, settings_Values.sp_wind, 1); }

// --- Page 4 ---------------------------------------------------------------

namespace {
// Declared early because options4_Enter uses it before its definition.
void ShowVoiceTexts();
}  // namespace

void options4_Enter() {
  opt_Screen.levelCountdown = 0;
  EnterPage(3);
  if (!HasVoiceDevice()) {
    // Every control of the page is grey, the talk mode and activation level
    // too (they would otherwise reach the library), and the texts say what
    // the stores hold.
    for (const char* name : kVoiceButtons) SetState(name, kButtonDisabled);
    for (const char* name : kTalkButtons) SetState(name, kButtonDisabled);
    ShowVoiceTexts();
    // options4_Refresh must be skipped here: it would set controls back to normal whenever voice
    // is enabled.
    return;
  }
  // The vn controls keep this normal state because options4_Refresh leaves them alone, so voice
  // can still be switched on after it was switched off.
  for (const char* name : kVoiceButtons) SetState(name, kButtonNormal);
  // SetSlider must give both sliders their maximum before options4_Refresh, which clamps their
  // positions to it.
  SetSlider("but_opt4_rvhsl", 255, Profile().voiceGain);
  SetSlider("but_opt4_alhsl", 255, Profile().activationLevel);
  options4_Refresh();
  plat::VoiceLibrary& v = Voice();
  v.SelectMic(1);
  // Opens playback for the page; options4_Leave closes it again.
  v.PlaybackInit(von_Services.soundDevice());
  v.SetPlaybackVolume(100);
  // Takes the gain from the slider rather than the profile, so the library gets the value held to
  // 0..255.
  v.SetAudioGain(SliderValue("but_opt4_rvhsl"));
  v.EnableFullDuplex(Profile().voiceFullDuplex);
}

namespace {
void ShowVoiceTexts() {
  const PlayerProfile& p = Profile();
  SetText("but_opt4_vntxt", settings_Values.von_enabled ? "ENABLED" : "DISABLED");
  SetText("but_opt4_dmtxt", p.voiceFullDuplex ? "FULL_(RECEIVE/SEND)" : "HALF_(RECEIVE_ONLY)");
  SetText("but_opt4_motxt", p.voiceActivation ? "VOICE_ACTIVATED" : "PUSH_TO_TALK");
}
}  // namespace

// Sets the page's controls again from the settings and the profile; the toggles call it after each
// change. While voice is disabled the duplex, gain, level check and talk mode controls are grey.
void options4_Refresh() {
  const PlayerProfile& p = Profile();
  const bool enabled = settings_Values.von_enabled != 0;
  ShowVoiceTexts();
  const int32_t e = enabled ? kButtonNormal : kButtonDisabled;
  for (const char* name : {"but_opt4_xxrct", "but_opt4_rvrct", "but_opt4_rvspl", "but_opt4_rvspr", "but_opt4_rvhsl",
                           "but_opt4_extxt", "but_opt4_crbtn", "but_opt4_dmtxt", "but_opt4_dmrct", "but_opt4_dmspl",
                           "but_opt4_dmspr", "but_opt4_motxt", "but_opt4_morct", "but_opt4_mospl", "but_opt4_mospr"})
    SetState(name, e);
  if (MenuButton* b = MNU_FINDBUTTONS("but_opt4_rvhsl")) b->value2 = std::clamp(p.voiceGain, 0, std::max(0, b->value1));
  // The activation level matters only for voice-activated talk. With push to talk its label is
  // hidden and its controls are grey, even when voice is enabled; otherwise the row follows the
  // enabled state.
  if (p.voiceActivation) {
    for (const char* name : {"but_opt4_aelbl", "but_opt4_alrct", "but_opt4_alspl", "but_opt4_alspr", "but_opt4_alhsl"})
      SetState(name, e);
  } else {
    SetState("but_opt4_aelbl", kButtonHidden);
    for (const char* name : {"but_opt4_alrct", "but_opt4_alspl", "but_opt4_alspr", "but_opt4_alhsl"})
      SetState(name, kButtonDisabled);
  }
  if (MenuButton* b = MNU_FINDBUTTONS("but_opt4_alhsl"))
    b->value2 = std::clamp(p.activationLevel, 0, std::max(0, b->value1));
}

void options4_Leave() {
  opt_Screen.levelCountdown = 0;
  // Without a device, options4_Enter returned before PlaybackInit, so there is no playback to shut
  // down.
  if (!HasVoiceDevice()) return;
  Voice().PlaybackShutdown();
  // Leaving during a level check would keep its countdown text on the button, since options4_Enter
  // resets only the button's state.
  SetState("but_opt4_crbtn", kButtonNormal);
  SetText("but_opt4_crbtn", "CHECK_RECORDING_LEVEL");
}

// The change goes through von_SetEnabled rather than straight into the setting; the refresh then
// reads the setting to grey or free the controls.
int32_t opt4_VNToggle(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  von_SetEnabled(settings_Values.von_enabled ? 0 : 1);
  options4_Refresh();
  return 0;
}

// StepSlider returns the position after clamping, so the profile and the library get the same
// value the slider shows.
int32_t opt4_RVLeft(MenuButton*, int32_t e) { return e == 4 ? (ApplyGain(StepSlider("but_opt4_rvhsl", -1)), 0) : 0; }
int32_t opt4_RVRight(MenuButton*, int32_t e) { return e == 4 ? (ApplyGain(StepSlider("but_opt4_rvhsl", 1)), 0) : 0; }
int32_t opt4_RVSlide(MenuButton*, int32_t e) { return e == 10 ? (ApplyGain(SliderValue("but_opt4_rvhsl")), 0) : 0; }
int32_t opt4_ALLeft(MenuButton*, int32_t e) {
  return e == 4 ? (ApplyActivationLevel(StepSlider("but_opt4_alhsl", -1)), 0) : 0;
}
int32_t opt4_ALRight(MenuButton*, int32_t e) {
  return e == 4 ? (ApplyActivationLevel(StepSlider("but_opt4_alhsl", 1)), 0) : 0;
}
int32_t opt4_ALSlide(MenuButton*, int32_t e) {
  return e == 10 ? (ApplyActivationLevel(SliderValue("but_opt4_alhsl")), 0) : 0;
}

int32_t opt4_DMToggle(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  PlayerProfile& p = Profile();
  p.voiceFullDuplex = p.voiceFullDuplex ? 0 : 1;
  // The library is told as well as the profile, so the duplex mode changes while the page is open.
  Voice().EnableFullDuplex(p.voiceFullDuplex);
  options4_Refresh();
  return 0;
}

int32_t opt4_MOToggle(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  PlayerProfile& p = Profile();
  p.voiceActivation = p.voiceActivation ? 0 : 1;
  Voice().EnableVoxRecording(p.voiceActivation);
  options4_Refresh();
  return 0;
}

int32_t opt4_Level(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  // Starts the countdown that LevelCheckTick runs; its next tick disables the button, which keeps
  // a second check from being started over this one.
  opt_Screen.levelCountdown = kLevelCheckTicks;
  SetCountdownText(5);
  Voice().StartMeteredRecording(LevelCheckDone);
  return 0;
}

// Draws its own text on event 7, fitted to the button's box and coloured for its current state. A
// hidden button or one without text draws nothing.
int32_t opt4_Explain(MenuButton* b, int32_t e) {
  if (e != 7 || !b || b->state == kButtonHidden || !b->text) return 0;
  const MenuBox box = menu_ButtonBox(b);
  mnutext_DrawBox(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1, b->text, b->font, menu_StateColour(b, b->state),
                  0);
  return 0;
}

// --- Shared ---------------------------------------------------------------

int32_t opt_NextPage(MenuButton*, int32_t e) {
  // The page index changes before Leave, since options_Tick uses it to pick the next state; page 3
  // wraps to 0.
  if (e == 4) opt_Screen.page = (opt_Screen.page + 1) % kOptionPages;
  return Leave(e, kOptPage);
}
int32_t opt_PrevPage(MenuButton*, int32_t e) {
  // Adding the page count first keeps the value from going negative: 0 + 4 - 1 gives 3.
  if (e == 4) opt_Screen.page = (opt_Screen.page + kOptionPages - 1) % kOptionPages;
  return Leave(e, kOptPage);
}
// Leaves without copying the page-1 slider positions into the profile or saving; settings already
// changed by other handlers are not put back here.
int32_t opt_Cancel(MenuButton*, int32_t e) { return Leave(e, kOptBack); }
int32_t opt_ExitGame(MenuButton*, int32_t e) { return Leave(e, kOptExit); }

int32_t opt_Accept(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  // Tests the pointer itself instead of using Profile(), so without a current profile no slider is
  // read. The music slider is not copied because its handlers have already stored it.
  if (PlayerProfile* p = profile_Current()) {
    p->mouseSensitivity = SliderValue("but_opt1_mssl");
    p->effectsLevel = SliderValue("but_opt1_sfsl");
    p->ambientLevel = SliderValue("but_opt1_dvsl");
    p->scopeSensitivity = SliderValue("but_opt1_sshsl");
  }
  profile_Save();
  return Leave(e, kOptBack);
}

// Returns nonzero when the page is to end, with the next state already set.
int32_t options_Tick() {
  MNU_TTYUPDATE(&opt_Screen.tty);
  options2_Capture();
  LevelCheckTick();
  const int32_t stage = MNU_UPDATE();
  // Checked before the action, so quitting wins over a pending page change. The null next state
  // means that no screen follows.
  if (stage == kStageLeft || SysMgr.quit) {
    MNU_FREELISTS();
    state_SetNext(nullptr);
    return 1;
  }
  switch (opt_Screen.action) {
    case kOptBack:
      // Cleared only on going back to the main menu, so the backup flag survives a switch between
      // option pages.
      opt_Screen.backupTaken = 0;
      state_SetNext(&MainMenuState);
      return 1;
    case kOptPage: {
      static StateRecord* const kPages[kOptionPages] = {&Options1State, &Options2State, &Options3State,
                                                        &Options4State};
      // The clamp keeps a bad page index inside the table.
      state_SetNext(kPages[std::clamp(opt_Screen.page, 0, kOptionPages - 1)]);
      return 1;
    }
    case kOptExit: state_SetNext(nullptr); return 1;
    // With no action pending, the page still ends if other code has set a next state.
    default: return state_GetNext() != nullptr;
  }
}

// The teletype is drawn after the menu so that its message lies on top, and the frame is presented
// last.
void options_Draw() {
  MNU_DRAW();
  MNU_TTYDRAW(&opt_Screen.tty);
  app_PresentFrame();
}

// The four pages differ in their enter function; only pages 2 and 4 also need work on leaving, so
// the others pass null.
StateRecord Options1State{"Options1", options1_Enter, options_Tick, options_Draw, nullptr};
StateRecord Options2State{"Options2", options2_Enter, options_Tick, options_Draw, options2_Leave};
StateRecord Options3State{"Options3", options3_Enter, options_Tick, options_Draw, nullptr};
StateRecord Options4State{"Options4", options4_Enter, options_Tick, options_Draw, options4_Leave};

}  // namespace ks2
