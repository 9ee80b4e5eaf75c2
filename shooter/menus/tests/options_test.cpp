// The options pages, the key remapping page, the front-end script parser and
// the credits, over the demo menus in an archive of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/voxline/voxline.h"
#include "shooter/menus/credits.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/options.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/script.h"
#include "shooter/menus/settings.h"
#include "shooter/net/voice.h"
#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/menus/tests/demo_menu_archive.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_menus.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace options_checks {

using namespace ks2::testing;

// The voice library of page 4: a device or none, and every call it gets.
class RecordingVoice final : public plat::NullVoiceLibrary {
 public:
  // HasAudioDevice answers with this number, so a fresh recorder has a sound device, and a test
  // that needs a silent machine sets it to 0 before it enters the page.
  int device = 1;
  std::vector<std::string> calls;
  void Note(const std::string& call) { calls.push_back(call); }
  // Left out of the call list on purpose of the checks: the page may ask for a device and calls
  // can still be expected to be empty.
  int HasAudioDevice(const plat::AudioDevice*) override { return device; }
  void SetAudioGain(int32_t g) override { Note("SetAudioGain " + std::to_string(g)); }
  void EnableVoxRecording(int32_t on) override { Note("EnableVoxRecording " + std::to_string(on)); }
  void SetVoxThreshold(int32_t l) override { Note("SetVoxThreshold " + std::to_string(l)); }
  // The callback is dropped, so no recording level ever comes back to the page from this library.
  int StartMeteredRecording(void (*)()) override {
    Note("StartMeteredRecording");
    return 1;
  }
  int PlaybackInit(const plat::AudioDevice*) override {
    Note("PlaybackInit");
    return 1;
  }
  void PlaybackShutdown() override { Note("PlaybackShutdown"); }
  void SelectMic(int32_t i) override { Note("SelectMic " + std::to_string(i)); }
  void SetPlaybackVolume(int32_t v) override { Note("SetPlaybackVolume " + std::to_string(v)); }
  void EnableFullDuplex(int32_t on) override { Note("EnableFullDuplex " + std::to_string(on)); }
};
// A global, because von_Services takes plain function pointers that can carry no object. Tests
// assign a new RecordingVoice to it, which empties the calls and sets the device back to 1 while
// Voice() keeps returning the same address.
RecordingVoice g_voice;
plat::VoiceLibrary& Voice() { return g_voice; }
const plat::AudioDevice* NoDevice() { return nullptr; }

