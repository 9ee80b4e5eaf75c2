// The SDL window on SDL's dummy video driver: desktop events pushed into
// SDL's queue come out in the programs' terms.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/backends/sdl/present_pacer.h"
#include "platform/core/clock.h"
#include "platform/ui/message_box.h"
#include "platform/video/backend.h"
#include "platform/video/window.h"

namespace {

// Opens a new window for each test and feeds it through SDL's own queue. The helpers push raw SDL
// events, and Take reads back what the window made of them, so the tests see the translation and
// never call it directly. The pushed events leave their window ID at 0.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already chosen in the environment. The variable has to be
    // set before the backend starts SDL's video.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    plat::UseBackend(plat::BackendKind::Sdl);
    std::string error;
    window = plat::OpenWindow({"Test", 640, 480, false}, &error);
    ASSERT_NE(window, nullptr) << error;
    // Opening a window queues events of its own. They are thrown away here because the tests count
    // events and index them from 0.
    Drain();
  }

  // Polls until the queue is empty. Polling also applies an event to the window's state, so what
  // is dropped here may still have changed the keys or the focus.
  void Drain() {
    plat::Event e;
    while (window->PollEvent(e)) {
    }
  }

  // Empties the queue and returns the translated events in order. One SDL event may yield more
  // than one, such as a key and its character. Call it before IsKeyDown, since pushed events take
  // effect as they are polled.
  std::vector<plat::Event> Take() {
    std::vector<plat::Event> out;
    plat::Event e;
    while (window->PollEvent(e)) out.push_back(e);
    return out;
  }

  // Queues a key event the way SDL would report it. SDL_PushEvent copies the event, so a local is
  // enough, but it does not touch SDL's own keyboard state: the window has to learn of held keys
  // from the events. Being static, it can be called from another thread's lambda without the
  // fixture.
  static void Key(Uint32 type, SDL_Keycode sym, SDL_Scancode sc, Uint16 mod, bool repeat = false) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = sc;
    ev.key.keysym.mod = mod;
    SDL_PushEvent(&ev);
  }

  // Queues typed text, which SDL reports apart from the key press. The copy is cut to the event's
  // fixed array, terminator included, so the strings must stay short.
  static void Text(const char* utf8) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    SDL_strlcpy(ev.text.text, utf8, sizeof ev.text.text);
    SDL_PushEvent(&ev);
  }

  std::unique_ptr<plat::Window> window;
};

TEST_F(SdlWindowTest, KeysCarryVirtualKeysModifiersAndTheCharactersTheyType) {
  Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT | KMOD_NUM);
  Text("A");
  Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_NUM);  // Ctrl+A types 1
  Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NUM, true);
  Key(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL);
  auto ev = Take();
  // Five pushed events become seven: the Ctrl+A and Return presses each add a character without
  // any text event. In order they are A, 'A', Ctrl+A, 1, Return, 13 and right Ctrl.
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].kind, plat::EventKind::KeyDown);
  EXPECT_EQ(ev[0].vk, 'A');
  // An exact match, so the Num Lock bit in the SDL modifiers must not show up in mods.
  EXPECT_EQ(ev[0].mods, plat::kModShift);
  EXPECT_EQ(ev[1].kind, plat::EventKind::Char);
  EXPECT_EQ(ev[1].ch, 'A');
  EXPECT_EQ(ev[2].vk, 'A');
  EXPECT_EQ(ev[2].mods, plat::kModCtrl);
  EXPECT_EQ(ev[3].kind, plat::EventKind::Char);
  EXPECT_EQ(ev[3].ch, 1);
  EXPECT_EQ(ev[4].vk, 13);
  EXPECT_TRUE(ev[4].repeat);
  EXPECT_EQ(ev[5].ch, 13);
  EXPECT_EQ(ev[6].vk, 17);
  EXPECT_TRUE(ev[6].extended);
  // One press sets two entries, the general Ctrl number 17 and the right-hand 163. The left-hand
  // 162 stays up even though an earlier event carried KMOD_LCTRL, as that key itself was never
  // pressed.
  EXPECT_TRUE(window->IsKeyDown(17));
  EXPECT_TRUE(window->IsKeyDown(163));   // right Ctrl
  EXPECT_FALSE(window->IsKeyDown(162));  // left Ctrl

  Key(SDL_KEYUP, SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0);
  // The result is not needed, but the release counts only once it has been polled.
  Take();
  EXPECT_FALSE(window->IsKeyDown(17));
}

