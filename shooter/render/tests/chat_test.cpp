// The chat prompt, the message lists and the question keys: wrapping to the
// area with indents and the newest line at the bottom, the repeat filter,
// message 18 and 67 bytes against Python's struct, the prompt's history and
// keys, and the quit letters taken from the texts.
#include "shooter/render/chat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "shooter/menus/font.h"
#include "shooter/render/commands.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace {

// One message as the sendMessage service received it. The payload is copied into the vector, so a
// test can compare the bytes after the call that built them has returned.
struct Sent {
  int id;
  std::vector<uint8_t> bytes;
};

// What the fake services record (calls, sent, completions) and what they answer (person, started,
// serverScreen, the font). It is a member of the fixture, which gtest builds anew for each test,
// so changes made by one test do not reach the next.
struct Fakes {
  std::vector<std::string> calls;
  std::vector<Sent> sent;
  std::array<BitmapGlyph, 256> glyphs{};
  BitmapFont font{};
  bool withFont = true;
  // While this is null the code under test finds no local person, and a sent line takes its name
  // from game_Setup.playerName.
  DCB* person = nullptr;
  int started = 0;
  int serverScreen = 0;
  std::vector<std::string> completions;
};
// The service lambdas capture nothing, so they reach the running test's fakes through this
// pointer. It is valid only between SetUp and TearDown; F() must not be called outside that span.
Fakes* g_fakes;
Fakes& F() { return *g_fakes; }

// Null becomes "(null)", so that Escape can be told from an empty line; building a std::string
// from a null pointer would be undefined.
void Completion(const char* text) { F().completions.push_back(text ? text : "(null)"); }

// Two lower-case digits a byte, the same form as Python's bytes.hex(): the bytes 18 and 0 give
// "1200". The comma operator keeps both the formatting and the append inside the loop body.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) std::snprintf(two, sizeof two, "%02x", b), out += two;
  return out;
}

// What Python's struct module makes of a Python expression, in hex.
std::string PythonHex(const std::string& expression) {
  // The expression lands between double quotes on the command line, so it may use only single
  // quotes for its Python strings.
  const auto out = plat::testing::RunCommand("python3 -c \"import struct; print((" + expression + ").hex())\"");
  // This text is not hex, so a missing interpreter shows up as a failed comparison with a readable
  // reason.
  if (!out) return "python3 failed";
  // Drops the newline that print adds; if there is none, find returns npos and substr keeps the
  // whole output.
  return out->substr(0, out->find('\n'));
}

