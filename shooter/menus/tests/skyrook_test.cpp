// The lobby page screen against a scripted page library: the start page, the
// title's commands, the scrolling and the mouse over the pane, and repaints
// from another thread while the screen copies the page and leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/file.h"
#include "platform/core/tests/run_command.h"
#include "platform/pagelet/pagelet.h"
#include "platform/text/font.h"
#include "platform/video/pixels.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/skyrook.h"
#include "shooter/menus/tests/demo_menu_archive.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/util.h"
#include "shooter/system/vblit.h"
#include "shooter/world/game.h"
#include "tools/lib/demo_ks2_shell.h"

namespace ks2 {
namespace skyrook_checks {

using namespace ks2::testing;

// A page library whose pages are what the test says; it keeps what the
// screen asked of it.
class ScriptedPages final : public plat::PageLibrary {
 public:
  int Init(void*, int width, int height) override {
    calls.push_back("init " + std::to_string(width) + "x" + std::to_string(height));
    return 1;
  }
  void SetCallback(int32_t kind, plat::PageCallback callback) override { callbacks[kind] = callback; }
  void OpenURL(const char* url) override {
    calls.push_back(std::string("open ") + url);
    if (std::string(url) == "file://lstartup.htm") {
      std::ifstream in("lstartup.htm", std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      startPage = s.str();
    }
  }
  void Render(uint32_t* buffer) override {
    ++renders;
    if (buffer) buffer[0] = 0x123456;
  }
  void Invalidate() override { calls.push_back("invalidate"); }
  void GetTitle(char* out, int size) override { std::snprintf(out, static_cast<size_t>(size), "%s", title.c_str()); }
  int GetMetaValue(const char* name, char* out, int size) override {
    const std::string value = std::string(name) == "GOODCRC" ? good : std::string(name) == "BADCRC" ? bad : "";
    std::snprintf(out, static_cast<size_t>(size), "%s", value.c_str());
    return !value.empty();
  }
  int GetCookieValue(const char*, char*, int) override { return 0; }
  void OnKeyDown(int32_t) override {}
  void OnKeyUp(int32_t) override {}
  void OnChar(int32_t) override {}
  void OnMouseMove(int x, int y) override { Mouse("move", x, y); }
  void OnLMouseDown(int x, int y) override { Mouse("ldown", x, y); }
  void OnLMouseUp(int x, int y) override { Mouse("lup", x, y); }
  void OnRMouseDown(int x, int y) override { Mouse("rdown", x, y); }
  void OnRMouseUp(int x, int y) override { Mouse("rup", x, y); }

  // The library's side: a new page and its title.
  void ShowTitle(const std::string& text) {
    title = text;
    if (plat::PageCallback c = callbacks[plat::kPageTitleChanged].load()) c(nullptr);
  }
  void PageHeight(int32_t height) {
    const int32_t size[2] = {plat::kPageWidth, height};
    if (plat::PageCallback c = callbacks[plat::kPageSize].load()) c(size);
  }

  std::vector<std::string> calls;
  std::atomic<plat::PageCallback> callbacks[plat::kPageCallbackKinds] = {};
  std::string title, good, bad, startPage;
  std::atomic<int> renders{0};

 private:
  void Mouse(const char* what, int x, int y) {
    calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// A title value as the lobby codes it.
std::string Coded(const std::string& plain) {
  std::string out;
  for (size_t i = 0; i < plain.size(); ++i) out += static_cast<char>(plain[i] - '0' + kLobbyJoinKey[i % 21]);
  return out;
}

class SkyrookTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    ResetFrontEnd();
    lobby_Reset();
    lobby_UsePageLibrary(&pages_);
    state_SetNext(nullptr);
    game_Setup = GameSetup{};
    OpenDemoMenus({});
    if (::testing::Test::HasFatalFailure()) return;
    VBLIT_SETTARGETPIXELS(frame_.data());
  }
  void TearDown() override {
    if (lobby_PaneShown) SkyrookState.leave();
    lobby_UsePageLibrary(nullptr);
    lobby_Reset();
    mnu_ForgetAll();
    file_CloseArchives();
    SysMgr.quit = 0;
    game_Setup = GameSetup{};
    SoundUserTest::TearDown();
  }
  static void Write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  void Enter() {
    state_SetNext(nullptr);
    SkyrookState.enter();
    for (int i = 0; i <= kStageFrames; ++i) SkyrookState.tick();
  }
  static MenuButton& Slider() {
    MenuButton* b = MNU_FINDBUTTONS("but_sk_vsl");
    EXPECT_NE(b, nullptr);
    static MenuButton none{};
    return b ? *b : none;
  }
  static void Press(const char* name) {
    MenuButton* b = MNU_FINDBUTTONS(name);
    ASSERT_NE(b, nullptr) << name;
    b->handler(b, 4);
  }
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
  ScriptedPages pages_;
};

TEST_F(SkyrookTest, StartPageCarriesTheCountryOrTheFixedErrorPage) {
  const struct {
    const char* ccBin;    // null: no file
    const char* startup;  // null: no file
    const char* page;
  } cases[] = {
      {"deqq", "<p>Country qq, not qq</p>", "<p>Country de, not qq</p>"},
      {"fr", "<p>Country qq</p>", "<p>Country us</p>"},
      {nullptr, "<title>qq</title>", "<title>us</title>"},
      {"itXY", "<p>XY here</p>", "<p>it here</p>"},
      {"deqq", nullptr,
       "<HTML>\n<BODY>\n<H1>Fatal Error</H1>\nCannot locate or parse STARTUP.HTM\n</BODY>\n</HTML>\n"},
  };
  for (const auto& c : cases) {
    std::remove("CC.BIN");
    std::remove("startup.htm");
    if (c.ccBin) Write("CC.BIN", c.ccBin);
    if (c.startup) Write("startup.htm", c.startup);
    lobby_Reset();
    pages_.startPage.clear();
    Enter();
    EXPECT_EQ(pages_.startPage, c.page) << (c.startup ? c.startup : "(no startup.htm)");
    EXPECT_FALSE(plat::Exists("lstartup.htm"));
    SkyrookState.leave();
  }
}

TEST_F(SkyrookTest, ReturningReRendersWhileBackOpensTheStartPageAgain) {
  Write("startup.htm", "<p>start</p>");
  Enter();
  EXPECT_EQ(pages_.calls, (std::vector<std::string>{"init 615x1024", "open file://lstartup.htm"}));
  ASSERT_NE(lobby_Screen.pageBuffer, nullptr);
  SkyrookState.leave();
  EXPECT_EQ(lobby_Screen.pageBuffer, nullptr);
  EXPECT_EQ(pages_.callbacks[plat::kPageRepaint].load(), nullptr);

  pages_.calls.clear();
  const int renders = pages_.renders;
  Enter();
  EXPECT_EQ(pages_.calls, std::vector<std::string>{"invalidate"});
  EXPECT_EQ(pages_.renders, renders + 1);

  lobby_ReturnScreen = &JoinMultiPlayerState;
  Press("but_sk_back");
  EXPECT_EQ(SkyrookState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &JoinMultiPlayerState);
  SkyrookState.leave();
  EXPECT_EQ(lobby_ReturnScreen, nullptr);
  pages_.calls.clear();
  Enter();
  EXPECT_EQ(pages_.calls, std::vector<std::string>{"open file://lstartup.htm"});
  Press("but_sk_back");
  SkyrookState.tick();
  EXPECT_EQ(state_GetNext(), &MainMenuState);  // no return state: the main menu
  SkyrookState.leave();
  Enter();
  Press("but_sk_exit");
  EXPECT_EQ(SkyrookState.tick(), 1);
  EXPECT_EQ(state_GetNext(), nullptr);
}

// The checksum of "ks2.cmd" agrees with crcmod's CRC-32/MPEG-2.
TEST_F(SkyrookTest, ChecksumAgreesWithCrcmod) {
  // The system's interpreter, which has the system's packages.
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (python.empty() && plat::testing::RunCommand(std::string(candidate) + " -c 'import crcmod' 2>/dev/null"))
      python = candidate;
  if (python.empty()) GTEST_SKIP() << "python3-crcmod not installed";
  for (const std::string& content : {std::string("x"), std::string("connect lobby\r\nversion 5\r\n"),
                                    std::string(70000, '\xa5')}) {
    Write("ks2.cmd", content);
    const auto outside = plat::testing::RunCommand(
        python + " -c \"import crcmod.predefined as c; "
                 "print(hex(c.mkCrcFun('crc-32-mpeg')(open('ks2.cmd','rb').read())))\"");
    ASSERT_TRUE(outside);
    EXPECT_EQ(std::stoul(*outside, nullptr, 16), lobby_Crc32(content.data(), static_cast<int>(content.size())));
  }
}

// "UK=": the checksum of "ks2.cmd" chooses the page.
TEST_F(SkyrookTest, ChecksumTitleOpensTheGoodOrBadPage) {
  const std::string content = "connect lobby\r\nversion 5\r\n";
  const uint32_t crc = lobby_Crc32(content.data(), static_cast<int>(content.size()));
  Enter();
  pages_.good = "good.htm";
  pages_.bad = "bad.htm";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", crc);
  const struct {
    std::string title;
    const char* file;  // "ks2.cmd": null none
    const char* opened;
  } cases[] = {
      {std::string("Check UK=") + hex, content.c_str(), "open good.htm"},
      {std::string("Check UK=") + hex + "&x=1", content.c_str(), "open good.htm"},
      {"Check UK=1234", content.c_str(), "open bad.htm"},
      {std::string("Check UK=") + hex, nullptr, "open bad.htm"},
      {std::string("Check UK=") + hex, "", "open bad.htm"},
  };
  for (const auto& c : cases) {
    std::remove("ks2.cmd");
    if (c.file) Write("ks2.cmd", c.file);
    pages_.calls.clear();
    pages_.ShowTitle(c.title);
    EXPECT_EQ(pages_.calls, std::vector<std::string>{c.opened}) << c.title;
  }
  pages_.bad.clear();
  pages_.calls.clear();
  pages_.ShowTitle("Check UK=1");
  EXPECT_TRUE(pages_.calls.empty());  // an empty address opens nothing
}

TEST_F(SkyrookTest, JoinTitleDecodesAddressPortAndKeyAndGoesToThePreMenu) {
  Enter();
  pages_.ShowTitle("Join NK=" + Coded("127.0.0.1:3875") + "&CK=" + Coded("482913") + "&more");
  EXPECT_STREQ(lobby_JoinAddress, "127.0.0.1");
  EXPECT_STREQ(lobby_JoinPort, "3875");
  EXPECT_STREQ(lobby_JoinKey, "482913");
  EXPECT_EQ(game_Setup.networkGame, 1);
  EXPECT_EQ(game_Setup.localPlayer, 1);
  EXPECT_EQ(game_Setup.isHost, 0);
  EXPECT_EQ(game_Setup.connectionType, 4);
  EXPECT_EQ(lobby_CloseRequest, 3);
  EXPECT_EQ(SkyrookState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &PreMenuState);

  // A value longer than the key is cut to its 21 characters.
  lobby_DecodeJoin(("NK=" + Coded("123456789012345678901234567890")).c_str());
  EXPECT_STREQ(lobby_JoinAddress, "123456789012345678901");
  EXPECT_STREQ(lobby_JoinPort, "");
  EXPECT_STREQ(lobby_JoinKey, "");
}

// A lobby game that was refused, lost or left brings the player back to the
// page (or to the main menu and then the page): the join the page asked for
// before is spent and must not start again, now without a network game.
TEST_F(SkyrookTest, ReturningAfterALobbyJoinShowsThePageInsteadOfJoiningAgain) {
  Enter();
  pages_.ShowTitle("Join NK=" + Coded("127.0.0.1:3875") + "&CK=" + Coded("482913"));
  EXPECT_EQ(SkyrookState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &PreMenuState);
  SkyrookState.leave();
  // The game is over: the network set-up is cleared as the menus' clean-up does.
  game_Setup = GameSetup{};

  // Back at the page the game came from (a wrong password, a lost server).
  Enter();
  EXPECT_EQ(lobby_CloseRequest, 0);
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_EQ(SkyrookState.tick(), 0);
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_TRUE(lobby_PaneShown);

  // Through the main menu and into the page again: still the page.
  Press("but_sk_back");
  EXPECT_EQ(SkyrookState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &MainMenuState);
  SkyrookState.leave();
  Enter();
  EXPECT_EQ(SkyrookState.tick(), 0);
  EXPECT_EQ(state_GetNext(), nullptr);

  // A new join from the page still goes to the Pre Menu.
  pages_.ShowTitle("Join NK=" + Coded("127.0.0.1:3875"));
  EXPECT_EQ(SkyrookState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &PreMenuState);
  EXPECT_EQ(game_Setup.connectionType, 4);
}

TEST_F(SkyrookTest, TitleWithoutCommandOnlyResetsCursorAndScroll) {
  Enter();
  pages_.PageHeight(900);
  Slider().value2 = 200;
  const GameSetup before = game_Setup;
  pages_.calls.clear();
  pages_.ShowTitle("Welcome to the lobby, UX=1 NX=2");
  EXPECT_EQ(Slider().value2, 0);
  EXPECT_EQ(lobby_CloseRequest, 0);
  EXPECT_TRUE(pages_.calls.empty());
  EXPECT_EQ(std::memcmp(&before, &game_Setup, sizeof before), 0);
  EXPECT_EQ(mnu_Engine.cursor, MNU_FINDIMAGES("ImageCurArow"));
  const int32_t hand = 0;
  pages_.callbacks[plat::kPageCursorKind].load()(&hand);
  EXPECT_EQ(mnu_Engine.cursor, MNU_FINDIMAGES("ImageCurHand"));
}

TEST_F(SkyrookTest, ScrollingStopsAtTheMaximumAndAtTheBufferEnd) {
  Enter();
  const struct {
    int32_t height, maximum;
  } cases[] = {{300, 0}, {448, 0}, {600, 152}, {1024, 576}, {5000, 576}};
  for (const auto& c : cases) {
    pages_.PageHeight(c.height);
    Slider().value2 = 0;
    for (int i = 0; i < 100; ++i) Press("but_sk_dn");
    EXPECT_EQ(Slider().value2, c.maximum) << c.height;
    Press("but_sk_up");
    EXPECT_EQ(Slider().value2, c.maximum > 10 ? c.maximum - 10 : 0) << c.height;
    // The copy reads no row past the buffer.
    MenuButton* pane = MNU_FINDBUTTONS("but_sk_pane");
    ASSERT_NE(pane, nullptr);
    pane->handler(pane, 7);
  }
}

TEST_F(SkyrookTest, MouseReachesThePageInsideThePaneOnly) {
  Enter();
  pages_.PageHeight(700);
  Slider().value2 = 30;
  const struct {
    int32_t x, y, event;
    const char* call;  // null: none
  } cases[] = {{4, 4, kMouseLeftDown, nullptr},      {5, 5, kMouseLeftDown, "ldown 1,31"},
               {618, 451, kMouseMove, "move 614,477"}, {619, 100, kMouseMove, nullptr},
               {100, 452, kMouseLeftUp, nullptr},     {10, 10, kMouseLeftUp, "lup 6,36"},
               {10, 10, kMouseRightDown, "rdown 6,36"}, {10, 10, kMouseRightUp, "rup 6,36"},
               {10, 10, kMouseMiddleDown, nullptr}};
  for (const auto& c : cases) {
    pages_.calls.clear();
    mouse_State.x = c.x, mouse_State.y = c.y;
    lobby_MouseEvent(c.event, 0);
    EXPECT_EQ(pages_.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.x << "," << c.y;
  }
}

// The library repaints from its own thread while the screen draws the pane
// and leaves: every render lands in a live buffer.
TEST_F(SkyrookTest, RepaintsFromAnotherThreadWhileTheScreenCopiesAndLeaves) {
  Enter();
  std::atomic<bool> stop{false};
  std::thread library([&] {
    while (!stop)
      if (plat::PageCallback repaint = pages_.callbacks[plat::kPageRepaint].load()) repaint(nullptr);
  });
  MenuButton* pane = MNU_FINDBUTTONS("but_sk_pane");
  ASSERT_NE(pane, nullptr);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 200; ++i) pane->handler(pane, 7);
    SkyrookState.leave();
    SkyrookState.enter();
  }
  stop = true;
  library.join();
  EXPECT_GT(pages_.renders.load(), 0);
}

}  // namespace skyrook_checks
}  // namespace ks2