TEST_F(SdlWindowTest, HeldModifiersAreSdlsKeyboardState) {
  // Sets SDL's modifier state directly, with no event queued or polled: HeldModifiers must read
  // that state and not what a window has gathered. Left and right keys fold into one bit.
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_RSHIFT));
  EXPECT_EQ(plat::HeldModifiers(), plat::kModCtrl | plat::kModShift);
  SDL_SetModState(KMOD_LALT);
  EXPECT_EQ(plat::HeldModifiers(), plat::kModAlt);
  // The state belongs to the whole process, so this last step also leaves no modifier held.
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(plat::HeldModifiers(), 0);
}

TEST_F(SdlWindowTest, TypedTextBecomesWesternCodePageBytes) {
  Text("\xC3\xA9\xE2\x82\xAC\xD0\x96");  // e-acute, euro sign, a Cyrillic letter
  auto ev = Take();
  // Seven UTF-8 bytes make three characters, one event for each and not one for each byte.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].ch, 0xE9);
  EXPECT_EQ(ev[1].ch, 0x80);
  // The code page has no Cyrillic letters, so the character is replaced and not dropped.
  EXPECT_EQ(ev[2].ch, '?');

  // The text event is still pushed by hand below, so the window itself has to discard it; turning
  // off SDL's text input would not be enough.
  window->EnableTextInput(false);
  Text("x");
  Key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0);
  ev = Take();
  ASSERT_EQ(ev.size(), 1u);  // the key only, no characters
  EXPECT_EQ(ev[0].vk, 27);
}

TEST_F(SdlWindowTest, MouseComesBackInProgramPixelsWhenTheWindowIsScaled) {
  // Full screen on the dummy desktop (1024x768) shows a 320x240 picture
  // scaled by 3.2 over the whole screen.
  ASSERT_TRUE(window->SetMode(320, 240, true));
  // The change of mode can queue window events, which would upset the count of three below.
  Drain();
  int w = 0, h = 0;
  // SDL numbers its windows from 1, so this lookup relies on the fixture's window holding that
  // first ID. The real size is read back because the mouse positions below are in window pixels,
  // not program pixels.
  SDL_GetWindowSize(SDL_GetWindowFromID(1), &w, &h);
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.x = w / 2;
  ev.motion.y = h / 2;
  SDL_PushEvent(&ev);
  // SDL_Event is a union, so it is cleared between kinds to keep the fields of one from being read
  // as those of the next.
  ev = {};
  ev.type = SDL_MOUSEBUTTONDOWN;
  ev.button.button = SDL_BUTTON_RIGHT;
  // The last window pixel must land on the last program pixel and not one past it: 1023 / 3.2 is
  // 319.7, cut to 319, and 767 / 3.2 is 239.7, cut to 239.
  ev.button.x = w - 1;
  ev.button.y = h - 1;
  SDL_PushEvent(&ev);
  ev = {};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.y = 2;
  // A flipped wheel reports the opposite sign, so two notches up come out as 2 * -120 = -240.
  ev.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_PushEvent(&ev);
  auto got = Take();
  ASSERT_EQ(got.size(), 3u);
  plat::Point centre = plat::OutputToProgram({w / 2, h / 2}, w, h, 320, 240);
  EXPECT_EQ(got[0].kind, plat::EventKind::MouseMove);
  EXPECT_EQ(got[0].x, centre.x);
  EXPECT_EQ(got[0].y, centre.y);
  EXPECT_EQ(got[1].kind, plat::EventKind::MouseDown);
  EXPECT_EQ(got[1].button, plat::MouseButton::Right);
  EXPECT_EQ(got[1].x, 319);
  EXPECT_EQ(got[1].y, 239);
  // The mask already includes the button that this very event presses.
  EXPECT_EQ(got[1].buttons, plat::ButtonBit(plat::MouseButton::Right));
  // Mouse buttons share the key state table; the right one is number 2.
  EXPECT_TRUE(window->IsKeyDown(2));
  EXPECT_EQ(got[2].kind, plat::EventKind::MouseWheel);
  EXPECT_EQ(got[2].wheel, -240);
}

