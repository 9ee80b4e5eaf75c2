/*
 * Tests the chat overlay through its public calls: the history, the input line, opening and
 * closing, routing by game mode, mouse handling and drawing. The overlay's neighbours are replaced
 * by fakes that read their answers from ChatWorld and record what they were given, while World and
 * Calls do the same for the screens around it. Each test starts with the overlay created but
 * closed, in network set-up with the link up. Drawing is compared as run-length text with golden
 * files, and the whole suite runs once for each of two pixel formats.
 */
#include "wargame/shell/chat_overlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_gadget_writer.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/tests/screens_fixture.h"

namespace hf4 {
namespace {

using testing::Calls;
using testing::World;

// What the overlay's fakes saw and answer.
struct ChatWorld {
  int mode = kModeNetSetUp;
  bool battle = false;
  bool host = false;
  // Pixels per character in the fake width measure, so a test can choose when the line is full.
  int charWidth = 1;
  std::vector<std::pair<std::string, int>> sent, messages;
  struct Shade {
    DrawPort* port;
    plat::Rect rect;
    bool grey;
    int level;
  };
  std::vector<Shade> shades;
};
// The fakes capture nothing and reach their state through this function; SetUp assigns a fresh
// value so that nothing carries over between tests.
ChatWorld& Chat() {
  static ChatWorld world;
  return world;
}

ChatNeighbours FakeChatNeighbours() {
  // Starts from the real neighbours, so whatever is not replaced below behaves as in the program.
  ChatNeighbours n = DefaultChatNeighbours();
  n.mode = [] { return Chat().mode; };
  n.isBattleActive = [] { return Chat().battle; };
  n.isHost = [] { return Chat().host; };
  n.sendChat = [](const char* text, int colour) { Chat().sent.emplace_back(text, colour); };
  n.addMessageLine = [](const char* text, int colour) { Chat().messages.emplace_back(text, colour); };
  n.shadeRect = [](DrawPort* port, const plat::Rect& rect, bool grey, int level) {
    Chat().shades.push_back({port, rect, grey, level});
    // The pictures show the shading as the program does it.
    ShadeSurfaceRect(port, rect, grey, level);
  };
  n.inputWidth = [](const char* text) { return static_cast<int>(std::strlen(text)) * Chat().charWidth; };
  return n;
}

class ChatOverlayTest : public testing::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    const std::vector<demo::GadgetSet> sets{
        {319, demo::GadgetVariants(15, 570, 1, 2, false)},
        {320, demo::GadgetVariants(15, 15, 2, 2, false)},
        {321, demo::GadgetVariants(15, 15, 3, 2, false)},
        {322, demo::GadgetVariants(15, 15, 4, 2, false)},
    };
    ASSERT_TRUE(demo::WriteGadgetFile(temp_ / "ScrnGadg.gdg", sets));
    // The folder must be set before the images are loaded, as the gadget file was just written
    // there.
    SetGraphicsFolderForTest(temp_.path());
    ResetGadgetImages();
    LoadGadgetImages(0);
    SetGadgetSoundHookForTest([](int) {});
    Chat() = ChatWorld{};
    // The fakes are in place before the overlay is created, so its creation already sees them.
    SetChatNeighbours(FakeChatNeighbours());
    At(kModeNetSetUp);
    World().network = true;
    World().linkUp = true;
    CreateChatOverlay();
    // Forgets the calls made during set-up, so tests can compare the whole list with their own.
    Calls().clear();
  }
  void TearDown() override {
    // The overlay goes first, while its neighbours and gadget images are still there.
    DestroyChatOverlay();
    SetChatNeighbours(DefaultChatNeighbours());
    SetGadgetSoundHookForTest({});
    UnloadGadgetImages();
    SetGraphicsFolderForTest("");
    ScreensTest::TearDown();
  }