namespace ks2 {
namespace skyrook_checks {

// The demo lobby's pages carry titles the screen understands: the join page
// leads to the game on this machine, the checksum page names "ks2.cmd"'s.
TEST(SkyrookDemoPages, TitlesDecodeAndMatchTheDemoFiles) {
  std::string join, check, command;
  for (const auto& [name, text] : demo::Ks2LobbyFiles()) {
    const size_t open = text.find("<title>"), close = text.find("</title>");
    const std::string title = open == std::string::npos ? "" : text.substr(open + 7, close - open - 7);
    if (name == "lobbyjoin.htm") join = title;
    if (name == "lobbycheck.htm") check = title;
    if (name == "ks2.cmd") command = text;
  }
  lobby_DecodeJoin(join.c_str());
  EXPECT_STREQ(lobby_JoinAddress, "127.0.0.1");
  EXPECT_STREQ(lobby_JoinPort, "3568");
  EXPECT_STREQ(lobby_JoinKey, "1");
  ASSERT_NE(check.find("UK="), std::string::npos);
  EXPECT_EQ(std::stoul(check.substr(check.find("UK=") + 3), nullptr, 16),
            lobby_Crc32(command.data(), static_cast<int>(command.size())));
}

}  // namespace skyrook_checks
}  // namespace ks2

