// The menu engine: "ks2.mnu" loaded from fixtures into its lists, the
// button engine fed through the input layer on the headless clock with
// recording handlers, drawing with its dirty restores and cursor, the line
// clipper, the sample cache and the music cue.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "shooter/menus/briefing.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/system/winmsg.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_menus.h"
#include "tools/lib/demo_ks2_music.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace {

using namespace ks2::testing;

std::vector<std::pair<std::string, int32_t>> g_events;
int32_t Record(MenuButton* b, int32_t event) {
  g_events.emplace_back(b->name, event);
  return 0;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The fixture's menu file: sections in the order given.
const std::vector<std::string> kSounds = {"[SOUNDS]", "SOUND = a,b,,c, 9", "SOUND = btn_slct, btn_slct.wav, A, 300",
                                          "SOUND = btn_roll, btn_roll.wav, A, -5"};
const std::vector<std::string> kArgbs = {"[ARGBS]", "ARGB = x, 255, 300, 0, 10", "ARGB = w, 255, 255, 255, 255"};
const std::vector<std::string> kFonts = {"[FONTS]", "FONT = F1, font_small.pcx, w, 0, x, 0, x, 0",
                                         "FONT = NoColour, font_small.pcx, none, 0, none, 0, none, 0",
                                         "FONT = NoSheet, missing.pcx, w, 0, w, 0, w, 0"};
const std::vector<std::string> kImages = {"[IMAGES]", "IMAGE = Pic, mm_button.pcx, ac, 4, 1",
                                          "IMAGE = Knob, curtarg.pcx, A1B, 1, 1",
                                          "IMAGE = ImageCurTarg, curtarg.pcx, C, 1, 1"};
const std::vector<std::string> kMenus = {"[MENUS]", "MENU = M, 0, NULL, 1, 2, 3, 4, 5"};
const std::vector<std::string> kAps = {"[APS]", "AP = ap1, 100, 50", "AP = ap_far, 99999999999, -16777217",
                                       "AP = ap_edge, -16777216, 16777216"};
const std::vector<std::string> kButtons = {
    "[BUTTONS]",
    "BUTTON = b_a, M, ap1, 1, F, NULL, NULL, 0, 0, F1, Pic, 0, 0, 0, 1, 65, 0, 1, 0, 0",
    "BUTTON = b_b, M, ap1, 1, D, T_QUIT, NULL, 0, 100, F1, NULL, 0, 0, 0, 1, 0, 0, 3, 0, 0",
    "BUTTON = b_c, M, ap1, 2, 0, NULL, NULL, 0, 200, F1, Knob, 100, 0, 200, 1, 0, 0, 2, 0, 0",
    "BUTTON = b_d, M, ap1, 1, F, T_MISSING, NULL, 300, 0, F1, Pic, 0, 0, 0, 1, 0, 0, 0, 0, 0",
    "BUTTON = b_lost, M, nowhere, 1, 0, NULL, NULL, 0, 0, F1, NULL, 0, 0, 0, 1, 0, 0, 0, 0, 0",
    "BUTTON = b_draw, M, ap1, 0, G, NULL, NULL, 0, 0, F1, NULL, 0, 0, 0, 1, 0, 0, 0, 0, 0",
    "BUTTON = b_short, M, ap1, 1, D",
};

class MenuTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    snd_Open(0);
    ASSERT_EQ(snd_IsActive(), 1);
    file_SetPreferDisk(1);
    mouse_ResetState();
    kbd_Init();
    kbd_FlushEvents();
    g_events.clear();
    for (const demo::PffFile& f : demo::Ks2MenuFiles()) Write(f.name, f.data);
    for (const demo::PffFile& f : demo::Ks2FontSheets()) Write(f.name, f.data);
    std::vector<demo::StringSection> menu(1);
    menu[0].name = "Menu";
    menu[0].keys = {{"T_QUIT", "&Quit"}, {"T_HELLO", "Hello"}};
    Write("ks2.bin", demo::BuildStringTable(menu));
  }
  void TearDown() override {
    mnu_ForgetAll();
    log_Enable(0);
    file_SetPreferDisk(0);
    SoundUserTest::TearDown();
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(name, bytes));
  }
  static void WriteMnu(const std::string& text) { Write("ks2.mnu", {text.begin(), text.end()}); }
  static std::string Fixture() {
    std::vector<std::string> all;
    for (const auto* part : {&kSounds, &kArgbs, &kFonts, &kImages, &kMenus, &kAps, &kButtons})
      all.insert(all.end(), part->begin(), part->end());
    return Crlf(all);
  }
  // Initialises over `text` and draws into the test's own frame.
  void Start(const std::string& text) {
    WriteMnu(text);
    ASSERT_EQ(MNU_INITIALIZE(), 1);
    VBLIT_SETTARGETPIXELS(frame_.data());
  }
  // Makes the menu current and runs it past its entering frames.
  void Enter(const char* name) {
    MNU_SETMENU(MNU_FINDMENUS(name));
    for (int i = 0; i <= kStageFrames; ++i) MNU_UPDATE();
    ASSERT_EQ(mnu_Engine.stage, kStageRunning);
  }
  static void Key(int vk, int ch = 0) {
    kbd_OnKeyDown(static_cast<uint64_t>(vk), 1);
    if (ch) kbd_OnChar(static_cast<uint64_t>(ch));
  }
  static void Mouse(uint32_t message, int x, int y) {
    const uint64_t buttons = message == WM_LBUTTONDOWN ? 1 : 0;
    mouse_HandleMessage(buttons, (int64_t{y} << 16) | x, message, 1);
  }
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