// Runs the pages without a window or an event loop: a test opens the demo menus, enters a page
// through its StateRecord, calls button handlers directly and ticks by hand. The pages keep their
// data in globals, so SetUp and TearDown must put back whatever a test changes there.
class OptionsTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    ResetFrontEnd();
    // The page data is one global, so a row waiting for a key or a pending action from an earlier
    // test would otherwise carry over.
    opt_Screen = OptionsScreen{};
    state_SetNext(nullptr);
    g_voice = RecordingVoice{};
    von_Services.library = Voice;
    von_Services.soundDevice = NoDevice;
    // Drivers 0 and 1 can be used and driver 2 cannot; the stepping test relies on this pattern
    // and then changes single entries.
    ModeTable.available[0] = 1, ModeTable.available[1] = 1, ModeTable.available[2] = 0;
    // Sizes count from 1, so the loop runs from 1 to 7 and leaves column 0 as it was.
    for (int s = 1; s <= 7; ++s) ModeTable.sizes[0][s] = ModeTable.sizes[1][s] = 1;
    // Stepping the driver sets a display mode, whose frame buffer becomes
    // the menus' screen: 32 bits a pixel, as start-up asks for.
    disp_SetDepth(32);
  }
  void TearDown() override {
    // No later test draws into the frame buffer of this one's display.
    VBLIT_SETTARGETPIXELS(nullptr);
    // Must come before mnu_ForgetAll, while the engine still knows its current menu. A credits
    // test may end with the page open, and the null test has to precede the name comparison.
    if (mnu_Engine.current && std::strcmp(mnu_Engine.current->name, "Credits") == 0) credits_Leave();
    mouse_SetHandler(nullptr);
    mnu_ForgetAll();
    file_CloseArchives();
    von_ResetServices();
    menumusic_Stop();
    SysMgr.quit = 0;
    SoundUserTest::TearDown();
  }
  // Packs the demo menus, plus any files the test adds, and points drawing at frame_ so that
  // pixels can be read back.
  void Open(const std::vector<demo::PffFile>& extra = {}) {
    OpenDemoMenus(extra);
    // A fatal assertion leaves just the function it stands in, so a failed OpenDemoMenus would
    // return here as if it had worked; the check stops the setup from going on.
    if (::testing::Test::HasFatalFailure()) return;
    VBLIT_SETTARGETPIXELS(frame_.data());
  }
  // Clears the next state first, so that a state left over from the previous page is not taken for
  // an answer of this one. The loop runs kStageFrames + 1 ticks, one more than the stage length,
  // which brings the page past its entering stage before a test presses anything.
  static void Enter(StateRecord& state) {
    state_SetNext(nullptr);
    state.enter();
    for (int i = 0; i <= kStageFrames; ++i) state.tick();
  }
  // Calls the handler itself, so neither the mouse position nor the button's enabled state is
  // consulted here. The assertions return from Press alone; the calling test goes on after a
  // failure.
  static void Press(const char* button, int event = 4) {
    MenuButton* b = MNU_FINDBUTTONS(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_NE(b->handler, nullptr) << button;
    b->handler(b, event);
  }
  // Presses and ticks the page until it names its next state.
  static StateRecord* Leave(StateRecord& state, const char* button) {
    Press(button);
    // A button sets off a leaving stage that takes several ticks. The limit of three stage lengths
    // ends the wait if no state is ever named, and the null result then fails the caller's
    // comparison instead of hanging the run.
    for (int i = 0; i < 3 * kStageFrames && !state_GetNext(); ++i) state.tick();
    return state_GetNext();
  }
  // A missing button and a button without text both give an empty string, so the result can be
  // compared without a null check.
  static std::string Text(const char* name) {
    const MenuButton* b = MNU_FINDBUTTONS(name);
    return b && b->text ? b->text : "";
  }
  // Expected wordings come from the same string table as the menus' texts, so a changed wording in
  // the demo data does not break the tests.
  static std::string Menu(const char* key) { return MNU_GETSTRING(mnu_MenuTable, "Menu", key); }
  static MenuButton* Button(const char* name) { return MNU_FINDBUTTONS(name); }
  // One 32-bit value for each pixel of a 640 by 480 screen. The blitter keeps a bare pointer to
  // this storage, so it must not be resized while it is the target.
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

// --- Options pages ----------------------------------------------------------

TEST_F(OptionsTest, PagesWrapBothWaysAndCancelKeepsTheProfileButNotTheDriver) {
  Open();
  Enter(Options1State);
  // Page 1 is the first and page 4 the last, so a step back from 1 and a step on from 4 cover both
  // ends of the ring.
  EXPECT_EQ(Leave(Options1State, "but_opt1_prev"), &Options4State);
  Enter(Options4State);
  EXPECT_EQ(Leave(Options4State, "but_opt4_next"), &Options1State);

  Enter(Options1State);
  // Copied as a number, because profile_Current() points at the live profile and could not show
  // what the value was before.
  const int32_t before = profile_Current()->mouseSensitivity;
  for (int i = 0; i < 3; ++i) Press("but_opt1_r0r");
  // The three steps show in the slider alone. The profile gets the value on Accept, which is why
  // Cancel has nothing to undo for it.
  EXPECT_EQ(Button("but_opt1_mssl")->value2, before + 3);
  settings_Values.video_type = 0;
  Press("but_opt1_r3r");  // the driver steps to full screen at once
  EXPECT_EQ(settings_Values.video_type, 1);
  EXPECT_EQ(Text("but_opt1_dvtxt"), Menu("FULL_SCREEN_(SOFTWARE)"));
  EXPECT_EQ(Leave(Options1State, "but_opt1_cancel"), &MainMenuState);
  EXPECT_EQ(profile_Current()->mouseSensitivity, before);
  EXPECT_EQ(settings_Values.video_type, 1);
}

TEST_F(OptionsTest, AcceptWritesTheFourSlidersAndSavesTheProfiles) {
  Open();
  Enter(Options1State);
  // Four different numbers, so that a slider written to the wrong profile field would be noticed.
  Button("but_opt1_mssl")->value2 = 300;
  Button("but_opt1_sfsl")->value2 = 100;
  Button("but_opt1_dvsl")->value2 = 50;
  Button("but_opt1_sshsl")->value2 = 200;
  // Proves that the file read below was written by this Accept and not left by something earlier.
  ASSERT_FALSE(plat::Exists("ks2plyrs.sav"));
  EXPECT_EQ(Leave(Options1State, "but_opt1_accept"), &MainMenuState);
  const PlayerProfile& p = *profile_Current();
  EXPECT_EQ(p.mouseSensitivity, 300);
  EXPECT_EQ(p.effectsLevel, 100);
  EXPECT_EQ(p.ambientLevel, 50);
  EXPECT_EQ(p.scopeSensitivity, 200);
  PlayerProfile saved[kProfiles];
  // An unreadable file becomes an empty buffer instead of a read from an empty optional; the
  // decode is then asserted before saved is looked at.
  const std::vector<uint8_t> bytes = plat::ReadWholeFile("ks2plyrs.sav").value_or(std::vector<uint8_t>{});
  ASSERT_TRUE(profile_Decode(bytes, saved).has_value());
  EXPECT_EQ(saved[0].mouseSensitivity, 300);
}

TEST_F(OptionsTest, MusicStartsFromZeroAndStopsAtZero) {
  Open();
  // Volume and player both start silent, so the change from 0 to 1 is the step that must start the
  // music and 1 to 0 the one that must stop it.
  settings_Values.music_volume = 0;
  menumusic_Stop();
  Enter(Options1State);
  Press("but_opt1_r7r");
  EXPECT_EQ(settings_Values.music_volume, 1);
  EXPECT_TRUE(menumusic_IsPlaying());
  Press("but_opt1_r7l");
  EXPECT_EQ(settings_Values.music_volume, 0);
  EXPECT_FALSE(menumusic_IsPlaying());
}

TEST_F(OptionsTest, DriverAndSizeSteppingSkipWhatTheProbeMarksUnavailable) {
  Open();
  Enter(Options1State);
  // Set after entering, so the steps start from known values. The size table is indexed by driver
  // and then by size: by the time the sizes are tested the driver is 1, hence row 1 is the one
  // with gaps.
  settings_Values.video_type = 0;
  settings_Values.game_res = 4;
  // Only the window: the driver stays whichever way it steps.
  ModeTable.available[1] = 0;
  Press("but_opt1_r3r");
  Press("but_opt1_r3l");
  EXPECT_EQ(settings_Values.video_type, 0);
  // Back from the window, past the missing driver 3 and the unavailable 2.
  ModeTable.available[1] = 1;
  Press("but_opt1_r3l");
  EXPECT_EQ(settings_Values.video_type, 1);
  // Sizes 5 and 6 missing on this driver: up from 4 lands on 7, then wraps to 1.
  ModeTable.sizes[1][5] = ModeTable.sizes[1][6] = 0;
  Press("but_opt1_r4r");
  EXPECT_EQ(settings_Values.game_res, 7);
  EXPECT_EQ(Text("but_opt1_rstxt"), Menu("1280x960"));
  Press("but_opt1_r4r");
  EXPECT_EQ(settings_Values.game_res, 1);
}

TEST_F(OptionsTest, PageThreeFlipsItsBitsAndStepsItsChoices) {
  Open();
  settings_Values.attributes = 0;
  settings_Values.gpsicon = 0;
  settings_Values.sp_wind = 0;
  Enter(Options3State);
  EXPECT_EQ(Text("but_opt3_aitxt"), Menu("NORMAL"));
  Press("but_opt3_r0l");
  Press("but_opt3_r3r");
  // Two presses from 0 set two separate bits, 0x100 and 0x10, and the sum shows that the second
  // flip kept the first.
  EXPECT_EQ(settings_Values.attributes, 0x110);
  EXPECT_EQ(Text("but_opt3_aitxt"), Menu("HARD"));
  EXPECT_EQ(Text("but_opt3_fftxt"), Menu("OFF"));
  Press("but_opt3_r4l");
  // A step to the left from 0 wraps to the last choice, 2.
  EXPECT_EQ(settings_Values.gpsicon, 2);
  EXPECT_EQ(Text("but_opt3_gptxt"), Menu("SHOW_EVERYTHING"));
  Press("but_opt3_r5r");
  EXPECT_EQ(Text("but_opt3_wntxt"), Menu("NONE"));
}

TEST_F(OptionsTest, TheLevelCheckCountsDownThenPlaysBackThenFreesTheButton) {
  Open();
  settings_Values.von_enabled = 1;
  Enter(Options4State);
  Press("but_opt4_crbtn");
  const std::string recording = Menu("RECORDING");
  // The first label is noted before any tick, since the press itself sets it. The loop then
  // records a label when it differs from the last one, so six changes are expected after it.
  std::vector<std::string> seen = {Text("but_opt4_crbtn")};
  for (int tick = 1; tick <= kLevelCheckTicks; ++tick) {
    Options4State.tick();
    if (Text("but_opt4_crbtn") != seen.back()) {
      seen.push_back(Text("but_opt4_crbtn"));
      // Checked on changes alone: a new label may appear at tick 64, 128 and so on, never between
      // two such ticks.
      EXPECT_EQ(tick % 64, 0) << seen.back();
    }
    // The last tick is left out because it is the one that frees the button again.
    if (tick < kLevelCheckTicks) {
      EXPECT_EQ(Button("but_opt4_crbtn")->state, kButtonDisabled);
    }
  }
  const std::vector<std::string> expected = {recording + ": 5", recording + ": 4", recording + ": 3",
                                             recording + ": 2", recording + ": 1", Menu("PLAYING_BACK_..."),
                                             Menu("CHECK_RECORDING_LEVEL")};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Button("but_opt4_crbtn")->state, kButtonNormal);
}