// Puts fakes behind every chat service the tests use and resets the global chat, message and game
// state around each test. The base SetUp runs first and the base TearDown last, because the text
// table's pools belong to the base fixture.
class ChatTest : public testing::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_fakes = &fakes_;
    // Every glyph 5 pixels wide: a character advances 6; the areas' edges
    // 0 and 56 give a wrap width of 60.
    for (BitmapGlyph& g : fakes_.glyphs) g.width = 5, g.present = 1;
    fakes_.font.glyphs = fakes_.glyphs.data();
    fakes_.font.glyphCount = 127;
    ChatServices s{};
    // Only the id, the first parameter and the last one are recorded, so "execute 3 0 0" says
    // nothing about the three values between them.
    s.executeCommand = [](int32_t id, int32_t p1, int32_t, int32_t, int32_t reverse) {
      F().calls.push_back("execute " + std::to_string(id) + " " + std::to_string(p1) + " " + std::to_string(reverse));
    };
    s.pushCommand = [](int32_t command, int32_t step, int32_t, int32_t, int32_t) {
      F().calls.push_back("push " + std::to_string(command) + " at " + std::to_string(step));
      return 1;
    };
    s.serverScreenShown = [] { return F().serverScreen; };
    s.localPerson = [] { return F().person; };
    s.sendMessage = [](int id, const uint8_t* payload, int length) {
      F().sent.push_back({id, std::vector<uint8_t>(payload, payload + length)});
    };
    s.setScorePage = [](int page) { F().calls.push_back("score page " + std::to_string(page)); };
    s.gameStarted = [] { return F().started; };
    s.toggleStartFlag = [] { F().calls.push_back("start flag"); };
    // Odd points give the left edge and even points the right edge, whichever list asks.
    s.areaX = [](int point) { return point % 2 ? 0 : 56; };
    s.messageFont = []() -> const BitmapFont* { return F().withFont ? &F().font : nullptr; };
    // Only index 2 has a macro, so the F3 test fails if the key is mapped to a neighbouring one.
    s.chatMacro = [](int index) -> const char* { return index == 2 ? "Cover me" : ""; };
    s.senderColour = [] { return 0x123456; };
    chat_Services = s;
    game_Setup = GameSetup{};
    std::snprintf(game_Setup.playerName, sizeof game_Setup.playerName, "%s", "Ghost");
    // The base for the repeat filter's step arithmetic, and a value that a field left at zero
    // cannot match.
    game_StepCount = 5000;
    game_MissionOver = 0;
    game_MissionResult = 0;
    hud_ClearMessageLists();
    chat_Prompt = ChatPrompt{};
    chat_Prompt.historyCursor = -1;
    // Every test starts at step 5000, so a text left over from an earlier test would still be
    // inside the repeat window and be refused.
    chat_ClearRepeatFilter();
    chat_Questions = ChatQuestions{0, 'Y', 'N', 0};
  }
  void TearDown() override {
    // The fakes' lambdas go before g_fakes is cleared, since any of them called later would follow
    // a null pointer.
    chat_Services = chat_DefaultServices();
    chat_Prompt = ChatPrompt{};
    chat_Prompt.historyCursor = -1;
    hud_ClearMessageLists();
    game_Setup = GameSetup{};
    game_StepCount = 0;
    game_MissionResult = 0;
    texttool_GameTable = nullptr;  // the pools go with the fixture
    g_fakes = nullptr;
    FilesTest::TearDown();
  }
  // Sends each character with key code 0, as plain typing; keys such as Enter pass a code as well.
  // The cast keeps characters above 127 from turning negative.
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) chat_PromptKey(static_cast<unsigned char>(*c), 0);
  }
  // Index 0 is the newest line at the bottom of the area, so the expected lists read from the
  // bottom up.
  static std::vector<std::string> Display(const HudMessageList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.displayCount; ++i) out.push_back(list.display[i].text);
    return out;
  }
  Fakes fakes_;
};

TEST_F(ChatTest, ALongLineWrapsWithIndentsAndTheNewestLineIsAtTheBottom) {
  // The whole text is 19 characters, 114 pixels against a width of 60. "aaaa bbbb" takes 54, and a
  // third word would make it 84, so the line breaks there. The rest is 54 as well; its two-space
  // indent brings it to 66, yet it is not broken again.
  hud_AddChatLine("aaaa bbbb cccc dddd", 7);
  EXPECT_EQ(Display(hud_ChatList), (std::vector<std::string>{"  cccc dddd", "aaaa bbbb"}));
  EXPECT_EQ(hud_ChatList.display[1].colour, 7);
  EXPECT_EQ(hud_ChatList.display[0].colour, 7);
  hud_AddChatLine("short", -1);
  EXPECT_EQ(Display(hud_ChatList), (std::vector<std::string>{"short", "  cccc dddd", "aaaa bbbb"}));
  EXPECT_STREQ(hud_ChatList.history[0].text, "short");
  // The history holds the text unwrapped, which is what lets a later rewrap join the parts again.
  EXPECT_STREQ(hud_ChatList.history[1].text, "aaaa bbbb cccc dddd");
  EXPECT_EQ(hud_SystemList.historyCount, 0);
  // Rewrapping refills the display from the history, oldest first; a wider
  // area keeps the long line whole.
  chat_Services.areaX = [](int point) { return point % 2 ? 0 : 200; };
  hud_RewrapMessageLists();
  EXPECT_EQ(Display(hud_ChatList), (std::vector<std::string>{"short", "aaaa bbbb cccc dddd"}));
  hud_ClearMessageLists();
  EXPECT_EQ(hud_ChatList.historyCount, 0);
  EXPECT_EQ(hud_ChatList.displayCount, 0);
}