// --- Loader ---------------------------------------------------------------

std::string Summary() {
  std::ostringstream s;
  const MenuLists& l = mnu_Lists;
  for (int i = 0; i < l.buttonCount; ++i) {
    const MenuButton& b = l.buttons[i];
    s << b.name << ':' << b.menuName << ':' << b.anchor->name << ':' << b.width << 'x' << b.height << ':'
      << (b.text ? b.text : "-") << ':' << b.order << ';';
  }
  for (int i = 0; i < l.imageCount; ++i) s << l.images[i].name << ':' << l.images[i].flags << ';';
  s << l.soundCount << l.argbCount << l.fontCount << l.menuCount << l.apCount;
  return s.str();
}

TEST_F(MenuTest, TheResourceFileLoadsIntoSortedListsWhateverTheOrderOfItsSections) {
  log_Enable(1);
  Start(Fixture());
  const std::string first = Summary();
  const MenuLists& l = mnu_Lists;

  // Tokens: empty ones vanish, flags are letter bits, numbers keep their low byte.
  const MenuSound* a = MNU_FINDSOUND("A");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->fileName, "b");
  EXPECT_EQ(a->flags, 4);
  EXPECT_EQ(a->volume, 9);
  ASSERT_NE(MNU_FINDARGB("x"), nullptr);
  EXPECT_EQ(MNU_FINDARGB("x")->colour, 0xFF2C000Au);
  EXPECT_EQ(MNU_FINDIMAGES("pic")->flags, 5);
  EXPECT_EQ(MNU_FINDIMAGES("KNOB")->flags, 3);
  EXPECT_STREQ(MNU_FINDIMAGES("Pic")->fileName, "MM_BUTTON.PCX");
  // Numbers are held to +-2^24, so positions and sizes add up without overflow.
  const struct {
    const char* ap;
    int32_t x, y;
  } aps[] = {{"ap1", 100, 50}, {"ap_far", 1 << 24, -(1 << 24)}, {"ap_edge", -(1 << 24), 1 << 24}};
  for (const auto& c : aps) {
    const MenuAP* ap = MNU_FINDAP(c.ap);
    ASSERT_NE(ap, nullptr) << c.ap;
    EXPECT_EQ(ap->x, c.x) << c.ap;
    EXPECT_EQ(ap->y, c.y) << c.ap;
  }

  // Sizes: a quarter of the picture, the text measured, the slider's track.
  const MenuButton* pic = MNU_FINDBUTTONS("B_A");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 200);
  EXPECT_EQ(pic->height, 32);
  const MenuButton* text = MNU_FINDBUTTONS("b_b");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text, "Quit");
  EXPECT_EQ(text->hotKey, 'Q');
  EXPECT_EQ(text->hotKeyPos, 0);
  int32_t w = 0, h = 0;
  VFONT_GETMETRIX(text->font->vfont, "Quit", &w, &h);
  int32_t glyphs = 0;
  for (char c : std::string("Quit")) glyphs += text->font->vfont->glyphs[static_cast<unsigned char>(c)].width + 2;
  EXPECT_EQ(w, glyphs);
  EXPECT_EQ(text->width, w);
  EXPECT_EQ(text->height, h);
  const MenuButton* slider = MNU_FINDBUTTONS("b_c");
  EXPECT_EQ(slider->width, 200);
  EXPECT_EQ(slider->height, 25);
  // A missing text shows its key; a line short of tokens reads zeros and NULLs.
  EXPECT_STREQ(MNU_FINDBUTTONS("b_d")->text, "??T_MISSING??");
  const MenuButton* shortLine = MNU_FINDBUTTONS("b_short");
  ASSERT_NE(shortLine, nullptr);
  EXPECT_EQ(shortLine->text, nullptr);
  EXPECT_EQ(shortLine->handler, nullptr);
  EXPECT_EQ(shortLine->font, nullptr);

  // Buttons without an anchor, or custom-drawn without a handler, are
  // refused with a line each in the error log; the rest loads.
  EXPECT_EQ(l.buttonCount, 5);
  EXPECT_EQ(MNU_FINDBUTTONS("b_lost"), nullptr);
  EXPECT_EQ(MNU_FINDBUTTONS("b_draw"), nullptr);
  std::ifstream log("errorlog.txt");
  std::string line;
  int refused = 0;
  while (std::getline(log, line)) refused += line.find("refused") != std::string::npos;
  EXPECT_EQ(refused, 2);

  // Orders 1, 3, 2 in name order end as 3, 2, 1 (then the order-0 ones).
  const MenuRecord* menu = MNU_FINDMENUS("m");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->fillCount, 5);
  EXPECT_STREQ(menu->buttons[0]->name, "b_b");
  EXPECT_STREQ(menu->buttons[1]->name, "b_c");
  EXPECT_STREQ(menu->buttons[2]->name, "b_a");
  EXPECT_EQ(menu->value[4], 5);

  // Init and shutdown each twice: 1 then 0.
  EXPECT_EQ(MNU_INITIALIZE(), 0);
  EXPECT_EQ(MNU_SHUTDOWN(), 1);
  EXPECT_EQ(MNU_SHUTDOWN(), 0);

  // The same file with its sections the other way round loads the same.
  std::vector<std::string> reversed;
  for (const auto* part : {&kButtons, &kAps, &kMenus, &kImages, &kFonts, &kArgbs, &kSounds})
    reversed.insert(reversed.end(), part->begin(), part->end());
  Start(Crlf(reversed));
  EXPECT_EQ(Summary(), first);
}

