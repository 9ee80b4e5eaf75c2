// MultiPlayer, HostMultiPlayer with its map list, the HostOptions pages and
// JoinMultiPlayer over the demo menus, with the missions of each case loose
// in the program's folder or in an archive of its own, and the network
// reached through the Pre Menu's services, faked here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/file.h"
#include "shooter/menus/changegear.h"
#include "shooter/menus/hostoptions.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/skyrook.h"
#include "shooter/menus/tests/demo_menu_archive.h"
#include "shooter/net/transport.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"
#include "tools/lib/bms_writer.h"

namespace ks2 {
namespace multiplayer_checks {

using namespace ks2::testing;

// Each bit marks one game type a mission can be played in, and a mission may carry several. Their
// places in perType are 0, 1 and 3 in this order.
constexpr uint32_t kCoop = 0x1000000u, kDeathmatch = 0x2000000u, kHill = 0x4000000u;

// Everything but title and flags keeps the writer's defaults, which is enough for the map list: it
// reads no more than these from a loose mission.
std::vector<uint8_t> Mission(uint32_t flags, const char* title = "") {
  demo::BmsMission m;
  m.title = title;
  m.flags = flags;
  return demo::BuildBms(m);
}

// What the screens asked of the network.
struct NetLog {
  int opens = 0;
  // The one input among the records: a test sets it to 0 to make opening the connection fail.
  int openResult = 1;
  // -1 shows that the connection was never opened, since 0 is itself a valid type.
  int type = -1, portA = -1, portB = -1;
  std::string address;
  int enumerations = 0;
};
// The fakes are free functions with no object to write to, so the log has to be global; SetUp
// replaces it before each case.
NetLog g_net;

int FakeOpen(int type, const char*, const SerialSettings*, const char* address, int portA, int portB) {
  ++g_net.opens;
  g_net.type = type;
  // A null address is kept as an empty string, because a std::string cannot be built from a null
  // pointer.
  g_net.address = address ? address : "";
  g_net.portA = portA;
  g_net.portB = portB;
  return g_net.openResult;
}
int FakeEnum() {
  ++g_net.enumerations;
  return 0;
}

// Between cases this fixture resets the settings that pages and network screens leave in globals,
// and it puts two fakes in place of the Pre Menu's services so that no case opens a real
// connection.
class MultiPlayerTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    ResetFrontEnd();
    g_net = NetLog{};
    // The defaults are taken first and two entries replaced after, so every other service stays as
    // the program has it.
    pre_Services = pre_DefaultServices();
    pre_Services.comOpenTransport = FakeOpen;
    pre_Services.enumSessions = FakeEnum;
    transport_Select(1);
    state_SetNext(nullptr);
    // The options remember their page between visits; without this a case could start on page 2 or
    // 3.
    ho_Screen.page = 1;
    game_Setup = GameSetup{};
  }
  void TearDown() override {
    transport_ClearSessionList();
    pre_Services = pre_DefaultServices();
    mnu_ForgetAll();
    file_CloseArchives();
    SysMgr.quit = 0;
    // A search still running at the end of a case would otherwise go on in the next one.
    jm_SessionSearch = 0;
    SoundUserTest::TearDown();
  }
  void Open(const std::vector<demo::PffFile>& extra = {}) {
    OpenDemoMenus(extra);
    // A failed assertion in OpenDemoMenus ends only that function, so it is checked here before
    // the frame is set.
    if (::testing::Test::HasFatalFailure()) return;
    VBLIT_SETTARGETPIXELS(frame_.data());
  }
  static void Loose(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(name, bytes));
  }
  static void Enter(StateRecord& state) {
    // Cleared on every entry, so a next state read later can only come from this visit.
    state_SetNext(nullptr);
    state.enter();
    // One tick more than the entering stage lasts, so the buttons react when the test presses
    // them.
    for (int i = 0; i <= kStageFrames; ++i) state.tick();
  }
  static MenuButton* Button(const std::string& name) {
    MenuButton* b = MNU_FINDBUTTONS(name.c_str());
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  static void Press(const std::string& name, int event = 4) {
    // Only the handler runs, without a tick, so a test can look at the result of the very next
    // tick. A missing button has already been reported by Button and is then skipped.
    if (MenuButton* b = Button(name)) b->handler(b, event);
  }
  static std::string Text(const std::string& name) {
    const MenuButton* b = MNU_FINDBUTTONS(name.c_str());
    // Missing buttons and null texts both read as "", as a comparison needs a string either way.
    return b && b->text ? b->text : "";
  }
  // Expected labels are fetched by key from the menus' own texts, so the tests do not depend on
  // their wording.
  static std::string MenuText(const char* key) { return mpmenu_Text(key); }
  // Types into the edited button and ends the edit with Enter.
  static void Type(StateRecord& state, const std::string& text) {
    for (char c : text) {
      // Each letter arrives as a key press with the capital's code and then as the character
      // itself, like keyboard input from the system. toupper needs an unsigned value, hence the
      // inner cast.
      kbd_OnKeyDown(static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(c))), 1);
      kbd_OnChar(static_cast<uint64_t>(c));
    }
    // 13 is Enter. The single tick after it is the one in which the screen takes over the edited
    // text.
    kbd_OnKeyDown(13, 1);
    kbd_OnChar(13);
    state.tick();
  }
  // The visible map buttons' texts, empty ones left out.
  static std::vector<std::string> VisibleMaps() {
    std::vector<std::string> shown;
    for (int i = 0; i < kHostMapButtons; ++i) {
      const MenuButton* b = MNU_FINDBUTTONS(("but_hm_map" + std::to_string(i)).c_str());
      // Hidden buttons are skipped, while one that shows without a text adds an empty string, so
      // the list's length is the number of buttons in view.
      if (b && b->state != kButtonHidden) shown.push_back(b->text ? b->text : "");
    }
    return shown;
  }
  // The top byte is dropped so that colours compare as plain red, green and blue.
  uint32_t Pixel(int x, int y) const { return frame_[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; }
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

// --- MultiPlayer -----------------------------------------------------------

TEST_F(MultiPlayerTest, EachChoiceSwitchesOnTheNextTickWithoutALeavingStage) {
  Open();
  const struct {
    const char* button;
    StateRecord* next;
  } cases[] = {{"but_mp_host", &HostMultiPlayerState},
               {"but_mp_join", &JoinMultiPlayerState},
               {"but_mp_back", &MainMenuState},
               {"but_mp_exit", nullptr}};
  for (const auto& c : cases) {
    // Entered anew for every button, because the press before it has already asked the screen to
    // end.
    Enter(MultiPlayerState);
    EXPECT_EQ(Button("but_mp_host")->state, kButtonNormal);
    Press(c.button);
    // The first tick already returns 1, and the stage checked below is still the running one, so
    // no leaving frames are played. The exit button leaves the next state null.
    EXPECT_EQ(MultiPlayerState.tick(), 1) << c.button;
    EXPECT_EQ(state_GetNext(), c.next) << c.button;
    EXPECT_EQ(mnu_Engine.stage, kStageRunning) << c.button;
  }
}

// --- HostMultiPlayer -----------------------------------------------------

TEST_F(MultiPlayerTest, TheMapListHoldsLooseFilesFirstThenArchiveEntriesWithTheirTypes) {
  Loose("zeta.bms", Mission(kCoop | kDeathmatch, "Zeta Hills"));
  Loose("alpha.BMS", Mission(kDeathmatch));
  // Three bytes are no whole mission, yet the file stays in the list with no title and a mask of
  // 0, so it belongs to no game type and shows under none.
  Loose("broken.bms", {'B', 'M', 'S'});
  Loose("notes.txt", {'x'});
  // A name the list's record cannot hold whole would name no file later.
  Loose("a-very-long-name.bms", Mission(kDeathmatch));
  // Archive maps are listed by their base name as title, D08M01 for example; the title from the
  // table replaces it only on the button.
  Open({{"D08M01.BMS", Mission(kDeathmatch | kHill), false}, {"D09M01.BMS", Mission(kCoop), false}});
  settings_Values.mp_gametype = 1;
  Enter(HostMultiPlayerState);
  // Name, title, source and mask of every map are compared together, so order and content fail in
  // one place.
  std::vector<std::tuple<std::string, std::string, int, uint32_t>> maps;
  for (int i = 0; i < hm_Screen.count; ++i) {
    const HostMap& m = hm_Screen.maps[i];
    maps.emplace_back(m.fileName, m.title, m.onDisk, m.mask);
  }
  using Row = std::tuple<std::string, std::string, int, uint32_t>;
  EXPECT_EQ(maps, (std::vector<Row>{{"alpha.BMS", "", 1, kDeathmatch},
                                    {"broken.bms", "", 1, 0u},
                                    {"zeta.bms", "Zeta Hills", 1, kCoop | kDeathmatch},
                                    {"D08M01.BMS", "D08M01", 0, kDeathmatch | kHill},
                                    {"D09M01.BMS", "D09M01", 0, kCoop}}));
  // Cooperative counts zeta.bms and D09M01, deathmatch counts alpha.BMS, zeta.bms and D08M01. A
  // map with two types counts once in each, so the sums can exceed the number of maps.
  EXPECT_EQ(hm_Screen.perType[0], 2);
  EXPECT_EQ(hm_Screen.perType[1], 3);
  EXPECT_EQ(hm_Screen.perType[3], 1);
  EXPECT_EQ(hm_Screen.perType[2], 0);
  // Deathmatch: the first of its maps selected; a disk map's title follows
  // its name, an archive map shows its title from the briefing table.
  EXPECT_EQ(VisibleMaps(), (std::vector<std::string>{"alpha.BMS", "zeta.bms - Zeta Hills", "Crossroads"}));
  // The selection is an index into the whole list and not into the rows in view; here both are 0.
  EXPECT_EQ(hm_Screen.selected, 0);
  EXPECT_TRUE(Button("but_hm_map0")->selected);
  EXPECT_TRUE(Button("but_hm_gt1")->selected);
  EXPECT_EQ(Button("but_hm_hotxt")->state, kButtonNormal);
  // A type without maps selects nothing and shuts the way to the options.
  Press("but_hm_gt2");
  EXPECT_EQ(settings_Values.mp_gametype, 2);
  EXPECT_FALSE(Button("but_hm_gt1")->selected);
  EXPECT_EQ(hm_Screen.selected, -1);
  // The first button carries the notice and is disabled, so it cannot be chosen as if it were a
  // map.
  EXPECT_EQ(VisibleMaps(), std::vector<std::string>{MenuText("NONE_AVAILABLE")});
  EXPECT_EQ(Button("but_hm_map0")->state, kButtonDisabled);
  EXPECT_EQ(Button("but_hm_hotxt")->state, kButtonDisabled);
}

TEST_F(MultiPlayerTest, TheListStopsAt256MapsAndLeavesTheArchiveOut) {
  for (int i = 0; i < 260; ++i) {
    char name[16];
    // Three digits make the order by name the order of the numbers, so the last map kept must be
    // m255.bms.
    std::snprintf(name, sizeof name, "m%03d.bms", i);
    Loose(name, {'x'});
  }
  Open({{"D08M01.BMS", Mission(kDeathmatch), false}});
  Enter(HostMultiPlayerState);
  EXPECT_EQ(hm_Screen.count, kHostMapsMax);
  EXPECT_STREQ(hm_Screen.maps[255].fileName, "m255.bms");
  // The archive's map is the only one with a deathmatch flag, so a count of 0 shows that it did
  // not get in.
  EXPECT_EQ(hm_Screen.perType[1], 0);
}

TEST_F(MultiPlayerTest, SevenMapsScrollToShowTheLastFiveAndTheConnectorFollowsTheSelection) {
  for (int i = 1; i <= 7; ++i) Loose("map" + std::to_string(i) + ".bms", Mission(kDeathmatch));
  Loose("coop.bms", Mission(kCoop));
  Open();
  settings_Values.mp_gametype = 1;
  Enter(HostMultiPlayerState);
  const MenuButton* slider = Button("but_hm_mpvsl");
  // Five buttons for seven maps leave a greatest scroll of 7 - 5 = 2. coop.bms is in the list but
  // not of this type, so it does not count here.
  EXPECT_EQ(slider->value1, 2);
  EXPECT_EQ(slider->value2, 0);
  Press("but_hm_map2");  // the third map
  EXPECT_EQ(hm_Screen.selected, 3);  // coop.bms comes first
  Press("but_hm_mpdn");
  Press("but_hm_mpdn");
  Press("but_hm_mpdn");  // held at the maximum
  EXPECT_EQ(slider->value2, 2);
  EXPECT_EQ(VisibleMaps(), (std::vector<std::string>{"map3.bms", "map4.bms", "map5.bms", "map6.bms", "map7.bms"}));
  // At scroll 2 the first button shows the third map of the type, which is the one selected before
  // scrolling.
  EXPECT_TRUE(Button("but_hm_map0")->selected);
  // The connector ends at the selected map's middle while it shows, and
  // at 195 above or 404 below the list when it does not.
  const auto connectorEnd = [&](int y) {
    // The frame is drawn again for every look, since scrolling alone does not change its pixels.
    HostMultiPlayerState.draw();
    return Pixel(314, y);
  };
  const MenuButton* first = Button("but_hm_map0");
  EXPECT_EQ(connectorEnd(first->y + first->height / 2), 0xCA4409u);
  // At scroll 2 the fifth button is map7; two steps up show map1 to map5 again, so the selection
  // lies below the list and has no button of its own.
  Press("but_hm_map4");
  Press("but_hm_mpup");
  Press("but_hm_mpup");
  EXPECT_EQ(hm_Screen.mapButton, nullptr);
  EXPECT_EQ(connectorEnd(404), 0xCA4409u);
  Press("but_hm_map0");  // map1, then scrolled out of view below it
  Press("but_hm_mpdn");
  Press("but_hm_mpdn");
  EXPECT_EQ(connectorEnd(195), 0xCA4409u);
  // The colour at the lower end is gone, so the connector was moved and not drawn a second time.
  EXPECT_NE(Pixel(314, 404), 0xCA4409u);
}

TEST_F(MultiPlayerTest, NextMapWithoutASelectedMapLeavesTheMissionAlone) {
  Open();
  settings_Values.mp_gametype = 1;
  Enter(HostMultiPlayerState);
  ASSERT_EQ(hm_Screen.selected, -1);
  // A known mission is put in first; if the call touched it despite the missing selection, the
  // comparison would show it.
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "D08M01.BMS");
  host_NextMap();
  EXPECT_STREQ(game_Setup.missionFile, "D08M01.BMS");
  EXPECT_EQ(hm_Screen.selected, -1);
}