TEST_F(ChatTest, LongTextsKeep119CharactersAndFortyEntries) {
  fakes_.withFont = false;  // before the mission's fonts: one display line
  const std::string long120(120, 'x');
  hud_AddSystemLine(long120.c_str(), -1);
  EXPECT_EQ(std::string(hud_SystemList.history[0].text), std::string(119, 'x'));
  EXPECT_EQ(std::string(hud_SystemList.display[0].text), std::string(119, 'x'));
  EXPECT_EQ(hud_SystemList.displayCount, 1);
  for (int i = 0; i < 45; ++i) hud_AddSystemLine(("line " + std::to_string(i)).c_str(), i);
  EXPECT_EQ(hud_SystemList.historyCount, kHudMessageLines);
  EXPECT_EQ(hud_SystemList.displayCount, kHudMessageLines);
  EXPECT_STREQ(hud_SystemList.history[0].text, "line 44");
  EXPECT_STREQ(hud_SystemList.history[39].text, "line 5");
  EXPECT_STREQ(hud_SystemList.display[39].text, "line 5");
  // A 119-character word wider than the area stays one line.
  fakes_.withFont = true;
  hud_AddChatLine(long120.c_str(), -1);
  EXPECT_EQ(hud_ChatList.displayCount, 1);
}

TEST_F(ChatTest, TheSameTextTwiceWithin1280StepsShowsTheSecondOnlyLocally) {
  chat_SendAll("hold the bridge");
  ASSERT_EQ(fakes_.sent.size(), 1u);
  EXPECT_EQ(input_State.lastChatSend, 5000);
  // The last step at which the repeat is still refused; at 1280 steps it goes out again.
  game_StepCount = 5000 + 1279;
  chat_SendAll("hold the bridge");
  EXPECT_EQ(fakes_.sent.size(), 1u);
  // A count of 1 means that only the refused line was added locally: the first call sent its text
  // without touching the list.
  ASSERT_EQ(hud_ChatList.historyCount, 1);
  EXPECT_STREQ(hud_ChatList.history[0].text, "hold the bridge");
  // A refused team line takes the sender colour.
  chat_SendTeam("hold the bridge");
  EXPECT_EQ(hud_ChatList.history[0].colour, 0x123456);
  // The window runs from the accepted send at step 5000. The refusals at 6279 do not restart it,
  // or this send would be refused too.
  game_StepCount = 5000 + 1280;
  chat_SendAll("hold the bridge");
  EXPECT_EQ(fakes_.sent.size(), 2u);
  // Nothing goes out for a null or empty text.
  chat_SendAll(nullptr);
  chat_SendAll("");
  EXPECT_EQ(fakes_.sent.size(), 2u);
}

TEST_F(ChatTest, TheFilterKeepsSixteenTextsOldestFirst) {
  // All 17 texts arrive at the same step, so it is the filter's size and not the age of an entry
  // that pushes out "t0".
  for (int i = 0; i < 17; ++i) EXPECT_EQ(chat_AllowText(("t" + std::to_string(i)).c_str()), 1);
  EXPECT_STREQ(chat_Filter.entries[0].text, "t1");
  EXPECT_STREQ(chat_Filter.entries[15].text, "t16");
  EXPECT_EQ(chat_AllowText("t0"), 1);  // dropped with the oldest entry
  EXPECT_EQ(chat_AllowText("t5"), 0);
  // The comparison is case-sensitive and on the first 59 characters.
  EXPECT_EQ(chat_AllowText("T5"), 1);
  // The two texts differ only in their 60th character, which lies past the compared part, so the
  // second counts as a repeat.
  const std::string a = std::string(59, 'a') + "1", b = std::string(59, 'a') + "2";
  EXPECT_EQ(chat_AllowText(a.c_str()), 1);
  EXPECT_EQ(chat_AllowText(b.c_str()), 0);
}