TEST_F(MenuTest, ButtonTextsTakeTheirHotKeyAndMissingTextsAreCut) {
  const struct {
    const char* given;
    const char* text;
    int32_t hotKey, position;
  } cases[] = {
      {"&Quit", "Quit", 'Q', 0},
      {"Save && Exit", "Save & Exit", '&', 5},
      {"Quit&", "Quit&", 0, 0},
      {"Ma&in", "Main", 'I', 2},
  };
  mem_InitTempPool();
  for (const auto& c : cases) {
    MenuButton b{};
    MNU_SETBUTTONTEXT(&b, c.given);
    EXPECT_STREQ(b.text, c.text) << c.given;
    EXPECT_EQ(b.hotKey, c.hotKey) << c.given;
    EXPECT_EQ(b.hotKeyPos, c.position) << c.given;
    VMM_FREEMEM(&b.text);
  }
  // Button texts have no length limit, hot key or not.
  const std::string longText = "&" + std::string(400, 'x');
  MenuButton b{};
  MNU_SETBUTTONTEXT(&b, longText.c_str());
  EXPECT_EQ(std::strlen(b.text), 400u);
  VMM_FREEMEM(&b.text);
  // The missing-text buffer holds 255 characters whatever the key.
  const std::string key(300, 'k');
  const char* shown = MNU_GETSTRING(nullptr, "Menu", key.c_str());
  EXPECT_EQ(std::strlen(shown), 255u);
  EXPECT_EQ(std::string(shown, 4), "??kk");
  EXPECT_STREQ(MNU_GETSTRING(nullptr, "Menu", "KEY"), "??KEY??");
  MNU_FREELISTS();
}

TEST_F(MenuTest, TheHandlerTableFindsEveryRowInAnyCase) {
  EXPECT_EQ(MNU_FUNCLOOKUP("NULL"), nullptr);
  EXPECT_EQ(MNU_FUNCLOOKUP("null"), nullptr);
  EXPECT_EQ(MNU_FUNCLOOKUP("mm_NoSuchThing"), nullptr);
  EXPECT_EQ(MNU_FUNCLOOKUP(nullptr), nullptr);
  int found = 0;
  for (int i = 1; i < kMenuHandlerRows; ++i) {
    std::string upper = mnu_HandlerTable[i].name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    found += MNU_FUNCLOOKUP(upper.c_str()) != nullptr && MNU_FUNCLOOKUP(mnu_HandlerTable[i].name) != nullptr;
  }
  EXPECT_EQ(found, 222);
  EXPECT_EQ(MNU_FUNCLOOKUP("MM_QUIT"), &mm_Quit);
  EXPECT_EQ(MNU_FUNCLOOKUP("mb_MapVSlide"), &mb_MapVSlide);
  EXPECT_EQ(MNU_FUNCLOOKUP("tg_A1Left"), &mnu_EmptyHandler);
}

