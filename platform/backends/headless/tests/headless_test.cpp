// The headless back end: scripted events, recorded output, box answers and
// the null sound device.
#include "platform/backends/headless/headless.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/backends/backend.h"
#include "platform/core/clock.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/ui/message_box.h"
#include "platform/video/backend.h"
#include "platform/video/png.h"
#include "platform/video/window.h"

namespace {

namespace headless = plat::headless;
using plat::EventKind;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { plat::UseBackend(plat::BackendKind::Headless); }

  void Script(const char* text) {
    std::string error;
    auto s = headless::ParseScript(text, &error);
    ASSERT_TRUE(s) << error;
    headless::UseScript(*s);
  }
};

TEST_F(Headless, EventsArriveAtTheirTimesWithModifiersFromHeldKeys) {
  Script(
      "# shift-click, then type\n"
      "10 key-down 16\n"
      "10 mouse-down left 30 40\n"
      "20 mouse-up left 31 41\n"
      "20 key-up 16\n"
      "30 key-down 17 ext\n"
      "30 text Hi\n"
      "40 wheel -120 5 6\n");
  auto window = plat::OpenWindow({"T", 320, 200, false});
  plat::Event e;
  EXPECT_FALSE(window->PollEvent(e));  // nothing due at 0; the poll moves the clock 1 ms
  EXPECT_EQ(headless::Now(), 1u);

  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(headless::Now(), 10u);
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::MouseDown);
  EXPECT_EQ(e.mods, plat::kModShift);
  EXPECT_EQ(e.x, 30);
  EXPECT_EQ(e.buttons, plat::ButtonBit(plat::MouseButton::Left));
  EXPECT_TRUE(window->IsKeyDown(1));
  EXPECT_EQ(window->CursorPosition(), (plat::Point{30, 40}));

  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(e.kind, EventKind::MouseUp);
  EXPECT_EQ(e.buttons, 0);
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::KeyUp);
  EXPECT_FALSE(window->IsKeyDown(16));

  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_TRUE(e.extended);
  EXPECT_TRUE(window->IsKeyDown(163));
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::Char);
  EXPECT_EQ(e.ch, 'H');
  EXPECT_EQ(e.mods, plat::kModCtrl);
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.ch, 'i');

  EXPECT_FALSE(window->WaitEvent(e, 5));  // times out before the wheel
  EXPECT_EQ(headless::Now(), 35u);
  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(e.kind, EventKind::MouseWheel);
  EXPECT_EQ(e.wheel, -120);

  // The script is used up: the window is asked to close every 50 ms, the
  // polls in between find nothing (so a program that drains its queue gets
  // to act), and the clock keeps moving by the idle step.
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  EXPECT_EQ(headless::Now(), 41u);
  EXPECT_FALSE(window->PollEvent(e));
  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  EXPECT_EQ(headless::Now(), 91u);
}

TEST_F(Headless, WaitingForAnEventMovesTheClockToItOrToTheTimeoutAndTakesNothing) {
  headless::Reset();
  Script("10 key-down 65\n10 key-up 65\n40 char 66\n");
  auto window = plat::OpenWindow({"T", 320, 200, false});
  plat::Event e;
  const struct {
    uint32_t timeout;
    bool arrives;
    uint64_t clock;
  } waits[] = {
      {25, true, 10},   // the next event comes first
      {25, false, 35},  // the one due at 10 is not new: the whole timeout
      {25, true, 40},
      {25, false, 65},
  };
  for (const auto& w : waits) {
    EXPECT_EQ(window->WaitForEvent(w.timeout), w.arrives) << w.clock;
    EXPECT_EQ(headless::Now(), w.clock);
  }
  // Everything stayed queued, in order; the waits were no idle steps.
  EXPECT_EQ(headless::Recorded().idleSteps, 0u);
  std::vector<EventKind> kinds;
  while (window->PollEvent(e)) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp, EventKind::Char,
                                           EventKind::CloseRequest}));
  EXPECT_EQ(headless::Recorded().idleSteps, 1u);  // the poll that found the queue empty
  // The close request and the empty poll each cost an idle step of time.
  EXPECT_EQ(headless::Now(), 67u);
  // With the script used up, the next close request 50 ms after the last
  // ends a wait.
  EXPECT_TRUE(window->WaitForEvent(1000));
  EXPECT_EQ(headless::Now(), 115u);
}

