/*
 * Feeds script text held in memory to the boot camp script reader and compares what it hands back.
 * Begin passes deployment entries to a callback, then one read position moves through the text:
 * the opening popup, the lessons one by one, the closing popup. A read asked for out of turn
 * returns false and leaves the position where it was, so the order of calls in a test is part of
 * what it checks. The validity test also changes the global Sides and Map and puts them back.
 */
#include "wargame/campaign/lesson_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "tools/lib/hf4_lesson_writer.h"
#include "wargame/battle_data/battle_records.h"

namespace hf4 {
namespace {

// Going through data() ends the string at its terminator, so size() counts the text and not the
// whole fixed buffer.
std::string LsStepLine(const LessonStep& step, int i) { return step.lines[static_cast<size_t>(i)].data(); }

// The lambda holds a reference to a local vector, so it may be called only while Begin runs.
std::vector<LessonDeployEntry> LsBegin(LessonScript& script, const std::string& text) {
  std::vector<LessonDeployEntry> deployed;
  script.Begin(text, [&](const LessonDeployEntry& e) { deployed.push_back(e); });
  return deployed;
}

// A keyword is found anywhere inside the token, and the first match in the table wins. MOVE_FAST
// therefore has to come before MOVE, or MOVE_FASTER would give 2 instead of 1.
TEST(LessonScriptKeywords, MatchBySubstringInTableOrder) {
  struct Case {
    const char* token;
    int action, cue;
  };
  // Each token goes through both lookups, which are independent. REMOVE_ARROW contains MOVE, so it
  // yields action 2 although its own meaning is cue 6, and an unknown or empty token yields 0 from
  // both.
  const Case cases[] = {
      {"MOVE_FAST", 1, 0},     {"MOVE_FASTER", 1, 0}, {"MOVE", 2, 0},        {"XMOVEX", 2, 0},
      {"SNEAK", 3, 0},         {"FIRE", 4, 0},        {"FR_MV_MARKER", 5, 0}, {"SMOKE", 6, 0},
      {"DEFEND", 7, 0},        {"HIDE", 8, 0},        {"SELECT_TEAM", 9, 0}, {"SCROLL_MAP", 10, 0},
      {"SPACE_BAR", 11, 0},    {"BARRAGE", 12, 0},    {"AIR_STRIKE", 13, 0}, {"WALK", 0, 0},
      {"ARROW", 0, 1},         {"ARROW_TEAM", 0, 2},  {"POPUP", 0, 3},       {"CENTER", 0, 4},
      {"CENTER_TEAM", 0, 5},   {"REMOVE_ARROW", 2, 6}, {"TEAM_FIRE", 4, 7},  {"TEAM_MFAST", 0, 8},
      {"TEAM_SMOKE", 6, 9},    {"TEAM_HIDE", 8, 10},  {"BARRAGE_ACTIVE", 12, 11},
      {"AIR_STRIKE_ACTIVE", 13, 12}, {"CHANGE_VL_CONTROL", 0, 13}, {"", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LessonActionCode(c.token), c.action) << c.token;
    EXPECT_EQ(LessonCueCode(c.token), c.cue) << c.token;
  }
}

// Two lessons with irregular input between them: comments inside sections, an entry with too few
// numbers, a carriage return, a popup with twelve lines, an unknown cue and a lesson that names no
// action. A "?" closes one list of steps and opens the next.
constexpr const char* kLsScript =
    "[DEPLOY] this first line is never read\n"
    "# comment\n"
    "[DEPLOY]\n"
    "* 0 1 57 2\n"
    "# between entries\n"
    "* 1 0 12\n"
    "[INTRO]\n"
    "* 14 10\n"
    "* Welcome\n"
    "* Body one \r\n"  // read as in text mode
    "* body two\n"
    "[BEGIN LESSON]\n"
    "* Lesson one title\n"
    "# the action\n"
    "* MOVE_FAST 0 1 20 21\n"
    "! ARROW 0 164 20 21\n"  // taken as the separator
    "! ARROW 1 164 20 21\n"
    "! POPUP 4 12\n"
    "* l1\n* l2\n* l3\n* l4\n* l5\n* l6\n* l7\n* l8\n* l9\n* l10\n* l11\n* l12\n"
    "! CENTER_TEAM 0 1\n"
    "?\n"
    "! REMOVE_ARROW 1\n"
    "?\n"
    "! NOSUCHCUE 7\n"
    "[END LESSON]\n"
    "[BEGIN LESSON]\n"
    "* A lesson without an action\n"
    "?\n"
    "! CENTER 3 4\n"
    "?\n?\n"
    "[END LESSON]\n"
    "# before the closing popup\n"
    "[OUTTRO]\n"
    "* 20 11\n"
    "* Well done\n";

TEST(LessonScriptReader, ReadsAWholeScriptInFileOrder) {
  LessonScript script;
  // The comment between the two entries does not end the section; the [INTRO] header does.
  const auto deployed = LsBegin(script, kLsScript);
  ASSERT_EQ(deployed.size(), 2u);
  EXPECT_EQ(deployed[0].side, 0);
  EXPECT_EQ(deployed[0].team, 1);
  EXPECT_EQ(deployed[0].tile, 57);
  EXPECT_EQ(deployed[0].subCell, 2);
  EXPECT_EQ(deployed[1].side, 1);
  EXPECT_EQ(deployed[1].subCell, 0);  // missing numbers read as 0

  LessonPopupText popup;
  // The flag picks the popup, true for the closing one. Asking for it here fails without using up
  // the introduction, so the next call still finds it.
  EXPECT_FALSE(script.ReadIntroOrOutro(popup, true));  // the introduction stays pending
  ASSERT_TRUE(script.ReadIntroOrOutro(popup, false));
  EXPECT_EQ(popup.titleSize, 14);
  EXPECT_EQ(popup.textSize, 10);
  ASSERT_EQ(popup.lineCount, 3);
  // Each line keeps its end: the popup joins them as they stand, and the
  // ends break its text into lines.
  EXPECT_STREQ(popup.lines[0].data(), " Welcome\n");
  // The carriage return is dropped but the space before it stays, as does the space after the
  // star.
  EXPECT_STREQ(popup.lines[1].data(), " Body one \n");
  EXPECT_STREQ(popup.lines[2].data(), " body two\n");

  Lesson lesson;
  ASSERT_TRUE(script.ReadNextLesson(lesson));
  EXPECT_EQ(lesson.action, 1);
  EXPECT_EQ(lesson.actionArg1, 0);
  EXPECT_EQ(lesson.actionArg2, 1);
  EXPECT_EQ(lesson.actionArg3, 20);
  EXPECT_EQ(lesson.actionArg4, 21);
  // Four cue lines stand before the first "?". The line right after the action is used up as the
  // separator whatever it holds, which leaves three steps.
  ASSERT_EQ(lesson.countA, 3);
  EXPECT_EQ(lesson.steps[0].cue, 1);
  EXPECT_EQ(lesson.steps[0].arg1, 1);  // slot 0's arrow was the separator
  EXPECT_EQ(lesson.steps[1].cue, 3);
  // A popup's two numbers go to placement and textSize, not to arg1 and arg2 as with the other
  // cues.
  EXPECT_EQ(lesson.steps[1].placement, 4);
  EXPECT_EQ(lesson.steps[1].textSize, 12);
  // Ten of the twelve lines are kept. The other two are skipped rather than read as steps, which
  // is why CENTER_TEAM is still the next step.
  ASSERT_EQ(lesson.steps[1].lineCount, 10);
  EXPECT_EQ(LsStepLine(lesson.steps[1], 9), " l10\n");
  EXPECT_EQ(lesson.steps[2].cue, 5);
  ASSERT_EQ(lesson.countB, 1);
  // The three lists share one array, each starting at its own base slot, so an index within a list
  // has to be added to that base.
  EXPECT_EQ(lesson.steps[kLessonSuccessBase].cue, 6);
  ASSERT_EQ(lesson.countC, 1);
  // An unknown cue still takes a slot: its code is 0 and its number is kept.
  EXPECT_EQ(lesson.steps[kLessonRetryBase].cue, 0);
  EXPECT_EQ(lesson.steps[kLessonRetryBase].arg1, 7);

  // The same Lesson object is passed again, so the counts of 1 left in countB and countC must be
  // reset by the read. With no action line, the first "?" is the separator and CENTER falls into
  // the first list.
  ASSERT_TRUE(script.ReadNextLesson(lesson));
  EXPECT_EQ(lesson.action, 0);
  EXPECT_EQ(lesson.countA, 1);
  EXPECT_EQ(lesson.countB, 0);
  EXPECT_EQ(lesson.countC, 0);

  // Stopping at the closing header must not consume it, or the popup read that follows would fail.
  EXPECT_FALSE(script.ReadNextLesson(lesson));
  ASSERT_TRUE(script.ReadIntroOrOutro(popup, true));
  EXPECT_EQ(popup.titleSize, 20);
  EXPECT_EQ(popup.lineCount, 1);
  // Once the closing popup is read, both calls keep returning false.
  EXPECT_FALSE(script.ReadNextLesson(lesson));
  EXPECT_FALSE(script.ReadIntroOrOutro(popup, true));
}

TEST(LessonScriptReader, CutsListsLinesAndTextsAtTheirLimits) {
  std::string text = "first\n[INTRO]\n* 1 2\n";
  for (int i = 0; i < 35; ++i) text += "* line " + std::to_string(i) + std::string(150, 'x') + "\n";
  text += "[BEGIN LESSON]\n* t\n* SCROLL_MAP\n?\n";
  // 33 steps for a list of 30, then 12 for each list of 10. The first number tells the steps
  // apart: counting starts at 0, 100 and 200.
  for (int i = 0; i < 33; ++i) text += "! CENTER " + std::to_string(i) + " 0\n";
  text += "?\n";
  for (int i = 0; i < 12; ++i) text += "! CENTER " + std::to_string(100 + i) + " 0\n";
  text += "?\n! POPUP 1 1\n* " + std::string(100, 'y') + "\n";
  for (int i = 0; i < 12; ++i) text += "! CENTER " + std::to_string(200 + i) + " 0\n";
  text += "[END LESSON]\n";
  LessonScript script;
  EXPECT_TRUE(LsBegin(script, text).empty());
  LessonPopupText popup;
  ASSERT_TRUE(script.ReadIntroOrOutro(popup, false));
  EXPECT_EQ(popup.lineCount, 30);
  EXPECT_EQ(std::string(popup.lines[0].data()).size(), 119u);  // no room left for the line's end
  EXPECT_EQ(std::string(popup.lines[0].data()).find('\n'), std::string::npos);
  Lesson lesson;
  ASSERT_TRUE(script.ReadNextLesson(lesson));
  EXPECT_EQ(lesson.action, 10);
  EXPECT_EQ(lesson.countA, 30);
  // The earliest steps are kept and the surplus is dropped. Slot 29 holds step 29, and steps 30 to
  // 32 do not spill into the success list.
  EXPECT_EQ(lesson.steps[29].arg1, 29);
  EXPECT_EQ(lesson.countB, 10);
  EXPECT_EQ(lesson.steps[kLessonSuccessBase + 9].arg1, 109);
  EXPECT_EQ(lesson.countC, 10);
  EXPECT_EQ(LsStepLine(lesson.steps[kLessonRetryBase], 0).size(), 79u);
  // The popup takes the first retry slot, so nine numbered steps fit after it and the last is 200
  // + 8.
  EXPECT_EQ(lesson.steps[kLessonRetryBase + 9].arg1, 208);
}

TEST(LessonScriptReader, DeploymentOnlyAsTheFirstSectionAndEarlyEnds) {
  LessonScript late;
  // Deployment counts only when it is the first section, so an entry placed after the introduction
  // never reaches the callback.
  EXPECT_TRUE(LsBegin(late, "x\n[INTRO]\n* 1 1\n* t\n[DEPLOY]\n* 0 0 5 0\n").empty());
  LessonPopupText popup;
  EXPECT_TRUE(late.ReadIntroOrOutro(popup, false));
  Lesson lesson;
  EXPECT_FALSE(late.ReadNextLesson(lesson));

  // A first line holding the header loses it: its entries are strays.
  LessonScript lost;
  EXPECT_TRUE(LsBegin(lost, "[DEPLOY]\n* 0 0 5 0\n").empty());

  LessonScript empty;
  EXPECT_TRUE(LsBegin(empty, "").empty());
  EXPECT_FALSE(empty.ReadIntroOrOutro(popup, false));
  EXPECT_FALSE(empty.ReadNextLesson(lesson));

  // A lesson cut short is read as far as it goes; nothing follows it.
  LessonScript cut;
  // The text stops inside a popup line, with no line end and no [END LESSON]. The popup still
  // counts as one step.
  LsBegin(cut, "x\n[BEGIN LESSON]\n* t\n* FIRE 0 1 2 3\n?\n! POPUP 4 1\n* half");
  ASSERT_TRUE(cut.ReadNextLesson(lesson));
  EXPECT_EQ(lesson.action, 4);
  EXPECT_EQ(lesson.countA, 1);
  EXPECT_FALSE(cut.ReadNextLesson(lesson));
  EXPECT_FALSE(cut.ReadIntroOrOutro(popup, true));
}

TEST(LessonScriptReader, DeploymentEntriesMustNameATeamAndATile) {
  // Sides and Map are globals shared with other tests. The loop below uses EXPECT, so a mismatch
  // does not skip the lines that restore them.
  const auto savedSides = Sides;
  const int16_t savedTiles = Map.tileCount;
  Sides[0].teams.resize(3);
  Sides[0].teamCount = 3;
  Sides[1].teams.resize(1);
  Sides[1].teamCount = 1;
  Map.tileCount = 100;
  struct Case {
    LessonDeployEntry entry;
    bool valid;
  };
  // With three teams, one team and 100 tiles, the last valid indexes are team 2 on side 0, team 0
  // on side 1 and tile 99. The refused rows step just past one of these limits or below zero.
  const Case cases[] = {{{0, 2, 99, 0}, true}, {{1, 0, 0, 3}, true},   {{2, 0, 0, 0}, false},
                        {{-1, 0, 0, 0}, false}, {{1, 1, 0, 0}, false}, {{0, -1, 0, 0}, false},
                        {{0, 0, 100, 0}, false}, {{0, 0, -1, 0}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(LessonDeployEntryValid(c.entry), c.valid) << c.entry.side << " " << c.entry.team << " " << c.entry.tile;
  Sides = savedSides;
  Map.tileCount = savedTiles;
}

// The boot camp's popup font is 7 pixels a character: a lesson step's box
// (400 wide, its text inset by 9 each side) holds 54 of them a line, the
// introduction's and closing box (480 wide, inset by 9) 66. Each script line
// is one line on the box.
void ExpectLinesFitTheBox(const std::vector<std::array<char, kLessonLineBytes>>& lines, int first, int n) {
  for (size_t i = size_t(first); i < lines.size(); ++i) {
    const std::string line = lines[i].data();
    // (480 - 2 * 9) / 7 gives 66 characters. The extra 1 is the line end, which size() counts too.
    EXPECT_LE(line.size(), 66u + 1) << "script " << n << ": " << line;
    EXPECT_TRUE(line.ends_with('\n')) << "script " << n << ": " << line;
  }
}

TEST(LessonScriptReader, DemoScriptsTeachEveryActionWithEveryCue) {
  for (int n = 0; n < 2; ++n) {
    LessonScript script;
    const auto deployed = LsBegin(script, demo::DemoLessonScript(n));
    EXPECT_FALSE(deployed.empty());
    LessonPopupText popup;
    ASSERT_TRUE(script.ReadIntroOrOutro(popup, false)) << n;
    ExpectLinesFitTheBox(popup.lines, 1, n);
    std::set<int> actions, cues;
    Lesson lesson;
    int lessons = 0;
    bool withoutRetry = false;
    while (script.ReadNextLesson(lesson)) {
      ++lessons;
      actions.insert(lesson.action);
      withoutRetry |= lesson.countC == 0;
      for (int i = 0; i < kLessonStepSlots; ++i) {
        // Slots past a list's count are skipped, since they are not part of the lesson. With
        // countA 3, slots 0 to 2 are looked at and the next ones are passed over until the success
        // base.
        const bool used = i < lesson.countA || (i >= kLessonSuccessBase && i < kLessonSuccessBase + lesson.countB) ||
                          (i >= kLessonRetryBase && i < kLessonRetryBase + lesson.countC);
        if (!used) continue;
        const LessonStep& step = lesson.steps[static_cast<size_t>(i)];
        cues.insert(step.cue);
        // Cue 3 is the popup, whose text has to fit the narrower box: (400 - 2 * 9) / 7 is 54
        // whole characters.
        if (step.cue == 3) {
          EXPECT_GT(step.lineCount, 0) << "script " << n << " lesson " << lessons;
          for (int k = 0; k < step.lineCount; ++k) {
            const std::string line = step.lines[size_t(k)].data();
            EXPECT_LE(line.size(), 54u + 1) << "script " << n << ": " << line;
            EXPECT_TRUE(line.ends_with('\n')) << "script " << n << ": " << line;
          }
        }
      }
    }
    // The closing popup can be read here because the loop above ran until no lesson was left.
    ASSERT_TRUE(script.ReadIntroOrOutro(popup, true)) << n;
    ExpectLinesFitTheBox(popup.lines, 1, n);
    // Full coverage is asked of script 0 alone. The sets are local to each pass, so script 1
    // cannot fill a gap in it.
    if (n != 0) continue;
    EXPECT_TRUE(withoutRetry);
    // Action 0 is required, as a lesson without an action is a valid case. Cue 0 is not, since it
    // stands for an unknown keyword.
    for (int code = 0; code <= 13; ++code) {
      EXPECT_TRUE(actions.count(code)) << "action " << code;
      if (code > 0) {
        EXPECT_TRUE(cues.count(code)) << "cue " << code;
      }
    }
  }
}

}  // namespace
}  // namespace hf4