TEST_F(OptionsTest, PageFourTalksToTheVoiceLibraryOnlyWithADevice) {
  Open();
  settings_Values.von_enabled = 1;
  // Set before entering, because the page sends the profile's values to the library on its way in;
  // the list below therefore holds 90 and 1.
  profile_Current()->voiceGain = 90;
  profile_Current()->voiceFullDuplex = 1;
  Enter(Options4State);
  const std::vector<std::string> start = {"SelectMic 1", "PlaybackInit", "SetPlaybackVolume 100", "SetAudioGain 90",
                                          "EnableFullDuplex 1"};
  // Compares the whole list, so the order counts as well: an extra, missing or swapped call fails.
  EXPECT_EQ(g_voice.calls, start);
  Press("but_opt4_rvspr");
  // Unlike the sliders of page 1, this step goes straight into the profile as well as to the
  // library.
  EXPECT_EQ(profile_Current()->voiceGain, 91);
  EXPECT_EQ(g_voice.calls.back(), "SetAudioGain 91");
  Press("but_opt4_motxt");
  EXPECT_EQ(g_voice.calls.back(), "EnableVoxRecording 1");
  EXPECT_EQ(Button("but_opt4_alhsl")->state, kButtonNormal);
  Press("but_opt4_vntxt");  // voice off: its controls go grey
  EXPECT_EQ(settings_Values.von_enabled, 0);
  EXPECT_EQ(Button("but_opt4_rvhsl")->state, kButtonDisabled);
  EXPECT_EQ(Button("but_opt4_alhsl")->state, kButtonDisabled);
  EXPECT_EQ(Leave(Options4State, "but_opt4_cancel"), &MainMenuState);
  // Leave has only waited for the next state to be named. No state machine runs here, so the test
  // makes the leave call itself, and the shutdown comes from there.
  Options4State.leave();
  EXPECT_EQ(g_voice.calls.back(), "PlaybackShutdown");

  // Without a device: the page is grey and no call is made.
  g_voice = RecordingVoice{};
  g_voice.device = 0;
  Enter(Options4State);
  for (const char* name : {"but_opt4_vntxt", "but_opt4_rvhsl", "but_opt4_crbtn", "but_opt4_dmtxt", "but_opt4_extxt",
                           "but_opt4_motxt", "but_opt4_alhsl"})
    EXPECT_EQ(Button(name)->state, kButtonDisabled) << name;
  Options4State.leave();
  EXPECT_TRUE(g_voice.calls.empty());
}