TEST_F(Headless, TextInputOffDropsCharactersAndFocusLossReleasesKeys) {
  Script("0 key-down 65\n0 char 97\n0 deactivate\n0 activate\n");
  auto window = plat::OpenWindow({"T", 320, 200, false});
  window->EnableTextInput(false);
  std::vector<EventKind> kinds;
  plat::Event e;
  while (window->PollEvent(e) && e.kind != EventKind::CloseRequest) {
    kinds.push_back(e.kind);
    if (e.kind == EventKind::Deactivate) {
      EXPECT_FALSE(window->IsKeyDown(65));
      EXPECT_FALSE(window->active());
    }
  }
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::KeyDown, EventKind::Deactivate, EventKind::Activate}));
  EXPECT_TRUE(window->active());
}

TEST_F(Headless, MinimisingAndRestoringComeBackAsEvents) {
  Script("500 close\n");
  auto window = plat::OpenWindow({"T", 320, 200, false});
  window->Minimize();
  plat::Event e;
  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(e.kind, EventKind::Minimize);
  EXPECT_TRUE(window->minimized());
  EXPECT_EQ(headless::Now(), 0u);  // due at once
  window->Restore();
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::Restore);
  EXPECT_FALSE(window->minimized());
  window->Restore();  // not minimised: nothing happens
  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  EXPECT_EQ(headless::Now(), 500u);
}

TEST_F(Headless, BadScriptsAreRefusedWithTheirLine) {
  const char* bad[] = {"10 key-down 0\n", "x close\n", "5 mouse-down up 1 2\n", "5 close now\n",
                       "answer maybe\n",  "5\n",       "5 char 300\n",          "5 wheel 120 1\n",
                       "real-time now\n"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(headless::ParseScript(text, &error)) << text;
    EXPECT_EQ(error.rfind("line 1:", 0), 0u) << error;
  }
  std::string error;
  EXPECT_FALSE(headless::ParseScript("1 close\n\n3 bogus\n", &error));
  EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

TEST_F(Headless, RecordsTheWindowItsTitlesFramesAndCursor) {
  {
    auto window = plat::OpenWindow({"First", 4, 2, false});
    window->SetTitle("Second");
    EXPECT_TRUE(window->SetMode(8, 6, true));
    const uint16_t pixels[2][5] = {{1, 2, 3, 4, 0xEEEE}, {5, 6, 7, 8, 0xEEEE}};  // pitch wider than a row
    window->Present({reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(&pixels[0][0])), 10, 4, 2,
                     plat::PixelFormat::RGB555});
    EXPECT_EQ(window->ShowCursor(false), -1);
    window->WarpCursor({100, -5});  // kept inside the picture
    EXPECT_TRUE(window->SetClipboardText("copied"));
    EXPECT_EQ(window->ClipboardText(), "copied");
    const uint32_t icon[6] = {0xFF102030, 0, 0, 0, 0, 0x80FFFFFF};
    EXPECT_FALSE(window->SetIcon({std::span(icon, 5), 3, 2}));  // fewer pixels than its size
    EXPECT_TRUE(window->SetIcon({icon, 3, 2}));
    auto rec = headless::Recorded();
    EXPECT_EQ(rec.iconWidth, 3);
    EXPECT_EQ(rec.icon, std::vector<uint32_t>(icon, icon + 6));
    EXPECT_TRUE(rec.windowOpen);
    EXPECT_EQ(rec.titles, (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(rec.window.fullScreen);
    EXPECT_EQ(rec.window.width, 8);
    EXPECT_EQ(rec.framesPresented, 1u);
    EXPECT_EQ(rec.lastFrame.pixels.size(), 16u);  // rows packed, padding dropped
    EXPECT_EQ(rec.lastFrame.pixels[8], 5);
    EXPECT_FALSE(rec.cursorVisible);
    EXPECT_EQ(rec.cursor, (plat::Point{7, 0}));
  }
  EXPECT_FALSE(headless::Recorded().windowOpen);
  EXPECT_EQ(headless::Recorded().windowsOpened, 1);
}

TEST_F(Headless, LastFrameIsWrittenAsAPngThatReadsBack) {
  auto window = plat::OpenWindow({"T", 3, 2, false});
  const uint32_t pixels[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  window->Present({reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels)), 12, 3, 2,
                   plat::PixelFormat::XRGB8888});
  plat::testing::TempFolder tmp;
  const std::string path = tmp / "frame.png";
  ASSERT_TRUE(headless::WriteLastFrame(path));
  std::string error;
  auto png = plat::LoadPng(path, &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->width, 3);
  EXPECT_EQ(png->height, 2);
}

TEST_F(Headless, APictureHandedOverStaysTheLastPictureWithoutACopyUntilTheNext) {
  auto window = plat::OpenWindow({"T", 2, 2, false});
  // Rows of two pixels in a pitch of three.
  auto pixels = std::make_shared<std::vector<uint32_t>>(std::vector<uint32_t>{1, 2, 0xEE, 3, 4, 0xEE});
  const std::weak_ptr<std::vector<uint32_t>> watch = pixels;
  const plat::PixelView handed{reinterpret_cast<uint8_t*>(pixels->data()), 12, 2, 2, plat::PixelFormat::XRGB8888};
  window->Present(handed, pixels);
  pixels.reset();
  EXPECT_FALSE(watch.expired());
  const plat::PixelView last = window->LastFrame();
  EXPECT_EQ(last.pixels, handed.pixels);
  EXPECT_EQ(last.pitch, 12);
  EXPECT_EQ(window->presentCount(), 1u);
  uint32_t corner;
  std::memcpy(&corner, last.Row(1) + 4, 4);
  EXPECT_EQ(corner, 4u);
  auto rec = headless::Recorded();
  EXPECT_EQ(rec.framesPresented, 1u);
  EXPECT_EQ(rec.lastFrame.pixels.size(), 16u);
  EXPECT_EQ(rec.lastFrame.pixels[8], 3);
  // A picture presented the usual way is copied and lets the other go.
  const uint32_t next[4] = {5, 6, 7, 8};
  window->Present({reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(next)), 8, 2, 2, plat::PixelFormat::XRGB8888});
  EXPECT_TRUE(watch.expired());
  EXPECT_NE(window->LastFrame().pixels, reinterpret_cast<const uint8_t*>(next));
  std::memcpy(&corner, window->LastFrame().Row(1) + 4, 4);
  EXPECT_EQ(corner, 8u);
}