// A Shift-click whose key and button events are all taken in one batch: the
// click carries the Shift that was down when it came, the next one not.
TEST_F(SdlWindowTest, AClickCarriesTheModifiersOfTheKeysBeforeIt) {
  // SDL's mouse events have no modifier field, so the window must take the modifiers from the key
  // events it has already translated.
  const auto click = [] {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&ev);
    ev.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&ev);
  };
  Key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  click();
  Key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0);
  click();
  // Both clicks are judged after the whole batch is taken. Had the modifiers been read from the
  // final state, the first click would show 0 as well.
  std::vector<uint8_t> clicks;
  for (const plat::Event& e : Take())
    if (e.kind == plat::EventKind::MouseDown) clicks.push_back(e.mods);
  EXPECT_EQ(clicks, (std::vector<uint8_t>{plat::kModShift, 0}));
}

TEST_F(SdlWindowTest, WindowEventsAndFocusLossReleaseKeys) {
  // No release is ever pushed for this key, so the loss of focus alone must clear it.
  Key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE, 0);
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  for (Uint8 which : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
                      SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_CLOSE}) {
    ev.window.event = which;
    SDL_PushEvent(&ev);
  }
  auto got = Take();
  // The key press and the five window events, one for one. Space adds no character here because no
  // text event came with it.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1].kind, plat::EventKind::Deactivate);
  EXPECT_EQ(got[2].kind, plat::EventKind::Minimize);
  EXPECT_EQ(got[3].kind, plat::EventKind::Restore);
  EXPECT_EQ(got[4].kind, plat::EventKind::Paint);
  EXPECT_EQ(got[5].kind, plat::EventKind::CloseRequest);
  EXPECT_FALSE(window->IsKeyDown(32));
  // Neither the restore nor the paint that follow may make the window active again; that would
  // take a focus event.
  EXPECT_FALSE(window->active());
}