// --- Key remapping ------------------------------------------------------------

class RemapTest : public OptionsTest {
 protected:
  // Opens the second page for every remapping test. TearDown leaves it again, so a test that
  // leaves the page on its own must enter it once more before it ends.
  void SetUp() override {
    OptionsTest::SetUp();
    Open();
    Enter(Options2State);
  }
  void TearDown() override {
    Options2State.leave();
    OptionsTest::TearDown();
  }
  static KeyBinding* Bindings() { return profile_Current()->bindings; }
  // Clicks row `digit` of the page, then presses the key.
  static void Bind(int digit, int virtualKey) {
    // The digit counts rows on the screen. It equals the index into the bindings while the slider
    // stands at the top, as it does wherever Bind is used here.
    char name[32];
    std::snprintf(name, sizeof name, "but_opt2_keyb%d", digit);
    Press(name);
    // The key goes into the keyboard queue and the tick after it is what hands the key to the
    // waiting row; without the tick nothing would be bound.
    kbd_OnKeyDown(static_cast<uint64_t>(virtualKey), 0);
    Options2State.tick();
  }
  // Reads the complete message given to the text effect, so the check need not wait for the
  // letters to appear.
  static std::string Typed() { return opt_Screen.tty.source; }
};

TEST_F(RemapTest, AKeyMovesToTheRowThatTakesIt) {
  // 37 is the virtual key of the left arrow. The rest of the test means nothing unless row 0
  // starts with it, hence the assertion.
  ASSERT_EQ(Bindings()[0].key, 37);
  EXPECT_EQ(Typed(), Menu("REMAP_CLICK"));
  Bind(1, 37);  // strafe right takes the left arrow
  EXPECT_EQ(Bindings()[1].key, 37);
  // One key serves one action: row 1 takes it and row 0 falls to 0, which stands for no key and
  // shows as empty text.
  EXPECT_EQ(Bindings()[0].key, 0);
  EXPECT_EQ(Text("but_opt2_keyb0"), "");
  EXPECT_EQ(Text("but_opt2_keyb1"), Menu("LEFT"));
  EXPECT_EQ(Typed(), Menu("REMAP_OK"));
  EXPECT_EQ(opt_Screen.capture, 0);
}