TEST_F(Headless, APictureDrawnIntoTakesOnlyItsChangedRectanglesToTheWindow) {
  auto window = plat::OpenWindow({"T", 4, 3, false});
  std::vector<uint32_t> pixels(12, 1);
  const plat::PixelView frame{reinterpret_cast<uint8_t*>(pixels.data()), 16, 4, 3, plat::PixelFormat::XRGB8888};
  const int source = 0;
  auto shownAt = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, window->LastFrame().Row(y) + 4 * x, 4);
    const auto rec = headless::Recorded();
    uint32_t recorded;
    std::memcpy(&recorded, rec.lastFrame.pixels.data() + 16 * y + 4 * x, 4);
    EXPECT_EQ(v, recorded) << x << "," << y;  // the window's copy and the screen agree
    return v;
  };
  const plat::Rect corner{0, 0, 1, 1};
  window->PresentChanged(frame, std::span(&corner, 1), &source);  // the first goes up whole
  EXPECT_EQ(shownAt(3, 2), 1u);
  pixels[0] = 2;   // (0, 0), inside the named rectangle
  pixels[11] = 3;  // (3, 2), outside it: not said to have changed
  window->PresentChanged(frame, std::span(&corner, 1), &source);
  EXPECT_EQ(window->presentCount(), 2u);
  EXPECT_EQ(shownAt(0, 0), 2u);
  EXPECT_EQ(shownAt(3, 2), 1u);
  // Nothing changed inside the picture: nothing is presented.
  const plat::Rect outside{5, 5, 9, 9};
  window->PresentChanged(frame, std::span(&outside, 1), &source);
  EXPECT_EQ(window->presentCount(), 2u);
  // After another picture, the next one goes up whole again.
  const std::vector<uint32_t> other(12, 9);
  window->Present({reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(other.data())), 16, 4, 3,
                   plat::PixelFormat::XRGB8888});
  window->PresentChanged(frame, std::span(&corner, 1), &source);
  EXPECT_EQ(shownAt(3, 2), 3u);
  EXPECT_EQ(shownAt(1, 1), 1u);
  EXPECT_EQ(headless::Recorded().framesPresented, 4u);
}