TEST_F(SdlWindowTest, PresentsEveryPixelFormatAndKeepsCursorCount) {
  // Sized for the widest format at four bytes a pixel. The two-byte formats read the first half of
  // the same buffer, with the row length worked out from bpp.
  std::vector<uint32_t> pixels(64 * 48, 0x00336699);
  for (plat::PixelFormat f : {plat::PixelFormat::RGB555, plat::PixelFormat::RGB565, plat::PixelFormat::XRGB8888}) {
    int bpp = plat::BytesPerPixel(f);
    window->Present({reinterpret_cast<uint8_t*>(pixels.data()), 64 * bpp, 64, 48, f});
  }
  // ShowCursor keeps a count that starts at 0 and returns the new value; the pointer is visible
  // while it is 0 or more. Two hides therefore need two shows, and at -1 SDL must still report it
  // hidden.
  EXPECT_EQ(window->ShowCursor(false), -1);
  EXPECT_EQ(window->ShowCursor(false), -2);
  EXPECT_EQ(window->ShowCursor(true), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(window->ShowCursor(true), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

  std::vector<uint32_t> shape(16 * 16, 0xFFFFFFFF);
  EXPECT_TRUE(window->SetCursorShape(3, {shape, 16, 16, 1, 1}));
  // Hot spots run from 0 to 15 in a 16-pixel shape, so 16 is refused. The refusal must leave the
  // shape already in slot 3 usable, as it is selected below.
  EXPECT_FALSE(window->SetCursorShape(3, {shape, 16, 16, 16, 0}));  // hot spot outside
  // kCursorSlots is one past the last valid slot.
  EXPECT_FALSE(window->SetCursorShape(plat::kCursorSlots, {shape, 16, 16, 0, 0}));
  EXPECT_TRUE(window->SelectCursor(3));
  EXPECT_FALSE(window->SelectCursor(4));  // never defined
  // A failed selection leaves the previous cursor selected.
  EXPECT_EQ(window->selectedCursor(), 3);
}

TEST_F(SdlWindowTest, PresentedPixelsReachTheWindowInEveryFormat) {
  // Pure red, full green, blue and white in each format; the window shows
  // the same colours after the upload and any conversion.
  struct Case {
    plat::PixelFormat format;
    // Pixel values in the case's own format, widened to 32 bits; the copy into the picture takes
    // just the low bytes.
    uint32_t px[4];
  };
  const Case cases[] = {
      {plat::PixelFormat::RGB555, {0x7C00, 0x03E0, 0x001F, 0x7FFF}},
      {plat::PixelFormat::RGB565, {0xF800, 0x07E0, 0x001F, 0xFFFF}},
      {plat::PixelFormat::XRGB8888, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
  };
  // A picture of 4 by 1 shown unscaled, so that pixel i read back is pixel i sent.
  ASSERT_TRUE(window->SetMode(4, 1, false));
  SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
  ASSERT_NE(renderer, nullptr);
  for (const Case& c : cases) {
    // Room for four pixels of the widest format, 4 * 4 bytes.
    uint8_t bytes[16] = {};
    int bpp = plat::BytesPerPixel(c.format);
    // Copies the first bpp bytes of the value, which are its low ones on a little-endian machine:
    // 0x7C00 becomes 00 7C.
    for (int i = 0; i < 4; ++i) std::memcpy(bytes + i * bpp, &c.px[i], static_cast<size_t>(bpp));
    window->Present({bytes, 4 * bpp, 4, 1, c.format});
    uint32_t shown[4] = {};
    // Reads what the renderer holds, converted to eight bits a channel; 16 is the row length in
    // bytes, four pixels of four bytes.
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_XRGB8888, shown, 16), 0) << SDL_GetError();
    const uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int i = 0; i < 4; ++i)
      for (int shift : {0, 8, 16}) {
        // SDL widens short channels its own way: full may come out as 254.
        int got = static_cast<int>(shown[i] >> shift & 0xFF), expect = static_cast<int>(want[i] >> shift & 0xFF);
        EXPECT_LE(std::abs(got - expect), 3) << "format " << int(c.format) << " pixel " << i << " shift " << shift;
      }
  }
}

TEST_F(SdlWindowTest, OnlyTheChangedRectangleOfAPictureReachesTheWindow) {
  ASSERT_TRUE(window->SetMode(4, 1, false));
  SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
  ASSERT_NE(renderer, nullptr);
  // (format, red, blue): the 5-5-5 picture is converted on its way up.
  const struct {
    plat::PixelFormat format;
    uint16_t red, blue;
  } cases[] = {{plat::PixelFormat::RGB555, 0x7C00, 0x001F}, {plat::PixelFormat::RGB565, 0xF800, 0x001F}};
  for (const auto& c : cases) {
    uint16_t px[4] = {c.red, c.red, c.red, c.red};
    const plat::PixelView frame{reinterpret_cast<uint8_t*>(px), 8, 4, 1, c.format};
    // Its address stands for the picture's identity. Both calls pass the same pointer, which marks
    // the second as an update of the first and allows a partial upload.
    const int source = 0;
    // The edges are left, top, right, bottom, with the right and bottom ones outside, so 2 to 3 is
    // the third pixel alone.
    const plat::Rect third{2, 0, 3, 1};
    window->PresentChanged(frame, std::span(&third, 1), &source);  // the first goes up whole
    // Changes the caller's pixels outside the rectangle on purpose: if the whole row were uploaded
    // again, pixel 0 would turn blue and the check for red would fail.
    px[0] = c.blue;  // not said to have changed
    px[2] = c.blue;
    window->PresentChanged(frame, std::span(&third, 1), &source);
    uint32_t shown[4] = {};
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_XRGB8888, shown, 16), 0) << SDL_GetError();
    // The limit 0xF0 allows for how a five-bit 31 is widened, be it to 0xF8 or to 0xFF.
    EXPECT_GE(shown[0] >> 16 & 0xFF, 0xF0u) << int(c.format);  // still red
    EXPECT_GE(shown[1] >> 16 & 0xFF, 0xF0u) << int(c.format);
    EXPECT_GE(shown[2] & 0xFF, 0xF0u) << int(c.format);  // blue
    EXPECT_LT(shown[2] >> 16 & 0xFF, 0x10u) << int(c.format);
  }
}