  static void Type(const std::string& text) {
    // The cast keeps characters above 127 from becoming negative key codes.
    for (char c : text) ChatKey(Char(static_cast<unsigned char>(c)));
  }
  static void Open() {
    ChatKey(Char(13));
    // A failed assertion here leaves this helper only; the calling test goes on.
    ASSERT_TRUE(IsChatOverlayOpen());
  }
  // A press at (x, y) taken now, then the rest of the script.
  static void Press(int x, int y, std::vector<std::pair<uint64_t, plat::Event>> rest) {
    std::vector<plat::headless::ScriptStep> out;
    const uint64_t now = plat::headless::Now();
    plat::Event down;
    down.kind = plat::EventKind::MouseDown;
    down.button = plat::MouseButton::Left;
    down.x = x;
    down.y = y;
    out.push_back({now, down});
    for (auto& [after, e] : rest) out.push_back({now + after, e});
    plat::Event later;
    later.kind = plat::EventKind::Paint;
    // A last event far behind the others, so the script does not end with the test's own steps.
    out.push_back({now + 600000, later});
    plat::headless::SetScript(std::move(out));
    plat::Event taken;
    // Taking the press makes the window see the button as down before the test calls ChatMouse;
    // the rest of the script stays for the code under test to fetch.
    GetPlatformWindow()->PollEvent(taken);
  }
  static plat::Event Mouse(plat::EventKind kind, int x, int y) {
    plat::Event e;
    e.kind = kind;
    e.button = plat::MouseButton::Left;
    e.x = x;
    e.y = y;
    return e;
  }
  // Pixels as palette indices, each row as runs "index*count"; a pixel of
  // no palette colour (the gadget images) as "?" and its 5-5-5 value.
  std::string Runs(SurfaceWrapper& surface, const plat::Rect& rect) {
    std::map<uint16_t, int> index;
    // Counts down so that the lowest index is kept when several palette entries give the same
    // pixel.
    for (int i = 255; i >= 0; --i) index[PaletteToPixel(i)] = i;
    std::ostringstream out;
    for (int y = rect.top; y < rect.bottom; ++y) {
      int run = 0;
      std::string last;
      // Goes one step past the right edge, where the empty text differs from the last pixel and so
      // writes out the final run. A row of 5, 5, 7 gives "5*2 7*1 ".
      for (int x = rect.left; x <= rect.right; ++x) {
        std::string p;
        if (x < rect.right) {
          const uint16_t pixel = testing::PixelAt(surface, x, y);
          const auto it = index.find(pixel);
          // A 5-6-5 pixel loses its lowest green bit on the way to 5-5-5: 0xFFFF becomes 0x7FFF.
          // Unmatched gadget pixels are thus written in one form for both formats.
          const uint16_t as555 = GetParam() ? pixel
                                            : static_cast<uint16_t>(((pixel >> 1) & 0x7FE0) | (pixel & 0x1F));
          p = it != index.end() ? std::to_string(it->second) : "?" + std::to_string(as555);
        }
        if (p == last) {
          ++run;
          continue;
        }
        if (run > 0) out << last << '*' << run << ' ';
        last = p;
        run = 1;
      }
      out << '\n';
    }
    return out.str();
  }
  // One golden picture per pixel format: a gadget pixel may match a
  // palette colour in one format only.
  void ExpectGolden(const std::string& picture, const char* name) {
    const std::string golden =
        std::string(HFKS_SOURCE_DIR "/wargame/shell/tests/golden/") + name + (GetParam() ? "_555.txt" : "_565.txt");
    // With the variable set the file is rewritten first, so the comparison that follows reads back
    // the new picture. The temporary stream is closed at the end of the statement, before the file
    // is opened for reading.
    if (std::getenv("HF4_WRITE_GOLDEN") != nullptr) std::ofstream(golden) << picture;
    std::ifstream in(golden);
    std::stringstream want;
    want << in.rdbuf();
    // Compared as a plain condition, so a failure does not print two whole pictures.
    EXPECT_TRUE(picture == want.str()) << name << " differs from its golden picture";
  }

  plat::testing::TempFolder temp_;
};