TEST_F(MultiPlayerTest, NextMapWrapsToTheFirstOfTheTypeAndStopsAtTheSelectedOne) {
  // The list becomes a, b, c, d, e and D08M01 at indices 0 to 5, with deathmatch at 0, 2 and 5,
  // cooperative at 1 and 3, and the hill at 4 alone.
  Loose("a.bms", Mission(kDeathmatch));
  Loose("b.bms", Mission(kCoop));
  Loose("c.bms", Mission(kDeathmatch));
  Loose("d.bms", Mission(kCoop));
  Loose("e.bms", Mission(kHill));
  Open({{"D08M01.BMS", Mission(kDeathmatch), false}});
  settings_Values.mp_gametype = 1;
  Enter(HostMultiPlayerState);
  // Each step is kept with its source, because the walk passes from loose files to the archive and
  // back. Starting on a.bms it takes c.bms, then D08M01.BMS, wraps to a.bms and comes to c.bms
  // again.
  std::vector<std::pair<std::string, int>> cycle;
  for (int i = 0; i < 4; ++i) {
    host_NextMap();
    cycle.push_back({game_Setup.missionFile, game_Setup.missionFromDisk});
  }
  EXPECT_EQ(cycle, (std::vector<std::pair<std::string, int>>{
                       {"c.bms", 1}, {"D08M01.BMS", 0}, {"a.bms", 1}, {"c.bms", 1}}));
  settings_Values.mp_gametype = 0;
  host_SelectMap(-1);
  // The first step gives d.bms, the second map of the type, so the walk began on b.bms; the next
  // step wraps back to it.
  host_NextMap();
  EXPECT_STREQ(game_Setup.missionFile, "d.bms");
  host_NextMap();
  EXPECT_STREQ(game_Setup.missionFile, "b.bms");
  // The only map of its type stays.
  settings_Values.mp_gametype = 3;
  host_SelectMap(-1);
  host_NextMap();
  // The search goes once around the list and ends on the map it started from, index 4.
  EXPECT_STREQ(game_Setup.missionFile, "e.bms");
  EXPECT_EQ(hm_Screen.selected, 4);
}