TEST_F(SdlWindowTest, AWaitEndsForAnEventOrAWakeUpFromAnotherThread) {
  // Long timeouts that must not run out: each wait ends for what another
  // thread does.
  const auto waited = [](const auto& since) { return std::chrono::steady_clock::now() - since; };
  auto start = std::chrono::steady_clock::now();
  std::thread presser([] { Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0); });
  EXPECT_TRUE(window->WaitForEvent(60000));
  presser.join();
  // Half of the timeout: far longer than a slow machine needs, yet a wait that ran its full 60
  // seconds still fails.
  EXPECT_LT(waited(start), std::chrono::seconds(30));
  const auto events = Take();  // the event stayed queued
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, plat::EventKind::KeyDown);

  // The first round tries WaitForEvent, which leaves the queue alone, and the second WaitEvent,
  // which takes an event out. A wake-up must end both with false, as there is no event to report.
  for (int round = 0; round < 2; ++round) {
    start = std::chrono::steady_clock::now();
    // The thread may run before the wait has begun, so a wake-up has to be remembered until then;
    // a lost one would cost the full timeout.
    std::thread waker([] { plat::WakeWindowThread(); });
    plat::Event e;
    EXPECT_FALSE(round == 0 ? window->WaitForEvent(60000) : window->WaitEvent(e, 60000)) << round;
    waker.join();
    EXPECT_LT(waited(start), std::chrono::seconds(30)) << round;
  }
}

TEST(SdlPresentPacer, APictureWaitsForItsRefreshAndTheLatestOneGoesUp) {
  using plat::detail::PresentPacer;
  // The interval is 1000 / rate in whole milliseconds: 60 gives 16 and 144 gives 6. At 5000 the
  // division gives 0, which is raised to 1.
  EXPECT_EQ(PresentPacer::IntervalFor(60), 16u);
  EXPECT_EQ(PresentPacer::IntervalFor(144), 6u);
  EXPECT_EQ(PresentPacer::IntervalFor(0), 16u);  // the display does not say
  EXPECT_EQ(PresentPacer::IntervalFor(5000), 1u);
  PresentPacer pacer;
  pacer.SetInterval(16);
  // With no picture waiting there is no time left to report, which is an empty value and not 0.
  EXPECT_FALSE(pacer.Left(1000));
  // (time, offer or only a look, shown now, time left afterwards)
  const struct {
    // Clock reading in milliseconds. It is 32 bits wide and wraps, so the pacer must compare
    // differences: from 0xFFFFFFF8 to 4 is 12, which leaves 4 of the 16.
    uint32_t at;
    bool offer;
    bool shown;
    // Time until the waiting picture is due, counted from the last one shown: shown at 1000 with
    // an interval of 16, it is due at 1016, so 12 are left at 1004. A newer offer does not restart
    // the count.
    std::optional<uint32_t> left;
  } steps[] = {
      {1000, true, true, std::nullopt},   // the first picture goes up at once
      {1004, true, false, 12u},           // too soon: it waits
      {1010, true, false, 6u},            // a newer one takes its place
      {1015, false, false, 1u},
      {1016, false, true, std::nullopt},  // its refresh has come
      {1016, false, false, std::nullopt}, // shown once
      {1040, true, true, std::nullopt},   // long after the last: at once
      {0xFFFFFFF8u, true, true, std::nullopt},
      {4, true, false, 4u},               // across the clock's wrap
      {8, false, true, std::nullopt},
  };
  // The steps share one pacer and depend on their order. Left is asked after Offer or Due, since
  // showing a picture clears the wait.
  for (const auto& step : steps) {
    EXPECT_EQ(step.offer ? pacer.Offer(step.at) : pacer.Due(step.at), step.shown) << step.at;
    EXPECT_EQ(pacer.Left(step.at), step.left) << step.at;
  }
}