TEST_P(ChatOverlayTest, TheHistoryKeepsTheLast100LinesWithTheirColoursAndScrolls) {
  for (int i = 0; i < 150; ++i) AddChatLine(i % 3 == 0 ? "Rival" : nullptr, std::to_string(i).c_str(), 40 + i % 3);
  EXPECT_STREQ(GetChatLine(99), "149") << "the newest line is at the bottom";
  EXPECT_EQ(GetChatLineColour(99), 42);
  EXPECT_STREQ(GetChatLine(98), "148");
  EXPECT_EQ(GetChatLineColour(98), 41);
  EXPECT_STREQ(GetChatLine(97), "Rival: 147");
  EXPECT_EQ(GetChatLineColour(97), 40);
  EXPECT_STREQ(GetChatLine(0), "50");
  EXPECT_EQ(GetChatLineColour(0), 42);
  EXPECT_EQ(GetChatScrollPosition(), 61);
  AddChatNotice("notice");
  EXPECT_STREQ(GetChatLine(99), "notice");
  EXPECT_EQ(GetChatLineColour(99), kChatNoticeColour);

  Open();
  // A page click above the thumb, one below, then the arrows.
  ChatMouse(Down(775, 200));
  // A page is 37 lines here: 61 goes to 24, and the click below the thumb brings it back.
  EXPECT_EQ(GetChatScrollPosition(), 61 - 37);
  ChatMouse(Down(775, 540));
  EXPECT_EQ(GetChatScrollPosition(), 61);
  // The release is scripted before the arrow is clicked, so the click moves by one line, from 61
  // to 60.
  Press(775, 5, {{10, Mouse(plat::EventKind::MouseUp, 775, 5)}});
  ChatMouse(Down(775, 5));
  EXPECT_EQ(GetChatScrollPosition(), 60);
  Press(775, 560, {{10, Mouse(plat::EventKind::MouseUp, 775, 560)}});
  ChatMouse(Down(775, 560));
  EXPECT_EQ(GetChatScrollPosition(), 61);
}

TEST_P(ChatOverlayTest, TheInputLineTakesCharactersUpToItsLengthAndWidth) {
  Open();
  // More characters than the line takes; the surplus is dropped and the text typed first stays.
  Type(std::string(110, 'a'));
  EXPECT_EQ(std::strlen(GetChatInput()), kChatInputMax);
  ChatKey(Char(8));
  EXPECT_EQ(std::strlen(GetChatInput()), kChatInputMax - 1);
  // Wide characters: taken while the line is narrower than 640 pixels.
  ChatKey(Char(27));
  DestroyChatOverlay();
  CreateChatOverlay();
  Chat().charWidth = 10;
  Open();
  Type(std::string(70, 'w'));
  // At 10 pixels each, 63 characters measure 630 and one more is taken; 64 measure 640, which is
  // no longer narrower than the limit, so the other six are refused.
  EXPECT_EQ(std::strlen(GetChatInput()), 64u);
  ChatKey(Char(8));
  EXPECT_EQ(std::string(GetChatInput()), std::string(63, 'w'));
}

TEST_P(ChatOverlayTest, EnterSendsOrTogglesAndEscapeClosesAndClearsTheUnreadMark) {
  Open();
  Type("hello");
  ChatKey(Char(13));
  EXPECT_TRUE(IsChatOverlayOpen());
  EXPECT_STREQ(GetChatInput(), "");
  // Changed between the two lines, so the first is sent in the client's colour and the second in
  // the host's.
  Chat().host = true;
  Type("again");
  ChatKey(Char(13));
  const std::vector<std::pair<std::string, int>> sent{{"hello", kChatClientColour}, {"again", kChatHostColour}};
  EXPECT_EQ(Chat().sent, sent);
  ChatKey(Char(13));  // empty line: closes
  EXPECT_FALSE(IsChatOverlayOpen());

  AddChatLine("Rival", "are you there?", 40);
  EXPECT_TRUE(IsChatUnread());
  Open();
  EXPECT_FALSE(IsChatUnread()) << "opening clears the mark";
  // Marked again while the overlay is open, to show that Escape clears the mark by itself.
  SetChatUnread(true);
  ChatKey(Char(27));
  EXPECT_FALSE(IsChatOverlayOpen());
  EXPECT_FALSE(IsChatUnread());

  // A keypad digit reaches the open overlay through the window procedure.
  Open();
  Message keypad;
  keypad.message = WindowMessage::KeyDown;
  // Two keys after keypad 1 is keypad 3, hence the "3" expected below.
  keypad.wParam = kVkNumpad1 + 2;
  MainWindowProc(keypad);
  EXPECT_STREQ(GetChatInput(), "3");
}