TEST_F(MultiPlayerTest, TheFieldsTogglesAndTextsOfTheHostScreen) {
  Loose("a.bms", Mission(kDeathmatch | 0x20000000u));
  Open();
  std::snprintf(settings_Values.game_password, sizeof settings_Values.game_password, "secret");
  std::snprintf(settings_Values.game_name, sizeof settings_Values.game_name, "Friday");
  settings_Values.mp_gametype = 1;
  settings_Values.mp_service = 0;
  settings_Values.dedicated = 0;
  settings_Values.mp_numteams = 2;
  Enter(HostMultiPlayerState);
  // One star for each of the six letters; the password itself stays in the settings.
  EXPECT_EQ(Text("but_hm_gptxt"), "******");
  EXPECT_EQ(Text("but_hm_gntxt"), "Friday");
  EXPECT_EQ(Text("but_hm_cttxt"), MenuText("LAN_/_IPX"));
  EXPECT_EQ(Text("but_hm_sttxt"), MenuText("SERVE_AND_PLAY"));
  // Teams count only in the team types.
  EXPECT_EQ(Button("but_hm_ntspl")->state, kButtonDisabled);
  Press("but_hm_gt2");
  EXPECT_EQ(Button("but_hm_ntspl")->state, kButtonNormal);
  std::vector<std::string> teams;
  // Right goes from 2 to 4 teams, left goes back and right returns to 4, so both arrows are seen
  // to work from both values.
  for (const char* arrow : {"but_hm_ntspr", "but_hm_ntspl", "but_hm_ntspr"}) {
    Press(arrow);
    teams.push_back(Text("but_hm_nttxt"));
  }
  EXPECT_EQ(teams, (std::vector<std::string>{"4", "2", "4"}));
  // One step right goes from service 0 to 4, so the numbers in between are not offered on this
  // screen.
  Press("but_hm_ctspr");
  EXPECT_EQ(settings_Values.mp_service, 4);
  EXPECT_EQ(Text("but_hm_cttxt"), MenuText("SKYROOK"));
  Press("but_hm_ctspl");
  EXPECT_EQ(settings_Values.mp_service, 0);
  Press("but_hm_stspl");
  EXPECT_EQ(settings_Values.dedicated, 1);
  EXPECT_EQ(Text("but_hm_sttxt"), MenuText("SERVE"));
  // The password is typed in the clear and shown masked; a country keeps three letters.
  Press("but_hm_gptxt");
  EXPECT_EQ(Text("but_hm_gptxt"), "secret");
  // 8 is Backspace, pressed once for each letter of "secret"; without this "pw" would be added to
  // the old password.
  for (int i = 0; i < 6; ++i) kbd_OnKeyDown(8, 1);
  Type(HostMultiPlayerState, "pw");
  EXPECT_STREQ(settings_Values.game_password, "pw");
  EXPECT_EQ(Text("but_hm_gptxt"), "**");
  Press("but_hm_cntxt");
  Type(HostMultiPlayerState, "UKRAINE");
  // "UKRAINE" is cut after three letters while typing, in the setting as well as on the button.
  EXPECT_STREQ(settings_Values.country, "UKR");
  EXPECT_EQ(Text("but_hm_cntxt"), "UKR");
}