TEST_F(MenuTest, TheDemoResourceFileLoadsWithNothingRefused) {
  log_Enable(1);
  const std::string text = demo::Ks2MenuResourceText();
  for (const demo::PffFile& f : demo::Ks2MenuFiles())
    if (f.name == "ks2.bin") Write(f.name, f.data);
  Start(text);
  size_t lines = 0;
  for (size_t at = text.find("\nBUTTON"); at != std::string::npos; at = text.find("\nBUTTON", at + 1)) ++lines;
  EXPECT_EQ(mnu_Lists.buttonCount, static_cast<int32_t>(lines));
  EXPECT_FALSE(std::ifstream("errorlog.txt").good());
  ASSERT_NE(MNU_FINDMENUS("MAIN"), nullptr);
  int32_t placed = 0;
  for (int i = 0; i < mnu_Lists.menuCount; ++i) placed += mnu_Lists.menus[i].fillCount;
  EXPECT_EQ(placed, mnu_Lists.buttonCount);
  EXPECT_NE(mnu_Engine.cursor, nullptr);
  for (int i = 0; i < mnu_Lists.buttonCount; ++i) {
    const MenuButton& b = mnu_Lists.buttons[i];
    if (b.text) {
      EXPECT_EQ(std::string(b.text).find("??"), std::string::npos) << b.name;
    }
  }
}

TEST(MenuFuzzSeed, TheSeedIsTheDemoResourceFile) {
  std::ifstream seed(HFKS_SOURCE_DIR "/fuzz/corpus/ks2_mnu/demo.mnu", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(seed)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, demo::Ks2MenuResourceText());
}

// --- Engine ---------------------------------------------------------------

TEST_F(MenuTest, KeysPressButtonsThatCanActAndFlashThemForThreeFrames) {
  Start(Fixture());
  MenuButton* a = MNU_FINDBUTTONS("b_a");
  Enter("M");
  const struct {
    int32_t state;
    bool handler;
    size_t events;
  } cases[] = {{kButtonDisabled, true, 0}, {kButtonHidden, true, 0}, {kButtonNormal, false, 0},
               {kButtonNormal, true, 2}};
  for (const auto& c : cases) {
    g_events.clear();
    a->state = c.state;
    a->handler = c.handler ? Record : nullptr;
    a->flashCount = 0;
    Key(65, 'a');
    EXPECT_EQ(MNU_UPDATE(), kStageRunning);
    ASSERT_EQ(g_events.size(), c.events) << c.state << c.handler;
  }
  EXPECT_EQ(g_events[0], std::make_pair(std::string("b_a"), 3));
  EXPECT_EQ(g_events[1], std::make_pair(std::string("b_a"), 4));
  // The pressed look (its thicker amber frame) for three frames, then the
  // normal look again. The anchor is at (100, 50).
  auto look = [&] { return frame_[size_t(51) * 640 + 101] & 0xFFFFFF; };
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    MNU_DRAW();
    seen.push_back(look());
  }
  EXPECT_EQ(seen[0], 0xFFC840u);
  EXPECT_EQ(seen[2], 0xFFC840u);
  EXPECT_NE(seen[3], 0xFFC840u);
  // A hot key finds the button by its letter in any case.
  g_events.clear();
  MenuButton* b = MNU_FINDBUTTONS("b_b");
  b->handler = Record;
  Key(81, 'q');
  MNU_UPDATE();
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].first, "b_b");
}