TEST_F(Headless, APendingPresentRunsBeforeInputIsReadOrThePictureIsAskedFor) {
  auto window = plat::OpenWindow({"T", 2, 2, false});
  int runs = 0;
  window->SetPendingPresent([&] {
    ++runs;
    window->presentCount();  // not run again from inside itself
  });
  plat::Event e;
  window->PollEvent(e);
  window->WaitEvent(e, 0);
  window->WaitForEvent(0);
  window->PollLiveInput();
  window->LastFrame();
  window->presentCount();
  EXPECT_EQ(runs, 6);
  window->SetPendingPresent({});
  window->PollEvent(e);
  EXPECT_EQ(runs, 6);
}

TEST_F(Headless, AScriptFileNamedByTheEnvironmentDrivesARun) {
  plat::testing::TempFolder dir;
  const std::filesystem::path script = dir / "run.txt";
  const std::filesystem::path frame = dir / "last.png";
  {
    std::ofstream out(script);
    out << "answer no\nframes " << frame.string() << "\n5 key-down 27\n";
  }
  setenv("HFKS_SCRIPT", script.c_str(), 1);
  auto backend = plat::detail::MakeHeadlessBackend();  // as a program started with it would
  unsetenv("HFKS_SCRIPT");
  {
    auto window = plat::OpenWindow({"T", 2, 2, false});
    const uint16_t pixels[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
    window->Present({reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(pixels)), 4, 2, 2,
                     plat::PixelFormat::RGB555});
    plat::Event e;
    ASSERT_TRUE(window->WaitEvent(e, 100));
    EXPECT_EQ(e.vk, 27);
    EXPECT_EQ(plat::ShowMessageBox({"a", "b", plat::MessageIcon::None, plat::MessageButtons::YesNo}),
              plat::MessageResult::No);
  }
  // The frame is kept when the window goes.
  auto png = plat::LoadPng(frame.string());
  ASSERT_TRUE(png);
  ASSERT_EQ(png->pixels.size(), 4u);
  EXPECT_EQ(png->pixels[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(png->pixels[3] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Headless, AFrameStepWritesTheFrameShownWhenTheClockReachesIt) {
  plat::testing::TempFolder dir;
  const std::string early = dir / "early.png", middle = dir / "middle.png", never = dir / "never.png";
  Script(("3 frame " + early + "\n10 frame " + middle + "\n500 frame " + never + "\n").c_str());
  auto window = plat::OpenWindow({"T", 1, 1, false});
  auto present = [&](uint16_t pixel) {
    window->Present({reinterpret_cast<uint8_t*>(&pixel), 2, 1, 1, plat::PixelFormat::RGB555});
  };
  headless::Advance(2);
  present(0x7C00);  // red from 2 ms
  headless::Advance(5);
  present(0x001F);  // blue from 7 ms
  headless::Advance(3);
  present(0x03E0);  // green from 10 ms, after the 10 ms snapshot
  headless::Advance(100);
  auto colour = [](const std::string& path) {
    auto png = plat::LoadPng(path);
    return png && png->pixels.size() == 1 ? png->pixels[0] & 0xFFFFFF : 0x123456u;
  };
  EXPECT_EQ(colour(early), 0xFF0000u);
  EXPECT_EQ(colour(middle), 0x0000FFu);
  EXPECT_FALSE(std::filesystem::exists(never));
  std::string error;
  EXPECT_FALSE(headless::ParseScript("5 frame\n", &error));
  EXPECT_EQ(error.rfind("line 1:", 0), 0u) << error;
  headless::Reset();
}

TEST_F(Headless, DisplayModesAreTheFixedList) {
  auto modes = plat::DisplayModes();
  for (auto [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}})
    EXPECT_NE(std::find(modes.begin(), modes.end(), plat::DisplayMode{w, h, 32}), modes.end()) << w << "x" << h;
}

TEST_F(Headless, ModifiersHeldAtTheStartAnswerBeforeAnyWindow) {
  Script("0 key-down 17\n0 key-down 16\n0 key-up 16\n20 key-down 18\n30 key-up 17\n");
  EXPECT_EQ(plat::HeldModifiers(), plat::kModCtrl);
  auto window = plat::OpenWindow({"T", 320, 200, false});
  plat::Event e;
  while (window->PollEvent(e)) {
  }
  ASSERT_TRUE(window->WaitEvent(e, 1000));
  EXPECT_EQ(e.vk, 18);
  EXPECT_EQ(plat::HeldModifiers(), plat::kModCtrl | plat::kModAlt);
  headless::Advance(10);  // the release is due, not yet taken
  EXPECT_EQ(plat::HeldModifiers(), plat::kModAlt);
}

TEST_F(Headless, MessageBoxesAreRecordedAndAnsweredFromTheQueue) {
  using plat::MessageButtons;
  using plat::MessageResult;
  headless::QueueAnswer(MessageResult::No);
  headless::QueueAnswer(MessageResult::Retry);  // not on a Yes/No/Cancel box: the way out
  headless::Advance(7);
  EXPECT_EQ(plat::ShowMessageBox({"Quit", "Really quit?", plat::MessageIcon::Question, MessageButtons::YesNo}),
            MessageResult::No);
  EXPECT_EQ(plat::ShowMessageBox({"Q", "?", plat::MessageIcon::Question, MessageButtons::YesNoCancel}),
            MessageResult::Cancel);
  // Queue empty: the first button, or the configured default when the set has it.
  EXPECT_EQ(plat::ShowMessageBox({"A", "b", plat::MessageIcon::Error, MessageButtons::AbortRetryIgnore}),
            MessageResult::Abort);
  headless::SetDefaultAnswer(MessageResult::Cancel);
  EXPECT_EQ(plat::ShowMessageBox({"C", "d", plat::MessageIcon::Info, MessageButtons::OkCancel}),
            MessageResult::Cancel);
  EXPECT_EQ(plat::ShowMessageBox({"E", "f", plat::MessageIcon::Warning, MessageButtons::YesNo}), MessageResult::No);

  auto boxes = headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].caption, "Quit");
  EXPECT_EQ(boxes[0].text, "Really quit?");
  EXPECT_EQ(boxes[0].icon, plat::MessageIcon::Question);
  EXPECT_EQ(boxes[0].answer, MessageResult::No);
  EXPECT_EQ(boxes[0].atMs, 7u);
  EXPECT_FALSE(boxes[0].owned);
  EXPECT_EQ(boxes[1].answer, MessageResult::Cancel);
}