TEST_P(ChatOverlayTest, KeysDoNothingWithoutTheLinkOrDuringABattle) {
  World().linkUp = false;
  ChatKey(Char(13));
  EXPECT_FALSE(IsChatOverlayOpen());
  World().linkUp = true;
  Chat().battle = true;
  ChatKey(Char(13));
  EXPECT_FALSE(IsChatOverlayOpen());
  Chat().battle = false;
  Open();
  // Now the link drops while the overlay is open: neither typing nor Escape has an effect, so it
  // stays open with an empty line.
  World().linkUp = false;
  Type("x");
  ChatKey(Char(27));
  EXPECT_TRUE(IsChatOverlayOpen());
  EXPECT_STREQ(GetChatInput(), "");
}

TEST_P(ChatOverlayTest, LinesInBattleGoToTheMessageLinesAndWhileLoadingAreLost) {
  AddChatLine("Rival", "before", 40);
  // The first line was added outside a battle and made its own calls; they are dropped so that the
  // check for an empty list covers only the lines that follow.
  Calls().clear();
  EXPECT_TRUE(IsChatUnread());
  SetChatUnread(false);
  Chat().mode = kModeBattle;
  AddChatLine("Rival", "attack", 40);
  // The mode is no longer battle but a battle is active; either one alone sends the line to the
  // message lines.
  Chat().mode = kModeStrategic;
  Chat().battle = true;
  AddChatLine(nullptr, "notice", 6);
  const std::vector<std::pair<std::string, int>> messages{{"Rival: attack", 40}, {"notice", 6}};
  EXPECT_EQ(Chat().messages, messages);
  Chat().battle = false;
  Chat().mode = kModeBattleLoading;
  AddChatLine("Rival", "lost", 40);
  EXPECT_EQ(Chat().messages.size(), 2u);
  // The newest history line is still the one from before the battle, with an empty one above it:
  // neither the battle lines nor the one added while loading got in.
  EXPECT_STREQ(GetChatLine(99), "Rival: before");
  EXPECT_STREQ(GetChatLine(98), "");
  EXPECT_FALSE(IsChatUnread());
  EXPECT_TRUE(Calls().empty());
  // With the overlay closed a line marks the chat unread and sounds.
  Chat().mode = kModeNetSetUp;
  AddChatLine("Rival", "hello", 40);
  EXPECT_TRUE(IsChatUnread());
  EXPECT_EQ(Calls(), std::vector<std::string>{"sound 79"});
  EXPECT_EQ(GetNetStatusText(), "Rival: hello");
  // The screen's idle steps keep the line in the status text.
  CreateChatIndicator(10, 10);
  TickChatIndicator();
  EXPECT_EQ(GetNetStatusText(), "Rival: hello");
  DestroyChatIndicator();
  // The peer hears of the mode only over a live link.
  Calls().clear();
  SendFrontEndModeIfLinked();
  World().linkUp = false;
  SendFrontEndModeIfLinked();
  // Two sends were asked for, but the one made after the link went down left no call.
  EXPECT_EQ(Calls(), std::vector<std::string>{"send mode 6"});
}

TEST_P(ChatOverlayTest, NetErrorsEnterTheHistoryAsStatusLines) {
  ScreenNeighbours n = testing::FakeNeighbours();
  // Puts the real status line function back among the fakes, so the error travels into the actual
  // history.
  n.addChatStatusLine = DefaultScreenNeighbours().addChatStatusLine;
  SetScreenNeighbours(n);
  PostNetError(8);
  const std::string line = NetErrorLine(World().opponent.c_str(), 8);
  EXPECT_EQ(std::string(GetChatLine(99)), line);
  EXPECT_EQ(GetChatLineColour(99), kChatNoticeColour);
  EXPECT_EQ(GetNetStatusText(), line);
  EXPECT_FALSE(IsChatUnread()) << "status lines leave the unread mark alone";
}

TEST_P(ChatOverlayTest, OverLongPeerLinesAreCutEverywhere) {
  const std::string sender(1000, 's'), text(1000, 't');
  AddChatLine(sender.c_str(), text.c_str(), 40);
  // The sender alone fills the line, so nothing of the separator or the text is left. One byte of
  // kChatLineBytes is not available to the text.
  EXPECT_EQ(std::string(GetChatLine(99)), std::string(kChatLineBytes - 1, 's'));
  AddChatLine(nullptr, text.c_str(), 40);
  EXPECT_EQ(std::string(GetChatLine(99)), std::string(kChatLineBytes - 1, 't'));
  AddChatStatusLine(text.c_str(), 6);
  EXPECT_EQ(std::strlen(GetChatLine(99)), kChatLineBytes - 1);
  EXPECT_EQ(GetNetStatusText().size(), kChatLineBytes - 1);
  Chat().battle = true;
  AddChatLine(sender.c_str(), text.c_str(), 40);
  ASSERT_EQ(Chat().messages.size(), 1u);
  // The cut also holds for lines passed on to the battle's message lines.
  EXPECT_EQ(Chat().messages[0].first.size(), kChatLineBytes - 1);
}