TEST_F(MenuTest, ThePointerDrivesPushButtonsAndInputWaitsForTheMenuToSettle) {
  Start(Fixture());
  MenuButton* a = MNU_FINDBUTTONS("b_a");  // 100..300 x 50..82
  MenuButton* d = MNU_FINDBUTTONS("b_d");  // 400..600 x 50..82
  a->handler = d->handler = Record;
  MNU_SETMENU(MNU_FINDMENUS("M"));
  // Entering: the mouse and keys are ignored.
  Mouse(WM_MOUSEMOVE, 150, 60);
  Key(65, 'a');
  for (int i = 0; i < kStageFrames; ++i) EXPECT_EQ(MNU_UPDATE(), kStageEntering);
  EXPECT_EQ(MNU_UPDATE(), kStageRunning);
  EXPECT_TRUE(g_events.empty());
  // Press, then drag off onto the other button: the release reaches the
  // first (its action runs), then the second is entered.
  Mouse(WM_MOUSEMOVE, 150, 60);
  Mouse(WM_LBUTTONDOWN, 150, 60);
  EXPECT_EQ(a->state, kButtonPressed);
  Mouse(WM_MOUSEMOVE, 450, 60);
  const std::vector<std::pair<std::string, int32_t>> want = {{"b_a", 1}, {"b_a", 3}, {"b_a", 4}, {"b_d", 1}};
  EXPECT_EQ(g_events, want);
  EXPECT_EQ(a->state, kButtonNormal);
  EXPECT_EQ(d->state, kButtonHot);
  // Auto-repeat: held down, released and pressed again every 250 ms.
  d->flags |= kFlagI;
  Mouse(WM_LBUTTONDOWN, 450, 60);
  g_events.clear();
  plat::headless::Advance(200);
  MNU_UPDATE();
  EXPECT_TRUE(g_events.empty());
  plat::headless::Advance(100);
  MNU_UPDATE();
  const std::vector<std::pair<std::string, int32_t>> again = {{"b_d", 4}, {"b_d", 1}, {"b_d", 3}};
  EXPECT_EQ(g_events, again);
  // Leaving: twelve frames without input, then the menu has left.
  Mouse(WM_LBUTTONUP, 450, 60);
  g_events.clear();
  MNU_LEAVEMENU();
  Mouse(WM_MOUSEMOVE, 150, 60);
  Key(65, 'a');
  for (int i = 0; i < kStageFrames; ++i) EXPECT_EQ(MNU_UPDATE(), kStageLeaving);
  EXPECT_EQ(MNU_UPDATE(), kStageLeft);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(MenuTest, HitRectanglesFollowTheFlagsAndTheOrder) {
  MenuAP origin{"o", 0, 0, 0, 0};
  MenuButton text{};
  text.anchor = &origin;
  text.x = 300;
  text.width = 50;
  text.height = 10;
  text.flags = kFlagE;
  MenuButton* list[1] = {&text};
  MenuRecord menu{};
  menu.buttons = list;
  menu.buttonCount = menu.fillCount = 1;
  const struct {
    int32_t flags, x, y;
    bool hit;
  } cases[] = {
      {kFlagE, 250, 0, true},           {kFlagE, 249, 0, false},          {kFlagE, 299, 0, true},
      {kFlagE, 300, 0, false},          {kFlagE | kFlagD, 300, 0, true},  {kFlagE | kFlagD, 250, 0, false},
      {kFlagD, 300, 15, true},          {kFlagD, 300, 16, false},         {kFlagD | kFlagG, 300, 9, true},
      {kFlagD | kFlagG, 300, 10, false}, {kFlagD | kFlagJ, 300, 0, false},
  };
  for (const auto& c : cases) {
    text.flags = c.flags;
    EXPECT_EQ(MNU_HITTEST(&menu, c.x, c.y) == &text, c.hit) << c.flags << " at " << c.x << "," << c.y;
  }
  // The order-9 button of the fixture stands first in its menu: hit first,
  // drawn last (the buttons are drawn from the back of the array).
  Start(Crlf({"[APS]", "AP = o, 0, 0", "[MENUS]", "MENU = M, 0, NULL", "[IMAGES]",
              "IMAGE = ImageCurTarg, curtarg.pcx, C, 1, 1", "[BUTTONS]",
              "BUTTON = b1, M, o, 1, D, NULL, NULL, 0, 0, NULL, NULL, 40, 10, 0, 1, 0, 0, 0",
              "BUTTON = b2, M, o, 1, D, NULL, NULL, 0, 0, NULL, NULL, 40, 10, 0, 1, 0, 0, 0",
              "BUTTON = b3, M, o, 1, D, NULL, NULL, 0, 0, NULL, NULL, 40, 10, 0, 1, 0, 0, 9"}));
  MenuRecord* m = MNU_FINDMENUS("M");
  ASSERT_EQ(m->fillCount, 3);
  EXPECT_STREQ(m->buttons[0]->name, "b3");
  EXPECT_STREQ(MNU_HITTEST(m, 5, 5)->name, "b3");
}

TEST_F(MenuTest, EditsTakeWhatFitsTheField) {
  Start(Fixture());
  Enter("M");
  MenuButton* b = MNU_FINDBUTTONS("b_b");
  b->handler = Record;
  MNU_SETBUTTONTEXT(b, "12");
  MNU_STARTEDIT(b, 5, 1, 0);
  for (int ch : {'a', '3', '4', '5', '6'}) Key(ch, ch);
  MNU_UPDATE();
  EXPECT_EQ(mnu_Engine.editLength, 5);
  EXPECT_EQ(std::string(b->text, 5), "12345");
  Key(13, 13);
  MNU_UPDATE();
  EXPECT_STREQ(b->text, "12345");
  EXPECT_EQ(g_events.back(), std::make_pair(std::string("b_b"), 8));
  // A 31-character name from the settings edited in a field of 15 keeps 15.
  const std::string name(31, 'n');
  MNU_SETBUTTONTEXT(b, name.c_str());
  MNU_STARTEDIT(b, 15, 0, 0);
  EXPECT_EQ(mnu_Engine.editLength, 15);
  EXPECT_EQ(std::strlen(b->text), 15u);
  // Esc brings the old text back; Backspace on an empty edit does nothing.
  Key(27, 27);
  MNU_UPDATE();
  EXPECT_EQ(std::string(b->text), name);
  EXPECT_EQ(g_events.back().second, 9);
  MNU_STARTEDIT(b, 15, 0, 1);
  Key(8, 8);
  MNU_UPDATE();
  EXPECT_EQ(mnu_Engine.editLength, 0);
  MNU_CANCELEDIT();
}

TEST_F(MenuTest, SlidersStepTowardThePointerOrGrabTheirKnob) {
  Start(Fixture());
  MenuButton* s = MNU_FINDBUTTONS("b_c");  // at (100, 250), knob 25 wide
  ASSERT_NE(s, nullptr);
  MenuImage knob{};
  uint32_t pixels[100] = {};
  knob.image = {10, 10, nullptr, 32, pixels};
  s->image = &knob;
  s->handler = Record;
  s->value1 = 100;  // maximum
  s->value3 = 200;  // track
  s->value2 = 0;
  // 120 pixels right: target (120 - 5) / 200 x 100 = 57, more than half a
  // knob away, so one step of 5.
  MNU_HSLIDEREVENT(kMouseLeftDown, s, 220, 250);
  EXPECT_EQ(s->value2, 5);
  EXPECT_EQ(mnu_Engine.dragged, nullptr);
  EXPECT_EQ(g_events.back().second, 10);
  MNU_HSLIDEREVENT(kMouseLeftUp, s, 220, 250);
  // 60 pixels right of value 27: the target is the value, the knob is grabbed.
  s->value2 = 27;
  MNU_HSLIDEREVENT(kMouseLeftDown, s, 160, 250);
  EXPECT_EQ(s->value2, 27);
  EXPECT_EQ(mnu_Engine.dragged, s);
  MNU_HSLIDEREVENT(kMouseMove, s, 205, 250);
  EXPECT_EQ(s->value2, 50);
  MNU_HSLIDEREVENT(kMouseMove, s, 900, 250);
  EXPECT_EQ(s->value2, 100);
  // At or before its position: 0.
  MNU_HSLIDEREVENT(kMouseLeftDown, s, 100, 250);
  EXPECT_EQ(s->value2, 0);
  // Without a track the slider moves nothing.
  s->value3 = 0;
  s->value2 = 7;
  MNU_HSLIDEREVENT(kMouseLeftDown, s, 220, 250);
  EXPECT_EQ(s->value2, 7);
  s->image = nullptr;
}

// --- Drawing --------------------------------------------------------------

TEST_F(MenuTest, DrawingSkipsWhatCannotBeDrawnAndRestoresOnlyAWholeScreenBackground) {
  Start(Fixture());
  MenuRecord* menu = MNU_FINDMENUS("M");
  MNU_SETMENU(menu);
  MenuButton* slider = MNU_FINDBUTTONS("b_c");
  MenuButton* text = MNU_FINDBUTTONS("b_b");
  MenuButton* anim = MNU_FINDBUTTONS("b_d");
  // A slider without track or range, an animation without frames and texts
  // without a font or colour draw nothing (and divide by nothing).
  slider->value3 = 0;
  anim->kind = kButtonAnimated;
  MNU_FINDIMAGES("Pic")->frames = 0;
  text->font = MNU_FINDFONT("NoColour");
  MNU_DRAW();
  slider->value3 = 200;
  slider->value1 = 0;
  text->font = MNU_FINDFONT("NoSheet");
  text->kind = 0;
  MNU_DRAW();
  // A background that is not 640 x 480 x 32 is never read for a restore.
  MenuImage small{};
  uint32_t pixels[16];
  std::fill(std::begin(pixels), std::end(pixels), 0x00ABCDEF);
  small.image = {4, 4, nullptr, 32, pixels};
  menu->background = &small;
  std::fill(frame_.begin(), frame_.end(), 0x00111111);
  dirty_AddRect(0, 0, 639, 479);
  MNU_DRAW();
  EXPECT_EQ(frame_[size_t(470) * 640 + 620], 0x00111111u);
  // A whole-screen one is.
  MenuImage whole{};
  std::vector<uint32_t> back(640 * 480, 0x00222222);
  whole.image = {640, 480, nullptr, 32, back.data()};
  menu->background = &whole;
  dirty_AddRect(0, 0, 639, 479);
  MNU_DRAW();
  EXPECT_EQ(frame_[size_t(470) * 640 + 620], 0x00222222u);
  menu->background = nullptr;
}

TEST_F(MenuTest, ALabelWithAHotKeySitsOnItsPictureWhereOneWithoutItWould) {
  Start(Fixture());
  MNU_SETMENU(MNU_FINDMENUS("M"));
  MenuButton* b = MNU_FINDBUTTONS("b_a");  // a push button with a picture
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->image, nullptr);
  // The rows the label's pixels take: where the frame differs from the
  // same frame drawn with an empty label.
  auto draw = [&](const char* text) {
    MNU_SETBUTTONTEXT(b, text);
    std::fill(frame_.begin(), frame_.end(), 0);
    MNU_DRAWITEMS();
    return frame_;
  };
  const std::vector<uint32_t> bare = draw("");
  auto rows = [&](const char* text) {
    const std::vector<uint32_t> drawn = draw(text);
    std::set<int> taken;
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] != bare[i]) taken.insert(static_cast<int>(i / 640));
    return taken;
  };
  const std::set<int> plain = rows("Hello");
  const std::set<int> hot = rows("&Hello");  // the same letters and an underline
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(hot.empty());
  EXPECT_EQ(*hot.begin(), *plain.begin());
  EXPECT_TRUE(std::includes(hot.begin(), hot.end(), plain.begin(), plain.end()));
  // Both in the middle of the picture's frame, give or take the raised top.
  const int top = b->anchor->currentY + b->y;
  EXPECT_GT(*plain.begin() - top, 2);
  EXPECT_GT(top + b->height - *plain.rbegin(), 2);
}