TEST_F(ChatTest, Message18AndMessage67BytesMatchPythonsStruct) {
  chat_SendTeam("Go go go");
  ASSERT_EQ(fakes_.sent.size(), 1u);
  EXPECT_EQ(fakes_.sent[0].id, 18);
  // Without a person the set-up's handle names the sender.
  const std::string line = "Ghost: Go go go";
  EXPECT_EQ(Hex(fakes_.sent[0].bytes),
            PythonHex("struct.pack('<hB', " + std::to_string(line.size() + 4) + ", 2) + b'" + line + "\\x00'"));
  // The person's name, and a text cut to 59 characters.
  DCB person{};
  std::snprintf(person.name, sizeof person.name, "%s", "Sgt. Harrow");
  fakes_.person = &person;
  const std::string text(70, 'z');
  chat_SendAll(text.c_str());
  ASSERT_EQ(fakes_.sent.size(), 2u);
  // 76 is 4 bytes of framing, 13 for "Sgt. Harrow: " and 59 for the cut text. The cut applies to
  // the typed text alone, not to the name before it. Kind 1 is a line to all, kind 2 a team line.
  EXPECT_EQ(Hex(fakes_.sent[1].bytes),
            PythonHex("struct.pack('<hB', 76, 1) + b'Sgt. Harrow: ' + b'z' * 59 + b'\\x00'"));
  // The numbered choice: message 67 with the number in 3 bytes.
  chat_Questions.choiceOpen = 1;
  // Key 48 is the digit 0, and it stands for choice 10, not 0.
  EXPECT_EQ(chat_HandleKey(48), 1);
  ASSERT_EQ(fakes_.sent.size(), 3u);
  EXPECT_EQ(fakes_.sent[2].id, 67);
  EXPECT_EQ(Hex(fakes_.sent[2].bytes), PythonHex("struct.pack('<hx', 10)"));
  EXPECT_EQ(chat_Questions.choiceOpen, 0);
}

TEST_F(ChatTest, TheHostsTeamLinesGoOutOnlyBeforeTheGameStarts) {
  fakes_.started = 1;
  chat_SendTeam4("ready?");
  chat_SendTeam5("ready?");
  EXPECT_TRUE(fakes_.sent.empty());
  fakes_.started = 0;
  // This text was already tried while the game was running. It goes out now, so a line held back
  // by the start check does not enter the repeat filter. The next line needs a different text, as
  // it is sent at the same step.
  chat_SendTeam4("ready?");
  chat_SendTeam5("set?");
  ASSERT_EQ(fakes_.sent.size(), 2u);
  EXPECT_EQ(fakes_.sent[0].bytes[2], 4);
  EXPECT_EQ(fakes_.sent[1].bytes[2], 5);
}

