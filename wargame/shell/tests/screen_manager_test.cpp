/*
 * Drives the screen manager through mode switches, input, ticks, presentation and the help box,
 * with recording fakes in place of its neighbours. A test sets flags in World(), calls functions
 * such as GoToMode or DispatchMouse, and compares what the fakes wrote to Calls() in order. At()
 * enters a mode and empties that log, so later expectations hold just what followed. World() and
 * Calls() outlive a single test: SetUp resets them, and some tables of cases reset them again
 * between rows. Time is the headless clock, which the tests move by hand.
 */
#include <gtest/gtest.h>

#include <functional>

#include "wargame/shell/main_loop.h"
#include "wargame/shell/tests/screens_fixture.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

using testing::Calls;
using testing::Note;
using testing::World;
using Strings = std::vector<std::string>;

class ScreenManager : public testing::ScreensTest {};

// The number after "open" or "close" is the fake screen's class, not the mode: mode 5 opens class
// 0 and mode 6 opens class 1. The log is compared whole, so an extra call fails a row as surely as
// a missing one.
TEST_P(ScreenManager, ModeSwitching) {
  const struct {
    const char* name;
    std::function<void()> run;
    int mode;
    Strings calls;
  } cases[] = {
      {"the first visit makes the screen and opens it", [] { GoToMode(5); }, 5, {"open 0"}},
      {"going to the current mode enters it again without leaving", [] { GoToMode(5); GoToMode(5); }, 5,
       {"open 0", "open 0"}},
      {"a screen object is made once for the run",
       [] { GoToMode(5); GoToMode(6); GoToMode(5); GoToMode(6); }, 6,
       {"open 0", "close 0", "open 1", "close 1", "open 0", "close 0", "open 1"}},
      {"a refused confirmation keeps the mode",
       [] {
         // The network flag goes up after mode 5 is entered, so that first switch asks nothing and
         // "confirm 6" is the one question logged.
         GoToMode(5);
         World().network = true;
         World().confirm = false;
         GoToMode(6);
       },
       5, {"open 0", "confirm 6"}},
      {"a confirmed one goes on and tells a linked peer",
       [] {
         // With the flag up beforehand even the first switch asks. The default answer is yes, and
         // the peer is told after the screen has opened.
         World().network = true;
         World().linkUp = true;
         GoToMode(5);
       },
       5, {"confirm 5", "open 0", "send mode 5"}},
      {"a movie mode while suspended leaves at once and waits",
       [] {
         // The old screen is closed at once, yet GetCurrentMode still answers 5, because mode 1
         // stays pending until it is applied.
         GoToMode(5);
         World().suspended = true;
         GoToMode(1);
       },
       5, {"open 0", "close 0"}},
      {"the battle plays its sound and repaints", [] { GoToMode(10); }, 10, {"sound 78", "repaint battle"}},
      {"battle loading runs the loader", [] { GoToMode(13); }, 13, {"load battle"}},
      {"entering closes an open chat overlay", [] { World().chatOpen = true; GoToMode(9); }, 9, {"chat closed"}},
      {"mode 0 clears the mode and leaves nothing", [] { GoToMode(5); GoToMode(0); }, 0, {"open 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset a row would begin by leaving the mode the row before ended in: after the
    // third row, which ends in mode 6, the next log would start with "close 1". It comes before
    // the log is cleared, so anything it notes is dropped.
    ResetScreenManager();
    World() = testing::FakeWorld{};
    Calls().clear();
    c.run();
    EXPECT_EQ(GetCurrentMode(), c.mode);
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_P(ScreenManager, EachScreenClassIsMadeOnceAndDestroyedAtShutdown) {
  // Modes 5, 12 and 22 come a second time at the end to show that a return makes no new object.
  for (int mode : {5, 6, 7, 8, 11, 12, 14, 15, 17, 18, 20, 21, 22, 5, 12, 22}) GoToMode(mode);
  // The loop covers the whole array of classes, so a class that no listed mode makes would fail
  // too, with a count of 0.
  for (int count : World().created) EXPECT_EQ(count, 1);
  EXPECT_TRUE(CommandScreenExists());
  DestroyScreens();
  EXPECT_FALSE(CommandScreenExists());
  // The current-screen pointer has to be cleared along with the objects, or it would point at a
  // deleted screen.
  EXPECT_EQ(GetCurrentScreen(), nullptr);
}

TEST_P(ScreenManager, APendingMovieModeIsEnteredWhenApplied) {
  At(5);
  // Suspension is what makes the movie mode wait. It starts after At(5), so the switch to 5 itself
  // runs normally.
  World().suspended = true;
  GoToMode(1);
  EXPECT_EQ(GetPendingMode(), 1);
  EXPECT_TRUE(IsSwitchingMode());
  // Input during the switch is dropped, not queued.
  DispatchKey(Char(27));
  DispatchMouse(Down());
  World().suspended = false;
  ApplyPendingMode();
  EXPECT_EQ(GetCurrentMode(), 1);
  // -1 means that no mode is pending; 0 could not serve, as it is a mode of its own.
  EXPECT_EQ(GetPendingMode(), -1);
  EXPECT_FALSE(IsSwitchingMode());
  // A single "close 0" shows two things: the key and the click sent during the switch reached no
  // screen, and applying the pending mode did not close the old screen a second time.
  EXPECT_EQ(Calls(), (Strings{"close 0"}));
  ApplyPendingMode();  // nothing pending
  EXPECT_EQ(GetCurrentMode(), 1);
}

// With videos the chain runs 1, 2, 3, 4, 5; without them it is 1, 3, 5. From 9 a lobby launch
// leads to 6 whether videos are on or not, and modes 6, 8, 10 and 17 stay where they are.
TEST_P(ScreenManager, NextIntroModeByModeVideosAndLobby) {
  const struct {
    int from;
    bool videos, lobby;
    int to;
  } cases[] = {
      {1, true, false, 2},  {1, false, false, 3}, {2, true, false, 3},  {2, false, false, 3},
      {3, true, false, 4},  {3, false, false, 5}, {4, true, false, 5},  {5, true, false, 8},
      {9, true, false, 1},  {9, false, false, 3}, {9, true, true, 6},   {9, false, true, 6},
      {6, true, false, 6},  {8, true, false, 8},  {10, true, false, 10}, {17, false, false, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.videos ? " videos" : "") + (c.lobby ? " lobby" : ""));
    // The starting mode is entered before the row's flags are set, so entry runs with the default
    // flags and just NextIntroMode sees the row's own.
    GoToMode(c.from);
    World().videos = c.videos;
    World().lobby = c.lobby;
    NextIntroMode();
    EXPECT_EQ(GetCurrentMode(), c.to);
    EXPECT_FALSE(IsSwitchingMode());
    // Puts the default flags back for the next row's GoToMode. The manager is not reset, so each
    // row also leaves the mode the last one reached.
    World() = testing::FakeWorld{};
  }
  // The movie mode goes on to its after-movie mode, or stays without one.
  MovieToPlay = 4;
  // These globals outlive the test; SetUp puts both back to 0 for the next one.
  ModeAfterMovie = 13;
  GoToMode(23);
  NextIntroMode();
  EXPECT_EQ(GetCurrentMode(), 13);
  ModeAfterMovie = 0;
  GoToMode(23);
  NextIntroMode();
  EXPECT_EQ(GetCurrentMode(), 23);
  // Staying in place must also end with the switching flag down, since input is dropped while it
  // is up.
  EXPECT_FALSE(IsSwitchingMode());
}

TEST_P(ScreenManager, PreviousModeByMode) {
  // From 5 to each mode, then back.
  for (int mode = 6; mode <= 22; ++mode) {
    SCOPED_TRACE(mode);
    GoToMode(5);
    GoToMode(mode);
    ASSERT_EQ(GetPreviousMode(), 5);
    // A fresh indicator each round makes its removal visible, also for the modes that do not go
    // back.
    CreateChatIndicator(10, 10);
    GoToPreviousMode();
    // Within 6 to 22 this leaves out 9, 13, 17 and 19, which stay put. Mode 12, for example,
    // returns to 5, while 13 remains 13.
    const bool goesBack = (mode >= 6 && mode <= 8) || (mode >= 10 && mode <= 12) || (mode >= 14 && mode <= 16) ||
                          mode == 18 || (mode >= 20 && mode <= 22);
    EXPECT_EQ(GetCurrentMode(), goesBack ? 5 : mode);
    EXPECT_EQ(GetChatIndicator(), nullptr);  // removed either way
  }
  // Nothing when the current mode is the previous one.
  GoToMode(5);
  // Entering 5 again makes the previous mode equal to the current one. GoToPreviousMode then does
  // nothing at all, so the indicator survives, unlike in the loop above.
  GoToMode(5);
  CreateChatIndicator(10, 10);
  GoToPreviousMode();
  EXPECT_NE(GetChatIndicator(), nullptr);
  DestroyChatIndicator();
}

TEST_P(ScreenManager, ScreenTicksAreAtLeast150MsApartAndHeldBySkipAndHelp) {
  plat::headless::Advance(1000);
  At(5);
  std::vector<uint32_t> at;
  // Calling once per millisecond catches a tick that comes early. Even if the first tick came as
  // late as 149 ms, 299, 449 and 599 would follow, hence at least four in 700 ms.
  for (int ms = 0; ms < 700; ++ms) {
    // The fake screen's Tick adds a line to the log, so a longer log means that this call really
    // ticked.
    const size_t before = Calls().size();
    ScreenTick();
    if (Calls().size() > before) at.push_back(ClockMs());
    plat::headless::Advance(1);
  }
  ASSERT_GE(at.size(), 4u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 150u);
  Calls().clear();
  // More than 150 ms pass, so a tick is due and the skip flag alone can be holding it back.
  plat::headless::Advance(200);
  SetPresentSkip(true);
  ScreenTick();
  EXPECT_TRUE(Calls().empty());
  SetPresentSkip(false);
  HelpText help;
  // The click at (5, 5) lies inside this spot, and the spot has a line of text, which it needs for
  // a box to appear.
  help.spots.push_back({{0, 0, 100, 100}, "status", {"line"}});
  World().help = &help;
  DispatchMouse(Down(5, 5, true));
  ASSERT_TRUE(IsHelpBoxShown());
  Calls().clear();
  ScreenTick();
  EXPECT_TRUE(Calls().empty());
  DispatchKey(Char('a'));  // closes the box and is consumed
  EXPECT_FALSE(IsHelpBoxShown());
  ScreenTick();
  // The clock has not moved since the 200 ms step, so the held tick was still due and comes as
  // soon as the box is gone. No "key" entry precedes it, because the key that closed the box went
  // no further.
  EXPECT_EQ(Calls(), (Strings{"tick 0"}));
  // The fake world holds a plain pointer to the local help text, so it is cleared before that goes
  // out of scope.
  World().help = nullptr;
}

// What the main loop did on an idle front-end screen, with the times.
struct IdleRun {
  std::vector<uint32_t> ticks, keys;
};
// Lets the service lambdas below, which capture nothing, reach the record on the test's stack. It
// is set just for the length of the run.
IdleRun* g_idle = nullptr;

TEST_P(ScreenManager, AnIdleFrontEndWaitsForItsNextTickOrEventInsteadOfPolling) {
  // The program's own main loop for ten virtual seconds on a screen, one
  // typed character on the way; the late paint keeps the back end from
  // asking to close.
  plat::headless::UseScript(*plat::headless::ParseScript("6003 char 97\n900000 paint\n"));
  // A close request an earlier run left queued is refused: the loop runs on.
  plat::headless::SetDefaultAnswer(plat::MessageResult::No);
  plat::headless::Advance(1000);
  At(5);
  IdleRun run;
  g_idle = &run;
  MainLoopServices services = DefaultMainLoopServices();
  services.pumpMessages = [](uint32_t waitMs) {
    const size_t before = Calls().size();
    PumpMessagesWaiting(waitMs);
    // The pump can return without having delivered a key, so a time is kept only if the log grew
    // and its newest entry is a key.
    if (Calls().size() > before && Calls().back().rfind("key", 0) == 0) g_idle->keys.push_back(ClockMs());
  };
  services.screenTick = [] {
    const size_t before = Calls().size();
    ScreenTick();
    if (Calls().size() > before) g_idle->ticks.push_back(ClockMs());
    // The clock stood at 1000 when the loop began, so this ends it after ten virtual seconds.
    if (ClockMs() >= 11000) RequestQuit();
  };
  SetMainLoopServices(services);
  // The counter keeps running, so the test compares the difference. Polling each millisecond would
  // add about 10000 steps here.
  const uint64_t idleBefore = plat::headless::Recorded().idleSteps;
  RunMainLoop();
  // The default services return before g_idle is cleared, as the replaced ones dereference it.
  SetMainLoopServices(DefaultMainLoopServices());
  g_idle = nullptr;

  // A spinning loop polls once every virtual millisecond; this one waits.
  EXPECT_LT(plat::headless::Recorded().idleSteps - idleBefore, 50u);
  // Neither the screen's ticks nor the character come late.
  ASSERT_GE(run.ticks.size(), 60u);
  for (size_t i = 1; i < run.ticks.size(); ++i) EXPECT_EQ(run.ticks[i] - run.ticks[i - 1], 150u) << i;
  // Taken at 6003; the pump's look for a second message then finds none
  // and costs the idle step.
  EXPECT_EQ(run.keys, std::vector<uint32_t>{6004});
}

TEST_P(ScreenManager, TheTitleStaysUntilTheFirstTickAfterThreeSeconds) {
  World().videos = false;
  plat::headless::Advance(7);  // off the 150 ms grid
  const uint32_t start = ClockMs();  // the time the title is shown at
  GoToMode(3);
  ASSERT_TRUE(IsTitleTimerArmed());
  // Ticks every millisecond up to and including the full hold, so a title that left exactly at
  // kTitleHoldMs would already fail.
  while (ClockMs() - start <= kTitleHoldMs) {
    ScreenTick();
    ASSERT_EQ(GetCurrentMode(), 3) << ClockMs() - start;
    plat::headless::Advance(1);
  }
  EXPECT_EQ(ClockMs() - start, kTitleHoldMs + 1);
  // One millisecond past the hold is enough. The tick is not put off to the next multiple of 150
  // ms, and with videos off mode 3 is followed by 5.
  ScreenTick();
  EXPECT_EQ(GetCurrentMode(), 5);
  EXPECT_FALSE(IsTitleTimerArmed());
}

TEST_P(ScreenManager, ButtonUpGoesOnlyToTheScenarioScreenTheBattleAndTheStrategicMap) {
  for (int mode : {5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 20, 21}) {
    SCOPED_TRACE(mode);
    At(mode);
    DispatchMouse(Up(3, 4));
    // The text after the name is kind:code, so "2:0" is a button-up event. These three modes get
    // it through neighbours of their own; a screen's Mouse would have logged "mouse" instead.
    const Strings want = mode == 7    ? Strings{"scenario up 2:0"}
                         : mode == 10 ? Strings{"battle mouse state 2:0"}
                         : mode == 17 ? Strings{"strategic up 2:0"}
                                      : Strings{};
    EXPECT_EQ(Calls(), want);
  }
}

TEST_P(ScreenManager, MouseAndKeysByMode) {
  At(5);
  DispatchMouse(Down());
  DispatchKey(Char('x'));
  EXPECT_EQ(Calls(), (Strings{"mouse 0 1:0", "key 0 0:120"}));
  At(10);
  DispatchMouse(Down());
  DispatchKey(Char('x'));
  EXPECT_EQ(Calls(), (Strings{"battle mouse 1:0", "battle key 0:120"}));
  // A chat overlay takes button-down events.
  At(5);
  // Raised after At(5), because entering a mode closes an open overlay.
  World().chatOpen = true;
  DispatchMouse(Down());
  EXPECT_EQ(Calls(), (Strings{"chat mouse 1:0"}));
  World().chatOpen = false;
  // In a network game the visible status bar holds the mouse off the screen.
  Calls().clear();
  // The network flag goes up once mode 5 is already entered, so no confirmation enters the log and
  // the click is the one thing tested.
  World().network = true;
  GetStatusBar()->SetVisible(true);
  DispatchMouse(Down());
  EXPECT_TRUE(Calls().empty());
  GetStatusBar()->SetVisible(false);
}

TEST_P(ScreenManager, RightClickHelp) {
  HelpText help;
  help.spots.push_back({{100, 100, 200, 150}, "first", {}});
  std::vector<std::string> lines;
  // Thirty lines exceed the limit, and the widest is the eighth, so the box width must come from a
  // search through the lines and not from the first one.
  for (int i = 0; i < 30; ++i) lines.push_back(i == 7 ? "a longer line" : "ab");
  help.spots.push_back({{300, 300, 400, 350}, "second", lines});
  World().help = &help;
  At(5);
  // Outside every hot spot: consumed, no box, no sound.
  DispatchMouse(Down(10, 10, true));
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(IsHelpBoxShown());
  // Inside one without lines: sound 76.
  DispatchMouse(Down(150, 120, true));
  EXPECT_EQ(Calls(), (Strings{"sound 76"}));
  // A left click is the screen's.
  Calls().clear();
  DispatchMouse(Down(150, 120));
  EXPECT_EQ(Calls(), (Strings{"mouse 0 1:0"}));
  // Inside one with lines: the box, 27 lines counted, even width.
  Calls().clear();
  DispatchMouse(Down(350, 320, true));
  ASSERT_TRUE(IsHelpBoxShown());
  DrawPort* port = GetScreenPort();
  ASSERT_NE(port, nullptr);
  int widest = 0;
  {
    // Measures the widest line as the box does, in the screen port at text size 12. The port that
    // was current is saved and put back, so the measurement leaves no trace in the drawing state.
    DrawPort* previous = nullptr;
    qd_GetGWorld(&previous);
    qd_SetGWorld(port);
    ASSERT_TRUE(qd_OpenPortDC());
    qd_TextSize(12);
    widest = TextWidth("a longer line");
    qd_ClosePortDC();
    qd_SetGWorld(previous);
  }
  // Rounds up to an even width so that halving it loses nothing: 85 becomes 86, while 84 stays 84.
  const int w = (widest + 1) / 2 * 2;
  const int h = 20 * kHelpBoxMaxLines;
  // The text area is centred on (400, 300), the middle of the 800x600 screen. With 27 lines of 20
  // pixels h is 540, so y0 is 30.
  const int x0 = 400 - w / 2, y0 = 300 - h / 2;
  // The frame adds 6 pixels at the left and top but 12 at the right and bottom, which gives the
  // total of w + 18 below. For the height above it runs from 24 to 582.
  EXPECT_EQ(GetHelpBoxRect(), (plat::Rect{x0 - 6, y0 - 6, x0 + w + 12, y0 + h + 12}));
  EXPECT_EQ(GetHelpBoxRect().right - GetHelpBoxRect().left, w + 18);
  EXPECT_EQ(w % 2, 0);
  EXPECT_TRUE(Calls().empty());
  // Any click closes it and is consumed.
  DispatchMouse(Down(150, 120));
  EXPECT_FALSE(IsHelpBoxShown());
  EXPECT_TRUE(Calls().empty());
  // The hover text follows the hot spot under the cursor, or 19500.
  World().cursorX = 120;
  World().cursorY = 110;
  // (120, 110) lies in the first spot. Its empty list of lines rules out a box but not the hover
  // text.
  UpdateHoverHelp(nullptr);
  EXPECT_EQ(GetNetStatusText(), "first");
  // The height stays 110, so the cursor leaves the spot by its x alone.
  World().cursorX = 5;
  UpdateHoverHelp(nullptr);
  EXPECT_EQ(GetNetStatusText(), GetResString(19500));
  World().help = nullptr;
}

// Space moves on by one step as NextIntroMode does. Key 27 or a click skips the whole intro to 5,
// or to 6 after a lobby launch, and other keys such as 'a' or 13 change nothing.
TEST_P(ScreenManager, IntroKeysAndClicks) {
  const struct {
    int mode;
    uint32_t key;  // 0: a click
    bool videos, lobby;
    int to;
  } cases[] = {
      {1, ' ', true, false, 2},   {1, ' ', false, false, 3},  {2, ' ', true, false, 3},
      {3, ' ', true, false, 4},   {3, ' ', false, false, 5},  {4, ' ', true, false, 5},
      {4, ' ', true, true, 6},    {1, 27, true, false, 5},    {1, 27, true, true, 6},
      {3, 27, false, false, 5},   {2, 'a', true, false, 2},   {3, 13, false, false, 3},
      {1, 0, true, false, 5},     {3, 0, false, true, 6},     {4, 0, true, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " key " + std::to_string(c.key));
    // Both flags are written in each row and before the mode is entered, so nothing carries over
    // even though the world is not reset.
    World().videos = c.videos;
    World().lobby = c.lobby;
    GoToMode(c.mode);
    if (c.key != 0) {
      DispatchKey(Char(c.key));
    } else {
      DispatchMouse(Down());
    }
    EXPECT_EQ(GetCurrentMode(), c.to);
  }
}

TEST_P(ScreenManager, TheTitlePictureIsCentredInTheScreenPort) {
  World().videos = false;
  GoToMode(3);
  DrawPort* port = GetScreenPort();
  ASSERT_NE(port, nullptr);
  const demo::Hf4Picture title = testing::TestPictures()[11];
  // 40x30 centred in 800x600: from (380, 285).
  const uint16_t first = title.pixels[0];
  // The picture stores 5 bits per channel. For a 5-6-5 surface red and green move up by one bit
  // and blue stays: 0x7FFF becomes 0xFFC0 | 0x1F = 0xFFDF.
  const uint16_t want = is555() ? first : static_cast<uint16_t>(((first & 0x7FE0) << 1) | (first & 0x1F));
  // The masks drop the bit each format leaves open: the unused top bit in 5-5-5, and in 5-6-5 the
  // lowest green bit, for which a 5-bit green has no value.
  EXPECT_EQ(testing::PixelAt(port->surface, 380, 285) & (is555() ? 0x7FFF : 0xFFDF), want & (is555() ? 0x7FFF : 0xFFDF));
  EXPECT_EQ(testing::PixelAt(port->surface, 379, 285), PaletteToPixel(255));
  // 380 + 40 and 285 + 30 give the first pixel beyond the bottom right corner, so this and the
  // check before it pin the picture's edges.
  EXPECT_EQ(testing::PixelAt(port->surface, 420, 315), PaletteToPixel(255));
  GoToMode(5);
  EXPECT_EQ(testing::PixelAt(port->surface, 380, 285), PaletteToPixel(255));
}

// Modes 11, 14, 16 and 5 end in 6, but 13 stays and, in a network game, just records the request
// and reports the result. The session is closed before the network state is cleared.
TEST_P(ScreenManager, LeavingANetworkGameByMode) {
  const struct {
    int mode;
    bool network;
    int to;
    Strings calls;
  } cases[] = {
      {11, true, 6, {"close session", "clear network", "clear interface", "free battle data"}},
      {11, false, 6, {"clear interface", "free battle data"}},
      {14, false, 6, {"clear interface", "free battle data"}},
      {13, true, 13, {"leave request", "lobby result"}},
      {13, false, 13, {}},
      {16, true, 6, {"close session", "clear network"}},
      {5, false, 6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A fresh world has the network flag down, so At() enters the mode without a question. The
    // row's own flag follows afterwards.
    World() = testing::FakeWorld{};
    At(c.mode);
    World().network = c.network;
    World().confirm = true;
    EXPECT_TRUE(LeaveNetworkGame());
    EXPECT_EQ(GetCurrentMode(), c.to);
    Strings seen;
    // Keeps the cleanup steps and drops what any mode switch logs: "open 1", "close 0" or "confirm
    // 6". "close session" shares its prefix with the screen closings and is let through by name.
    for (const std::string& call : Calls())
      if (call.rfind("close ", 0) != 0 || call == "close session")
        if (call.rfind("open", 0) != 0 && call.rfind("confirm", 0) != 0) seen.push_back(call);
    EXPECT_EQ(seen, c.calls);
  }
}

TEST_P(ScreenManager, NetErrorLinesAreBoundedAndChosenByCode) {
  EXPECT_EQ(NetErrorLine("Rival", 0), std::string("Rival ") + GetResString(19508) + " " + GetResString(2049));
  EXPECT_EQ(NetErrorLine("Rival", 15), std::string("Rival ") + GetResString(19508) + " " + GetResString(19556));
  // A peer at either debriefing mode is at the debriefing.
  for (const int mode : {11, 12})
    EXPECT_EQ(NetErrorLine("Rival", mode), std::string("Rival ") + GetResString(19508) + " " + GetResString(19572));
  // A code without a text of its own still yields a complete line, with this fixed wording in
  // place of a resource string.
  EXPECT_EQ(NetErrorLine("Rival", 99), std::string("Rival ") + GetResString(19508) + " ERROR!!! PLEASE REPORT");
  // A peer's name of any length keeps the line to its bound and the error
  // text whole.
  const std::string name(5000, 'n');
  const std::string line = NetErrorLine(name.c_str(), 8);
  // Of the 5000 characters 63 are kept. The cut falls on the name alone, so the reason for the
  // error stays readable.
  EXPECT_EQ(line, std::string(63, 'n') + " " + GetResString(19508) + " " + GetResString(19557));
  World().network = true;
  World().opponent = name;
  At(5);
  PostNetError(21);
  ASSERT_EQ(Calls().size(), 1u);
  // One error goes to two places with the same bounded text: a chat line in colour 6 and the
  // status text.
  EXPECT_EQ(Calls()[0], "chat line 6 " + NetErrorLine(name.c_str(), 21));
  EXPECT_EQ(GetNetStatusText(), NetErrorLine(name.c_str(), 21));
}

TEST_P(ScreenManager, TheScreenIsPresentedCentredOnTheDisplay) {
  At(5);
  EXPECT_EQ(GetScreenRect(), (plat::Rect{0, 0, 800, 600}));
  // Starting from -1 shows that the function really writes both values, as 0 is also the expected
  // answer.
  int32_t x = -1, y = -1;
  GetScreenOrigin(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  DrawPort* port = GetScreenPort();
  // Drawing goes to the off-screen port first; the display shows it only once PresentScreen has
  // copied it.
  testing::Paint(port->surface, {10, 10, 20, 20}, PaletteToPixel(56));
  PresentScreen();
  EXPECT_EQ(testing::PixelAt(GetDisplayPort()->surface, 15, 15), PaletteToPixel(56));
  // The skip flag holds one presentation back.
  testing::Paint(port->surface, {10, 10, 20, 20}, PaletteToPixel(57));
  SetPresentSkip(true);
  PresentScreen();
  EXPECT_EQ(testing::PixelAt(GetDisplayPort()->surface, 15, 15), PaletteToPixel(56));
  // The presentation that was held back also used up the flag, so the next call copies without
  // anyone lowering it.
  EXPECT_FALSE(IsPresentSkipSet());
  PresentScreen();
  EXPECT_EQ(testing::PixelAt(GetDisplayPort()->surface, 15, 15), PaletteToPixel(57));
  // The battle frees the screen port.
  GoToMode(10);
  // The pointer taken earlier in this test is stale from here on.
  EXPECT_EQ(GetScreenPort(), nullptr);
}

TEST_P(ScreenManager, ListClickReadyFlagsAndTheTransferBar) {
  ResetListClick();
  EXPECT_FALSE(HasListClick());
  SetListClick(4);
  EXPECT_TRUE(HasListClick());
  EXPECT_EQ(GetListClick(), 4);
  SetLocalReady(true);
  SetOpponentReady(true);
  EXPECT_TRUE(IsLocalReady() && IsOpponentReady());
  ClearReadyFlags();
  EXPECT_FALSE(IsLocalReady() || IsOpponentReady());
  // A transfer of nothing draws an empty bar instead of dividing by zero.
  DrawTransferBox("title", 0);
  DrawTransferBar(5);
  DrawTransferBox("title", 10);
  // 20 of 10 is past the total. This group has no expectations: it passes if the drawing calls
  // return.
  DrawTransferBar(20);
  DrawCalcProgress(GetDisplayPort(), "working");
}

// Runs each test twice, for false and for true, and lets FormatName supply the end of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Formats, ScreenManager, ::testing::Bool(), testing::FormatName);

}  // namespace
}  // namespace hf4