TEST(SdlDisplay, ModesListTheDesktopsAndTheClassicSizesThatFit) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  plat::UseBackend(plat::BackendKind::Sdl);
  auto modes = plat::DisplayModes();
  ASSERT_FALSE(modes.empty());
  // Widest first. Modes of equal width may follow one another, but not the same mode twice in a
  // row.
  for (size_t i = 1; i < modes.size(); ++i) {
    EXPECT_NE(modes[i - 1], modes[i]);
    EXPECT_GE(modes[i - 1].width, modes[i].width);
  }
  // The dummy desktop is 1024x768: 640x480 fits and is offered scaled.
  EXPECT_NE(std::find(modes.begin(), modes.end(), plat::DisplayMode{640, 480, 32}), modes.end());
  // Wider and taller than the desktop, so it must not be offered.
  EXPECT_EQ(std::find(modes.begin(), modes.end(), plat::DisplayMode{1280, 960, 32}), modes.end());
}

// Sets or removes an environment variable for as long as it lives.
class ScopedEnv {
 public:
  // Keeps the pointer and not a copy of the name, so the name must outlive the object; the tests
  // pass literals. The old value is copied before the change because setenv may invalidate what
  // getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Puts the old value back. Objects for the same variable must end in reverse order of their
  // making, as nested scopes do.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was not set, which is not the same as set to an empty string; the
  // destructor removes it in that case.
  std::optional<std::string> old_;
};