TEST_F(ChatTest, ThePromptsKeysAndHistory) {
  // A prompt is refused without a completion to call or with a maximum length of 0, and a refused
  // prompt leaves no text to read.
  EXPECT_EQ(chat_OpenPrompt("Say:", "", nullptr, 60), 0);
  EXPECT_EQ(chat_OpenPrompt("Say:", "", Completion, 0), 0);
  EXPECT_EQ(chat_GetText(), nullptr);
  for (const char* line : {"one", "two", "three"}) {
    ASSERT_EQ(chat_OpenPrompt("Say:", "", Completion, 60), 1);
    Type(line);
    chat_PromptKey(13, 13);
  }
  EXPECT_EQ(fakes_.completions, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(chat_IsPromptOpen(), 0);
  EXPECT_EQ(chat_GetCaption(), nullptr);
  // Down after opening shows the newest history entry, then the older ones
  // and the empty ones, then the newest again; Up the last line sent.
  ASSERT_EQ(chat_OpenPrompt("Say:", "", Completion, 60), 1);
  EXPECT_STREQ(chat_GetCaption(), "Say:");
  std::vector<std::string> seen;
  // The history has five places, three of them filled here, so the sixth Down wraps round to the
  // newest.
  for (int i = 0; i < 6; ++i) {
    chat_PromptKey(0, 40);
    seen.push_back(chat_GetText());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"three", "two", "one", "", "", "three"}));
  chat_PromptKey(0, 38);
  EXPECT_STREQ(chat_GetText(), "three");
  // F1 is key code 112, so 114 gives macro index 2.
  chat_PromptKey(0, 114);  // F3: the third macro
  EXPECT_STREQ(chat_GetText(), "Cover me");
  chat_PromptKey(8, 8);
  EXPECT_STREQ(chat_GetText(), "Cover m");
  // Escape calls the completion with null.
  chat_PromptKey(27, 27);
  EXPECT_EQ(fakes_.completions.back(), "(null)");
  EXPECT_EQ(chat_IsPromptOpen(), 0);
  // A line already in the history (in any case) is not added again.
  ASSERT_EQ(chat_OpenPrompt("Say:", "TWO", Completion, 60), 1);
  chat_PromptKey(13, 13);
  // "TWO" matches the stored "two", so the history keeps its order, but the last line sent is
  // updated all the same.
  EXPECT_STREQ(chat_Prompt.history[0], "three");
  EXPECT_STREQ(chat_Prompt.lastSent, "TWO");
  // The maximum length holds, and is at most 100.
  ASSERT_EQ(chat_OpenPrompt("Say:", "abcdefgh", Completion, 4), 1);
  // The limit cuts the initial text as well as what is typed after it.
  EXPECT_STREQ(chat_GetText(), "abcd");
  Type("xyz");
  EXPECT_STREQ(chat_GetText(), "abcd");
  // The four-character prompt is still open here; opening another succeeds and replaces its text
  // and its limit.
  ASSERT_EQ(chat_OpenPrompt("Say:", "", Completion, 500), 1);
  Type(std::string(120, 'q').c_str());
  EXPECT_EQ(std::string(chat_GetText()), std::string(100, 'q'));
  chat_ClosePrompt();
}