namespace ks2 {
namespace skyrook_checks {

// The demo lobby's start page through the HTML page library with the fixed
// test font, as the screen draws it: the whole menu frame, then after a
// click on the checksum link, whose good result replaces the page.
TEST_F(SkyrookTest, DemoLobbyPagesDrawnInThePane) {
  const std::unique_ptr<plat::PageLibrary> html = plat::MakeHtmlPageLibrary({plat::kFixedFontFace});
  lobby_UsePageLibrary(html.get());
  for (const auto& [name, text] : demo::Ks2LobbyFiles()) Write(name.c_str(), text);
  Enter();
  auto draw = [&](const char* golden) {
    mnu_Lock();
    pagelet_Render(lobby_Screen.pageBuffer);
    const uint32_t corner = lobby_Screen.pageBuffer[0];
    mnu_Unlock();
    // A frame whose copy met the library's own repaint goes without the
    // page: draw again until the page is in it.
    for (int tries = 0; tries < 50; ++tries) {
      MNU_DRAW();
      if (frame_[4 * 640 + 4] == corner) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const plat::PixelView view{reinterpret_cast<uint8_t*>(frame_.data()), 640 * 4, 640, 480,
                               plat::PixelFormat::XRGB8888};
    ExpectGolden(view, golden);
  };
  draw("skyrook_start");
  char title[64];
  pagelet_GetTitle(title, sizeof title);
  EXPECT_STREQ(title, "Skyrook Lobby");
  // The checksum link: its page's title checks "ks2.cmd" and opens the
  // good result at once.
  for (int y = 5; y < 452 && std::string(title) == "Skyrook Lobby"; y += 4) {
    mouse_State.x = 40, mouse_State.y = y;
    lobby_MouseEvent(kMouseLeftDown, 0);
    lobby_MouseEvent(kMouseLeftUp, 0);
    pagelet_GetTitle(title, sizeof title);
  }
  EXPECT_STREQ(title, "Installation checked");
  draw("skyrook_checked");
  SkyrookState.leave();
  lobby_UsePageLibrary(&pages_);
}

}  // namespace skyrook_checks
}  // namespace ks2
