/*
 * Checks the text that players and the host get to see: notices, join and leave lines, the player
 * list, the scoreboard and the server's status screen. The fixture sets up three players and
 * replaces the sound and chat services with recorders that append to one global list, so a test
 * sets the game type and state, makes a call and compares the whole list. Lists and screens are
 * compared as positioned lines, and the status screen also as drawn pixels. Much of the state is
 * global, so tests put back what the fixture does not reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/net/notices.h"
#include "shooter/net/tests/score_world.h"
#include "shooter/menus/font.h"
#include "shooter/render/chat.h"
#include "shooter/system/tests/golden.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/vscreen.h"

namespace notices_checks {
namespace {

using namespace ks2;

// Text and sounds share one list so that a comparison also checks their order, as in a flag
// capture where the line comes before the sound. It must be cleared before each case, or earlier
// entries would make the comparison fail.
std::vector<std::string> g_heard;  // system lines and sounds, in order

// Ann on slot 1 is the local player and shares team 1 with Cid, while Bob is on team 2. That gives
// each notice an actor who is the player, a team mate or an opponent.
class NoticesTest : public score_world::ScoreWorldTest {
 protected:
  void SetUp() override {
    ScoreWorldTest::SetUp();
    g_heard.clear();
    Player(1, 1, "Ann");  // the local player, organic 11
    Player(2, 2, "Bob");  // organic 12
    Player(3, 1, "Cid");  // organic 13
    com_Services.localPerson = [] { return server_Slots[1].person; };
    // The colour is recorded as eight hex digits after the text, so the expected strings check
    // both at once: "Bob fell / ffafafaf".
    com_Services.addSystemLine = [](const char* text, int32_t colour) {
      char c[16];
      std::snprintf(c, sizeof c, "%08x", static_cast<uint32_t>(colour));
      g_heard.push_back(std::string(text) + " / " + c);
    };
    com_Services.soundPlay = [](int32_t id) { g_heard.push_back("play " + std::to_string(id)); };
    // Positions are fixed point with 16 fraction bits. The shift leaves whole units, so 5 << 16 is
    // recorded as "5". The last argument is ignored.
    com_Services.sound3dPlayAt = [](int32_t id, int32_t x, int32_t y, int32_t) {
      g_heard.push_back("at " + std::to_string(id) + " " + std::to_string(x >> 16) + " " + std::to_string(y >> 16));
    };
    com_Services.groundHeight = [](int32_t, int32_t) { return 0; };
    settings_Values.mp_verbose = 0;
  }
  // The setting is a global that outlives the fixture, so a case that left it at 1 would change
  // what later tests hear.
  void TearDown() override {
    settings_Values.mp_verbose = 0;
    ScoreWorldTest::TearDown();
  }
  // Fills rows in rank order with falling scores: row 0 is P0 with 100, row 9 is P9 with 91. The
  // first three rows get organics 11 to 13, the fixture's players. Later ones get 43 and up, which
  // match none of them, so they have no team to colour them by.
  static void Standings(int count) {
    com_State.standingCount = count;
    for (int i = 0; i < count; ++i) {
      StandingRow& r = com_State.standings[i];
      std::snprintf(r.name, sizeof r.name, "P%d", i);
      r.score = static_cast<int16_t>(100 - i);
      // Row 2 gets 13, which is Cid, and row 3 gets 43.
      r.organic = static_cast<int16_t>(i < 3 ? 11 + i : 40 + i);
      r.slot = static_cast<int16_t>(i + 1);
    }
  }
};

// Numbers of persons as the notices carry them. No player of the fixture has 200, so it stands for
// an actor this machine cannot name, shown as "Someone".
constexpr int kAnn = 11, kBob = 12, kCid = 13, kNobody = 200;

// The table pairs cases that differ in one value, so each rule shows by contrast. Kind 4 between
// Bob and Cid is silent at verbosity 0 and grey at 1, yet with Ann as the victim kind 5 shows in
// white at 0. Kinds 22 to 25 show at 0 whoever is involved, and there only the colour tells
// whether Ann is. An empty list means that nothing may be shown or played.
TEST_F(NoticesTest, CannedMessagesShowByKindInvolvementAndVerbosity) {
  struct Case {
    int kind, actor, second, verbose, type;
    std::vector<std::string> heard;
  } cases[] = {
      {1, kAnn, 0, 0, 1, {"Ann suicide 1 / ffffffff"}},
      {2, kBob, 0, 0, 1, {}},
      {2, kBob, 0, 1, 1, {"Bob suicide 2 / ffafafaf"}},
      {4, kBob, kCid, 0, 2, {}},  // a kill between two others
      {4, kBob, kCid, 1, 2, {"Bob kill 4 Cid / ffafafaf"}},
      {5, kBob, kAnn, 0, 2, {"Bob kill 5 Ann / ffffffff"}},
      {8, kBob, kCid, 0, 2, {"Bob teamkill Cid / ffffffff"}},  // team kills always show
      {11, kAnn, kBob, 0, 2, {"Ann head Bob / ffffffff"}},
      {14, kBob, kCid, 1, 2, {"Bob mark 10 Cid / ffafafaf"}},
      {14, kBob, kCid, 0, 2, {}},
      {17, kBob, 0, 0, 2, {"Bob died unblamed / ffffffff"}},
      {22, kAnn, 0, 0, 2, {"Ann died / ffffffff"}},
      {22, kBob, 0, 0, 2, {"Bob died / ffafafaf"}},
      {23, kBob, 0, 0, 2, {"Bob fell / ffafafaf"}},
      {24, kBob, kCid, 0, 2, {"Bob got carrier Cid / ffafafaf"}},
      {24, kBob, kAnn, 0, 2, {"Bob got carrier Ann / ffffffff"}},
      {25, kCid, 0, 0, 2, {"Cid blamed / ffafafaf"}},
      {26, kAnn, 0, 0, 2, {"Ann drowned / ffffffff"}},
      {27, kBob, 0, 0, 2, {"Bob chat blocked / ffffffff"}},
      {28, kBob, 0, 0, 2, {"Bob chat allowed / ffffffff"}},
      {29, kBob, 0, 0, 2, {"Bob waypoints blocked / ffffffff"}},
      {30, kBob, 0, 0, 2, {"Bob waypoints allowed / ffffffff"}},
      {31, kNobody, 0, 0, 2, {"no options for the host / ffffffff"}},
      {33, kBob, kCid, 0, 2, {}},
      {33, kBob, kCid, 1, 2, {"Bob heavy 37 Cid / ffffff00"}},
      {34, kAnn, kBob, 0, 2, {"Ann heavy 38 Bob / ffffff00"}},
      {4, kNobody, kAnn, 0, 2, {"Someone kill 4 Ann / ffffffff"}},  // a person this machine lacks
      {35, kAnn, kBob, 1, 2, {}},
      {0, kAnn, kBob, 1, 2, {}},
      // Flags: the text by the actor's team, the sound by who the actor is.
      {19, kAnn, 0, 0, 5, {"Ann blue captured / ffffffff", "play 353"}},
      {19, kCid, 0, 0, 5, {"Cid blue captured / ffffffff", "at 354 5 6"}},
      {19, kBob, 0, 0, 5, {"Bob red captured / ffffffff", "at 355 5 6"}},
      {20, kBob, 0, 0, 5, {"Bob red took / ffffffff", "at 352 5 6"}},
      {20, kAnn, 0, 0, 8, {"Ann took the flag / ff1040ff", "play 350"}},
      {20, kBob, 0, 0, 8, {"Bob took the flag / ffff0000", "at 352 5 6"}},
      {21, kCid, 0, 0, 5, {"Cid blue returned / ffffffff", "at 351 5 6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " actor " + std::to_string(c.actor) + " verbose " +
                 std::to_string(c.verbose));
    g_heard.clear();
    settings_Values.mp_verbose = c.verbose;
    game_Setup.gameType = c.type;
    // The position matters only to the flag sounds. Ann's own are played flat as "play 353", the
    // others' at the place as "at 354 5 6".
    com_ShowCanned(c.kind, c.actor, c.second, 5 << 16, 6 << 16);
    EXPECT_EQ(g_heard, c.heard);
  }
}

// Types 2 and 8 name the team joined, types 1 and 3 only say that the player joined, and type 0
// gives the bare name. Change 1 is a join and change 2 a departure, which names no team even in
// type 2.
TEST_F(NoticesTest, JoinNoticesNameTheTeamOutsideTheFreeForAllTypes) {
  struct Case {
    int type, team, change;
    // Null means that the change produces no line at all, as for change 3.
    const char* heard;
  } cases[] = {
      {1, 7, 1, "Dan joined / ffafafaf"},      {3, 1, 1, "Dan joined / ffafafaf"},
      {2, 1, 1, "Dan joined blue / ffafafaf"}, {2, 2, 1, "Dan joined red / ffafafaf"},
      {8, 3, 1, "Dan joined yellow / ffafafaf"}, {8, 4, 1, "Dan joined violet / ffafafaf"},
      {0, 9, 1, "Dan / ffafafaf"},             {2, 2, 2, "Dan left / ffafafaf"},
      {2, 2, 3, nullptr},
  };
  for (const Case& c : cases) {
    g_heard.clear();
    game_Setup.gameType = c.type;
    com_ShowJoinLeave("Dan", c.team, c.change);
    // Null becomes an empty list, so a line that should not appear fails the case instead of being
    // skipped.
    EXPECT_EQ(g_heard, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{}) << c.type;
  }
}

// Rows are 30 apart from y 180, so the sixteenth is at 180 + 15 * 30 = 630. The seventeenth starts
// again at 180, one column width of 250 further right, at x 380.
TEST_F(NoticesTest, ThePlayerListWrapsToANewColumnAfter16Rows) {
  game_Setup.gameType = 2;
  Standings(20);
  const std::vector<NoticeLine> lines = com_PlayerListLines();
  // Twenty rows and the title, so row n of the list is lines[n].
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], (NoticeLine{512, 120, "Player list", hud_TextColour, kVScreenAlignCentre}));
  EXPECT_EQ(lines[1], (NoticeLine{130, 180, " 1  1 P0", 0x1040ff, kVScreenAlignLeft}));  // Ann, team 1
  EXPECT_EQ(lines[2].colour, 0xff0000u);                                                // Bob, team 2
  EXPECT_EQ(lines[16], (NoticeLine{130, 630, "16 16 P15", hud_TextColour, kVScreenAlignLeft}));
  EXPECT_EQ(lines[17], (NoticeLine{380, 180, "17 17 P16", hud_TextColour, kVScreenAlignLeft}));
  game_Setup.gameType = 1;
  // Outside the team types Ann's row loses her team's colour and falls back to the plain text
  // colour.
  EXPECT_EQ(com_PlayerListLines()[1].colour, hud_TextColour);
}

TEST_F(NoticesTest, TheScoreboardListsTheBestAndTheLocalPlayerOrTheTeams) {
  // The board hangs from this offset: the heading is 10 below it at 50 and the rows follow every
  // 25. It is a global, hence the reset at the end of the test.
  hud_TopOffset = 40;
  game_Setup.gameType = 1;
  Standings(10);
  com_State.standings[9].organic = 11;  // the local player ranks tenth
  // Row 0 had Ann's number from Standings. With another one she is in the list once only, at rank
  // ten.
  com_State.standings[0].organic = 60;
  // Keeps only height and text, so these checks do not depend on columns or colours.
  auto texts_of = [](const std::vector<NoticeLine>& lines) {
    std::vector<std::string> out;
    for (const NoticeLine& l : lines) out.push_back(std::to_string(l.y) + " " + l.text);
    return out;
  };
  // The first eight places are listed and then the local player in the next row. P8 with 92 is
  // left out, since Ann's P9 takes that row.
  EXPECT_EQ(texts_of(com_ScoreboardLines()),
            (std::vector<std::string>{"50 Players 10", "75 100 P0", "100  99 P1", "125  98 P2", "150  97 P3",
                                      "175  96 P4", "200  95 P5", "225  94 P6", "250  93 P7", "275  91 P9"}));
  // With this flag the score of 100 is read as seconds and shown as 1:40.
  com_State.standingFlags = 2;  // king of the hill: seconds
  game_Setup.gameType = 3;
  EXPECT_EQ(com_ScoreboardLines()[1].text, " 1:40 P0");
  game_Setup.gameType = 4;
  com_State.teamCount = 2;
  // 65 seconds come out as 1:05, and the second number follows the name in brackets. Team 2 has 0
  // there and gets no brackets.
  com_State.teams[1] = {65, 1, 0};
  com_State.teams[2] = {5, 0, 0};
  EXPECT_EQ(texts_of(com_ScoreboardLines()),
            (std::vector<std::string>{"50 Players 10", "75  1:05 Blue (1)", "100  0:05 Red"}));
  game_Setup.gameType = 5;
  com_State.teams[1] = {2, 3, 0};
  EXPECT_EQ(com_ScoreboardLines()[1].text, "2 Blue flags 3)");
  game_Setup.gameType = 8;
  EXPECT_EQ(com_ScoreboardLines().size(), 5u);
  // Nothing on the other score pages, after the mission or outside a network game.
  com_State.scorePage = 1;
  EXPECT_TRUE(com_ScoreboardLines().empty());
  com_State.scorePage = 0;
  game_MissionOver = 1;
  EXPECT_TRUE(com_ScoreboardLines().empty());
  hud_TopOffset = 0;
}

// Builds the lines of the status screen from known counters, then flips the page twice. Only the
// rows of occupied slots may change between the pages. The sixteen slot rows are 28 apart, from y
// 48 to 468.
TEST_F(NoticesTest, TheServerScreenShowsTheSlotsByNameOrByTrafficFigures) {
  game_Setup.gameType = 2;
  server_Options.maxPlayers = 3;
  server_Slots[1].silence = 3;
  server_Slots[1].traffic[0] = 1234, server_Slots[1].traffic[2] = 17;
  // An unused slot within maxPlayers shows as "free", and those above the limit of 3 show as
  // dashes.
  server_Slots[3] = PlayerSlot{};
  server_Slots[3].inUse = 0;
  // Four games with 2 and 1 won leave one for "Other".
  server_ScoreCounters.wins[1] = 2, server_ScoreCounters.wins[2] = 1, server_ScoreCounters.gamesPlayed = 4;
  // Bob's 6 points appear as the red team's score under "Now", while blue has 0.
  server_Slots[2].statistics[kStatPoints] = 6;
  // Time left is counted in steps of 16 ms. 3726 seconds are 232875 steps, and the screen shows
  // them as 1:02:06.
  game_TimeLeft = 3726 * 1000 / 16;
  server_State.startCountdown = 75;
  game_Statistics.frames = 61;
  game_Statistics.timerTicks = 2000;
  auto frame = [] {
    std::vector<std::string> out;
    // A "~" after the position marks a line whose alignment is not zero. Of all the lines only the
    // title has one.
    for (const NoticeLine& l : server_StatusScreenLines())
      out.push_back(std::to_string(l.x) + "," + std::to_string(l.y) + (l.alignment ? "~" : " ") + l.text);
    return out;
  };
  const std::vector<std::string> names = {
      "32,48 01 Ann (3)", "32,76 02 Bob", "32,104 03 free", "32,132 ----", "32,160 ----", "32,188 ----",
      "32,216 ----", "32,244 ----", "32,272 ----", "32,300 ----", "32,328 ----", "32,356 ----",
      "32,384 ----", "32,412 ----", "32,440 ----", "32,468 ----", "512,10~Server Host", "800,100 Wins",
      "800,130    2 Blue", "800,160    1 Red", "800,190    1 Other", "800,230 Now", "800,260    0 Blue",
      "800,290    6 Red", "1000,10~1:02:06", "16,704 FPS 63+", "200,704 Load 100%", "320,704 Start 1:15 ",
      "512,704 Sent 0", "700,704 Players 2", "16,736 Received 0", "200,736 Retries 0", "700,736 *"};
  EXPECT_EQ(frame(), names);
  // The names give way to two traffic figures, entries 0 and 2 of the slot. The silence in
  // brackets stays on both pages and is left out when it is 0, as for Bob.
  server_ToggleStatusPage();
  std::vector<std::string> traffic = names;
  traffic[0] = "32,48 01  1234  17 (3)";
  traffic[1] = "32,76 02     0   0";
  EXPECT_EQ(frame(), traffic);
  server_ToggleStatusPage();
  EXPECT_EQ(frame(), names);
}

// Both pages drawn on a 320 x 240 screen in the demo's small mission font.
TEST_F(NoticesTest, TheServerScreensPagesAsGoldenFrames) {
  for (const demo::PffFile& f : demo::Ks2MissionFonts())
    if (f.name == "f_sml320.pcx") {
      // font_Load takes a file name, so the font built in memory is first written to the working
      // directory under that name.
      ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    }
  BitmapFont font{};
  ASSERT_EQ(font_Load(&font, "f_sml320.pcx", 2, 0), 1);
  BitmapFont* const before = game_SmallFont;
  // Points the global at a font on this test's stack. It has to be put back before the font is
  // freed and the function returns, or later drawing would use a dead object.
  game_SmallFont = &font;
  game_Setup.gameType = 5;
  server_Options.maxPlayers = 4;
  server_Slots[2].silence = 2;
  server_Slots[1].traffic[0] = 812, server_Slots[1].traffic[2] = 9;
  server_Teams[1].captures = 1;
  game_Statistics.frames = 31;
  game_Statistics.timerTicks = 250;
  // Filled with a colour that is not black, so the golden frame also shows which pixels the
  // painting leaves alone.
  std::vector<uint32_t> pixels(320 * 240, 0x123456);
  VirtualScreen screen{};
  VScreenFrame frame{320, 240, 0, pixels.data(), nullptr};
  vscreen_Attach(&screen, &frame);
  vscreen_ResetClip(&screen);
  // A view of the same memory the screen draws into, 4 bytes a pixel, so each comparison sees the
  // latest painting without a copy.
  const plat::PixelView view{reinterpret_cast<uint8_t*>(pixels.data()), 320 * 4, 320, 240,
                             plat::PixelFormat::XRGB8888};
  server_StatusPage = 0;
  server_PaintStatusScreen(&screen);
  ks2::testing::ExpectGolden(view, "server_screen_names");
  server_ToggleStatusPage();
  // Painted over the first page with no clearing in between, so names left over from that page
  // would show up in the second golden frame.
  server_PaintStatusScreen(&screen);
  ks2::testing::ExpectGolden(view, "server_screen_traffic");
  server_StatusPage = 0;
  game_SmallFont = before;
  font_Free(&font);
}

// The default service behind the key flips the page only for a host without a local player. With
// one, the call leaves the page at 0. The page is a global, so the test starts by setting it and
// ends with it back at 0.
TEST_F(NoticesTest, EnterFlipsThePageOnlyWhereTheServerScreenShows) {
  server_StatusPage = 0;
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;  // a playing host before the start: the game view shows
  chat_DefaultServices().toggleStartFlag();
  EXPECT_EQ(server_StatusPage, 0);
  game_Setup.localPlayer = 0;  // a dedicated host shows its server screen
  chat_DefaultServices().toggleStartFlag();
  EXPECT_EQ(server_StatusPage, 1);
  chat_DefaultServices().toggleStartFlag();
  EXPECT_EQ(server_StatusPage, 0);
}

}  // namespace
}  // namespace notices_checks