TEST_F(MenuTest, ALargerCursorSetLaterSavesAndRestoresAllOfIt) {
  Start(Fixture());
  MNU_SETMENU(MNU_FINDMENUS("M"));
  std::fill(frame_.begin(), frame_.end(), 0x00404040);
  std::vector<uint32_t> big(40 * 40, 0x00FF0000);
  MenuImage cursor{};
  cursor.image = {40, 40, nullptr, 32, big.data()};
  Mouse(WM_MOUSEMOVE, 300, 200);
  MNU_DRAW();  // the small cursor saved under it
  MNU_SETCURSOR(&cursor, 0, 0);
  MNU_DRAW();  // the small one's pixels back, the big one saved and drawn
  EXPECT_EQ(frame_[size_t(200 + 39) * 640 + 300 + 39], 0x00FF0000u);
  Mouse(WM_MOUSEMOVE, 10, 10);
  MNU_DRAW();
  int left = 0;
  for (uint32_t p : frame_) left += p == 0x00FF0000u;
  EXPECT_EQ(left, 40 * 40);  // only the cursor at its new place
  EXPECT_EQ(frame_[size_t(200) * 640 + 300], 0x00404040u);
  MNU_SETCURSOR(MNU_FINDIMAGES("ImageCurTarg"), 12, 12);
}