TEST_F(MultiPlayerTest, TheHostScreenLeavesForGearOptionsAndBack) {
  Loose("a.bms", Mission(kDeathmatch));
  Open();
  settings_Values.mp_gametype = 1;
  const struct {
    const char* button;
    StateRecord* next;
  } cases[] = {{"but_hm_cgbtn", &ChangeGearState},
               {"but_hm_hotxt", &HostOptionsState},
               {"but_hm_back", &MultiPlayerState},
               {"but_hm_exit", nullptr}};
  for (const auto& c : cases) {
    // The host screen is entered again for each way out, with the map selected anew, which keeps
    // the options button open.
    Enter(HostMultiPlayerState);
    Press(c.button);
    EXPECT_EQ(HostMultiPlayerState.tick(), 1);
    EXPECT_EQ(state_GetNext(), c.next) << c.button;
  }
  // Only the gear button sets this, in the first case, and the ways out tried after it leave it
  // alone.
  EXPECT_EQ(cg_ReturnScreen, &HostMultiPlayerState);
}

// --- HostOptions -----------------------------------------------------------

TEST_F(MultiPlayerTest, ThePagesWrapAndHostingOrGoingBackStartsAtPageOne) {
  Loose("a.bms", Mission(kDeathmatch));
  Open();
  Enter(HostOptionsState);
  EXPECT_EQ(std::string(mnu_Engine.current->name), "HostOptions1");
  // The button only changes the page number. The screen then names itself as the next state, and
  // the right menu is chosen when it is entered again: back from page 1 leads to 3, and on from 3
  // to 1.
  Press("but_ho1_prev");
  EXPECT_EQ(HostOptionsState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &HostOptionsState);
  Enter(HostOptionsState);
  EXPECT_EQ(std::string(mnu_Engine.current->name), "HostOptions3");
  Press("but_ho3_next");
  Enter(HostOptionsState);
  EXPECT_EQ(ho_Screen.page, 1);
  Press("but_ho1_next");
  Enter(HostOptionsState);
  EXPECT_EQ(ho_Screen.page, 2);
  Press("but_ho2_back");
  EXPECT_EQ(HostOptionsState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &HostMultiPlayerState);
  // The page goes back to 1 on leaving, so the next visit does not open in the middle of the
  // options.
  EXPECT_EQ(ho_Screen.page, 1);
  ho_Screen.page = 3;
  Enter(HostOptionsState);
  Press("but_ho3_start");
  EXPECT_EQ(HostOptionsState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &PreMenuState);
  EXPECT_EQ(ho_Screen.page, 1);
}