TEST_P(ChatOverlayTest, MouseGoesToTheOverlayOnlyWhileOpenAndADragLeavesItInPlace) {
  EXPECT_FALSE(ChatMouse(Down(100, 100)));
  Open();
  EXPECT_FALSE(ChatMouse(Down(795, 595))) << "outside: the indicator's handler decides";
  DrawPort* screen = GetScreenPort();
  const uint16_t before = testing::PixelAt(screen->surface, 300, 300);
  // The script drags down by 200, back up past the start and releases there, all of it fetched
  // during the one ChatMouse call below.
  Press(100, 100, {{10, Mouse(plat::EventKind::MouseMove, 100, 300)},
                   {20, Mouse(plat::EventKind::MouseMove, 100, 20)},
                   {30, Mouse(plat::EventKind::MouseUp, 100, 20)}});
  EXPECT_TRUE(ChatMouse(Down(100, 100)));
  // Shows that the release was taken from the script, so the drag was followed to its end.
  EXPECT_FALSE(IsMouseButtonDown());
  EXPECT_EQ(GetChatScreenRect(), kChatScreenRect);
  EXPECT_EQ(GetGadget(GetChatGadgets(), 0)->rect.top, 1);
  EXPECT_EQ(testing::PixelAt(screen->surface, 300, 300), before);
}

TEST_P(ChatOverlayTest, DrawingMatchesTheGoldenPicturesAndClosingRestoresTheScreen) {
  DrawPort* screen = GetScreenPort();
  // Twelve bands of 50 rows fill the 600 rows with palette indices 100, 107 and so on up to 177,
  // so a background put back at the wrong height would show.
  for (int band = 0; band < 12; ++band)
    testing::Paint(screen->surface, {0, band * 50, 800, band * 50 + 50}, PaletteToPixel(100 + band * 7));
  SurfaceWrapper& surface = screen->surface;
  AddChatLine("Rival", "first", kChatClientColour);
  AddChatLine("Me", "second", kChatHostColour);
  AddChatNotice("a notice");
  // Taken after the lines were added but before opening, as the picture that closing has to bring
  // back.
  const std::string covered = Runs(surface, {0, 0, 800, 600});
  Type("ignored");  // closed: nothing typed
  Open();
  Type("typed");
  // Opening shades the background once; typing five characters afterwards does not shade it again.
  ASSERT_EQ(Chat().shades.size(), 1u);
  EXPECT_EQ(Chat().shades[0].port, GetChatImagePort());
  EXPECT_EQ(Chat().shades[0].rect, (plat::Rect{0, 0, 762, 570}));
  EXPECT_TRUE(Chat().shades[0].grey);
  EXPECT_EQ(Chat().shades[0].level, 0);
  ExpectGolden(Runs(surface, {0, 0, 800, 600}), "chat_overlay");
  // The strip typed into reaches the display at the screen's origin.
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  DrawPort* display = GetDisplayPort();
  // Screen port coordinates become display coordinates by adding the origin, so the same strip is
  // compared in both places.
  EXPECT_EQ(Runs(display->surface, {9 + ox, 553 + oy, 787 + ox, 571 + oy}), Runs(surface, {9, 553, 787, 571}));
  ExpectGolden(Runs(display->surface, {9 + ox, 553 + oy, 787 + ox, 571 + oy}), "chat_input_strip");
  ChatKey(Char(27));
  EXPECT_EQ(Runs(surface, {0, 0, 800, 600}), covered);
}

// The parameter is true for 5-5-5 and false for 5-6-5, as Runs and ExpectGolden read it.
INSTANTIATE_TEST_SUITE_P(Formats, ChatOverlayTest, ::testing::Bool(), testing::FormatName);

}  // namespace
}  // namespace hf4