TEST_F(Headless, EveryBoxAlsoGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  plat::ShowMessageBox({"Caf\xE9", "Line one\nLine two", plat::MessageIcon::Error});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caf\xC3\xA9: Line one\nLine two\n");
}

// Scripted answers and presented frames keep a run going; the same question
// asked over and over with nothing shown between ends it. Ends with 0 when
// it was never stopped.
void AskUntilEnded() {
  headless::QueueAnswer(plat::MessageResult::No);
  auto window = plat::OpenWindow({"T", 2, 2, false});
  const uint16_t pixels[4] = {};
  const plat::PixelView frame{reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(pixels)), 4, 2, 2,
                              plat::PixelFormat::RGB555};
  const auto ask = [] { plat::ShowMessageBox({"", "", plat::MessageIcon::None, plat::MessageButtons::YesNo}); };
  ask();
  for (int round = 0; round < 3; ++round) {
    for (int i = 1; i < headless::kMaxBoxesWithoutFrame; ++i) ask();
    window->Present(frame);
  }
  std::fputs("still running\n", stderr);
  for (int i = 0; i < 10 * headless::kMaxBoxesWithoutFrame; ++i) ask();
  std::exit(0);
}

TEST_F(Headless, ARunThatOnlyAsksOnceNobodyAnswersIsEnded) {
  EXPECT_EXIT(AskUntilEnded(), ::testing::ExitedWithCode(headless::kRunawayExitCode),
              "still running\n(: \n)*headless: 200 message boxes in a row without a frame");
}

TEST_F(Headless, ScriptedAnswersComeFromTheScript) {
  Script("answer no\nanswer retry\n");
  EXPECT_EQ(plat::ShowMessageBox({"a", "b", plat::MessageIcon::None, plat::MessageButtons::YesNo}),
            plat::MessageResult::No);
  EXPECT_EQ(plat::ShowMessageBox({"a", "b", plat::MessageIcon::None, plat::MessageButtons::AbortRetryIgnore}),
            plat::MessageResult::Retry);
}