TEST_F(MultiPlayerTest, HostingFillsTheGameSetUpFromTheSettingsAndTheSelectedMap) {
  // The loose map is cooperative and the type chosen is 3, so the archive's hill map is the one
  // that must be selected.
  Loose("a.bms", Mission(kCoop));
  Open({{"D08M01.BMS", Mission(kHill), false}});
  settings_Values.mp_gametype = 3;
  settings_Values.mp_service = 1;
  settings_Values.maxplayers = 12;
  settings_Values.dedicated = 1;
  // The host screen has to be entered first: ho_SetupHost takes the mission from its selection.
  Enter(HostMultiPlayerState);
  ho_SetupHost();
  EXPECT_STREQ(game_Setup.missionFile, "D08M01.BMS");
  EXPECT_EQ(game_Setup.missionFromDisk, 0);
  EXPECT_EQ(game_Setup.connectionType, 1);
  EXPECT_EQ(game_Setup.playerLimit, 12);
  // The host is player 0; a joining player gets 1 in the join screen's test.
  EXPECT_EQ(game_Setup.localPlayer, 0);
  EXPECT_EQ(game_Setup.gameType, 3);
  EXPECT_EQ(game_Setup.networkGame, 1);
  EXPECT_EQ(game_Setup.isHost, 1);
}