TEST(MenuLineClip, LinesStayInsideAndStartAtTheIntegerCutPoints) {
  std::vector<uint32_t> frame(640 * 480, 0);
  VBLIT_INITTARGET(frame.data());
  auto count = [&] {
    int n = 0;
    for (uint32_t p : frame) n += p != 0;
    return n;
  };
  auto inside = [&](int l, int t, int r, int b) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (frame[size_t(y) * 640 + x] && (x < l || x > r || y < t || y > b)) return false;
    return true;
  };
  const struct {
    int x1, y1, x2, y2;
  } lines[] = {{-50, 100, 300, 120}, {300, 120, 700, 140}, {200, -40, 220, 300}, {220, 300, 230, 600},
               {-1000000000, -1000000000, 1000000000, 1000000000}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {1 << 30, 5, -(1 << 30), 300}};
  for (const auto& l : lines) {
    std::fill(frame.begin(), frame.end(), 0);
    MNU_DRAWLINECLIP(l.x1, l.y1, l.x2, l.y2, 100, 50, 500, 400, 0xFFFFFF);
    EXPECT_GT(count(), 0) << l.x1;
    EXPECT_TRUE(inside(100, 50, 500, 400)) << l.x1;
  }
  // The left cut of (-50, 100) - (300, 120) lies at y = 100 + 20 x 150 / 350
  // = 108 (integer), and the line starts there.
  std::fill(frame.begin(), frame.end(), 0);
  MNU_DRAWLINECLIP(-50, 100, 300, 120, 100, 50, 500, 400, 0xFFFFFF);
  EXPECT_NE(frame[size_t(108) * 640 + 100], 0u);
  // One point draws nothing; a line wholly outside neither.
  std::fill(frame.begin(), frame.end(), 0);
  MNU_DRAWLINECLIP(200, 200, 200, 200, 100, 50, 500, 400, 0xFFFFFF);
  MNU_DRAWLINECLIP(0, 0, 50, 40, 100, 50, 500, 400, 0xFFFFFF);
  EXPECT_EQ(count(), 0);
  VBLIT_RESETTARGET();
}