TEST_F(Headless, TheNullSoundDevicePullsOnlyWhenRunAndStarted) {
  int16_t next = 0;
  auto device = plat::OpenAudioDevice({11025, 2}, [&](std::span<int16_t> out) {
    for (int16_t& s : out) s = next++;
  });
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(headless::AudioOpen());
  EXPECT_EQ(headless::RunAudio(4), 0u);  // not started
  device->Start();
  EXPECT_EQ(headless::RunAudio(3), 3u);
  EXPECT_EQ(headless::RunAudio(2), 2u);
  EXPECT_EQ(headless::TakeAudio(), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(headless::TakeAudio().empty());
  device->Stop();
  EXPECT_EQ(headless::RunAudio(3), 0u);
  device.reset();
  EXPECT_FALSE(headless::AudioOpen());
  EXPECT_EQ(headless::RunAudio(3), 0u);
}

TEST_F(Headless, TheSoundDeviceCanBePulledInStepWithTheClock) {
  std::vector<uint64_t> pulls;  // frames pulled, as each timer tick saw them
  uint64_t frames = 0;
  auto device = plat::OpenAudioDevice({22050, 2}, [&](std::span<int16_t> out) {
    std::fill(out.begin(), out.end(), int16_t(1));
    frames += out.size() / 2;
  });
  device->Start();
  plat::PeriodicTimer timer(100, [&] { pulls.push_back(frames); });
  headless::Advance(200);
  EXPECT_EQ(frames, 0u);  // off by default
  headless::SetAudioClock(true);
  for (int ms = 0; ms < 1000; ++ms) headless::Advance(1);
  EXPECT_EQ(frames, 22050u);
  // Each tick comes after the sound up to its deadline.
  ASSERT_EQ(pulls.size(), 12u);
  EXPECT_EQ(pulls[2], 2205u);
  EXPECT_EQ(pulls[11], 22050u);
  EXPECT_EQ(headless::TakeAudio().size(), 2 * 22050u);
  headless::SetAudioClock(false);
  headless::Advance(100);
  EXPECT_EQ(frames, 22050u);
}

TEST_F(Headless, AScriptedRunWritesWhatTheSoundDevicePlayed) {
  plat::testing::TempFolder tmp;
  const std::string path = tmp / "sound.raw";
  Script(("audio " + path + "\n").c_str());
  auto device = plat::OpenAudioDevice({22050, 2}, [](std::span<int16_t> out) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(i % 2 ? -2 : 0x0102);
  });
  device->Start();
  headless::Advance(20);
  device.reset();
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 441u * 4);
  EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + 4), (std::vector<char>{2, 1, -2, -1}));
  EXPECT_FALSE(headless::ParseScript("audio\n"));
}

TEST(NullAudioDevice, AMonoDeviceMayStopItselfFromItsPull) {
  plat::NullAudioDevice* self = nullptr;
  plat::NullAudioDevice device({8000, 1}, [&](std::span<int16_t> out) {
    std::fill(out.begin(), out.end(), int16_t(-7));
    self->Stop();
  });
  self = &device;
  device.Start();
  EXPECT_EQ(device.Run(5), 5u);
  EXPECT_FALSE(device.started());
  EXPECT_EQ(device.TakeRecorded(), std::vector<int16_t>(5, -7));
}

}  // namespace

namespace {

TEST_F(Headless, LivePollSeesTheScriptWithoutTakingItsEvents) {
  headless::Reset();
  Script(
      "5 mouse-down left 10 10\n"
      "8 key-down 32\n"
      "20 mouse-move 50 60\n"
      "30 mouse-up left 52 61\n"
      "40 deactivate\n");
  auto window = plat::OpenWindow({"T", 320, 200, false});
  plat::Event e;
  ASSERT_TRUE(window->WaitEvent(e, 1000));
  ASSERT_EQ(e.kind, EventKind::MouseDown);
  // The program takes no more events; a loop polling live follows the
  // button, the pointer and the keys by virtual time, each poll costing 1 ms.
  plat::LiveInput live = window->PollLiveInput();
  EXPECT_EQ(headless::Now(), 6u);
  EXPECT_TRUE(live.keys[1]);
  EXPECT_TRUE(live.focused);
  uint64_t released = 0;
  bool spaceSeen = false;
  plat::Point last;
  while (headless::Now() < 35) {
    live = window->PollLiveInput();
    spaceSeen = spaceSeen || live.keys[32];
    if (!released && !(live.buttons & plat::ButtonBit(plat::MouseButton::Left))) {
      released = headless::Now();
      last = live.cursor;
    }
  }
  EXPECT_EQ(released, 31u);  // the poll at 30 sees the release, then the clock moves on
  EXPECT_FALSE(live.keys[1]);
  EXPECT_TRUE(spaceSeen);
  EXPECT_EQ(last, (plat::Point{52, 61}));
  EXPECT_FALSE(window->IsKeyDown(32));  // the taken state is as it was
  EXPECT_TRUE(window->IsKeyDown(1));
  while (headless::Now() < 41) live = window->PollLiveInput();
  EXPECT_FALSE(live.focused);
  EXPECT_FALSE(live.keys[32]);

  // Every event is still there for the pump, in order.
  std::vector<EventKind> kinds;
  while (window->PollEvent(e) && e.kind != EventKind::CloseRequest) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::KeyDown, EventKind::MouseMove, EventKind::MouseUp,
                                           EventKind::Deactivate}));
  EXPECT_FALSE(window->IsKeyDown(1));
}