TEST(SdlDisplay, WithoutADesktopOnlyARequestedStandInDriverCounts) {
  // SDL can draw straight to a console display without X11 or Wayland, and the cases that expect
  // no display would then be wrong.
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a console display may be there";
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  plat::UseBackend(plat::BackendKind::Sdl);
  // A driver named in the environment counts if it needs no desktop, whatever its case. "x11" is
  // asked for too, but has no server to reach.
  const struct {
    const char* driver;
    bool usable;
  } cases[] = {{"dummy", true}, {"offscreen", true}, {"OFFSCREEN", true}, {"x11", false}, {nullptr, false}};
  for (const auto& c : cases) {
    // Lives for one pass, so the next case starts from the outer environment again.
    ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    std::string error;
    EXPECT_EQ(plat::DisplayUsable(&error), c.usable) << (c.driver ? c.driver : "(none)");
    // The error text is filled exactly when the display is refused.
    EXPECT_EQ(error.empty(), c.usable) << error;
  }
  // Unasked, SDL falls back on its off-screen driver: refused, and a program
  // says what to do instead.
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(plat::RequireDisplay("HF4"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("HF4: no display could be opened"), std::string::npos) << said;
  EXPECT_NE(said.find("HFKS_BACKEND=headless"), std::string::npos) << said;
}

TEST(SdlMessageBox, WithoutADesktopTheBoxIsClosedAndItsTextReachesStandardErrorOnce) {
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  plat::UseBackend(plat::BackendKind::Sdl);
  ::testing::internal::CaptureStderr();
  // Nobody can answer the box, so it ends as if closed, which for Yes and No buttons counts as No.
  EXPECT_EQ(plat::ShowMessageBox({"Caption", "Text", plat::MessageIcon::Error, plat::MessageButtons::YesNo}),
            plat::MessageResult::No);
  // Compares the whole output, so a second copy of the text, or a stray line from SDL, fails.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: Text\n");
}

TEST(SdlClock, CounterAndMillisecondsMoveForward) {
  plat::UseBackend(plat::BackendKind::Sdl);
  EXPECT_GE(plat::CounterFrequency(), 1000000u);
  uint64_t c0 = plat::CounterTicks();
  uint32_t m0 = plat::ClockMs();
  plat::SleepMs(2);
  // At a million ticks a second or more, a sleep of 2 ms moves the counter by about 2000, so it
  // must have grown.
  EXPECT_GT(plat::CounterTicks(), c0);
  // The unsigned difference stays right even if the millisecond clock wraps during the sleep.
  EXPECT_GE(plat::ClockMs() - m0, 2u);
}

TEST(SdlClock, PeriodicTimerRunsOnItsThreadUntilStopped) {
  plat::UseBackend(plat::BackendKind::Sdl);
  // Guards ticks, which the timer's thread writes and the test reads. The mutex, condition and
  // count are declared before the timer so that they outlive it.
  std::mutex m;
  std::condition_variable cv;
  int ticks = 0;
  plat::PeriodicTimer timer(1, [&] {
    std::lock_guard lock(m);
    ++ticks;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    // Three ticks show that the timer repeats. The 30 seconds are just a limit for failure.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return ticks >= 3; }));
  }
  // Called with the lock released: a callback waiting for the mutex could never finish if Stop
  // waited for it meanwhile.
  timer.Stop();
  EXPECT_FALSE(timer.running());
  int after;
  {
    std::lock_guard lock(m);
    after = ticks;
  }
  // Long enough for several 1 ms periods, so a timer still running would show up in the count.
  plat::SleepMs(5);
  std::lock_guard lock(m);
  EXPECT_EQ(ticks, after);  // nothing runs once Stop has returned
}

TEST(SdlClock, TimerStoppedFromItsOwnCallbackEndsCleanly) {
  plat::UseBackend(plat::BackendKind::Sdl);
  std::mutex m;
  std::condition_variable cv;
  bool ready = false, stopped = false;
  int calls = 0;
  // Made empty first because the callback refers to this variable, which must exist before the
  // real timer is moved into it.
  plat::PeriodicTimer timer;
  auto tick = [&] {
    std::unique_lock lock(m);
    // The new timer may fire before the assignment below is done. Waiting for ready keeps the
    // callback from stopping an object that is still being replaced.
    cv.wait(lock, [&] { return ready; });  // the timer object is in place
    ++calls;
    // Runs on the timer's own thread, so Stop must not wait for that thread to finish. The flag is
    // set afterwards, which proves that the call returned.
    timer.Stop();
    stopped = true;
    cv.notify_all();
  };
  {
    // Holding the lock over the assignment and the flag keeps the callback out until both are
    // done.
    std::lock_guard lock(m);
    timer = plat::PeriodicTimer(1, tick);
    ready = true;
  }
  cv.notify_all();
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return stopped; }));
  EXPECT_FALSE(timer.running());
  // Released for the sleep so that an unwanted second callback could get in and raise calls.
  lock.unlock();
  plat::SleepMs(10);
  lock.lock();
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST(SdlAudio, PullsFramesOfTheOpenedFormatUntilStopped) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  plat::UseBackend(plat::BackendKind::Sdl);
  std::mutex m;
  std::condition_variable cv;
  size_t pulls = 0, samples = 0;
  std::string error;
  // The callback runs outside the test's control, so the counters it shares are changed under the
  // lock. It fills the whole span, since its length is the device's choice.
  auto device = plat::OpenAudioDevice({22050, 2}, [&](std::span<int16_t> out) {
    std::fill(out.begin(), out.end(), int16_t(1000));
    std::lock_guard lock(m);
    ++pulls;
    samples += out.size();
    cv.notify_all();
  }, &error);
  ASSERT_NE(device, nullptr) << error;
  // Opening does not start playback; the callback waits for Start.
  EXPECT_FALSE(device->started());
  device->Start();
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return pulls >= 2; }));
    // Two channels are interleaved, so an odd total would mean that a frame had been split.
    EXPECT_EQ(samples % 2, 0u);  // whole stereo frames
  }
  // Called without the lock, which a pull in progress may need to finish. After it returns the
  // count must stay as it is.
  device->Stop();
  size_t after;
  {
    std::lock_guard lock(m);
    after = pulls;
  }
  // Gives a device that had not stopped time to ask for more samples.
  plat::SleepMs(60);
  std::lock_guard lock(m);
  EXPECT_EQ(pulls, after);
}

TEST(SdlAudio, RefusesFormatsItCannotPlay) {
  plat::UseBackend(plat::BackendKind::Sdl);
  std::string error;
  // Six channels are refused with a reason in the error text.
  EXPECT_EQ(plat::OpenAudioDevice({22050, 6}, [](std::span<int16_t>) {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // A rate of 0 is refused too, and the error argument may be left out.
  EXPECT_EQ(plat::OpenAudioDevice({0, 2}, [](std::span<int16_t>) {}), nullptr);
}

}  // namespace