TEST_F(MultiPlayerTest, EachToggleChangesItsBitAndTheTextWhereItShows) {
  Open();
  const struct {
    int page;
    const char* arrow;  // the button its handler is bound to
    const char* text;
    // Points at the setting that holds the bit. Several rows share attributes, each with a bit of
    // its own.
    int32_t* value;
    int32_t bit;
    // Some bits switch a thing off, so their text reads YES while the bit is clear; this column
    // keeps that sense for each row.
    const char* before;  // with every bit clear
  } cases[] = {
      {1, "but_ho1_trspl", "but_ho1_trtxt", &settings_Values.attributes, 0x1, "YES"},
      {1, "but_ho1_dbspl", "but_ho1_dbtxt", &settings_Values.destroybuild, 1, "NO"},
      {1, "but_ho1_dmspr", "but_ho1_dmtxt", &settings_Values.deathmes, 1, "NO"},
      {2, "but_ho2_tsspl", "but_ho2_tstxt", &settings_Values.attributes, 0x4, "NO"},
      {2, "but_ho2_fwspl", "but_ho2_fwtxt", &settings_Values.attributes, 0x8, "YES"},
      {2, "but_ho2_afspr", "but_ho2_aftxt", &settings_Values.attributes, 0x200, "YES"},
      {2, "but_ho2_ftspl", "but_ho2_fttxt", &settings_Values.attributes, 0x400, "YES"},
      {2, "but_ho2_gpspr", "but_ho2_gptxt", &settings_Values.attributes, 0x2, "NO"},
  };
  for (const auto& c : cases) {
    // All three settings start at 0, so comparing the whole value with the bit also shows that no
    // other bit changed.
    settings_Values.attributes = settings_Values.destroybuild = settings_Values.deathmes = 0;
    ho_Screen.page = c.page;
    Enter(HostOptionsState);
    EXPECT_EQ(Text(c.text), MenuText(c.before)) << c.text;
    Press(c.arrow);
    EXPECT_EQ(*c.value, c.bit) << c.arrow;
    EXPECT_EQ(Text(c.text), MenuText(std::string(c.before) == "YES" ? "NO" : "YES")) << c.text;
  }
}

TEST_F(MultiPlayerTest, ArrowsHoldTheirRangesAndReplayWraps) {
  Open();
  settings_Values.maxplayers = 16;
  settings_Values.startdelay = 0;
  settings_Values.replay = 2;
  Enter(HostOptionsState);
  // At 16 players the right arrow must do nothing, and neither must the left one at a delay of 0.
  Press("but_ho1_mpspr");
  Press("but_ho1_sdspl");
  EXPECT_EQ(settings_Values.maxplayers, 16);
  EXPECT_EQ(settings_Values.startdelay, 0);
  EXPECT_EQ(Text("but_ho1_rptxt"), MenuText("CYCLE"));
  // Replay has the values 0 to 2 and goes round: right from 2 gives 0, and left from 0 gives 2.
  Press("but_ho1_rpspr");
  EXPECT_EQ(settings_Values.replay, 0);
  EXPECT_EQ(Text("but_ho1_rptxt"), MenuText("NO"));
  Press("but_ho1_rpspl");
  EXPECT_EQ(settings_Values.replay, 2);
  // The hill's limit is open only in the king-of-the-hill types.
  settings_Values.mp_gametype = 1;
  ho_Screen.page = 3;
  Enter(HostOptionsState);
  EXPECT_EQ(Button("but_ho3_ktspl")->state, kButtonDisabled);
  settings_Values.mp_gametype = 4;
  // Entered again because the new game type reaches the button's state on entry.
  Enter(HostOptionsState);
  EXPECT_EQ(Button("but_ho3_ktspl")->state, kButtonNormal);
  settings_Values.time_limit = 99;
  // The first press goes from 99 to 100 and the second is held there. The top value is shown as a
  // word and not as 100.
  Press("but_ho3_tlspr");
  Press("but_ho3_tlspr");
  EXPECT_EQ(settings_Values.time_limit, 100);
  EXPECT_EQ(Text("but_ho3_tltxt"), MenuText("INFINITE"));
}

TEST_F(MultiPlayerTest, NumberFieldsTakeTypedValuesHeldToTheirTop) {
  Open();
  settings_Values.time_limit = 0;
  settings_Values.max_kills = 100;
  settings_Values.maxplayers = 8;
  ho_Screen.page = 3;
  Enter(HostOptionsState);
  // Event 3 opens a number field for typing, where an arrow takes event 4.
  Press("but_ho3_tltxt", 3);
  EXPECT_EQ(Text("but_ho3_tltxt"), "");  // a field at 0 starts empty
  Type(HostOptionsState, "250");
  EXPECT_EQ(settings_Values.time_limit, 100);
  EXPECT_EQ(Text("but_ho3_tltxt"), MenuText("INFINITE"));
  Press("but_ho3_sltxt", 3);
  EXPECT_EQ(Text("but_ho3_sltxt"), "100");  // not "INFINITE"
  // Two Backspaces leave "1" of "100"; the x is refused and the 5 added, which makes 15.
  kbd_OnKeyDown(8, 1);
  kbd_OnKeyDown(8, 1);
  Type(HostOptionsState, "x5");  // digits only
  EXPECT_EQ(settings_Values.max_kills, 15);
  ho_Screen.page = 1;
  Enter(HostOptionsState);
  Press("but_ho1_mptxt", 3);
  EXPECT_EQ(Text("but_ho1_mptxt"), "8");
  // The 0 is added after the 8 already in the field, so the value typed is 80 and is cut to the
  // top of 16.
  Type(HostOptionsState, "0");
  EXPECT_EQ(settings_Values.maxplayers, 16);
  EXPECT_EQ(Text("but_ho1_mptxt"), "16");
}