// --- Sound and music --------------------------------------------------------

TEST_F(MenuTest, TheSampleCacheLoadsEachFileOnceAndClampsTheVolume) {
  menusnd_ClearCache();
  EXPECT_NE(menusnd_PlayFile("btn_slct.wav", 300), 0u);
  EXPECT_NE(menusnd_PlayFile("BTN_SLCT.WAV", -5), 0u);
  EXPECT_EQ(menusnd_Cache.count, 1);
  const MixChannel first = snd_Mixer().PendingStart(0), second = snd_Mixer().PendingStart(1);
  EXPECT_EQ(first.volume, 255);
  EXPECT_EQ(second.volume, 0);
  // A file that cannot be loaded is not cached and is tried again.
  EXPECT_EQ(menusnd_PlayFile("late.wav", 100), 0u);
  EXPECT_EQ(menusnd_Cache.count, 1);
  Write("late.wav", demo::Ks2MenuFiles()[12].data);
  EXPECT_NE(menusnd_GetSample("late.wav"), nullptr);
  // Thirty files fill the cache; the thirty-first is not played.
  for (int i = menusnd_Cache.count; i < kMenuSampleSlots; ++i) {
    const std::string name = "s" + std::to_string(i) + "_with_a_name_over_23.wav";
    Write(name, demo::Ks2MenuFiles()[12].data);
    EXPECT_NE(menusnd_GetSample(name.c_str()), nullptr);
  }
  EXPECT_EQ(menusnd_Cache.slots[5].fileName, "s5_with_a_name_over_23.wav");
  EXPECT_NE(menusnd_GetSample("s5_with_a_name_over_23.wav"), nullptr);
  EXPECT_EQ(menusnd_GetSample("btn_roll.wav"), nullptr);
  EXPECT_EQ(menusnd_PlayFile("btn_roll.wav", 100), 0u);
  menusnd_Shutdown();
  EXPECT_EQ(menusnd_Cache.count, 0);
}

TEST_F(MenuTest, TheScoreFollowsTheScreenAndStaysOffAtVolumeZero) {
  const struct {
    const char* state;
    int32_t search, cue;
  } cues[] = {{"Campaign", 0, 1},     {"MultiPlayer", 0, 2},     {"JoinMultiPlayer", 0, 2}, {"Skyrook", 1, 10},
              {"JoinMultiPlayer", 1, 10}, {"Options1", 0, 3},    {"Options2", 0, 3},        {"ChooseSoldier", 0, 4},
              {"Credits", 0, 5},      {"MissionBriefing", 0, 6}, {"ChangeGear", 0, 7},      {"HostMultiPlayer", 0, 8},
              {"HostOptions1", 0, 9}, {"HostOptions1", 1, 9},    {"MainMenu", 0, 0},        {"Game Loop", 1, 0}};
  for (const auto& c : cues) {
    jm_SessionSearch = c.search;
    EXPECT_EQ(menumusic_CueOf(c.state), c.cue) << c.state << c.search;
  }
  jm_SessionSearch = 0;
  EXPECT_EQ(menumusic_CueOf(nullptr), 0);

  for (const demo::PffFile& f : {demo::PffFile{"KS2MUSIC.BIN", demo::Ks2MusicScripts(), false}}) Write(f.name, f.data);
  Write("KS2MUSIC.SBF", demo::Ks2MusicStream());
  settings_Values.music_volume = 0;
  menumusic_Start();
  EXPECT_EQ(menumusic_IsPlaying(), 0);
  EXPECT_EQ(music_Stream().running, 0);
  settings_Values.music_volume = 255;
  menumusic_Start();
  EXPECT_EQ(menumusic_IsPlaying(), 1);
  ASSERT_EQ(music_Stream().running, 1);
  // A second start opens nothing: without its stream file an opening would
  // have failed.
  ASSERT_EQ(std::remove("KS2MUSIC.SBF"), 0);
  menumusic_Start();
  EXPECT_EQ(music_Stream().running, 1);
  menumusic_Stop();
  EXPECT_EQ(menumusic_IsPlaying(), 0);
  EXPECT_EQ(music_Stream().running, 0);
}

}  // namespace
}  // namespace ks2