// Real time, for processes that talk over real sockets. Only lower bounds
// of real time are checked: a loaded machine may always take longer.
TEST_F(Headless, RealTimeFollowsTheClockAndTurnsSignalsIntoCloseRequests) {
  Script("real-time\n20 key-down 65\n");
  ASSERT_TRUE(headless::RealTime());
  auto window = plat::OpenWindow({"T", 320, 200, false});
  std::atomic<int> ticks{0};
  std::atomic<bool> otherThread{false};
  const std::thread::id me = std::this_thread::get_id();
  plat::PeriodicTimer timer(5, [&] {
    otherThread = std::this_thread::get_id() != me;
    ++ticks;
  });
  const uint64_t start = headless::Now();
  const auto realStart = std::chrono::steady_clock::now();
  plat::SleepMs(30);
  EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(30));
  EXPECT_GE(headless::Now(), start + 30);
  // The timer fires on its own, without the program polling or sleeping.
  for (int i = 0; i < 5000 && ticks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(otherThread);

  plat::Event e;
  ASSERT_TRUE(window->WaitEvent(e, 10000));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  EXPECT_EQ(e.vk, 65);
  // The script is used up: no close request comes, however long one waits.
  EXPECT_FALSE(window->PollEvent(e));
  EXPECT_FALSE(window->WaitEvent(e, 20));
  EXPECT_FALSE(window->PollEvent(e));

  // Each SIGTERM or SIGINT is one close request; the process lives on.
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_TRUE(window->PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  ASSERT_TRUE(window->WaitEvent(e, 10000));
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  EXPECT_FALSE(window->PollEvent(e));

  // Off again: the clock stands where it was and moves only as the program
  // moves it; the signals have their old handlers back.
  timer.Stop();
  headless::UseRealTime(false);
  EXPECT_FALSE(headless::RealTime());
  struct sigaction term {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &term), 0);
  EXPECT_EQ(term.sa_handler, SIG_DFL);
  const uint64_t stood = headless::Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(headless::Now(), stood);
  plat::SleepMs(7);
  EXPECT_EQ(headless::Now(), stood + 7);
}

// A test gives input as it sees the program reach a place: steps appended
// to the followed file are taken, timed from when they are read, and a
// line still being written waits for its end.
TEST_F(Headless, RealTimeTakesTheStepsAppendedToTheFollowedFile) {
  plat::testing::TempFolder dir;
  const std::string followed = (std::filesystem::path(dir.path()) / "more.txt").string();
  setenv("HFKS_SCRIPT_FOLLOW", followed.c_str(), 1);
  Script("real-time\n");
  unsetenv("HFKS_SCRIPT_FOLLOW");
  auto window = plat::OpenWindow({"T", 320, 200, false});
  plat::Event e;
  EXPECT_FALSE(window->WaitEvent(e, 30));  // no file yet: nothing comes
  {
    std::ofstream out(followed);
    out << "0 key-down 66\n40 key-up 66\n10 mouse-down";
  }
  const uint64_t appended = headless::Now();
  ASSERT_TRUE(window->WaitEvent(e, 10000));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  EXPECT_EQ(e.vk, 66);
  ASSERT_TRUE(window->WaitEvent(e, 10000));
  EXPECT_EQ(e.kind, EventKind::KeyUp);
  EXPECT_GE(headless::Now(), appended + 40);
  EXPECT_FALSE(window->WaitEvent(e, 60));  // the unfinished line
  {
    std::ofstream out(followed, std::ios::app);
    out << " left 7 9\n";
  }
  ASSERT_TRUE(window->WaitEvent(e, 10000));
  EXPECT_EQ(e.kind, EventKind::MouseDown);
  EXPECT_EQ(e.x, 7);
  EXPECT_EQ(e.y, 9);
  headless::UseRealTime(false);
}

}  // namespace