TEST_F(MultiPlayerTest, TeamPasswordsAreTypedAndShownMasked) {
  Open();
  // Emptied first, so the field holds only what is typed here: eight letters and so eight stars.
  settings_Values.blue_password[0] = '\0';
  ho_Screen.page = 2;
  Enter(HostOptionsState);
  Press("but_ho2_pbtxt");
  Type(HostOptionsState, "bluebird");
  EXPECT_STREQ(settings_Values.blue_password, "bluebird");
  EXPECT_EQ(Text("but_ho2_pbtxt"), "********");
}

// --- JoinMultiPlayer -------------------------------------------------------

SessionNode* AddSession(const char* name, int current, int max, int32_t type, int32_t dedicated, uint32_t version) {
  SessionGuid id{};
  // The id is filled with one byte made from the numbers, 3 + 8 + 1 = 12 for the first game.
  // Sessions whose sums are equal would share an id, so a new one needs a different sum.
  id.fill(static_cast<uint8_t>(current + max + type));
  return transport_AddSession(name, id, kKs2ApplicationId, 0, current, max, type, dedicated,
                              static_cast<int32_t>(version), 0);
}

TEST_F(MultiPlayerTest, TheSearchEnumeratesAndPlaysItsSoundOnTheFirstTickThenEvery121) {
  Open();
  settings_Values.mp_service = 1;
  // A port of 0 stands for none chosen, and the connection is then opened with the default port
  // for both numbers.
  settings_Values.mp_gameport = 0;
  std::snprintf(settings_Values.internet_address, sizeof settings_Values.internet_address, "127.0.0.1");
  Enter(JoinMultiPlayerState);
  // Emptied before the search, so that the count of 1 later shows the search sound to be the only
  // one loaded.
  menusnd_ClearCache();
  Press("but_jm_srbtn");
  EXPECT_EQ(g_net.opens, 1);
  EXPECT_EQ(g_net.type, 1);
  EXPECT_EQ(g_net.address, "127.0.0.1");
  EXPECT_EQ(g_net.portA, kJoinDefaultPort);
  EXPECT_EQ(g_net.portB, kJoinDefaultPort);
  EXPECT_EQ(jm_SessionSearch, 1);
  EXPECT_EQ(Text("but_jm_srbtn"), MenuText("STOP"));
  std::vector<int> enumeratedAt;
  for (int tick = 1; tick <= 250; ++tick) {
    const int before = g_net.enumerations;
    JoinMultiPlayerState.tick();
    if (g_net.enumerations != before) enumeratedAt.push_back(tick);
  }
  // The first tick asks for sessions at once and the next requests follow 121 ticks apart: 1, 122,
  // 243. Starting the search alone asks for nothing.
  EXPECT_EQ(enumeratedAt, (std::vector<int>{1, 122, 243}));
  EXPECT_NE(menusnd_GetSample("snd_search.wav"), nullptr);
  EXPECT_EQ(menusnd_Cache.count, 1);
  // Sessions show disabled while the search runs; stopping selects the first.
  AddSession("Friday", 3, 8, 1, 1, app_PackedVersion);
  AddSession("", 1, 4, 5, 0, app_PackedVersion);
  // New sessions reach the buttons with the next tick.
  JoinMultiPlayerState.tick();
  EXPECT_EQ(Button("but_jm_session0")->state, kButtonDisabled);
  EXPECT_EQ(Button("but_jm_session2")->state, kButtonHidden);
  Press("but_jm_srbtn");
  EXPECT_EQ(jm_SessionSearch, 0);
  EXPECT_EQ(Text("but_jm_srbtn"), MenuText("SEARCH"));
  EXPECT_EQ(Button("but_jm_session1")->state, kButtonNormal);
  // The screen's own selection counts from 1 for the first button, while jm_SelectedSession below
  // counts from 0, so a selection of 2 is handed on as session 1.
  EXPECT_EQ(jm_Screen.selected, 1);
  EXPECT_TRUE(Button("but_jm_session0")->selected);
  Press("but_jm_session1");
  EXPECT_FALSE(Button("but_jm_session0")->selected);
  EXPECT_EQ(jm_Screen.selected, 2);
  Press("but_jm_jnbtn");
  EXPECT_EQ(jm_SelectedSession, 1);
  EXPECT_EQ(JoinMultiPlayerState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &PreMenuState);
  EXPECT_EQ(game_Setup.networkGame, 1);
  EXPECT_EQ(game_Setup.isHost, 0);
  EXPECT_EQ(game_Setup.localPlayer, 1);
  EXPECT_EQ(game_Setup.connectionType, 1);
}