TEST_F(ChatTest, TheQuitLettersComeFromTheTextsUpperCased) {
  // One key pressed while the quit question is open. A key that is not taken must leave the
  // question open and run no command.
  struct Case {
    const char* yes;
    const char* no;
    int32_t key;
    int taken;
    const char* call;  // "" none
    int stillOpen;
  };
  const Case cases[] = {
      {"Yes", "No", 'Y', 1, "execute 3 0 0", 0},
      {"Yes", "No", 'N', 1, "", 0},
      {"Yes", "No", 'Q', 0, "", 1},
      // A lower-case "yes" is answered by Y, not by F10 (code 121).
      {"yes", "no", 121, 0, "", 1},
      {"yes", "no", 'Y', 1, "execute 3 0 0", 0},
      {"oui", "non", 'O', 1, "execute 3 0 0", 0},
      {"oui", "non", 'N', 1, "", 0},
      // Without the texts: Y and N.
      {nullptr, nullptr, 'Y', 1, "execute 3 0 0", 0},
      {"", "", 'N', 1, "", 0},
  };
  for (const Case& c : cases) {
    // The mission start takes the letters from the game texts.
    demo::StringSection misc{"Misc", {}};
    // A null pair leaves the section without keys, so the lookup of both letters finds nothing.
    if (c.yes) misc.keys = {{"STRMISC09", c.yes}, {"STRMISC10", c.no}};
    ASSERT_TRUE(plat::WriteFileAtomic("game.bin", demo::BuildStringTable({&misc, 1})));
    texttool_GameTable = texttool_Load("game.bin");
    ASSERT_NE(texttool_GameTable, nullptr);
    // This reads the letters from the table, so it has to come after the table is loaded and
    // before the key is handled.
    input_InitMission();
    fakes_.calls.clear();
    chat_Questions.quitOpen = 1;
    EXPECT_EQ(chat_HandleKey(c.key), c.taken) << (c.yes ? c.yes : "-") << " " << c.key;
    // An empty call stands for an empty list, so these rows fail if any command runs at all.
    EXPECT_EQ(fakes_.calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_EQ(chat_Questions.quitOpen, c.stillOpen);
  }
}

TEST_F(ChatTest, TheQuestionAndEndKeysAsOneTable) {
  struct Case {
    const char* what;
    int choiceOpen, missionOver, networkGame, gameType, isHost, dead, started, serverScreen;
    int32_t key;
    int taken;
    std::vector<std::string> calls;
    int result;
  };
  // The rows come in pairs that differ in one condition, to show which one decides. "dead: Enter"
  // has the game not started, as in "Enter before the start", but the key is not taken: being dead
  // goes before the start flag. "dead solo: Space" is not taken either, since respawning needs a
  // network game.
  const Case cases[] = {
      {"choice 1", 1, 0, 0, 0, 1, 0, 1, 0, 49, 1, {}, 0},
      {"choice other key", 1, 0, 0, 0, 1, 0, 1, 0, 65, 0, {}, 0},
      {"over: Enter", 0, 1, 0, 0, 1, 0, 1, 0, 13, 1, {}, 1},
      {"over: Space restarts", 0, 1, 0, 0, 1, 0, 1, 0, 32, 1, {"push 13 at 5000"}, 0},
      {"over: PgUp in a team game", 0, 1, 1, 2, 0, 0, 1, 0, 33, 1, {"score page 0"}, 0},
      {"over: PgDn in a team game", 0, 1, 1, 2, 0, 0, 1, 0, 34, 1, {"score page 1"}, 0},
      {"over: PgDn cooperative", 0, 1, 1, 0, 0, 0, 1, 0, 34, 0, {}, 0},
      {"over: other key", 0, 1, 0, 0, 1, 0, 1, 0, 65, 0, {}, 0},
      {"Enter before the start", 0, 0, 1, 2, 0, 0, 0, 0, 13, 1, {"start flag"}, 0},
      {"Enter after the start", 0, 0, 1, 2, 0, 0, 1, 0, 13, 0, {}, 0},
      {"Enter on the server screen", 0, 0, 1, 2, 1, 0, 1, 1, 13, 1, {"start flag"}, 0},
      {"Enter solo", 0, 0, 0, 0, 1, 0, 1, 0, 13, 0, {}, 0},
      {"Space solo", 0, 0, 0, 0, 1, 0, 1, 0, 32, 0, {}, 0},
      {"dead: Space respawns", 0, 0, 1, 2, 0, 1, 1, 0, 32, 1, {"push 13 at 5000"}, 0},
      {"dead: Enter", 0, 0, 1, 2, 0, 1, 0, 0, 13, 0, {}, 0},
      {"dead solo: Space", 0, 0, 0, 0, 1, 1, 1, 0, 32, 0, {}, 0},
  };
  DCB person{};
  for (const Case& c : cases) {
    fakes_.calls.clear();
    fakes_.sent.clear();
    chat_Questions.choiceOpen = c.choiceOpen;
    game_MissionOver = c.missionOver;
    // Enter after the mission sets this to 1, which would otherwise carry over into the rows that
    // expect 0.
    game_MissionResult = 0;
    game_Setup.networkGame = c.networkGame;
    game_Setup.gameType = c.gameType;
    game_Setup.isHost = c.isHost;
    person.flags = c.dead ? kDcbDestroyed : 0;
    fakes_.person = &person;
    fakes_.started = c.started;
    fakes_.serverScreen = c.serverScreen;
    EXPECT_EQ(chat_HandleKey(c.key), c.taken) << c.what;
    EXPECT_EQ(fakes_.calls, c.calls) << c.what;
    EXPECT_EQ(game_MissionResult, c.result) << c.what;
    if (c.choiceOpen && c.taken) {
      ASSERT_EQ(fakes_.sent.size(), 1u) << c.what;
      // Key 49 is choice 1, sent low byte first with a zero byte for padding.
      EXPECT_EQ(fakes_.sent[0].bytes, (std::vector<uint8_t>{1, 0, 0})) << c.what;
    }
  }
}

}  // namespace
}  // namespace ks2