TEST_F(RemapTest, ReservedKeysLeaveTheRow) {
  // Windows virtual keys: 27 is Esc, 19 Pause, 112 and 135 the two ends of the range F1 to F24,
  // and 192 the key left of the 1 on a US keyboard.
  for (int key : {27, 19, 112, 135, 192}) {
    Bind(2, key);
    // Row 2 keeps 38, the up arrow, after a refused key.
    EXPECT_EQ(Bindings()[2].key, 38) << key;
    EXPECT_EQ(Typed(), Menu("REMAP_RESERVED")) << key;
  }
  EXPECT_EQ(Options2State.tick(), 0);  // Esc was the row's, not the page's
  // A row left waiting takes no key of the next page.
  Press("but_opt2_keyb2");
  Options2State.leave();
  Enter(Options3State);
  kbd_OnKeyDown('Q', 0);
  Options3State.tick();
  EXPECT_EQ(Bindings()[2].key, 38);
  // Back on page 2, so that the leave call in TearDown has a page to leave.
  Enter(Options2State);
}

TEST_F(RemapTest, AMouseClickWhileARowWaitsBindsTheButtonAndNothingElse) {
  Press("but_opt2_keyb3");
  const MenuButton* cancel = Button("but_opt2_cancel");
  // The pointer stands two pixels inside Cancel. Had the click also reached the page as an
  // ordinary one, it would have pressed that button, and the action checked below would not be
  // kOptNone.
  mouse_State.x = cancel->x + 2, mouse_State.y = cancel->y + 2;
  options2_MouseCapture(kMouseRightDown, 0);
  Options2State.tick();
  EXPECT_EQ(Bindings()[3].mouseKind, 2);
  // Mouse buttons move between rows as keys do: row 3 now holds button 2 and row 9 has lost it.
  EXPECT_EQ(Bindings()[9].mouseKind, 0);  // the scope had mouse 2
  EXPECT_EQ(opt_Screen.action, kOptNone);
  // A row can hold a key and a mouse button at once, so binding the button leaves the arrow key in
  // place.
  EXPECT_EQ(Text("but_opt2_keyb3"), "Down " + Menu("OR") + " " + Menu("MOUSE") + " 2");
}