TEST_F(MultiPlayerTest, ASessionShowsItsPlayersTypeServerAndAForeignVersion) {
  Open();
  const SessionNode* same = AddSession("Friday", 3, 8, 1, 1, app_PackedVersion);
  // The empty name, the type without a name and the foreign version each take their replacement
  // text. The version is read byte by byte, so 0x01020304 becomes 1.02.03.04.
  const SessionNode* other = AddSession("", 0, 16, 12, 0, 0x01020304u);
  char text[256];
  jm_SessionText(*same, text, sizeof text);
  EXPECT_EQ(std::string(text),
            "Friday - 3/8\n" + MenuText("DEATHMATCH_MP") + "\n" + MenuText("DEDICATED_SERVER"));
  jm_SessionText(*other, text, sizeof text);
  EXPECT_EQ(std::string(text), MenuText("GAME_WITH_NO_NAME") + " - 0/16\n" + MenuText("UNKNOWN_GAME_TYPE_MP") + "\n" +
                                   MenuText("NON-DEDICATED_SERVER") + " [V1.02.03.04]");
}

TEST_F(MultiPlayerTest, ATransportThatCannotOpenLeavesTheScreenAsItWas) {
  Open();
  settings_Values.mp_service = 0;
  Enter(JoinMultiPlayerState);
  // Set after entering, so the screen itself comes up normally and only the press meets the
  // failure.
  g_net.openResult = 0;
  Press("but_jm_srbtn");
  EXPECT_EQ(g_net.opens, 1);
  EXPECT_EQ(g_net.type, 0);
  EXPECT_EQ(jm_SessionSearch, 0);
  EXPECT_EQ(Text("but_jm_srbtn"), MenuText("SEARCH"));
  // The ticks would ask for sessions if the search had been started in spite of the failure.
  for (int i = 0; i < 5; ++i) JoinMultiPlayerState.tick();
  EXPECT_EQ(g_net.enumerations, 0);
  // Joining with nothing selected leaves the choice to the Pre Menu: the first.
  Press("but_jm_jnbtn");
  EXPECT_EQ(jm_SelectedSession, -1);
}

TEST_F(MultiPlayerTest, TheJoinScreensChoicesAndItsWaysOut) {
  Open();
  settings_Values.team_req = 0;
  settings_Values.mp_service = 0;
  std::snprintf(settings_Values.login_password, sizeof settings_Values.login_password, "abc");
  Enter(JoinMultiPlayerState);
  EXPECT_EQ(Text("but_jm_gptxt"), "***");
  EXPECT_EQ(Text("but_jm_cttxt"), MenuText("LAN_/_IPX"));
  // The expected word follows the profile's loadout, since the profile and not this test decides
  // which grenade is carried.
  EXPECT_EQ(Text("but_jm_ggren"), MenuText(profile_Current()->loadout[4] == kGrenadeFragmentation
                                               ? "FRAG_GRENADE"
                                               : "DELAYED_FRAG_GRENADE"));
  std::vector<int32_t> teams;
  // Five presses lead through the values 1 to 4 and back to 0; the left arrow then wraps from 0 to
  // 4, shown as violet.
  for (int i = 0; i < 5; ++i) {
    Press("but_jm_tpspr");
    teams.push_back(settings_Values.team_req);
  }
  EXPECT_EQ(teams, (std::vector<int32_t>{1, 2, 3, 4, 0}));
  Press("but_jm_tpspl");
  EXPECT_EQ(Text("but_jm_tptxt"), MenuText("VIOLET"));
  // The lobby connection goes to the lobby screen, which comes back here.
  Press("but_jm_ctspr");
  EXPECT_EQ(Text("but_jm_cttxt"), MenuText("SKYROOK"));
  Press("but_jm_srbtn");
  EXPECT_EQ(JoinMultiPlayerState.tick(), 1);
  EXPECT_EQ(state_GetNext(), &SkyrookState);
  EXPECT_EQ(lobby_ReturnScreen, &JoinMultiPlayerState);
  // With the lobby chosen the search button changes the screen and never opens a connection.
  EXPECT_EQ(g_net.opens, 0);
  // Back to the local connection; otherwise the search button in the loop would lead to the lobby
  // instead of starting a search.
  settings_Values.mp_service = 0;
  const struct {
    const char* button;
    StateRecord* next;
  } cases[] = {{"but_jm_cgbtn", &ChangeGearState}, {"but_jm_back", &MultiPlayerState}, {"but_jm_exit", nullptr}};
  for (const auto& c : cases) {
    Enter(JoinMultiPlayerState);
    Press("but_jm_srbtn");  // a running search stops on the way out
    Press(c.button);
    EXPECT_EQ(JoinMultiPlayerState.tick(), 1);
    EXPECT_EQ(state_GetNext(), c.next) << c.button;
    EXPECT_EQ(jm_SessionSearch, 0);
  }
  // Set by the gear button in the first case and kept through the other two, so the gear screen
  // would come back to this one.
  EXPECT_EQ(cg_ReturnScreen, &JoinMultiPlayerState);
}

}  // namespace multiplayer_checks
}  // namespace ks2