// Covers key with mouse, mouse alone, punctuation, a named keypad key, a key without a name, which
// shows its number, and an unbound row, which shows nothing.
TEST_F(RemapTest, BindingTexts) {
  const struct {
    KeyBinding b;
    std::string text;
  } cases[] = {
      {{65, 2, 0}, "A " + Menu("OR") + " " + Menu("MOUSE") + " 2"},
      {{0, 3, 0}, Menu("MOUSE") + " 3"},
      {{186, 0, 0}, ";"},
      {{220, 0, 0}, "\\"},
      {{106, 0, 0}, Menu("KEYPAD_*")},
      {{200, 0, 0}, Menu("KEY") + " 200"},
      {{0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    char text[64];
    options_BindingText(c.b, text);
    EXPECT_EQ(std::string(text), c.text) << c.b.key;
  }
}

TEST_F(RemapTest, TheSliderStopsSoThatTheLastRowIsTheLastAction) {
  MenuButton* slider = Button("but_opt2_vsl");
  // The slider's value is the action in the top row. Ten rows show, so at 48 the last one is
  // action 48 + 9 = 57, the end of the list; 49 has to be pulled back to 48.
  slider->value2 = 49;
  Press("but_opt2_vsl", 10);
  EXPECT_EQ(slider->value2, 48);
  Press("but_opt2_dn");
  EXPECT_EQ(slider->value2, 48);
  EXPECT_EQ(Text("but_opt2_keyl9"), Menu("SELECT_TARGETED"));
  // One step down gives 45, and the row with digit 8 then shows action 45 + 8 = 53.
  slider->value2 = 44;
  Press("but_opt2_dn");
  EXPECT_EQ(Text("but_opt2_keyl8"), Menu("INCREASE_RECORD_VOLUME"));  // row 53
  EXPECT_EQ(Text("but_opt2_keyb8"), Menu("KEYPAD_3"));
}

TEST_F(RemapTest, DeleteRevertAndDefaults) {
  // Delete waits for a row: the first press only asks for one, and the following click clears that
  // row instead of starting a capture.
  Press("but_opt2_delete");
  EXPECT_EQ(Typed(), Menu("REMAP_SELECT"));
  Press("but_opt2_keyb8");
  EXPECT_EQ(Bindings()[8].key, 0);
  EXPECT_EQ(Bindings()[8].mouseKind, 0);
  EXPECT_EQ(Typed(), Menu("REMAP_DELETED"));
  Bind(0, 'K');
  // Another page and back: the backup is still the table of the first entry.
  Options2State.leave();
  Enter(Options3State);
  Enter(Options2State);
  Press("but_opt2_revert");
  // Revert undoes both the deletion in row 8 and the K in row 0, although the page was left and
  // entered in between.
  EXPECT_EQ(Bindings()[8].key, 17);
  EXPECT_EQ(Bindings()[0].key, 37);
  // "ks2.ksk" gives the defaults when it was read.
  std::vector<uint8_t> ksk(sizeof(KeyBinding) * kProfileBindings, 0);
  // All bytes are zero but the first, the low byte of row 0's key. Row 0 must therefore become J
  // and row 2 lose its key, which also shows that the whole table is replaced.
  ksk[0] = 'J';
  profile_SetDefaultBindings(ksk);
  Press("but_opt2_defaults");
  EXPECT_EQ(Bindings()[0].key, 'J');
  EXPECT_EQ(Bindings()[2].key, 0);
  EXPECT_EQ(Typed(), Menu("REMAP_DEFAULT"));
}

// --- Script files -------------------------------------------------------------

class ScriptTest : public SoundUserTest {
 protected:
  void TearDown() override {
    SCRIPT_FREESCRIPT(list_);
    script_FreeTable();
    file_CloseArchives();
    SoundUserTest::TearDown();
  }
  // Wraps the lines in the section header, packs them as s.scr beside a string table with the
  // single key HELLO, and parses the result. The nodes belong to list_, which TearDown frees, so a
  // test must not free the returned pointer.
  ScriptNode* Parse(const std::string& lines) {
    const std::string text = "[MISSIONSCRIPT]\r\n" + lines;
    std::vector<demo::StringSection> sections = {{"Credits", {{"HELLO", "Hello there"}}}};
    std::string error;
    EXPECT_TRUE(demo::WritePff("ks2.pff",
                               std::vector<demo::PffFile>{{"s.scr", {text.begin(), text.end()}, false},
                                                          {"credits.bin", demo::BuildStringTable(sections), false}},
                               &error));
    // file_OpenArchives is given two archives, so the second one exists with a dummy file in it.
    EXPECT_TRUE(demo::WritePff("terrains.pff", std::vector<demo::PffFile>{{"none.txt", {'x'}, false}}, &error));
    EXPECT_EQ(file_OpenArchives("ks2.pff", "terrains.pff", nullptr), 0);
    return SCRIPT_PARSESCRIPT("s.scr", &list_);
  }
  static std::vector<int32_t> Commands(const ScriptNode* n) {
    std::vector<int32_t> out;
    for (; n; n = n->next) out.push_back(n->command);
    return out;
  }
  ScriptNode* list_ = nullptr;
};

TEST_F(ScriptTest, UnknownWordsAndRemoveLineMakeNoNodeAndEndStopsTheScript) {
  const ScriptNode* n = Parse(
      "SCRIPT = {PAUSE}, 5\r\nSCRIPT = {WHATEVER}, 1\r\nSCRIPT = {REMOVELINE}, 3\r\nSCRIPT = {pause}, 1\r\n"
      "SCRIPT = {DRAWLINE}, 3, 1, 40, ColRed, 1, 2, 3, 4\r\nSCRIPT = {END}\r\nSCRIPT = {PAUSE}, 9\r\n");
  // Seven entries leave two nodes. The unknown word, REMOVELINE and the lower-case pause make
  // none, and the last PAUSE stands after END.
  EXPECT_EQ(Commands(n), (std::vector<int32_t>{kScriptPause, kScriptDrawLine}));
  EXPECT_EQ(n->value[0], 5);
  const ScriptNode& line = *n->next;
  EXPECT_EQ(line.id, 3);
  EXPECT_EQ(line.arg2, 40);
  EXPECT_STREQ(line.colourName, "ColRed");
  // The four numbers after the colour fill value[1] to value[4] in order.
  EXPECT_EQ(line.value[1], 1);
  EXPECT_EQ(line.value[4], 4);
  EXPECT_EQ(line.text, nullptr);
}

TEST_F(ScriptTest, FieldsTextsAndShortEntries) {
  const ScriptNode* n = Parse(
      "SCRIPT = {PRINTTEXT}, 7, 8, -1, LCD10N, ColA, 320, 200, HELLO\r\n"
      "SCRIPT = {PRINTTEXT}, 8, 0, 10, LCD10N, ColA, 1, 2, MISSING_KEY\r\n"
      "SCRIPT = {MIS_PRINTTEXT} Alpha, bravo charlie|rest\r\n"
      "SCRIPT = {DISPLAYANIM}, 2, 1, 300, 40, 50, 6, 9, ImageStar\r\n"
      "SCRIPT = {PLAYSOUND}, chime, 120\r\n"
      "SCRIPT = {CVLOADSCRIPT}, 4, other.scr\r\n"
      "SCRIPT = {DISPLAYPIC}, 3\r\n");
  std::vector<const ScriptNode*> nodes;
  for (const ScriptNode* p = n; p; p = p->next) nodes.push_back(p);
  // Asserted, because the lines below index up to nodes[6].
  ASSERT_EQ(nodes.size(), 7u);
  // HELLO is looked up in the Credits strings; a key that is not there, as in the next node,
  // stands as its own text.
  EXPECT_STREQ(nodes[0]->text, "Hello there");
  EXPECT_EQ(nodes[0]->arg2, -1);
  EXPECT_EQ(nodes[0]->value[1], 320);
  EXPECT_STREQ(nodes[0]->fontName, "LCD10N");
  EXPECT_STREQ(nodes[1]->text, "MISSING_KEY");
  // This command takes free text: the commas stay in it and the bar ends it.
  EXPECT_STREQ(nodes[2]->text, "Alpha, bravo charlie");
  // The numbers do not land in reading order: of 40, 50, 6 and 9, the first two go to value[1] and
  // value[2], the 6 to value[0] and the 9 to value[5].
  EXPECT_EQ(nodes[3]->value[1], 40);
  EXPECT_EQ(nodes[3]->value[2], 50);
  EXPECT_EQ(nodes[3]->value[0], 6);
  EXPECT_EQ(nodes[3]->value[5], 9);
  EXPECT_STREQ(nodes[3]->text, "ImageStar");
  EXPECT_STREQ(nodes[4]->text, "chime");
  EXPECT_EQ(nodes[4]->value[1], 120);
  EXPECT_EQ(nodes[5]->arg1, 4);
  EXPECT_STREQ(nodes[5]->colourName, "other.scr");
  // Fewer tokens than the command reads: the rest are 0 or empty.
  EXPECT_EQ(nodes[6]->id, 3);
  EXPECT_EQ(nodes[6]->value[1], 0);
  EXPECT_STREQ(nodes[6]->text, "");
}

TEST_F(ScriptTest, AScriptWithoutEndKeepsAllAndAMissingFileOrLabelGivesNothing) {
  EXPECT_EQ(Commands(Parse("SCRIPT = {PAUSE}, 1\r\nSCRIPT = {PAUSE}, 2\r\n")).size(), 2u);
  EXPECT_EQ(SCRIPT_PARSESCRIPT("nothing.scr", &list_), nullptr);
  // A failed parse also sets the caller's pointer to null, so it does not keep showing the
  // previous script.
  EXPECT_EQ(list_, nullptr);
  EXPECT_EQ(SCRIPT_PARSECOMMANDTOKEN("{END}"), kScriptEnd);
  // Words are matched with their braces and by exact case; -1 means that no command fits.
  EXPECT_EQ(SCRIPT_PARSECOMMANDTOKEN("{end}"), -1);
}

// --- Credits --------------------------------------------------------------------

class CreditsTest : public OptionsTest {
 protected:
  void Run(const std::string& script) {
    const std::string text = "[MISSIONSCRIPT]\r\n" + script;
    Open({{"credits.scr", {text.begin(), text.end()}, false}});
    Enter(CreditsState);
  }
  static CreditObject& Object(int id) { return cr_Screen.objects[id]; }
  // Masks off the top byte, so comparisons look at the colour alone.
  uint32_t Pixel(int x, int y) const { return frame_[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; }
  void Draw() {
    // Cleared before drawing, so a pixel of 0 means that this frame put nothing visible there.
    std::fill(frame_.begin(), frame_.end(), 0);
    cr_ScriptRender(nullptr, 7);
  }
};

TEST_F(CreditsTest, LifeZeroIsGoneInItsTickANegativeLifeStaysAndAnIdIsReplacedInPlace) {
  Run("SCRIPT = {DRAWLINE}, 1, 0, 0, ColCredit, 10, 10, 100, 10\r\n"
      "SCRIPT = {DRAWLINE}, 2, 0, -1, ColCredit, 10, 20, 100, 20\r\n"
      "SCRIPT = {DRAWLINE}, 3, 0, 100, ColCredit, 10, 30, 100, 30\r\n"
      "SCRIPT = {DRAWLINE}, 3, 0, 100, ColCreditLine, 10, 40, 100, 40\r\n"
      "SCRIPT = {DRAWLINE}, 250, 0, 5, ColCredit, 10, 50, 100, 50\r\n"
      "SCRIPT = {DRAWLINE}, -4, 0, 5, ColCredit, 10, 50, 100, 50\r\n"
      "SCRIPT = {DISPLAYANIM}, 4, 0, -1, 10, 60, 3, 0, NoSuchPicture\r\n"
      "SCRIPT = {PAUSE}, 1000\r\n");
  // Enter ran the entering ticks: the script ran on the first of them.
  EXPECT_EQ(Object(1).inUse, 0);
  EXPECT_EQ(Object(2).inUse, 1);
  EXPECT_EQ(Object(2).life, -1);
  // Id 3 was used twice. The later line replaced the earlier one, so y is 40 and row 30 stays
  // black below.
  EXPECT_EQ(Object(3).y, 40);
  EXPECT_EQ(Object(4).inUse, 1);
  Draw();  // an animation without a picture draws nothing, and nothing crashes
  EXPECT_EQ(Pixel(50, 10), 0u);
  EXPECT_EQ(Pixel(50, 20), 0xF0D278u);
  EXPECT_EQ(Pixel(50, 30), 0u);
}

TEST_F(CreditsTest, TheScriptsEndAndEscBothReturnToTheMainMenu) {
  Run("SCRIPT = {PAUSE}, 3\r\n");
  // The pause is short, so ten ticks are enough; the limit keeps a script that never ends from
  // hanging the test.
  for (int i = 0; i < 10 && !state_GetNext(); ++i) CreditsState.tick();
  EXPECT_EQ(state_GetNext(), &MainMenuState);
  // Run opens the menus and archives again, so the first set has to be left, forgotten and closed
  // before the second half.
  CreditsState.leave();
  mnu_ForgetAll();
  file_CloseArchives();

  // A pause far longer than the test, so the return to the main menu can come from Esc alone.
  Run("SCRIPT = {PAUSE}, 100000\r\n");
  kbd_OnKeyDown(27, 0);
  credits_Draw();
  EXPECT_EQ(CreditsState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &MainMenuState);
}

TEST_F(CreditsTest, TheDemoCreditsShowTheirThingsAtTheirTimes) {
  Open();
  Enter(CreditsState);
  // Tick 13: the logo, the game's name and its underline.
  Draw();
  EXPECT_EQ(Pixel(200, 225), 0x5A8CC8u);  // the line in ColCreditLine
  EXPECT_NE(Pixel(300, 100), 0u);          // the logo
  for (int i = 0; i < 130; ++i) CreditsState.tick();
  Draw();
  // The stars turn: frames differ as the life runs down.
  const auto starBox = [&] {
    std::vector<uint32_t> box;
    for (int y = 300; y < 332; ++y)
      for (int x = 120; x < 152; ++x) box.push_back(Pixel(x, y));
    return box;
  };
  const std::vector<uint32_t> star = starBox();
  bool moved = false;
  // Tries up to 12 ticks, because a picture may stand for several ticks before the next one shows.
  for (int i = 0; i < 12 && !moved; ++i) {
    CreditsState.tick();
    Draw();
    moved = starBox() != star;
  }
  EXPECT_TRUE(moved);
  int ticks = 0;
  // Runs the credits to their own end. The limit of 2000 stops the loop if they never finish, and
  // the lower bound of 300 below catches a script that breaks off early.
  while (!state_GetNext() && ticks < 2000) {
    CreditsState.tick();
    ++ticks;
  }
  EXPECT_EQ(state_GetNext(), &MainMenuState);
  EXPECT_GT(ticks, 300);
}

}  // namespace options_checks
}  // namespace ks2
